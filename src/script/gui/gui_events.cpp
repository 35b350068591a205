// Control events: decisions, stepped values, register steps and the pointer
// navigation between the controls of a window.
#include <cstring>

#include "script/display/display.h"
#include "script/gui/gui_internal.h"
#include "script/vm/vm.h"

using namespace gui;

namespace {

// The navigation key of a control by metric h; 32-bit like the values it is
// built from, so a large group or position wraps instead of overflowing.
int32_t NavigationKey(const int32_t* v, int h, bool reverse) {
  // Metrics 4 and 5 order by one axis and break ties by the other: x=2, y=3 under metric 4 gives 2
  // × 65536 + 3 = 131075. The default packs group, z, y and x one byte apart, so g=1, z=0, y=2,
  // x=3 gives 16777731. The fields stay apart while each lower one fits its 8 or 16 bits.
  const uint32_t g = U(v[kGcGroup]), x = U(v[kGcNavX]), y = U(v[kGcNavY]), z = U(v[kGcNavZ]);
  uint32_t key;
  switch (h) {
    case 1: key = x; break;
    case 2: key = y; break;
    case 3: key = z; break;
    case 4: key = x * 65536u + y; break;
    case 5: key = y * 65536u + x; break;
    case 6: key = g * 65536u + x; break;
    case 7: key = g * 65536u + y; break;
    default: key = ((g * 256u + z) * 256u + y) * 256u + x; break;
  }
  // Negating turns the ascending search into a descending one, so one comparison in Navigate
  // serves both directions. Done unsigned because negating INT_MIN as a signed value would
  // overflow.
  if (reverse) key = 0u - key;
  return static_cast<int32_t>(key);
}

// Both the enabled and the disabled bit count, so a control needs the first set and the second
// clear. Type 99 is left out because it mirrors whichever control is hovered, and a negative cell
// gives MovePointerToControl no place to go.
bool IsCandidate(const int32_t* v) {
  const uint32_t f = U(v[kGcFlags]);
  return (f & kGuiDefined) && (f & kGuiShown) && !(f & kGuiSuppressed) && (f & kGuiEnabled) &&
         !(f & kGuiDisabled) && v[kGcType] != 99 && v[kGcCell] >= 0;
}

struct Candidate {
  int32_t key;
  int control;
};

// The Shell sort the navigation has always used: among equal keys it
// decides which control wins, so it is kept as it is.
void ShellSort(Candidate* a, int n) {
  // Gaps come from 1, 4, 13, ... With n = 48, n / 3 is 16 and the start is 13, then integer
  // division gives 4 and 1. Below n = 6 the gap stays 1, which is a plain insertion sort.
  int gap = 1;
  if (n / 3 >= 2)
    while (gap * 3 + 1 < n / 3) gap = gap * 3 + 1;
  for (; gap > 0; gap /= 3) {
    for (int i = gap; i < n; ++i) {
      const Candidate t = a[i];
      int j = i;
      // The strict comparison keeps equal keys in order within one gap, but passes with a larger
      // gap can still swap them. A stable library sort could therefore pick another winner.
      while (j >= gap && a[j - gap].key > t.key) {
        a[j] = a[j - gap];
        j -= gap;
      }
      a[j] = t;
    }
  }
}

// Each byte of code is one rule, lowest byte first: the low nibble is the metric, 0x10 reverses,
// 0x20 wraps. 0x2415 tries metric 5 reversed, then metric 4 with wrapping. Every rule starts from
// the same control, so the last one that finds a candidate decides where the pointer ends. A zero
// byte above a non-zero one still runs, as metric 0.
void Navigate(int window, int control, uint32_t code) {
  const GuiWindow& w = GuiWindowTable[window];
  const int32_t* self = w.controls[control].v;
  for (; code != 0; code >>= 8) {
    const int h = code & 0xF;
    const bool reverse = code & 0x10, wrap = code & 0x20;
    const int32_t own = NavigationKey(self, h, reverse);
    Candidate list[kGuiControlCount];
    int n = 0;
    for (int i = 0; i < kGuiControlCount; ++i) {
      if (i == control) continue;
      const int32_t* v = w.controls[i].v;
      if (!IsCandidate(v)) continue;
      // Metrics 1 to 5 stay inside the control's group and 8 must leave it; the others accept any
      // group.
      if (h >= 1 && h <= 5 && v[kGcGroup] != self[kGcGroup]) continue;
      if (h == 8 && v[kGcGroup] == self[kGcGroup]) continue;
      int32_t key = NavigationKey(v, h, reverse);
      // Candidates must lie strictly ahead of the control's own key. With wrapping, those level or
      // behind are raised by 0x40000000 so they sort after the ones ahead: from key 5, a candidate
      // at 9 beats one at 3, and 3 wins when nothing lies ahead.
      if (key <= own) {
        if (!wrap) continue;
        key = static_cast<int32_t>(U(key) + 0x40000000u);
      }
      list[n++] = {key, i};
    }
    if (n == 0) continue;
    ShellSort(list, n);
    MovePointerToControl(window, list[0].control);
  }
}

int32_t* Register(int32_t n) { return GlobalRegisterArea(n, 1); }

}  // namespace

namespace gui {

void MovePointerToControl(int window, int control) {
  const int32_t* v = GuiWindowTable[window].controls[control].v;
  CellDrawParams* cell = LookupSpriteCell(v[kGcCell]);
  if (!cell) return;
  // The hit image is put into the cell just long enough to read its position, size and origin. The
  // copy restores the whole cell afterwards, so the drawn image does not change.
  const CellDrawParams saved = *cell;
  if (v[kGcHitSurface] >= 1) {
    cell->srcSurface = v[kGcHitSurface];
    SetCellFromCellTable(v[kGcCell], HitCellIndex(v), -1);
  }
  // The sums are 64-bit so that extreme positions do not overflow. With x = 100, width 50 and
  // originX 10 the pointer goes to 115.
  const int64_t x = int64_t{cell->x} + cell->width / 2 - cell->originX;
  const int64_t y = int64_t{cell->y} + cell->height / 2 - cell->originY;
  *cell = saved;
  SetMousePos(static_cast<int>(x), static_cast<int>(y));
}

}  // namespace gui

// Returns 1 for a handled event, and 0 for bad indices, null args or an unknown code. consumed may
// be null; otherwise the number of arguments used is added to it, which lets RunBindings hand the
// next event the arguments that follow.
int HandleGuiControlEvent(int window, int control, int event, const int32_t* args, int* consumed) {
  if (window < 0 || window >= kGuiWindowCount || control < 0 || control >= kGuiControlCount || !args) return 0;
  GuiControl& ctl = GuiWindowTable[window].controls[control];
  int32_t* v = ctl.v;
  // The source control only supplies the sound flags here. State bits and stepped values go to the
  // control itself.
  const int32_t* src = GuiWindowTable[window].controls[U(v[kGcFlags]) & kGcfSource ? LinkOf(ctl, control) : control].v;
  const int e = event & 0xFF;
  int used = 0;
  auto setState = [&](uint32_t bits) { v[kGcState] = static_cast<int32_t>(U(v[kGcState]) | bits); };
  switch (e) {
    case 1:
      setState(kGcsDecided);
      if (U(src[kGcFlags]) & kGcfSoundOk) PlayDecideSound();
      break;
    case 2:
      setState(kGcsCancelled);
      if (U(src[kGcFlags]) & kGcfSoundCancel) PlayCancelSound();
      break;
    case 15: break;
    case 17: case 33: case 49: case 65:
    case 18: case 34: case 50: case 66:
    case 19: case 35: case 51: case 67:
    case 20: case 36: case 52: case 68: {
      // The high nibble picks one of four values and the low nibble the kind: 1 and 2 step hit
      // data down and up, 3 and 4 do so from kGcValueA. Event 36 gives k = 1 and kind 4, so it
      // raises the second value towards args[0].
      const int k = e / 16 - 1;
      const int kind = e & 0xF;
      int32_t& value = v[(kind <= 2 ? kGcHitData : kGcValueA) + k];
      const uint32_t mark = kind <= 2 ? kGcsHitStepped : kGcsValueStepped;
      // args[0] is the limit, and the mark is set only when the value moved, so a value already at
      // or past its limit reports no step.
      if ((kind & 1) && value > args[0]) {
        value = static_cast<int32_t>(U(value) - 1);
        setState(mark);
      } else if (!(kind & 1) && value < args[0]) {
        value = static_cast<int32_t>(U(value) + 1);
        setState(mark);
      }
      used = 1;
      break;
    }
    case 241:
    case 242:
    case 243: {
      // Set before the register lookup, so a register that does not exist still uses up its two
      // arguments and the next event reads the right ones.
      used = 2;
      int32_t* r = Register(args[0]);
      if (!r) break;
      if (e == 243) *r = args[1];
      else if (e == 241 && *r > args[1]) --*r;
      else if (e == 242 && *r < args[1]) ++*r;
      break;
    }
    case 255:
      Navigate(window, control, U(args[0]));
      used = 1;
      break;
    default: return 0;
  }
  if (consumed) *consumed += used;
  return 1;
}
