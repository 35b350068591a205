// The panel, menu and scroll sub-commands over words a script can set: GUI
// window and control words, unit and skill words, registers, layout tables
// and the input copy all come from the input, then a run of sub-commands.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "battle/battle.h"
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "script/save/save.h"
#include "script/support/script_fixture.h"

namespace {

// Deals out the fuzz input. Byte and Int return 0 when it runs short, and Value then returns -8,
// since a zero byte falls in its small range.
struct Reader {
  const uint8_t* p;
  size_t n;
  int32_t Int() {
    int32_t v = 0;
    if (n >= 4) {
      std::memcpy(&v, p, 4);
      p += 4;
      n -= 4;
    } else {
      // Fewer than four bytes are thrown away, which also lets the command loop end.
      n = 0;
    }
    return v;
  }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Small values are far likelier to reach the branches than random words.
  int32_t Value() {
    const uint8_t k = Byte();
    // Half of the first bytes give -8 to 31: 50 becomes 10, then 2. A quarter give 0 to 65535 and
    // the rest any int, both at the cost of four more bytes.
    if (k < 128) return k % 40 - 8;
    if (k < 192) return Int() & 0xFFFF;
    return Int();
  }
};

int32_t gWindows[64][128];
int32_t gControls[64][65][320];

// Stands in for the GUI with plain arrays. Command 16 takes word, value and mode for a window;
// 0x1010 takes control, word, value and mode. Mode 0 stores, 1 sets bits, 2 clears bits and other
// modes just read. The word's resulting value is returned, or 0 for an index out of range.
int32_t Hook(int32_t w, int32_t command, const int32_t* p, int) {
  if (w < 0 || w > 63) return 0;
  if (command == 16 && p[0] >= 0 && p[0] < 128) {
    if (p[2] == 0) gWindows[w][p[0]] = p[1];
    if (p[2] == 1) gWindows[w][p[0]] |= p[1];
    if (p[2] == 2) gWindows[w][p[0]] &= ~p[1];
    return gWindows[w][p[0]];
  }
  if (command == 0x1010 && p[0] >= 0 && p[0] <= 64 && p[1] >= 0 && p[1] < 320) {
    int32_t& v = gControls[w][p[0]][p[1]];
    if (p[3] == 0) v = p[2];
    if (p[3] == 1) v |= p[2];
    if (p[3] == 2) v &= ~p[2];
    return v;
  }
  return 0;
}

slg::GuiInputView gInput;
uint8_t gKeys[400];
// The copy still points at gKeys, so the key bytes are shared with the harness.
void Input(slg::GuiInputView* v) { *v = gInput; }
void NoDraw(int32_t, int32_t) {}

constexpr int kCells[] = {1210, 1220, 1223, 1230, 1231, 1232, 1233, 1240, 1270, 1280, 1281, 1282, 1310, 1311,
                          1312, 1376, 400, 401, 402, 403};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  static SlgSystem* sys = nullptr;
  if (!sys) {
    ResetScriptEngine(&world);
    sys = new SlgSystem();
    SlgSystemInstance = sys;
    GuiCommandHook = Hook;
    slg::GuiInputCopyHook = Input;
    slg::PanelDrawCellHook = NoDraw;
    for (int id : kCells) AllocSpriteObject(id);
  }
  Reader r{data, size};
  std::memset(gWindows, 0, sizeof(gWindows));
  std::memset(gControls, 0, sizeof(gControls));

  // A layout table shared by the stamp cells, and cells bound to controls.
  std::vector<CellRect> table(r.Byte() + 2);
  for (size_t i = 0; i + 1 < table.size(); ++i)
    table[i] = {r.Value(), r.Value(), r.Value() | 1, r.Value() | 1, r.Value(), r.Value()};
  table.back() = {};
  NewSurfaceSlot(300);
  SetCellTable(300, table.data(), true);
  for (int id : kCells) {
    CellDrawParams* c = LookupSpriteCell(id);
    c->srcSurface = r.Byte() & 1 ? 300 : r.Value();
    c->destSurface = r.Value();
    c->x = r.Value();
    c->y = r.Value();
    c->height = r.Value();
    c->visibleCount = r.Byte() & 1;
  }
  for (int k = r.Byte() % 48; k > 0; --k) {
    const int w = r.Byte() % 64, c = r.Byte() % 65;
    // Word 109 ties the control to one of the sprite cells allocated above.
    gControls[w][c][109] = kCells[r.Byte() % (sizeof kCells / sizeof kCells[0])];
    const int word = 74 + r.Byte() % 12;
    gControls[w][c][word] = r.Value();
    // Comes after the random store, which may itself have hit word 74 and cleared the bit.
    if (r.Byte() & 3) gControls[w][c][74] |= 0x1;  // most of them defined
  }
  // The right side of the assignment is evaluated first, so the input holds the value, then the
  // window, then the word. Changing this order changes what saved inputs mean.
  for (int k = r.Byte() % 48; k > 0; --k) gWindows[r.Byte() % 64][74 + r.Byte() % 13] = r.Value();

  // Units, skills, registers, the view and the input.
  for (int k = r.Byte() % 16; k > 0; --k) {
    SlgUnit& u = sys->units[r.Byte() % 128];
    u.words[r.Byte() % 32] = r.Value();
    u.words[kUnitBlock4 + r.Byte() % 49] = r.Value();
    u.words[kUnitActions + r.Byte() % 32] = r.Value();
  }
  for (int k = r.Byte() % 8; k > 0; --k) {
    SlgUnit& u = sys->rosterA[r.Byte() % 32];
    u.words[r.Byte() % 2] = r.Value();
    u.words[kUnitBlock4 + r.Byte() % 49] = r.Value();
  }
  for (int k = r.Byte() % 8; k > 0; --k) sys->skills[r.Byte() % 512].w[r.Byte() % 135] = r.Value();
  for (int k = r.Byte() % 8; k > 0; --k) sys->formationList[r.Byte() % 32] = r.Value();
  for (int k = r.Byte() % 8; k > 0; --k) sys->levelExp[r.Byte() % 128] = r.Value();
  GlobalRegisters[451] = r.Int();
  GlobalRegisters[452] = r.Int();
  GlobalRegisters[480] = r.Int();
  GlobalValues[63] = r.Byte() & 1;
  sys->selectedMember = r.Value();
  for (int i = 0; i < 5; ++i) sys->turnState[i] = r.Value();
  sys->stateFlags = r.Int();
  sys->view.quarterTurn = r.Value();
  // Sixteenths give fractional positions from small values: 8 becomes 0.5.
  sys->view.targetX = static_cast<float>(r.Value()) / 16.0f;
  sys->view.targetZ = static_cast<float>(r.Value()) / 16.0f;
  for (int& b : sys->mapBounds) b = r.Value();
  for (int k = r.Byte() % 4; k > 0; --k) sys->layerCount[r.Byte() % 64][r.Byte() % 64] = r.Value();
  sys->panelState[0] = r.Byte() & 1;
  sys->panelState[1] = r.Byte() & 1;
  std::memset(gKeys, 0, sizeof(gKeys));
  // One key byte, at index 272 to 285, is set per input; the rest stay zero.
  gKeys[272 + r.Byte() % 14] = r.Byte();
  // The positions run from -100 to 920 and from -100 to 665, so they fall on both sides of an 800
  // by 600 screen.
  gInput = {gKeys, r.Byte() * 4 - 100, r.Byte() * 3 - 100, static_cast<uint32_t>(r.Int()), static_cast<uint32_t>(r.Int()),
            static_cast<uint32_t>(r.Int())};

  static constexpr int32_t kCodes[] = {0x2000, 0x2200, 0x4200, 0xd01f, 0xd020, 0xd005, 0xe018, 0xe01c, 0xe020,
                                       0xe001, 0xf012, 0xf015, 0xf018, 0xf01c, 0xf01d, 0xf01e, 0xf01f, 0xf020,
                                       0xf000, 0xf02f};
  // Each pass takes at least one byte, so the loop ends. A pass cut short finishes on the reader's
  // fallback values.
  while (r.n) {
    const int32_t code = kCodes[r.Byte() % (sizeof kCodes / sizeof kCodes[0])];
    // Three words come from the input; the other thirteen are zero for commands that read further.
    int32_t a[16] = {};
    for (int i = 0; i < 3; ++i) a[i] = r.Value();
    if (r.Byte() & 1) a[0] |= 0x8100;
    // Cleared before each command so that an error raised by one does not carry into the next.
    FatalErrorRaised = 0;
    sys->ExecuteCommand(code, a, nullptr, nullptr);
  }
  // The battle object is reused, so units, roster and skills are wiped for the next input.
  std::memset(sys->units, 0, sizeof(sys->units));
  std::memset(sys->rosterA, 0, sizeof(sys->rosterA));
  std::memset(sys->skills, 0, sizeof(sys->skills));
  return 0;
}
