// The battle's panels are GUI windows of the script engine, reached through
// GuiCommandHook (battle.h); until it is installed every call answers 0 and
// changes nothing.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "battle/battle.h"

namespace slg {

// The window command with up to 16 ints after the command.
int32_t CallGuiCommand(int32_t window, int32_t command, std::initializer_list<int32_t> params = {});
// The control command: the control number goes first, then up to 15 ints.
int32_t CallGuiCommandTyped(int32_t window, int32_t control, int32_t command,
                            std::initializer_list<int32_t> params = {});

}  // namespace slg
