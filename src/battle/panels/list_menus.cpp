// The two animated battle menus: the skill menu (window 31, rows on a tilted
// ellipse) and the three-level item menu (window 32, rows sliding in a
// column).  Both run one mode machine kept in window words 77..80: current
// mode, target mode, steps of the running change and steps done.
#include <algorithm>
#include <cstring>

#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "script/save/save.h"
#include "script/vm/vm.h"
#include "sound/sound.h"

using namespace slg;

namespace {

struct MenuRow {
  int32_t id, type;
};
struct RowList {
  MenuRow rows[18];
  int count = 0;
  int last = -1;  // the row of entry 401 (the skill menu's last row)
  int split = 0;  // the item menu: rows of the group left before the group entered
  void Add(int32_t id, int32_t type) {
    if (count < 18) rows[count++] = {id, type};
  }
};

// One change of a menu: its rows, its sound, what follows it and how its rows move.
struct Change {
  bool known = false;
  bool fill = true;    // false: the rows are kept as they are
  bool open = false;   // plays "SEopen"
  int32_t next[3]{};   // follow-up current, target, steps
  int32_t rest = -1;   // the mode it rests in, -1: it continues with `next`
  int motion = 0;
  RowList rows;
};

// ---- The skill menu -----------------------------------------------------------

enum SkillMotion {
  kStay,        // rows at A(k), x 0
  kStayIndent,  // rows at A(k), the list at x 24, the last row at 48
  kStayLast,    // rows at A(k), x 0, the last row at 48
  kRiseFirst,   // row 0 rises to A(0)
  kFanOut,      // rows spread from A(0) to A(k)
  kIndent,      // the list moves to x 24, the last row to 48
  kIndentLast,  // the last row moves to x 48
  kCollapse,    // rows close to A(0)
  kBackToTop,   // 30 -> 19: the list leaves upwards, the top row rises in
  kFirstUp,     // row 0 leaves upwards
  kSwapTop,     // 10 -> 21: row 0 leaves upwards, row 1 rises into its place
  kFirstOut,    // row 0 slides out to the right; the rest stays
  kAllOut,      // every row slides out to the right
  kListBack,    // 50/60 -> 39: the list comes back from above, the header leaves
  kKeep,        // no motion
};

constexpr int32_t A(int k) { return 14848 + 464 * k; }

struct SkillMenuContext {
  int32_t current = 0;  // the acting unit's current skill
  int32_t usable[16]{};
  int usableCount = 0;

  explicit SkillMenuContext(SlgSystem& S) {
    const int u = S.currentUnit();
    if (u < 0 || u > 127) return;
    const SlgUnit& U = S.units[u];
    current = U.words[kUnitSkill];
    for (int k = 0; k < 16; ++k) {
      const int32_t id = U.words[kUnitActions + 2 * k];
      if (id == 0) break;
      if (S.IsSkillUsable(U, id)) usable[usableCount++] = id;
    }
  }
  bool IsUsable(int32_t id) const {
    for (int k = 0; k < usableCount; ++k)
      if (usable[k] == id) return true;
    return false;
  }
  // 412, the stay action and the skills of `type`, then 401.
  void List(RowList& r, int32_t type, int32_t type401) const {
    r.Add(412, 1);
    r.Add(301, type);
    for (int k = 0; k < usableCount; ++k) r.Add(usable[k], type);
    r.last = r.count;
    r.Add(401, type401);
  }
  // The list with the chosen skill in the header look.
  void ListChosen(RowList& r) const {
    r.Add(412, 1);
    r.Add(301, current == 301 ? 1 : 3);
    for (int k = 0; k < usableCount; ++k) r.Add(usable[k], usable[k] == current ? 1 : 3);
    r.last = r.count;
    r.Add(401, 3);
  }
  void Chosen(RowList& r, int32_t header, int32_t type401) const {
    if (current == 301) r.Add(301, 1);
    if (IsUsable(current)) r.Add(current, 1);
    r.Add(header, 1);
    r.last = r.count;
    r.Add(401, type401);
  }
};

Change SkillChange(const SkillMenuContext& U, int32_t c, int32_t t) {
  Change ch;
  ch.known = true;
  RowList& r = ch.rows;
  auto follow = [&](int32_t nc, int32_t nt, int32_t ns) {
    ch.next[0] = nc;
    ch.next[1] = nt;
    ch.next[2] = ns;
  };
  // Modes are script words: only pairs of 0..99 can be listed.
  const int32_t key = c >= 0 && c < 100 && t >= 0 && t < 100 ? c * 100 + t : -1;
  switch (key) {
    case 1: r.Add(411, 1); ch.open = true; ch.motion = kRiseFirst; follow(1, 2, 0); break;
    case 102: r.Add(411, 1); ch.motion = kStay; ch.rest = 10; break;
    case 1021: r.Add(411, 1); r.Add(412, 1); ch.open = true; ch.motion = kSwapTop; follow(21, 22, 10); break;
    case 2122: U.List(r, 3, 3); ch.motion = kFanOut; follow(22, 23, 5); break;
    case 2223: U.List(r, 3, 3); ch.motion = kIndent; follow(23, 24, 0); break;
    case 2324: U.List(r, 2, 2); ch.motion = kStayIndent; ch.rest = 30; break;
    case 3019: U.List(r, 3, 3); r.Add(411, 1); ch.motion = kBackToTop; follow(19, 18, 0); break;
    case 1918: r.Add(411, 1); ch.motion = kStay; ch.rest = 10; break;
    case 3041: U.ListChosen(r); ch.motion = kFirstOut; follow(41, 42, 10); break;
    case 3051: U.ListChosen(r); ch.motion = kFirstOut; follow(51, 52, 10); break;
    case 4142: U.Chosen(r, 413, 3); ch.motion = kFanOut; follow(42, 43, 5); break;
    case 4243: U.Chosen(r, 413, 3); ch.motion = kIndentLast; follow(43, 44, 0); break;
    case 4344: U.Chosen(r, 413, 2); ch.motion = kStayLast; ch.rest = 50; break;
    case 5051: U.Chosen(r, 413, 3); ch.motion = kCollapse; follow(51, 52, 10); break;
    case 5152: U.Chosen(r, 414, 3); ch.motion = kFanOut; follow(52, 53, 5); break;
    case 5253: U.Chosen(r, 414, 3); ch.motion = kIndentLast; follow(53, 54, 0); break;
    case 5354:
      U.Chosen(r, 414, 2);
      for (int id = 0; id < 4; ++id) r.Add(id, 4);
      ch.motion = kStayLast;
      ch.rest = 60;
      break;
    case 5039: U.List(r, 3, 3); r.Add(414, 1); ch.motion = kListBack; follow(39, 38, 0); break;
    case 6039: U.List(r, 3, 3); r.Add(413, 1); ch.motion = kListBack; follow(39, 38, 0); break;
    case 3938: U.List(r, 2, 2); ch.motion = kStayIndent; ch.rest = 30; break;
    case 6059: ch.fill = false; ch.motion = kKeep; follow(59, 58, 0); break;
    case 5958: U.Chosen(r, 413, 2); ch.motion = kStayLast; ch.rest = 50; break;
    case 1071: r.Add(411, 1); ch.motion = kFirstUp; follow(71, 72, 0); break;
    case 3071: U.List(r, 3, 3); ch.motion = kAllOut; follow(71, 72, 0); break;
    case 5071: U.Chosen(r, 414, 3); ch.motion = kAllOut; follow(71, 72, 0); break;
    case 6071: U.Chosen(r, 413, 3); ch.motion = kAllOut; follow(71, 72, 0); break;
    case 7172: ch.fill = false; ch.motion = kKeep; ch.rest = 0; break;
    default: ch.known = false;
  }
  return ch;
}

void MoveSkillRows(const Change& ch, int32_t s, int32_t d, int32_t from) {
  const RowList& r = ch.rows;
  // x of a row at rest in the list layouts.
  auto indent = [&](int k) { return k == r.last ? 48 : k == 0 ? 0 : 24; };
  auto lastOnly = [&](int k) { return k == r.last ? 48 : 0; };
  const bool fromList = from == 30;
  for (int k = 0; k < r.count; ++k) {
    int32_t a0 = A(k), a1 = A(k), x0 = 0, x1 = 0;
    switch (ch.motion) {
      case kStay: break;
      case kStayIndent: x0 = x1 = indent(k); break;
      case kStayLast: x0 = x1 = lastOnly(k); break;
      case kRiseFirst: a0 = 21504; a1 = A(0); break;
      case kFanOut: a0 = A(0); break;
      case kIndent: x1 = indent(k); break;
      case kIndentLast: x1 = lastOnly(k); break;
      case kCollapse: a1 = A(0); x1 = lastOnly(k); break;
      case kBackToTop:
        if (k == 0) {
          a1 = 8192;
        } else if (k == r.count - 1) {
          a0 = 21504;
          a1 = A(0);
        } else {
          a1 = A(k) - 6656;
          x0 = x1 = indent(k);
        }
        break;
      case kFirstUp:
        if (k != 0) continue;
        a1 = 8192;
        break;
      case kSwapTop:
        if (k == 0) a1 = 8192;
        else a0 = 21504, a1 = A(0);
        break;
      case kFirstOut:
        x0 = x1 = indent(k);
        if (k == 0) x0 = 0, x1 = 400;
        break;
      case kAllOut:
        x0 = fromList ? indent(k) : lastOnly(k);
        x1 = x0 + 400;
        break;
      case kListBack:
        if (k == r.count - 1) {
          a0 = A(0);
          a1 = 8192;
        } else {
          a0 = A(k) - 6656;
          x0 = x1 = indent(k);
        }
        break;
      default: continue;
    }
    SlgMoveRowOnCircle(k, a1, a0, x1, x0, 0, s, d);
  }
}

// ---- The item menu ------------------------------------------------------------

enum ItemMotion { kItemStay, kItemRiseIn, kItemSwapUp, kItemSwapDown, kItemOutDown, kItemKeep };

void ItemGroup(RowList& r, int level, int32_t type) {
  const uint32_t avail = static_cast<uint32_t>(GlobalRegisters[451]);
  const uint32_t special = static_cast<uint32_t>(GlobalRegisters[452]);
  r.Add(level, 1);
  if (level == 1) {
    for (int i = 0; i < 10; ++i)
      if (avail & (1u << i)) r.Add(13 + 3 * i, (special & (1u << i)) ? 4 : type);
  } else if (level == 2) {
    r.Add(43, type);
    for (int k = 0; k < 3; ++k)
      if ((avail >> (16 + 4 * k)) & 0xF) r.Add(46 + 3 * k, type);
  } else {
    r.Add(55, type);
    for (int k = 0; k < 2; ++k)
      if (avail & (1u << (28 + k))) r.Add(58 + 3 * k, type);
  }
}

Change ItemChange(int32_t c, int32_t t) {
  Change ch;
  ch.known = true;
  RowList& r = ch.rows;
  auto groups = [&](int a, int32_t ta, int b, int32_t tb) {
    ItemGroup(r, a, ta);
    r.split = r.count;
    if (b) ItemGroup(r, b, tb);
  };
  auto follow = [&](int32_t nc, int32_t nt) {
    ch.next[0] = nc;
    ch.next[1] = nt;
    ch.next[2] = 0;
  };
  switch (c >= 0 && c < 100 && t >= 0 && t < 100 ? c * 100 + t : -1) {
    case 1: groups(1, 3, 0, 0); ch.open = true; ch.motion = kItemRiseIn; follow(1, 2); break;
    case 102: groups(1, 2, 0, 0); ch.motion = kItemStay; ch.rest = 10; break;
    case 1011: groups(1, 3, 2, 3); ch.open = true; ch.motion = kItemSwapUp; follow(11, 12); break;
    case 1112: groups(2, 2, 0, 0); ch.motion = kItemStay; ch.rest = 20; break;
    case 1021: groups(1, 3, 3, 3); ch.open = true; ch.motion = kItemSwapUp; follow(21, 22); break;
    case 2021: groups(2, 3, 3, 3); ch.open = true; ch.motion = kItemSwapUp; follow(21, 22); break;
    case 2122: groups(3, 2, 0, 0); ch.motion = kItemStay; ch.rest = 30; break;
    case 2019: groups(2, 3, 1, 3); ch.motion = kItemSwapDown; follow(19, 18); break;
    case 3019: groups(3, 3, 1, 3); ch.motion = kItemSwapDown; follow(19, 18); break;
    case 1918: groups(1, 2, 0, 0); ch.motion = kItemStay; ch.rest = 10; break;
    case 3029: groups(3, 3, 2, 3); ch.motion = kItemSwapDown; follow(29, 28); break;
    case 2928: groups(2, 2, 0, 0); ch.motion = kItemStay; ch.rest = 20; break;
    case 1031: groups(1, 3, 0, 0); ch.open = true; ch.motion = kItemOutDown; follow(31, 32); break;
    case 2031: groups(2, 3, 0, 0); ch.open = true; ch.motion = kItemOutDown; follow(31, 32); break;
    case 3031: groups(3, 3, 0, 0); ch.motion = kItemOutDown; follow(31, 32); break;
    case 3132: ch.fill = false; ch.motion = kItemKeep; ch.rest = 0; break;
    default: ch.known = false;
  }
  if (ch.motion != kItemSwapUp && ch.motion != kItemSwapDown) r.split = r.count;
  return ch;
}

void MoveItemRows(const Change& ch, int32_t s, int32_t d, int32_t) {
  const RowList& r = ch.rows;
  for (int k = 0; k < r.count; ++k) {
    const bool left = k < r.split;  // the group left (or the only group)
    const int32_t rest = 150 + 50 * (left ? k : k - r.split);
    int32_t y0 = rest, y1 = rest;
    switch (ch.motion) {
      case kItemStay: break;
      case kItemRiseIn: y0 = rest + 850; break;
      case kItemSwapUp:
        if (left) y1 = rest - 600;
        else y0 = rest + 850;
        break;
      case kItemSwapDown:
        if (left) y1 = rest + 850;
        else y0 = rest - 600;
        break;
      case kItemOutDown: y1 = rest + 850; break;
      default: continue;
    }
    SlgSlideRow(k, 400, 400, y1, y0, 0, s, d);
  }
}

// ---- The mode machine ---------------------------------------------------------

using ChangeFn = Change (*)(const SkillMenuContext&, int32_t, int32_t);
Change ItemChangeAdapter(const SkillMenuContext&, int32_t c, int32_t t) { return ItemChange(c, t); }

int32_t RunMenu(SlgSystem& S, int window, int lastRow, int32_t arg, ChangeFn find,
                void (*move)(const Change&, int32_t, int32_t, int32_t),
                void (*fillRow)(int row, const MenuRow* r)) {
  int32_t c = WindowWord(window, 77), t = WindowWord(window, 78);
  int32_t s = WindowWord(window, 79), d = WindowWord(window, 80);
  const GuiInputView in = CurrentGuiInput();
  const bool skip = (arg & 0x100) && (GlobalValues[63] != 0 || (in.pressed & 0xa030));
  const bool fast = (in.held & ((1u << 5) | (1u << 19) | (1u << 22))) != 0;
  const SkillMenuContext unit(S);
  int32_t result = 0;
  // A change that no table lists never rests; the repeat stops there so that
  // a skipped animation cannot hold the frame for ever.
  for (int pass = 0; pass < 64; ++pass) {
    if (c == t) {
      result = 1;
      break;
    }
    const Change ch = find(unit, c, t);
    if (d == 0 && ch.known && ch.fill) {
      for (int k = 0; k <= lastRow; ++k) fillRow(k, k < ch.rows.count ? &ch.rows.rows[k] : nullptr);
      if (ch.open) PlaySoundFile("SEopen", 29, -1, -1, 100, 100);
    }
    // A skipped animation takes every step at once: the passes between would
    // only move the rows to places the last one overwrites.
    if (d < s) d = skip ? s : static_cast<int32_t>(std::min<int64_t>(int64_t(d) + (fast ? 4 : 1), s));
    if (ch.known) move(ch, s, d, c);
    if (d >= s) {
      if (!ch.known) {
        result = 1;
        break;
      }
      if (ch.rest >= 0) {
        c = t = ch.rest;
        s = d = 0;
      } else {
        c = ch.next[0];
        t = ch.next[1];
        s = ch.next[2];
        d = 0;
      }
    }
    if (!skip) break;
  }
  OpWindowWord(window, 77, c, 0);
  OpWindowWord(window, 78, t, 0);
  OpWindowWord(window, 79, s, 0);
  OpWindowWord(window, 80, d, 0);
  return result;
}

void FillSkillRow(int k, const MenuRow* r) {
  if (r) SlgFillListRow(k, 1, r->id, r->type);
  else SlgFillListRow(k, 0, 0, 0);
}
void FillItemRow(int k, const MenuRow* r) {
  if (r) SlgFillItemRow(k, r->id, r->type);
  else SlgFillItemRow(k, -1, 0);
}

}  // namespace

int32_t SlgSystem::SkillMenuStep(int32_t arg) {
  return RunMenu(*this, 31, 15, arg, SkillChange, MoveSkillRows, FillSkillRow);
}

int32_t SlgSystem::ItemMenuStep(int32_t arg) {
  return RunMenu(*this, 32, 17, arg, ItemChangeAdapter, MoveItemRows, FillItemRow);
}

int32_t SlgSystem::ItemMenuInput() {
  const int32_t c = WindowWord(32, 77), t = WindowWord(32, 78);
  if (c != t) return 0;
  const uint32_t avail = static_cast<uint32_t>(GlobalRegisters[451]);
  for (int k = 1; k <= 18; ++k) {
    if (!(ControlWord(32, k, 84) & 0x1)) continue;
    const int32_t v = ControlWord(32, k, 80);
    if (v < 13 || v >= 64) break;
    PlaySoundFile("SEok", 30, -1, -1, 100, 100);
    if (v < 43) {
      OpWindowWord(32, 84, (v - 13) / 3, 0);
      if (avail & 0x0FFF0000u) {
        SlgSetItemPanelMode(11, 30, 1);
      } else {
        OpWindowWord(32, 85, 0, 0);
        if (avail & 0xF0000000u) {
          SlgSetItemPanelMode(21, 30, 1);
        } else {
          OpWindowWord(32, 86, 0, 0);
          SlgSetItemPanelMode(31, 30, 1);
        }
      }
    } else if (v < 55) {
      const int32_t second = (v - 43) / 3;
      OpWindowWord(32, 85, second, 0);
      if (second > 0 && (avail & 0xF0000000u)) {
        SlgSetItemPanelMode(21, 30, 1);
      } else {
        OpWindowWord(32, 86, 0, 0);
        SlgSetItemPanelMode(31, 30, 1);
      }
    } else {
      OpWindowWord(32, 86, (v - 55) / 3, 0);
      SlgSetItemPanelMode(31, 30, 1);
    }
    break;
  }
  if (WindowWord(32, 77) == 0 && WindowWord(32, 78) == 0)
    return static_cast<int32_t>(0x80000000u | (uint32_t(WindowWord(32, 86)) & 0xFF) << 16 |
                                (uint32_t(WindowWord(32, 85)) & 0xFF) << 8 | (uint32_t(WindowWord(32, 84)) & 0xFF));
  if (ControlWord(32, 30, 84) & 0x2) {
    if (c == 20) {
      PlaySoundFile("SEcancel", 30, -1, -1, 100, 100);
      SlgSetItemPanelMode(19, 15, 1);
    } else if (c == 30) {
      PlaySoundFile("SEcancel", 30, -1, -1, 100, 100);
      SlgSetItemPanelMode((avail & 0x0FFF0000u) ? 29 : 19, 15, 1);
    }
  }
  return 0;
}
