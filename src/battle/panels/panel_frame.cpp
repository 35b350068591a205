// The battle panel frame: the three sub-command families over GUI windows
// 0..47, and the small panels (skill label, member list, experience box,
// command bar) with the member panel's input, and the three windows that
// follow the interface bits.
#include <cstdio>
#include <cstring>

#include "battle/field/field.h"
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "graphics/graphics.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// kRebuild redraws a panel's contents and kPlace positions its cells. Both lie above the low byte
// of the step argument, which holds the phase, so one step can carry a phase together with either
// bit, both or neither.
constexpr int32_t kRebuild = 0x100, kPlace = 0x8000;

void SkillLabel(SlgSystem& S, int32_t arg) {
  const int u = S.selectedUnit();
  CellDrawParams* label = LookupSpriteCell(1232);
  if (u < 0 || u > 127 || !label) return;
  const SlgUnit& U = S.units[u];
  if (arg & kRebuild) {
    PanelDrawTextHook(1232, 0, 0, "\\e");
    const int32_t s = U.words[kUnitSkill];
    if (s > 0 && s < 512) {
      char name[49];
      // The 48 bytes may be full without a terminator, so the buffer is one byte longer and gets
      // its zero by hand before strlen runs.
      std::memcpy(name, &S.skills[s].w[5], 48);
      name[48] = 0;
      const int L = static_cast<int>(std::strlen(name));
      const int32_t cost = S.skills[s].w[95];
      PanelDrawTextHook(1232, 0, 0, "\\MS-1,6,18,20,17,20;");
      if (cost > 0) {
        // Centres the name in the 140 pixels left of the cost, counting 8.5 pixels a byte: 8 bytes
        // give (17 * 8 + 1) / 2 = 68, so the name starts at (140 - 68) / 2 = 36. Without a cost
        // the full width of 156 counts and the same name starts at 44.
        PanelDrawTextHook(1232, (140 - (17 * L + 1) / 2) / 2, 0, name);
        PanelDrawTextHook(1232, 0, 0, "\\MS-1,6,10,10,10,10;");
        PanelDrawTextHook(1232, 140, 0, " MP");
        char digits[16];
        std::snprintf(digits, sizeof(digits), "%3d", static_cast<int>(cost));
        PanelDrawTextHook(1232, 140, 10, digits);
      } else {
        PanelDrawTextHook(1232, (156 - (17 * L + 1) / 2) / 2, 0, name);
      }
    }
    label->srcX = label->srcY = 0;
    label->width = 156;
    label->height = 18;
    label->originX = 78;
    label->originY = 71;
    label->changed = 1;
  }
  if (arg & kPlace) {
    // Cells 1232 and 1233 follow the unit's body cell, raised or lowered by ten times the head
    // height. Without a body cell both stay where they were.
    const CellDrawParams* body = LookupSpriteCell(U.words[kUnitBodyCell]);
    if (!body) return;
    const int32_t head = UnitHeadHeight(S, u);
    for (int id : {1232, 1233})
      if (CellDrawParams* c = LookupSpriteCell(id)) {
        c->x = body->x;
        c->y = SatAdd(body->y, int64_t(head) * 10);
        c->z = body->z;
        c->positionScale = body->positionScale;
        c->changed = 1;
      }
  }
}

void MemberPanel(SlgSystem& S, int32_t arg) {
  int32_t& m = S.selectedMember;
  if (m < 1 || m > 17) m = 1;
  if (GlobalRegisters[480] & 0x400000) {
    // A member out of use gives way to the next one in use.  The count runs
    // over 1..16, so a start of 17 never comes back: it stops after one round.
    int32_t k = m;
    for (int tries = 0; tries < 17 && !InUse(S.rosterA[k]); ++tries) {
      k = (k % 16) + 1;
      if (k == m) break;
    }
    // The search also ends when a whole round finds nobody, so the result is tested again; with no
    // member in use the selection keeps its number.
    if (InUse(S.rosterA[k])) m = k;
  }
  CellDrawParams* stamp = LookupSpriteCell(1310);
  int32_t savedSurface = 0;
  int32_t px = 0, py = 0;
  if (stamp) {
    // Cell 1310 is borrowed with surface 785 for the whole rebuild, because SlgFillMemberRows
    // reads its layouts through the same cell. The former surface may therefore return only after
    // the row loop.
    savedSurface = stamp->srcSurface;
    stamp->srcSurface = 785;
    if (const SurfaceSlot* s = GetSurfaceSlot(785); s && s->cellTable && s->cellTableCount > 0) {
      px = s->cellTable[0].srcX;
      py = s->cellTable[0].srcY;
    }
  }
  if (arg & kRebuild) {
    CellDrawParams* overlay = LookupSpriteCell(1376);
    if (stamp && overlay && (GlobalRegisters[480] & 0x400000)) {
      stamp->x = px;
      stamp->y = py;
      stamp->visibleCount = 1;
      if (SetCellFromCellTable(1310, 1, -1)) PanelDrawCellHook(stamp->destSurface, 1310);
      stamp->visibleCount = 0;
      overlay->x = px;
      overlay->y = py;
      overlay->changed = 1;
    }
    for (int r = 0; r < 20; ++r) SlgFillMemberRows(r);
  }
  if (stamp) stamp->srcSurface = savedSurface;
}

// A chosen member row (or its portrait) also makes its roster unit the
// selected member, which the rows mark and the status sheet shows.
int32_t MemberInput(SlgSystem& S) {
  if (ControlWord(28, 30, 84) & 0x2) return -1;
  // The loop runs downwards, so controls 22 and 21 win over the rows when several are chosen at
  // once. For a row the answer is the formation slot that SlgFillMemberRows left in word 82, plus
  // one: slot 4 answers 5, and 0 stays free for no choice.
  for (int c = 22; c >= 1; --c) {
    if (!(ControlWord(28, c, 84) & 0x1)) continue;
    if (c == 21) return 11;
    if (c == 22) return 12;
    const int32_t f = ControlWord(28, c, 83);
    if (f >= 1 && f <= 17) S.selectedMember = f;
    return WrapAdd(ControlWord(28, c, 82), 1);
  }
  return 0;
}

void ExperienceBox(SlgSystem& S, int32_t arg) {
  CellDrawParams* box = LookupSpriteCell(1231);
  CellDrawParams* text = LookupSpriteCell(1230);
  if (!box || !text) return;
  if (arg & kPlace) {
    box->x = 200;
    box->y = 80;
    box->changed = 1;
  }
  if (arg & kRebuild) {
    PanelDrawTextHook(1230, 0, 0, "\\e");
    PanelDrawTextHook(1230, 0, 0, "\\MS15,0,20,20,20,20;");
    // "獲得経験ポイント：%7dpt" in the engine's CP932 bytes.
    static const char kFormat[] =
        "\x8a\x6c\x93\xbe\x8c\x6f\x8c\xb1\x83\x7c\x83\x43\x83\x93\x83\x67\x81\x46"
        "%7dpt";
    char line[64];
    std::snprintf(line, sizeof(line), kFormat, static_cast<int>(S.battleExpPool));
    PanelDrawTextHook(1230, 68, 24, line);
  }
  // The text copies the box's position, so this must come after the box has been placed.
  if (arg & kPlace) {
    text->x = box->x;
    text->y = box->y;
    text->changed = 1;
  }
}

void CommandBar(SlgSystem& S, int32_t arg) {
  CellDrawParams* anchor = LookupSpriteCell(1210);
  if (!anchor) return;
  if (arg & kPlace) {
    anchor->x = anchor->y = 0;
    anchor->changed = 1;
  }
  // Offsets from the anchor cell for the first nine buttons. The ten order strip cells ignore the
  // anchor and stand 80 pixels apart, from x 0 to 720.
  static constexpr int32_t kOffsets[9][2] = {{600, 0}, {675, 0}, {738, 0}, {20, 72}, {54, 72},
                                             {88, 72}, {526, 0}, {451, 0}, {122, 72}};
  const int cu = S.currentUnit();
  const bool takesCommands =
      !(S.stateFlags & 0x01) && cu >= 0 && cu <= 127 && !(S.units[cu].words[kUnitFlags] & 0x4);
  for (int i = 0; i < 19; ++i) {
    CellDrawParams* c = LookupSpriteCell(i < 9 ? 1220 + i : 1261 + i);
    if (!c) continue;
    if (arg & (kRebuild | kPlace)) {
      // Buttons 0 to 2 are open from the start and 3 to 8 stay locked. A strip cell opens only
      // while the current unit takes commands and its strip entry names a unit in use; entry 0
      // counts as empty. Unlocking clears the two mask bits, locking sets them.
      bool unlocked = i <= 2;
      if (i >= 9) {
        const int32_t u = S.orderStrip[i - 9][0];
        unlocked = takesCommands && u >= 1 && u <= 127 && InUse(S.units[u]);
      }
      OpControlWord(30, i + 1, 74, 0x10000020, unlocked ? 2 : 1);
    }
    if (arg & kPlace) {
      if (i < 9) {
        c->x = WrapAdd(anchor->x, kOffsets[i][0]);
        c->y = WrapAdd(anchor->y, kOffsets[i][1]);
      } else {
        c->x = 80 * (i - 9);
        c->y = 480;
      }
      c->changed = 1;
    }
  }
}

}  // namespace

int32_t SlgSystem::PanelCommand(int32_t code, const int32_t* a) {
  // The top four bits of the code pick the family and the low twelve the window: 0xf01f is the
  // phase step of window 31, 0xe020 the input of window 32.
  const int n = code & 0xfff;
  if (n > 0x2f) return 0;
  switch (code & 0xf000) {
    case 0xd000:
      if (n == 0x1f) SlgSetListPanelMode(a[0], a[1], a[2]);
      if (n == 0x20) SlgSetItemPanelMode(a[0], a[1], a[2]);
      return 0;
    case 0xe000:
      if (n == 0x18) return selectedMember > 0 && (ControlWord(24, 30, 84) & 0x2) ? -1 : 0;
      if (n == 0x1c) return MemberInput(*this);
      if (n == 0x20) return ItemMenuInput();
      return 0;
    case 0xf000: break;
    default: return 0;
  }
  // The phase step: pending event bits join the argument, then the phase
  // sets the window's state or its show and hide requests.
  int32_t arg = a[0] | (WindowWord(n, 74) & ~0xFF);
  // Clearing the word makes each pending event count once. Its low byte was masked off above, so
  // it cannot alter the phase: argument 2 with 0x100 pending becomes 0x102, phase 2 with a
  // rebuild.
  OpWindowWord(n, 74, 0, 0);
  const int32_t phase = arg & 0xFF;
  // Phases 0 to 7 go into the state value from bit 16 up, so phase 5 gives 0x850000. Phases above
  // 9 touch neither state nor requests, but the panel's own step below still runs.
  if (phase <= 7) SetWindowState(n, 0x800000 | phase << 16);
  else if (phase == 8) OpWindowWord(n, 75, 0x400000, 1);
  else if (phase == 9) OpWindowWord(n, 75, 0x200000, 1);
  switch (n) {
    case 0x12: UnitBox(arg); break;
    case 0x15: SkillLabel(*this, arg); break;
    case 0x18: StatusPanel(arg); break;
    case 0x1c: MemberPanel(*this, arg); break;
    case 0x1d: ExperienceBox(*this, arg); break;
    case 0x1e: CommandBar(*this, arg); break;
    case 0x1f: return SkillMenuStep(arg);
    case 0x20: return ItemMenuStep(arg);
  }
  return 0;
}

void SlgSystem::ShowInterfaceWindows() {
  static constexpr int32_t kWindows[3][2] = {{18, 0x4000000}, {19, 0x8000000}, {21, 0x2000000}};
  // A set bit in stateFlags means the window should be hidden. A request goes out only when the
  // window's present state differs, so calling this repeatedly does not repeat requests already
  // carried out.
  for (const auto& [window, bit] : kWindows) {
    const bool hidden = CallGuiCommand(window, 16, {81, 0, 255}) & 0x400000;
    if (!(stateFlags & bit) && hidden) CallGuiCommand(window, 16, {75, 0x200000, 1});
    if ((stateFlags & bit) && !hidden) CallGuiCommand(window, 16, {75, 0x400000, 1});
  }
}
