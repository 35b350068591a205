// The stamped unit displays: the status sheet (window 24), the unit box
// (window 18) and the unit order strip along the bottom of the screen.  All
// stamp pictures and digits with one scratch cell whose surface table holds
// both pictures and layout data.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "script/thumb/thumb.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// Bits of the `arg` both panels take: kRebuild stamps the contents again, kPlace positions the
// cell. They are independent, and one call may carry both.
constexpr int32_t kRebuild = 0x100, kPlace = 0x8000;

// A scratch cell S stamping into its destination surface from a base B.
struct Stamper {
  int id;
  CellDrawParams* S;
  int32_t bx, by;
  int digitBase, iconBase;

  // A layout entry read back: offset (source x, y) and step (origin x, y).
  bool Layout(int entry, CellRect* out) const {
    // Reading a layout entry goes through the scratch cell and overwrites its source rectangle and
    // origin. A picture must therefore be loaded after the last layout read, or its values are
    // lost.
    if (!SetCellFromCellTable(id, entry, -1)) return false;
    *out = {S->srcX, S->srcY, S->width, S->height, S->originX, S->originY};
    return true;
  }
  bool Offset(int entry, int32_t* x, int32_t* y, int32_t* sx = nullptr, int32_t* sy = nullptr) const {
    CellRect r;
    if (!Layout(entry, &r)) return false;
    *x = WrapAdd(bx, r.srcX);
    *y = WrapAdd(by, r.srcY);
    if (sx) *sx = r.originX;
    if (sy) *sy = r.originY;
    return true;
  }
  void DrawAt(int32_t x, int32_t y, int picture) const {
    if (!SetCellFromCellTable(id, picture, -1)) return;
    S->x = x;
    S->y = y;
    PanelDrawCellHook(S->destSurface, id);
  }
  void Picture(int L, int P) const {
    int32_t x, y;
    if (Offset(L, &x, &y)) DrawAt(x, y, P);
  }
  // Draws from the ones digit onward, each next digit one layout step further. At most n digits
  // appear and higher ones are dropped: 12345 with n = 4 stamps 5, 4, 3, 2. The 64-bit copy lets
  // the lowest int32 be negated without overflow.
  void Digits(int L, int32_t value, int n) const {
    int32_t x, y, sx, sy;
    if (!Offset(L, &x, &y, &sx, &sy)) return;
    // A negative value shows its magnitude.
    int64_t v = value < 0 ? -int64_t(value) : value;
    for (int k = 0; k < n; ++k) {
      DrawAt(x, y, digitBase + static_cast<int>(v % 10));
      v /= 10;
      // Tested after drawing, so 0 still shows one digit while leading zeros are left out.
      if (v == 0) break;
      x = WrapAdd(x, sx);
      y = WrapAdd(y, sy);
    }
  }
  // A bar empties from its left end and rounds its fill up; the fill stays
  // inside 0..length whatever the values.
  void Bar(int L, int G, int P, int32_t cur, int32_t max) const {
    int32_t x, y;
    CellRect g;
    // The picture is loaded last, since both layout reads use the same cell and the code below
    // adjusts the picture's own source rectangle.
    if (!Offset(L, &x, &y) || !Layout(G, &g) || !SetCellFromCellTable(id, P, -1)) return;
    auto fill = [&](int32_t l) -> int32_t {
      if (max < 1) return 0;
      // Adding max - 1 rounds up, so a small positive value keeps at least one pixel: length 50
      // with 1 of 100 gives 149 / 100 = 1, and 30 of 100 gives 1599 / 100 = 15. The clamp catches
      // a negative `cur` and one above `max`.
      const int64_t f = (int64_t(max) + int64_t(l) * cur - 1) / max;
      return static_cast<int32_t>(std::clamp<int64_t>(f, 0, l));
    };
    // The step of entry G is the bar's full length, on x, y or both; an axis with a step below 1
    // is not cut. With length 50 and fill 15, the source start moves 35 further and the width
    // shrinks by 35.
    if (g.originX >= 1) {
      const int32_t l = g.originX, f = fill(l);
      S->srcX = WrapAdd(S->srcX, WrapAdd(g.srcX, l - f));
      S->width = WrapAdd(g.width, f - l);
      x = WrapAdd(x, g.srcX);
    }
    if (g.originY >= 1) {
      const int32_t l = g.originY, f = fill(l);
      S->srcY = WrapAdd(S->srcY, WrapAdd(g.srcY, l - f));
      S->height = WrapAdd(g.height, f - l);
      y = WrapAdd(y, g.srcY);
    }
    S->x = x;
    S->y = y;
    PanelDrawCellHook(S->destSurface, id);
  }
  void StateIcons(int L, int32_t bits) const {
    int32_t x, y, sx, sy;
    if (!Offset(L, &x, &y, &sx, &sy)) return;
    // The position in this table picks both the icon and its place, so an unset bit leaves a gap:
    // 0x10000 alone draws icon iconBase + 2 two steps along.
    static constexpr int32_t kBits[4] = {0x400000, 0x20000, 0x10000, 0x800000};
    for (int k = 0; k < 4; ++k)
      if (bits & kBits[k]) DrawAt(Sat(x + int64_t(k) * sx), Sat(y + int64_t(k) * sy), iconBase + k);
  }
  void Ranks(int L, int P0, const SlgUnit& u) const {
    int32_t x, y, sx, sy;
    if (!Offset(L, &x, &y, &sx, &sy)) return;
    for (int k = 0; k < 6; ++k) {
      const int32_t a = UnitAffinity(u, k);
      // Five bands, each lower bound included: 64 is rank 1, 65 to 134 is rank 2, and 175 or more
      // is rank 4.
      const int rank = a < 25 ? 0 : a < 65 ? 1 : a < 135 ? 2 : a < 175 ? 3 : 4;
      DrawAt(Sat(x + int64_t(k) * sx), Sat(y + int64_t(k) * sy), P0 + rank);
    }
  }
};

// The stamper for cell `id` with its base from layout entry `baseEntry`.
bool MakeStamper(int id, int baseEntry, int digitBase, int iconBase, Stamper* out) {
  // Fails only when the cell does not exist. A missing base entry still succeeds and leaves the
  // base at 0, 0.
  CellDrawParams* S = LookupSpriteCell(id);
  if (!S) return false;
  *out = {id, S, 0, 0, digitBase, iconBase};
  CellRect b;
  if (out->Layout(baseEntry, &b)) {
    out->bx = b.srcX;
    out->by = b.srcY;
  }
  return true;
}

// Borrows the scratch cell for a picture outside its own table. Surface slot 784 is held just for
// this call, and the cell's source surface is put back at the end, so the stamps that follow read
// their usual surface.
void DrawPortrait(const Stamper& st, const SlgUnit& u) {
  char name[32];
  std::snprintf(name, sizeof(name), "cs%02d_sts", static_cast<int>(UnitCharacter(u)));
  const int32_t saved = st.S->srcSurface;
  if (LoadSurfaceSlot(784, name, 0)) {
    const int32_t index = UnitCharacter(u);
    // The record is looked up by character number; its first four words give the origin x and y,
    // then the target x (less 200) and y. Without a record nothing is drawn, but the slot is still
    // freed.
    const int32_t* e = GetFreeDbElementHook ? GetFreeDbElementHook(29, &index) : nullptr;
    const SurfaceSlot* s = GetSurfaceSlot(784);
    if (e && s) {
      st.S->srcSurface = 784;
      st.S->srcX = st.S->srcY = 0;
      st.S->width = s->width;
      st.S->height = s->height;
      st.S->originX = e[0];
      st.S->originY = e[1];
      st.S->x = WrapSub(e[2], 200);
      st.S->y = e[3];
      PanelDrawCellHook(st.S->destSurface, st.id);
    }
    FreeSurfaceSlot(784);
  }
  st.S->srcSurface = saved;
}

// The description of a skill into the status panel's description box.
void DrawDescription(const SlgSystem& S, int32_t skill) {
  if (skill < 0 || skill >= 512) return;
  char text[257];
  // The text is copied as a fixed 256 bytes and may fill them all, so the extra byte guarantees a
  // terminator.
  std::memcpy(text, &S.skills[skill].w[17], 256);
  text[256] = 0;
  PanelDrawTextHook(1312, 16, 24, text);
}

}  // namespace

void SlgSystem::StatusPanel(int32_t arg) {
  const int32_t m = selectedMember;
  // The sign bit of register 480 chooses the source: set, the member indexes the battle units;
  // clear, it indexes rosterA with a limit of 32.
  const bool battle = GlobalRegisters[480] < 0;
  if (m <= 0 || m >= (battle ? kSlgBattleUnits : 32) || !LookupSpriteCell(1310) || !LookupSpriteCell(1311)) return;
  // Runs before any value is read below, so the sheet shows the unit as this call leaves it.
  ComputeEffectiveStats(m, battle ? 2 : 0, 3, 0);
  const SlgUnit& u = battle ? units[m] : rosterA[m];
  if (arg & kPlace) {
    CellDrawParams* sheet = LookupSpriteCell(1311);
    sheet->x = sheet->y = 0;
    sheet->changed = 1;
  }
  if (arg & kRebuild) {
    Stamper st;
    MakeStamper(1310, 2, 80, 90, &st);
    // The scratch cell is marked visible just for the span of the stamping. Any return added
    // before the matching reset would leave it visible.
    st.S->visibleCount = 1;
    if (GlobalRegisters[480] & 0x800000) DrawPortrait(st, u);
    const int32_t* b = B4(u);
    const int32_t icon = UnitIcon(u);
    st.Picture(3, 5);
    st.Picture(6, WrapAdd(icon, 130));
    st.Bar(9, 10, 11, b[kStatPool1], b[kStatPool1Max]);
    st.Picture(12, 14);
    st.Bar(15, 16, 17, b[kStatPool2], b[kStatPool2Max]);
    st.Picture(18, 20);
    st.Digits(21, b[kStatLevel], 2);
    const int32_t level = b[kStatLevel];
    // A level outside 0..127 counts as having no next threshold. Both experience fields then get
    // five copies of picture 105 instead of digits.
    const int32_t next = level >= 0 && level < 128 ? levelExp[level] : 0;
    if (next < 1) {
      for (int L : {24, 27}) {
        int32_t x, y, sx, sy;
        if (!st.Offset(L, &x, &y, &sx, &sy)) continue;
        for (int k = 0; k < 5; ++k) st.DrawAt(Sat(x + int64_t(k) * sx), Sat(y + int64_t(k) * sy), 105);
      }
    } else {
      st.Digits(24, b[kStatExp], 5);
      st.Digits(27, WrapSub(next, b[kStatExp]), 5);
    }
    st.StateIcons(33, UnitStateBits(u));
    st.Digits(36, b[kStatPool1], 4);
    st.Digits(39, b[kStatPool1Max], 4);
    st.Digits(42, b[kStatPool2], 4);
    st.Digits(45, b[kStatPool2Max], 4);
    for (int k = 0; k < 4; ++k) st.Digits(48 + 3 * k, UnitStat(u, k), 4);
    st.Digits(60, UnitSmallValue(u, 0), 2);
    st.Digits(63, UnitSmallValue(u, 1), 2);
    st.Ranks(66, 100, u);
    st.S->visibleCount = 0;

    // The rows, each from its layout's offset plus k steps.
    auto rows = [&](int L, int count, auto fill, auto place) {
      int32_t x, y, sx, sy;
      const bool at = st.Offset(L, &x, &y, &sx, &sy);
      for (int k = 0; k < count; ++k) {
        fill(k);
        if (at) place(k, Sat(x + int64_t(k) * sx), Sat(y + int64_t(k) * sy));
      }
    };
    rows(69, 10, [&](int k) { SlgFillActionRowA(k, 1, UnitSkillA(u, k)); }, SlgPlaceActionRowA);
    rows(72, 10, [&](int k) { SlgFillActionRowB(k, 1, UnitSkillB(u, k)); }, SlgPlaceActionRowB);
    rows(75, 5, [&](int k) { SlgFillCommandRow(k, 1, k); }, [&](int k, int x, int y) {
      SlgPlaceCommandRow(k, x, y);
      if (k > 2) return;
      // Three 4-bit counts sit in bits 16 to 27 of the register, one for each of the first three
      // rows: 0x00210000 gives 1, 2 and 0. The cap at 9 keeps to the ten digit pictures from 580.
      const int32_t n = std::min<int32_t>((static_cast<uint32_t>(GlobalRegisters[451]) >> (16 + 4 * k)) & 0xF, 9);
      // The main stamping has already reset the count by now, so this number needs its own raise
      // and reset.
      st.S->visibleCount = 1;
      st.DrawAt(WrapAdd(x, 30), WrapAdd(y, 12), 580 + n);
      st.S->visibleCount = 0;
    });
    // Word 77 remembers which item the description box shows. -999 matches no item code, not even
    // -1 for none, so the next placing pass writes the text again.
    OpWindowWord(24, 77, -999, 0);
  }
  if (arg & kPlace) {
    // The description box follows the pointed item.
    const int32_t flags = GlobalRegisters[480];
    // Item codes: 0..24 are controls 1..25 of window 24, 120/170 and 121/171 are controls 21 and
    // 22 of window 28 in their two flag states, and -1 means nothing is pointed at. The first hit
    // wins.
    int32_t g = -1;
    for (int c = 1; c <= 25 && g < 0; ++c)
      if (ControlWord(24, c, 84) & 0x10000000) g = c - 1;
    if (g < 0 && (ControlWord(28, 21, 84) & 0x10000000)) g = (flags & 0x20000000) ? 170 : 120;
    if (g < 0 && (ControlWord(28, 22, 84) & 0x10000000)) g = (flags & 0x40) ? 171 : 121;
    if (g != WindowWord(24, 77)) {
      if (LookupSpriteCell(1312)) {
        for (const char* t : {"\\e", "\\XP16,70;", "\\n", "\\e", "\\XP16,70;", "\\Efc(0)"})
          PanelDrawTextHook(1312, 0, 0, t);
        PanelDrawTextHook(1312, 0, 0, "\\MS15,0,20,20,18,20;");
        int32_t skill = -1;
        if (g >= 0 && g < 100) {
          // Words 80 and 81 hold the row's kind and id. With a kind outside 0..2 the skill stays
          // -1 and DrawDescription writes nothing.
          const int32_t kind = ControlWord(24, g + 1, 80);
          if (kind >= 0 && kind <= 2) skill = ControlWord(24, g + 1, 81);
        } else if (g == 120) skill = 434;
        else if (g == 121) skill = 436;
        else if (g == 170) skill = 435;
        else if (g == 171) skill = 437;
        else if (g < 0) skill = !(flags & 0x400000) ? 433 : (flags & 0x40) ? 432 : 431;
        DrawDescription(*this, skill);
      }
      OpWindowWord(24, 77, g, 0);
    }
  }
}

void SlgSystem::UnitBox(int32_t arg) {
  const int32_t m = selectedMember;
  CellDrawParams* box = LookupSpriteCell(1281);
  if (!LookupSpriteCell(1282) || !box || m < 1 || m > 127) return;
  const SlgUnit& u = units[m];
  if (arg & kPlace) {
    // The box sits at the bottom and jumps to the top while the pointer
    // comes near it, and back.
    const int32_t my = CurrentGuiInput().mouseY;
    // A cell with both coordinates below 1 is taken as not yet placed and starts at the bottom.
    if (box->x < 1 && box->y < 1) box->y = WrapSub(480, box->height);
    box->x = 0;
    // 290 tells the two positions apart, which holds for a box up to 190 high. With height 150 the
    // box rests at 330, jumps to 100 once the pointer reaches y 290, and returns when the pointer
    // is above 290, so it does not flicker at the border.
    if (box->y >= 290) {
      if (my >= int64_t(box->y) - 40) box->y = 100;
    } else if (my < int64_t(box->y) + box->height + 40) {
      box->y = WrapSub(480, box->height);
    }
    box->changed = 1;
  }
  if (arg & kRebuild) {
    Stamper st;
    MakeStamper(1282, 1, 40, 50, &st);
    st.S->visibleCount = 1;
    const int32_t* b = B4(u);
    const int32_t icon = UnitIcon(u);
    st.DrawAt(st.bx, st.by, 20);
    st.Picture(80, WrapAdd(icon, 100));
    st.Picture(81, WrapAdd(icon, 150));
    st.Bar(82, 31, 30, b[kStatPool1], b[kStatPool1Max]);
    st.Bar(83, 33, 32, b[kStatPool2], b[kStatPool2Max]);
    // Stamped after both bars so that it lies over them, and before the digits so that they stay
    // on top.
    st.DrawAt(st.bx, st.by, 21);
    st.Digits(84, b[kStatPool1], 4);
    st.Digits(85, b[kStatPool2], 4);
    st.StateIcons(87, UnitStateBits(u));
    st.Digits(88, b[kStatLevel], 2);
    // Capped because Digits drops the high digits: 12 in a single place would show as 2. The same
    // reason caps the four stats at 999 below.
    st.Digits(89, std::min<int32_t>(UnitSmallValue(u, 0), 9), 1);
    st.Digits(90, std::min<int32_t>(UnitSmallValue(u, 1), 9), 1);
    st.Digits(91, b[kStatPool1Max], 4);
    st.Digits(92, b[kStatPool2Max], 4);
    for (int k = 0; k < 4; ++k) st.Digits(93 + k, std::min<int32_t>(UnitStat(u, k), 999), 3);
    st.Ranks(97, 60, u);
    st.S->visibleCount = 0;
  }
}

// Works in three stages: sort units 1..10, describe each slot in eight words of orderStrip, then
// stamp the slots whose words differ from those last drawn.
void SlgSystem::DrawUnitOrderStrip() {
  CellDrawParams* strip = LookupSpriteCell(1280);
  if (!GetSurfaceSlot(787)) {
    if (strip) {
      strip->visibleCount = 0;
      strip->changed = 1;
    }
    return;
  }
  // Written only when something differs, so an already placed strip is not marked changed on every
  // call.
  if (strip && !(strip->visibleCount > 0 && strip->x == 0 && strip->y == 480)) {
    strip->x = 0;
    strip->y = 480;
    strip->visibleCount = 1;
    strip->changed = 1;
  }
  // The strip stays on screen with its last contents; neither the order nor the slots are updated.
  if (panelState[0]) return;  // frozen

  // Units 1..10, in use first, then the larger turn key, then the smaller index.
  int32_t order[10];
  for (int i = 0; i < 10; ++i) order[i] = i + 1;
  auto better = [&](int32_t a, int32_t b) {
    const bool ua = InUse(units[a]), ub = InUse(units[b]);
    if (ua != ub) return ua;
    const int32_t ka = B4(units[a])[kStatTurnKey], kb = B4(units[b])[kStatTurnKey];
    if (ka != kb) return ka > kb;
    // Falling back to the index means no two units tie, so equal turn keys cannot make slots swap
    // between calls.
    return a < b;
  };
  for (int i = 0; i < 9; ++i) {
    int best = i;
    for (int j = i + 1; j < 10; ++j)
      if (better(order[j], order[best])) best = j;
    std::swap(order[i], order[best]);
  }
  const int cu = currentUnit();
  for (int i = 0; i < 10; ++i) {
    int32_t* e = orderStrip[i];
    const SlgUnit& u = units[order[i]];
    // All eight words are compared later, so unused ones must hold a fixed value; an empty slot
    // differs only in its first two.
    std::memset(e, 0, 8 * sizeof(int32_t));
    e[0] = order[i];
    if (!InUse(u)) {
      e[1] = 10;
      continue;
    }
    bool inTurn = false;
    for (int k = 0; k < turnOrderCount && k < 128; ++k)
      if (turnOrder[k] == order[i]) inTurn = true;
    const uint32_t f = static_cast<uint32_t>(u.words[kUnitFlags]);
    // The kind is also a picture number, with its overlay at kind + 1, hence the odd values. The
    // first match wins: a unit with the top flag bit gets 17 even if it is the current one.
    e[1] = (f & 0x80000000u) ? 17 : order[i] == cu ? 13 : inTurn ? 11 : 15;
    const int32_t* b = B4(u);
    e[2] = b[kStatPool1];
    e[3] = b[kStatPool1Max];
    e[4] = b[kStatPool2];
    e[5] = b[kStatPool2Max];
    // The mask keeps exactly the four bits StateIcons draws, so other state changes do not cause a
    // redraw.
    e[7] = UnitStateBits(u) & 0x00C30000;
  }
  Stamper st;
  if (!MakeStamper(1282, 0, 40, 50, &st)) return;
  const int32_t bx = st.bx, by = st.by;
  st.S->visibleCount = 1;
  for (int k = 0; k < 10; ++k) {
    const int32_t* e = orderStrip[k];
    // A nonzero panelState[1] redraws every slot, even those with equal words.
    if (!panelState[1] && std::memcmp(e, orderStripDrawn[k], 8 * sizeof(int32_t)) == 0) continue;
    std::memcpy(orderStripDrawn[k], e, 8 * sizeof(int32_t));
    // Moving the stamper's base shifts all layout offsets with it: slot 3 is stamped 240 pixels
    // right of slot 0.
    st.bx = WrapAdd(bx, 80 * k);
    st.by = by;
    const int32_t kind = e[1];
    if (kind == 10) {
      st.DrawAt(st.bx, st.by, 10);
    } else {
      const SlgUnit& u = units[e[0]];
      st.DrawAt(st.bx, st.by, kind);
      const int32_t icon = UnitIcon(u);
      for (int side = 0; side < 2; ++side) {
        const int L = 70 + side, P = WrapAdd(icon, side ? 150 : 100);
        if (kind != 17) {
          st.Picture(L, P);
          continue;
        }
        // An unit out of play is shown through a colour filter.
        int32_t x, y;
        // The picture is loaded only for its source rectangle and surface; the filter call does
        // the drawing, in place of the draw hook.
        if (!st.Offset(L, &x, &y) || !SetCellFromCellTable(st.id, P, -1)) continue;
        const RECT sr{st.S->srcX, st.S->srcY, WrapAdd(st.S->srcX, st.S->width), WrapAdd(st.S->srcY, st.S->height)};
        const RECT dr{x, y, WrapAdd(x, st.S->width), WrapAdd(y, st.S->height)};
        const int32_t values[12] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
        ApplyColorFilter(st.S->destSurface, &dr, st.S->srcSurface, &sr, 255, 0x8001, values);
      }
      st.Bar(72, 31, 30, e[2], e[3]);
      st.Bar(73, 33, 32, e[4], e[5]);
      st.DrawAt(st.bx, st.by, kind + 1);
      st.Digits(74, e[2], 4);
      st.Digits(75, e[4], 4);
      st.StateIcons(77, e[7]);
    }
    if (strip) strip->changed = 1;
  }
  st.S->visibleCount = 0;
}
