/*
 * Builds the small world the GUI tests share: a running script with three sprite cells, and one
 * window holding two controls that use them. StartDialog starts the engine, resets windows and
 * input, draws the surfaces, lets the script create the cells, and only then sends the GUI
 * commands that refer to them. Point and ClearInput set the global input state that the engine
 * reads.
 */
#include "gui_fixture.h"

#include <string>
#include <vector>

namespace {
int32_t PointerX() { return MousePosition.x; }
int32_t PointerY() { return MousePosition.y; }
}  // namespace

bool GuiWorld::StartDialog() {
  Start();
  ResetGuiWindows();
  ClearInput();
  Point(0, 0);
  // The script side asks for the mouse through these hooks, so Point moves the pointer for it as
  // well.
  TheScriptOutside.mouseX = PointerX;
  TheScriptOutside.mouseY = PointerY;
  if (!MakeSlot(3, 32, 16) || !CreateSurfaceSlot(4, 32, 16, 0)) return false;
  RECT left{0, 0, 16, 16}, right{16, 0, 32, 16};
  // Each half gets its own colour, so a hit can be told apart by control: control c uses hit cell
  // c.
  FillSurfaceRect(4, &left, 0xFF030201u);
  FillSurfaceRect(4, &right, 0xFF060504u);
  std::string looks = ":LOOKS\r\n";
  for (int i = 0; i < 4; ++i) looks += "CellI " + std::to_string(8 * i) + ",0,8,16,0,0\r\n";
  looks += "CellI 0,0,0,0\r\n:HITS\r\nCellI 0,0,16,16,0,0\r\nCellI 16,0,16,16,0,0\r\nCellI 0,0,0,0\r\n";
  if (!Load("CellTSet 3,\"LOOKS\"\r\nCellTSet 4,\"HITS\"\r\nCMake 10,3,0,0,16,16,100,50\r\n"
            "CMake 11,3,0,0,16,16,200,50\r\nCMake 12,3,0,0,16,16,300,50\r\n" +
            std::string(kIdle) + looks))
    return false;
  // The cells exist only after this tick, so the lookups below depend on it.
  if (RunTicks(1) != 0 || !world.errors.empty() || !world.boxes.empty()) return false;
  for (int id : {10, 11, 12}) LookupSpriteCell(id)->colourKey = 0;
  Cmd(kDialog, 0, {7, static_cast<int32_t>(kGuiEnabled | kGuiShown), 12});
  for (int c = 0; c < 2; ++c) {
    Cmd(kDialog, 4096, {c, 2, static_cast<int32_t>(kGuiEnabled | kGuiShown), 10 + c});
    Cmd(kDialog, 4112, {c, kGcImageSurface, 3, 0});
    Cmd(kDialog, 4112, {c, kGcHitSurface, 4, 0});
    Cmd(kDialog, 4112, {c, kGcHitCellIndex, c, 0});
    // Row 2 (look 1) shows image 0, row 3 (look 1 hovered) image 1.
    Cmd(kDialog, 4112, {c, kGcLooks + 16 * 4, 0, 0});
    Cmd(kDialog, 4112, {c, kGcLooks + 24 * 4, 1, 0});
  }
  return true;
}

int GuiWorld::Cmd(int window, int command, std::initializer_list<int32_t> params) {
  // The list is copied because its elements are const, while the vector offers writable storage.
  std::vector<int32_t> p(params);
  return RunGuiCommandFromParams(window, command, p.data(), static_cast<int>(p.size()));
}

void GuiWorld::Point(int x, int y) { MousePosition = {x, y}; }

void GuiWorld::ClearInput() {
  VirtualButtonMasks = ButtonMaskSet{};
  MouseButtonMasks = MouseButtonMaskSet{};
  for (auto* keys : {KeyHeld, KeyPressed, KeyReleased})
    for (int i = 0; i < kKeySlotCount; ++i) keys[i] = 0;
}
