// The button table and its once-a-frame update.
#include <cstdint>
#include <cstring>

#include "graphics/graphics.h"
#include "script/cell/cell.h"
#include "script/hover/hover.h"
#include "script/vm/vm.h"
#include "sound/sound.h"

MwbtButton MwbtButtons[kMwbtButtonCount];

namespace {

// The caller's flag bit that turns on the hover sound in CmdMWBTUpdate.
constexpr uint32_t kPlayMoveSound = 0x40000;

uint32_t Reg(int r) { return static_cast<uint32_t>(GlobalRegisters[r]); }

// The tests run from the highest state down, so a button with both the state 3 and state 2 bits is
// 3. The available and unavailable registers are consulted only when neither is set, and an
// unavailable button falls to 0.
int StateOf(uint32_t bit) {
  if (Reg(kRegMwbtState3) & bit) return 3;
  if (Reg(kRegMwbtState2) & bit) return 2;
  if ((Reg(kRegMwbtAvailable) & bit) && !(Reg(kRegMwbtUnavailable) & bit)) return 1;
  return 0;
}

// The button bit the hit images give for the pointer, 0 for none.
uint32_t HitMask(int count) {
  // Neighbouring buttons that share one hit cell read its pixel only once. Only the last cell read
  // is remembered, so a cell that comes back after a different one is read again.
  int32_t lastRead = -1;
  for (int i = 0; i < count; ++i) {
    const int32_t hit = MwbtButtons[i].hitCell;
    if (hit == -1 || hit == lastRead) continue;
    lastRead = hit;
    // Codes 1 to 32 give bits 0 to 31, and 33 to 63 give bits 0 to 30 again. A pixel value of 148
    // is code 37, so bit 4, the same as code 5. The first cell with a non-zero code decides.
    const uint32_t code = (GetCellPixelUnderMouse(hit) >> 2) & 63;
    if (code == 0) continue;
    return code <= 32 ? 1u << (code - 1) : 1u << (code - 33);
  }
  return 0;
}

// Shows image n of the cell's table; a cell that already shows it keeps its
// changed flag as it was.
void ShowImage(int32_t cellId, int32_t n) {
  CellDrawParams* cell = LookupSpriteCell(cellId);
  if (!cell) return;
  const int32_t before[6] = {cell->srcX, cell->srcY, cell->width, cell->height, cell->originX, cell->originY};
  const auto changed = cell->changed;
  if (!SetCellFromCellTable(cellId, n, -1)) return;
  const int32_t after[6] = {cell->srcX, cell->srcY, cell->width, cell->height, cell->originX, cell->originY};
  if (std::memcmp(before, after, sizeof before) == 0) cell->changed = changed;
}

}  // namespace

void ResetHoverButtons() { std::memset(MwbtButtons, 0, sizeof MwbtButtons); }

void CmdMWBTSet(const char* args) {
  int32_t index = -1, cell = 0, base = 0, hit = -1;
  const char* p = CalcExpression(args, &index);
  p = CalcExpression(p, &cell);
  p = CalcExpression(p, &base);
  CalcExpression(p, &hit);
  if (InReplay() || index < 0 || index >= kMwbtButtonCount) return;
  MwbtButtons[index] = MwbtButton{cell, base, hit};
}

void CmdMWBTUpdate(const char* args) {
  int32_t count = 0, hover[4] = {}, flags = 0;
  const char* p = CalcExpression(args, &count);
  for (int32_t& h : hover) p = CalcExpression(p, &h);
  CalcExpression(p, &flags);
  if (InReplay()) return;
  if (count < 0) count = 0;
  if (count > kMwbtButtonCount) count = kMwbtButtonCount;
  // The old mask has to be kept before it is cleared, because the sound test below compares
  // against it.
  GlobalRegisters[kRegMwbtPreviousHover] = GlobalRegisters[kRegMwbtHoverMask];
  GlobalRegisters[kRegMwbtHoverMask] = 0;
  uint32_t mask = HitMask(count) & Reg(kRegMwbtAvailable) & ~Reg(kRegMwbtUnavailable);
  for (int i = 0; i < count; ++i) {
    const MwbtButton& b = MwbtButtons[i];
    if (!LookupSpriteCell(b.cell)) continue;
    const uint32_t bit = 1u << i;
    const int state = StateOf(bit);
    // hover holds one mask per state, so a button reacts to the pointer only if its bit is set in
    // the mask of the state it is in now.
    if (!(static_cast<uint32_t>(hover[state]) & bit)) mask &= ~bit;
    GlobalRegisters[kRegMwbtHoverMask] = static_cast<int32_t>(mask);
    const bool hovered = (mask & bit) != 0;
    // Images come in pairs per state, plain then hovered: base 10 in state 2 gives 14, or 15 under
    // the pointer. The 64-bit sum keeps a large base from overflowing before the range test.
    const int64_t image = int64_t{b.baseImage} + 2 * state + (hovered ? 1 : 0);
    if (image >= 0 && image <= INT32_MAX) ShowImage(b.cell, static_cast<int32_t>(image));
    // The sound plays only in the update where the bit goes from clear to set, not while the
    // pointer rests on the button.
    if (hovered && (flags & kPlayMoveSound) && !(Reg(kRegMwbtPreviousHover) & bit))
      PlayLoadedSound("SEcmove", kCursorMoveSoundChannel, -1, -1, 100, 100);
  }
}
