// The window table, its value ops and the plain calls of the battle.
#include <climits>
#include <cstring>

#include "script/gui/gui_internal.h"
#include "shell/core/value_ops.h"
#include "sound/sound.h"

// These tables are the state that the GUI code shares: the update and the commands work on the
// same windows, while the input copy, pointer motion and input script feed the update. The calls
// below gather their numbers into one parameter block and pass it on with the string slots to
// ExecuteGuiCommand.
GuiWindow GuiWindowTable[kGuiWindowCount];
int32_t GuiCommandParams[kGuiParamCount];
char GuiStringArgs[kGuiStringCount][kGuiStringSize];
GuiInputState GuiInputCopy;
GuiCursorMotionState GuiCursorMotion;
GuiInputScriptState GuiInputScript;

namespace gui {

// The shared value operations; a code outside them leaves the value, and a
// code that is not a test gives the value itself.
int32_t ApplyOp(int32_t value, int32_t operand, int32_t op) { return valueop::Apply(op, value, operand); }

int32_t ApplyTest(int32_t value, int32_t test) {
  // Starts as the value so that a code which is not a test, and writes no result, hands the value
  // back.
  int32_t out = value;
  valueop::Test(test, value, &out);
  return out;
}

void PlayDecideSound() { PlaySoundFile("SEok", 30, -1, -1, 100, 100); }
void PlayCancelSound() { PlaySoundFile("SEcancel", 30, -1, -1, 100, 100); }
void PlayMoveSound() { PlayLoadedSound("SEcmove", 31, -1, -1, 100, 100); }

}  // namespace gui

// Clears all six tables together, so no motion, input script or string outlives the windows. Zero
// flags also mean that no window or control is defined.
void ResetGuiWindows() {
  std::memset(GuiWindowTable, 0, sizeof GuiWindowTable);
  std::memset(GuiCommandParams, 0, sizeof GuiCommandParams);
  std::memset(GuiStringArgs, 0, sizeof GuiStringArgs);
  std::memset(&GuiInputCopy, 0, sizeof GuiInputCopy);
  std::memset(&GuiCursorMotion, 0, sizeof GuiCursorMotion);
  std::memset(&GuiInputScript, 0, sizeof GuiInputScript);
}

// The block is cleared before the copy, so unset parameters read as 0: with count 3, entries 3 to
// 15 are 0. For the same reason params must not point into GuiCommandParams itself. The string
// slots are not touched and keep what was last put there.
int32_t RunGuiCommandFromParams(int32_t window, int32_t command, const int32_t* params, int count) {
  if (count < 0) count = 0;
  if (count > kGuiParamCount) count = kGuiParamCount;
  std::memset(GuiCommandParams, 0, sizeof GuiCommandParams);
  if (params && count) std::memcpy(GuiCommandParams, params, sizeof(int32_t) * count);
  return ExecuteGuiCommand(window, command, GuiCommandParams, GuiStringArgs);
}

int CallGuiCommand(int window, int command, int p0, int p1, int p2, int p3, int p4, int p5, int p6, int p7, int p8,
                   int p9, int p10, int p11, int p12, int p13, int p14, int p15) {
  const int32_t p[kGuiParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15};
  return RunGuiCommandFromParams(window, command, p, kGuiParamCount);
}

// Differs from CallGuiCommand only in taking p0 ahead of the command; the block passed on has the
// same order.
int CallGuiCommandTyped(int window, int p0, int command, int p1, int p2, int p3, int p4, int p5, int p6, int p7,
                        int p8, int p9, int p10, int p11, int p12, int p13, int p14, int p15) {
  const int32_t p[kGuiParamCount] = {p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15};
  return RunGuiCommandFromParams(window, command, p, kGuiParamCount);
}
