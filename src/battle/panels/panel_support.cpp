// What the panels share: the GUI word calls, this frame's input and the
// hooks to layers the battle does not own.
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "graphics/graphics.h"
#include "script/textwin/textwin.h"
#include "core/core.h"

namespace slg {

namespace {
// Positional initialiser: the values must stay in the order in which GuiInputView declares its
// fields.
void LiveInput(GuiInputView* out) {
  *out = {KeyHeld, MousePosition.x, MousePosition.y, ButtonsHeld, ButtonsPressed, ButtonsRepeatA};
}
void DrawStamp(int32_t dst, int32_t cell) { DrawCell(dst, cell, nullptr); }
}  // namespace

void (*GuiInputCopyHook)(GuiInputView* out) = nullptr;
// While this is null, DrawPortrait finds no record and draws no portrait.
const int32_t* (*GetFreeDbElementHook)(int32_t table, const int32_t* index) = nullptr;
void (*PanelDrawCellHook)(int32_t dstSurface, int32_t cell) = DrawStamp;
int (*PanelDrawTextHook)(int32_t cell, int32_t x, int32_t y, const char* text) = DrawTextAt;

GuiInputView CurrentGuiInput() {
  // Zeroed first, so a field that the hook leaves alone reads as 0 or null.
  GuiInputView v{};
  if (GuiInputCopyHook) GuiInputCopyHook(&v);
  else LiveInput(&v);
  return v;
}

int32_t WindowWord(int32_t window, int32_t word) { return CallGuiCommand(window, 16, {word, 0, 255}); }
// The callers use op 0 to store `value`, 1 to set its bits and 2 to clear them; the plain reads
// pass 255.
int32_t OpWindowWord(int32_t window, int32_t word, int32_t value, int32_t op) {
  return CallGuiCommand(window, 16, {word, value, op});
}
int32_t ControlWord(int32_t window, int32_t control, int32_t word) {
  return CallGuiCommandTyped(window, control, 0x1010, {word, 0, 255});
}
int32_t OpControlWord(int32_t window, int32_t control, int32_t word, int32_t value, int32_t op) {
  return CallGuiCommandTyped(window, control, 0x1010, {word, value, op});
}
void SetWindowState(int32_t window, int32_t bits) {
  // Clearing comes first because op 1 only adds bits: setting state 3 over a kept 6 would give 7.
  OpWindowWord(window, 75, 0xF0000, 2);
  OpWindowWord(window, 75, bits, 1);
}

}  // namespace slg
