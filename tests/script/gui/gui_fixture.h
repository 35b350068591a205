// A dialog of two buttons for the GUI window tests: control 0 on cell 10 at
// (100, 50) and control 1 on cell 11 at (200, 50), 16 x 16 each, both shown
// by window 2.  Their looks come from slot 3 (four 8 x 16 images, cell-table
// entries 0..3); their hit image is slot 4, whose entry 0 is coloured
// 0x030201 and entry 1 0x060504.
#pragma once

#include <initializer_list>

#include "../cell/cell_fixture.h"
#include "script/gui/gui.h"

struct GuiWorld : CellWorld {
  // Engine, slots, cells, and the window with its two controls.
  bool StartDialog();
  // The command with the given ints (the rest 0).
  static int Cmd(int window, int command, std::initializer_list<int32_t> params);
  // Pointer and input for the next update.
  static void Point(int x, int y);
  static int32_t& Int(int window, int control, int index) {
    return GuiWindowTable[window].controls[control].v[index];
  }
  static int32_t& Header(int window, int index) { return GuiWindowTable[window].h[index]; }
  static void ClearInput();
};

constexpr int kDialog = 2;
constexpr uint32_t kBindPressed = 0x1000000, kBindHovered = 0x10000;
