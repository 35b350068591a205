// The row builders of the battle panels: each fills one GUI control's row
// (its picture, six image animations, flags and row values) and shows, hides
// or moves the control's sprite cell.
#include <cmath>
#include <cstring>

#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "graphics/graphics.h"
#include "script/vm/vm.h"

namespace slg {

namespace {

// First word of each animation slot. The slots lie 32 words apart and a frame takes four, so a
// slot has room for eight frames before it would run into the next one.
constexpr int kAnimWords[6] = {111, 143, 175, 207, 239, 271};
constexpr int kNone = -999;

// One row: its control and the sprite cell bound to it.
struct Row {
  int window = 0, control = 0, cellId = -1;
  CellDrawParams* cell = nullptr;
};

// A control the script never defined has no row: its cell word reads 0,
// which is not a cell of it.
bool GetRow(int window, int control, Row* r) {
  // The row is filled in only after all checks have passed, so a caller must not touch its cell
  // when this answers false.
  if (!SlgSystemInstance) return false;
  if (!(ControlWord(window, control, 74) & 0x1)) return false;
  const int32_t id = ControlWord(window, control, 109);
  if (id < 0 || id >= CellCount) return false;
  CellDrawParams* c = LookupSpriteCell(id);
  if (!c) return false;
  *r = {window, control, id, c};
  return true;
}

// Animation slot j as a list of frames {entry, 0, frames, step}.
void SetAnimFrames(const Row& r, int j, const int32_t (*frames)[4], int count) {
  // Frame f starts four words after the one before it: frame 3 of slot 4 goes to word 239 + 12 =
  // 251. In the lists used here the last frame's step is minus the number of frames, and the other
  // steps are 0.
  for (int f = 0; f < count; ++f)
    CallGuiCommandTyped(r.window, r.control, 0x1011,
                        {kAnimWords[j] + 4 * f, 4, frames[f][0], frames[f][1], frames[f][2], frames[f][3]});
}
void SetAnim(const Row& r, int j, int32_t entry) {
  const int32_t frame[1][4] = {{entry, 0, 60, -1}};
  SetAnimFrames(r, j, frame, 1);
}
// The six slots at once: entries of slots 0..5 (kNone = none).
void SetAnims(const Row& r, int32_t e2, int32_t e3, int32_t e4, int32_t e5) {
  const int32_t e[6] = {kNone, kNone, e2, e3, e4, e5};
  for (int j = 0; j < 6; ++j) SetAnim(r, j, e[j]);
}

// Word 74 of a row shown but not choosable.
void ShownOnly(const Row& r) {
  // The two bits together tell the row's state: a choosable row has both 0x2 and 0x1000000 set, a
  // shown one only 0x1000000, a hidden one neither. Both are written because the row may come from
  // either of the other states.
  OpControlWord(r.window, r.control, 74, 0x2, 2);
  OpControlWord(r.window, r.control, 74, 0x1000000, 1);
}

void ShowCell(const Row& r) {
  r.cell->visibleCount = 1;
  r.cell->changed = 1;
}

void HideRow(const Row& r) {
  CallGuiCommandTyped(r.window, r.control, 0x1020);
  SetAnims(r, kNone, kNone, kNone, kNone);
  OpControlWord(r.window, r.control, 74, 0x1000002, 2);
  // The flags belong to the control and the visible count to its cell, so hiding has to change
  // both. The cell's position is not written here.
  r.cell->visibleCount = 0;
  r.cell->changed = 1;
}

void PlaceRow(int window, int control, int x, int y) {
  Row r;
  if (!GetRow(window, control, &r)) return;
  // Moves the cell whether the row is shown or hidden; the visible count stays as it is.
  r.cell->x = x;
  r.cell->y = y;
  r.cell->changed = 1;
}

// An entry of a surface's cell table, null past its end.
const CellRect* TableEntry(int32_t surface, int32_t n) {
  const SurfaceSlot* s = GetSurfaceSlot(surface);
  if (!s || !s->cellTable || n < 0 || n >= s->cellTableCount) return nullptr;
  // This points into the surface's own table and is not a copy, so it holds only as long as that
  // table does.
  return &s->cellTable[n];
}

// Stamps the last three digits of a positive value, last digit first, with
// the digit entries base + digit of `stamp`'s table, into `dst` from (x, y).
void StampDigits(int stampId, int32_t dst, int32_t value, int digitBase, int x, int y, int stepX, int stepY) {
  CellDrawParams* s = LookupSpriteCell(stampId);
  if (!s) return;
  int64_t v = value;
  // 1234 is drawn as 4, 3, 2 and loses its thousands; 45 is drawn as 5, 4 without a leading zero;
  // zero and negative values draw nothing. The step is normally the distance to the next digit on
  // the left. A missing digit entry ends the number there.
  for (int n = 0; n < 3 && v > 0; ++n) {
    if (!SetCellFromCellTable(stampId, digitBase + static_cast<int>(v % 10), -1)) break;
    s->x = x;
    s->y = y;
    PanelDrawCellHook(dst, stampId);
    x = WrapAdd(x, stepX);
    y = WrapAdd(y, stepY);
    v /= 10;
  }
}

// A layout entry of a cell's table read back as data.
bool ReadLayout(int cellId, int entry, CellRect* out) {
  // Reading works by loading the entry into the cell, so it overwrites the cell's source rectangle
  // and origin. Anything drawn with that cell afterwards must load its own entry first, as
  // StampDigits does for each digit.
  if (!SetCellFromCellTable(cellId, entry, -1)) return false;
  const CellDrawParams* c = LookupSpriteCell(cellId);
  *out = {c->srcX, c->srcY, c->width, c->height, c->originX, c->originY};
  return true;
}

}  // namespace

// ---- Action and command rows (window 24) --------------------------------------

void SlgFillActionRowA(int row, int show, int skill) {
  Row r;
  if (row < 0 || row > 9 || !GetRow(24, row + 1, &r)) return;
  SlgSystem& S = *SlgSystemInstance;
  const int32_t d = skill >= 0 && skill < 512 ? S.skills[skill].w[3] : -1;
  CellDrawParams* stamp = LookupSpriteCell(1310);
  // A skill number out of range has left d at -1, so it is caught here, before the skill table is
  // indexed again for the cost.
  if (!show || d < 10 || d > 119 || !stamp) {
    HideRow(r);
    return;
  }
  CallGuiCommandTyped(24, r.control, 0x1020);
  const int32_t surface = r.cell->srcSurface;
  const int32_t cost = S.skills[skill].w[95];
  // Each row owns two pictures, entries 190 + 2 * row and the one after. The skill's two pictures
  // are copied over them so that the cost can be stamped on the copy: row 3 with d = 12 copies 214
  // and 215 into 196 and 197. Since d is at least 10, sources start at 210, past the last row's
  // 209, and are never overwritten.
  for (int k = 0; k < 2; ++k) {
    const CellRect* bg = TableEntry(stamp->srcSurface, 190 + 2 * row + k);
    const CellRect* icon = TableEntry(stamp->srcSurface, 190 + 2 * d + k);
    if (!bg || !icon) continue;
    const RECT dr{bg->srcX, bg->srcY, WrapAdd(bg->srcX, bg->width), WrapAdd(bg->srcY, bg->height)};
    const RECT sr{icon->srcX, icon->srcY, WrapAdd(icon->srcX, icon->width), WrapAdd(icon->srcY, icon->height)};
    CopySurfaceRect(surface, &dr, surface, &sr);
    if (cost > 0) {
      stamp->visibleCount = 1;
      CellRect anchor;
      // Entry 78 is layout data: its source corner is the place of the last digit within the
      // picture, and its origin is the step from one digit to the next.
      if (ReadLayout(1310, 78, &anchor))
        StampDigits(1310, surface, cost, k == 0 ? 110 : 120, WrapAdd(anchor.srcX, bg->srcX),
                    WrapAdd(anchor.srcY, bg->srcY), anchor.originX, anchor.originY);
      stamp->visibleCount = 0;
    }
  }
  SetAnims(r, 190 + 2 * row, 191 + 2 * row, 190 + 2 * row, 191 + 2 * row);
  OpControlWord(24, r.control, 74, 0x1000002, 1);
  // Word 80 tells the kinds of row in this window apart, 0 and 1 for the two action rows and 2 for
  // commands. Word 81 holds the skill number, or 421 plus the command.
  OpControlWord(24, r.control, 80, 0, 0);
  OpControlWord(24, r.control, 81, skill, 0);
  ShowCell(r);
}

void SlgFillActionRowB(int row, int show, int skill) {
  Row r;
  if (row < 0 || row > 9 || !GetRow(24, row + 11, &r)) return;
  const int32_t c = skill >= 0 && skill < 512 ? SlgSystemInstance->skills[skill].w[3] : -1;
  if (!show || c < 120 || c > 191) {
    HideRow(r);
    return;
  }
  CallGuiCommandTyped(24, r.control, 0x1020);
  // These rows show no cost, so they use the skill's pictures straight from the table without a
  // copy: c = 120 gives entries 430 and 431.
  SetAnims(r, 2 * c + 190, 2 * c + 191, 2 * c + 190, 2 * c + 191);
  OpControlWord(24, r.control, 74, 0x1000002, 1);
  OpControlWord(24, r.control, 80, 1, 0);
  OpControlWord(24, r.control, 81, skill, 0);
  ShowCell(r);
}

void SlgFillCommandRow(int row, int show, int command) {
  Row r;
  if (row < 0 || row > 4 || !GetRow(24, row + 21, &r)) return;
  // Bits of register 451 that make a command available. Commands 0 to 2 each need any one bit of a
  // group of four, commands 3 and 4 a single bit; the item menu's ItemGroup tests the same bits.
  static constexpr uint32_t kMasks[5] = {0x000F0000, 0x00F00000, 0x0F000000, 0x10000000, 0x20000000};
  const bool available = command >= 0 && command <= 4 && (static_cast<uint32_t>(GlobalRegisters[451]) & kMasks[command]);
  if (!show || !available) {
    HideRow(r);
    return;
  }
  CallGuiCommandTyped(24, r.control, 0x1020);
  SetAnims(r, 2 * command + 170, 2 * command + 171, 2 * command + 170, 2 * command + 171);
  OpControlWord(24, r.control, 74, 0x1000002, 1);
  OpControlWord(24, r.control, 80, 2, 0);
  OpControlWord(24, r.control, 81, command + 421, 0);
  ShowCell(r);
}

void SlgPlaceActionRowA(int row, int x, int y) {
  // The rows share window 24: controls 1 to 10, 11 to 20 and 21 to 25. The range test keeps a
  // wrong row number from moving a control of another kind.
  if (row >= 0 && row <= 9) PlaceRow(24, row + 1, x, y);
}
void SlgPlaceActionRowB(int row, int x, int y) {
  if (row >= 0 && row <= 9) PlaceRow(24, row + 11, x, y);
}
void SlgPlaceCommandRow(int row, int x, int y) {
  if (row >= 0 && row <= 4) PlaceRow(24, row + 21, x, y);
}

// ---- Member rows (window 28) --------------------------------------------------

void SlgFillMemberRows(int row) {
  if (!SlgSystemInstance || row < 0 || row > 11) return;
  SlgSystem& S = *SlgSystemInstance;
  const int32_t flags = GlobalRegisters[480];
  const bool on = (flags & 0x400000) != 0;
  auto fill = [](const Row& r, int x, int y) {
    r.cell->x = x;
    r.cell->y = y;
    ShowCell(r);
  };
  if (row <= 9) {
    // Rows 0 to 9 fill two controls each, the portrait at 2 * row + 1 and the member at 2 * row +
    // 2. Rows 10 and 11 are the single controls 21 and 22, which MemberInput answers separately.
    Row member, portrait;
    const bool hasMember = GetRow(28, 2 * row + 2, &member);
    const bool hasPortrait = GetRow(28, 2 * row + 1, &portrait);
    CellRect layout;
    if (!on || !ReadLayout(1310, 20 + row, &layout)) {
      // Only a panel switched off hides the pair. If just the layout entry is missing, both
      // controls keep what they showed.
      if (!on) {
        if (hasMember) HideRow(member);
        if (hasPortrait) HideRow(portrait);
      }
      return;
    }
    // The slot comes from layout data: only the 32 formation slots count,
    // and only roster members 1..16.
    const int32_t slot = layout.originX;
    // A slot outside the list counts as empty, the same as roster number 0.
    const int32_t f = slot >= 0 && slot < 32 ? S.formationList[slot] : 0;
    const bool exists = f >= 1 && f <= 16 && InUse(S.rosterA[f]);
    if (hasMember) {
      CallGuiCommandTyped(28, member.control, 0x1020);
      SetAnims(member, kNone, kNone, 35, 40);
      const int32_t loop[5][4] = {{45, 0, 8, 0}, {46, 0, 8, 0}, {47, 0, 8, 0}, {48, 0, 8, 0}, {49, 0, 8, -5}};
      SetAnimFrames(member, 4, loop, 5);
      SetAnimFrames(member, 5, loop, 5);
      // The selected member's row gets the mark 0x2000000 and loses 0x2, so it cannot be chosen
      // again. The other branch must clear the mark, since the row may have been the selected one
      // before.
      if (f == S.selectedMember && f != 0) {
        OpControlWord(28, member.control, 74, 0x3000000, 1);
        OpControlWord(28, member.control, 74, 0x2, 2);
      } else {
        OpControlWord(28, member.control, 74, 0x1000002, 1);
        OpControlWord(28, member.control, 74, 0x2000000, 2);
      }
      // Writes words 80 to 83 in one call: kind (0 member, 1 portrait), row, slot and roster
      // number. MemberInput reads the last two back.
      CallGuiCommandTyped(28, member.control, 0x1011, {80, 4, 0, row, slot, f});
      fill(member, layout.srcX, layout.srcY);
    }
    if (hasPortrait) {
      if (exists) {
        CallGuiCommandTyped(28, portrait.control, 0x1020);
        SetAnims(portrait, f + 49, f + 49, f + 49, f + 49);
        ShownOnly(portrait);
        CallGuiCommandTyped(28, portrait.control, 0x1011, {80, 4, 1, row, slot, f});
        fill(portrait, layout.srcX, layout.srcY);
      } else {
        HideRow(portrait);
      }
    }
    return;
  }
  Row r;
  if (!GetRow(28, row + 11, &r)) return;
  if (row == 10) {
    // This control is filled even when the panel's bit 0x400000 is off. Bit 0x80 switches both its
    // layout entry and its pictures, from 5, 6, 7 to 10, 11, 12.
    const bool alt = (flags & 0x80) != 0;
    CellRect layout;
    if (!ReadLayout(1310, alt ? 10 : 5, &layout)) return;
    CallGuiCommandTyped(28, r.control, 0x1020);
    const int32_t a = alt ? 11 : 6, b = alt ? 12 : 7;
    SetAnims(r, a, b, a, b);
    OpControlWord(28, r.control, 74, 0x1000002, 1);
    fill(r, layout.srcX, layout.srcY);
    return;
  }
  CellRect layout;
  if (!on) {
    HideRow(r);
    return;
  }
  if (!ReadLayout(1310, 15, &layout)) return;
  CallGuiCommandTyped(28, r.control, 0x1020);
  SetAnims(r, 16, 17, 18, 19);
  OpControlWord(28, r.control, 74, 0x1000002, 1);
  OpControlWord(28, r.control, 74, 0x2000000, (flags & 0x40) ? 1 : 2);
  fill(r, layout.srcX, layout.srcY);
}

// ---- Skill menu rows (window 31) ------------------------------------------------

void SlgFillListRow(int row, int show, int id, int type) {
  Row r;
  if (row < 0 || row > 15 || !GetRow(31, row + 1, &r)) return;
  SlgSystem& S = *SlgSystemInstance;
  const bool skillType = type >= 1 && type <= 3;
  // Type 4 rows carry a small picture index from 0 to 3 in place of a skill number, so the skill
  // table is read for types 1 to 3 only.
  const int32_t E = skillType && id >= 0 && id < 512 ? S.skills[id].w[3] : -1;
  const bool ok = show && ((skillType && E >= 0 && E <= 127) || (type == 4 && id >= 0 && id <= 3));
  if (!ok) {
    HideRow(r);
    return;
  }
  CallGuiCommandTyped(31, r.control, 0x1020);
  if (skillType) {
    const int32_t surface = r.cell->srcSurface;
    for (int k = 0; k < 3; ++k) {
      // Source pictures are 240 by 32, three looks side by side, in two blocks of 64 lines: E = 70
      // lies in the second block, from x 720 at y 192. The row's copies are stacked from x 1440,
      // right of both blocks, so copying and stamping leave the sources intact.
      const RECT dr{1440, 96 * row + 32 * k, 1680, 96 * row + 32 * k + 32};
      const int32_t sx = (E / 64) * 720 + 240 * k, sy = (E % 64) * 32;
      const RECT sr{sx, sy, sx + 240, sy + 32};
      CopySurfaceRect(surface, &dr, surface, &sr);
    }
    const int32_t cost = S.skills[id].w[95];
    if (CellDrawParams* stamp = LookupSpriteCell(1240); stamp && cost > 0) {
      const int32_t visible = stamp->visibleCount;
      stamp->visibleCount = 1;
      for (int k = 0; k < 3; ++k) {
        CellRect a;
        if (!ReadLayout(1240, 60 + k, &a)) continue;
        StampDigits(1240, surface, cost, 70 + 10 * k, WrapAdd(a.srcX, 1440), WrapAdd(a.srcY, 96 * row + 32 * k),
                    a.originX, a.originY);
      }
      stamp->visibleCount = visible;
    }
  }
  // Entries 3 * row to 3 * row + 2 are the three looks just copied. Type 1 shows the third, type 2
  // uses the first two and can be chosen, and type 3 shows the first without being choosable.
  // SkillChange gives type 3 to rows that move and type 2 to rows at rest.
  switch (type) {
    case 1:
      SetAnims(r, 3 * row + 2, 3 * row + 2, 3 * row + 2, 3 * row + 2);
      ShownOnly(r);
      break;
    case 2:
      SetAnims(r, 3 * row, 3 * row + 1, 3 * row, 3 * row + 1);
      OpControlWord(31, r.control, 74, 0x1000002, 1);
      break;
    case 3:
      SetAnims(r, 3 * row, 3 * row, 3 * row, 3 * row);
      ShownOnly(r);
      break;
    default: {
      SetAnim(r, 0, kNone);
      SetAnim(r, 1, kNone);
      // Five entries belong to each id, a still picture and four frames of a loop: id 2 uses 110
      // and then 111 to 114.
      SetAnim(r, 2, 5 * id + 100);
      SetAnim(r, 3, 5 * id + 100);
      const int32_t loop[4][4] = {{5 * id + 101, 0, 12, 0}, {5 * id + 102, 0, 12, 0}, {5 * id + 103, 0, 12, 0},
                                  {5 * id + 104, 0, 12, -4}};
      SetAnimFrames(r, 4, loop, 4);
      SetAnimFrames(r, 5, loop, 4);
      ShownOnly(r);
    }
  }
  OpControlWord(31, r.control, 80, id, 0);
  ShowCell(r);
}

void SlgMoveRowOnCircle(int row, int angleTo, int angleFrom, int xTo, int xFrom, int depth, int steps, int step) {
  Row r;
  if (row < 0 || row > 15 || !GetRow(31, row + 1, &r)) return;
  int64_t angle = angleTo, base = xTo;
  // Mind the argument order, end before start and step count before steps done. Halfway from angle
  // 21504 to 14848 the row is at 18176. The products are 64-bit so that they cannot overflow, and
  // a count of 0 puts the row directly at its end.
  if (steps != 0) {
    angle = angleFrom + Div((int64_t(angleTo) - angleFrom) * step, steps);
    base = xFrom + Div((int64_t(xTo) - xFrom) * step, steps);
  }
  const double pi = 3.14159265358979323846;
  // A full turn is 65536. The path is an ellipse with half axes 360 and 800, tilted by a sixteenth
  // of pi around (780 + base, 96); angle 14848 with base 0 lands at about (408, 51).
  const double theta = double(angle) * 2.0 * pi / 65536.0, alpha = pi / 16.0;
  const double ca = std::cos(alpha), sa = std::sin(alpha), ct = std::cos(theta), st = std::sin(theta);
  r.cell->x = Sat(base + 780 - FloatToInt(std::trunc(360.0 * ca * st + 800.0 * sa * ct)));
  r.cell->y = Sat(96 - int64_t(FloatToInt(std::trunc(800.0 * ca * ct - 360.0 * sa * st))));
  // Subtracting the cell id gives rows of equal depth different z values, so their order is
  // settled.
  r.cell->z = Sat(int64_t(depth) * 10000 - r.cellId);
  r.cell->changed = 1;
}

// ---- Item menu rows (window 32) -------------------------------------------------

void SlgFillItemRow(int row, int base, int type) {
  Row r;
  if (row < 0 || row > 17 || !GetRow(32, row + 1, &r)) return;
  // The menu passes base -1 for a row without an entry, which hides it. The upper limit keeps base
  // + 2 from overflowing.
  if (base < 0 || type < 1 || type > 4 || base > INT32_MAX - 2) {
    HideRow(r);
    return;
  }
  CallGuiCommandTyped(32, r.control, 0x1020);
  if (type == 2) {
    SetAnims(r, base, base + 1, base + 2, base + 2);
    OpControlWord(32, r.control, 74, 0x1000002, 1);
  } else {
    const int32_t e = type == 4 ? base + 2 : base;
    SetAnims(r, e, e, e, e);
    ShownOnly(r);
  }
  // The base is stored even when type 4 shows base + 2, because ItemMenuInput works the item out
  // from it: 19 gives (19 - 13) / 3 = 2.
  OpControlWord(32, r.control, 80, base, 0);
  ShowCell(r);
}

void SlgSlideRow(int row, int xTo, int xFrom, int yTo, int yFrom, int depth, int steps, int step) {
  Row r;
  if (row < 0 || row > 17 || !GetRow(32, row + 1, &r)) return;
  // The quarter sine below divides by the step count, so 0 is handled first. The movement starts
  // fast and slows down: from y 1000 to 150 in 30 steps, step 15 has already reached 399.
  if (steps == 0) {
    r.cell->x = xTo;
    r.cell->y = yTo;
  } else {
    // Single precision, so that the last step lands exactly on the end.
    const double s = std::sin(static_cast<float>(step) * 1.5707964f / static_cast<float>(steps));
    r.cell->x = Sat(xFrom + int64_t(FloatToInt(std::trunc(s * (double(xTo) - xFrom)))));
    r.cell->y = Sat(yFrom + int64_t(FloatToInt(std::trunc(s * (double(yTo) - yFrom)))));
  }
  r.cell->z = Sat(int64_t(depth) * 10000 - r.cellId);
  r.cell->changed = 1;
}

// ---- Mode setters -------------------------------------------------------------

namespace {
void SetPanelMode(int window, int a, int b, int sw) {
  if (!SlgSystemInstance) return;
  // Word 77, the current mode, is left alone: RunMenu sees it differ from the new target and
  // starts the change. Word 80 must go back to 0, because RunMenu fills the rows only before the
  // first step.
  OpWindowWord(window, 78, a, 0);
  OpWindowWord(window, 79, b, 0);
  OpWindowWord(window, 80, 0, 0);
  if (!sw) return;
  // The target's last digit picks the window state, 1 for opening or moving on and 9 for going
  // back. These are the values PanelCommand sets for phases 2 and 5. With sw at 0 the state stays
  // as it is.
  if (a % 10 == 1) SetWindowState(window, 0x820000);
  else if (a % 10 == 9) SetWindowState(window, 0x850000);
}
}  // namespace

void SlgSetListPanelMode(int a, int b, int sw) { SetPanelMode(31, a, b, sw); }
void SlgSetItemPanelMode(int a, int b, int sw) { SetPanelMode(32, a, b, sw); }

}  // namespace slg
