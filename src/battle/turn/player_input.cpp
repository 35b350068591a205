// The player's commands during a turn: the move, the skill, the target and
// the facing, read from the pointer, the decide and cancel input, the skill
// menu's rows and the field cursor.  Each handler runs for the current unit
// only while it is not busy, and only in its menu mode.
#include "battle/battle.h"
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "battle/rules/rules.h"
#include "battle/turn/turn.h"
#include "script/vm/vm.h"
#include "core/core.h"

using namespace slg;

namespace {

constexpr uint32_t kDecide = 0x10, kQuick = 0x400000;
constexpr int32_t kCancelRow = 401;

// The GUI layer's input copy, which the menus read too.
bool Pressed(uint32_t bit) { return (CurrentGuiInput().pressed & bit) != 0; }

// The skill menu's controls.
int32_t MenuControlWord(int control, int word) { return ControlWord(31, control, word); }

// The value of the menu row chosen this frame, 0 for none.
int32_t RowValue() {
  for (int c = 1; c <= 16; ++c)
    if (MenuControlWord(c, 84) & 0x01) return MenuControlWord(c, 80);
  return 0;
}
bool Cancelled(int32_t v) { return v == kCancelRow || (MenuControlWord(30, 84) & 0x02); }

void UnitBoxState(int32_t bits) {
  CallGuiCommand(18, 16, {75, 0xF0000, 2});
  CallGuiCommand(18, 16, {75, bits, 1});
}

void HoveredUpdate(SlgSystem& sys) {
  const int32_t c = sys.cursorUnit, h = sys.turnState[3];
  if (c != h) UnitBoxState(c >= 0 && h >= 0 ? 0x830000 : c >= 0 ? 0x820000 : 0x850000);
  sys.turnState[3] = c;
  // The unit box shows the selected member as a battle unit: the unit under
  // the pointer.  When it goes the box keeps its last unit while it hides.
  if (c >= 0) sys.selectedMember = c;
  const int cu = sys.currentUnit();
  const int32_t ch = cu >= 0 && cu <= 127 ? sys.units[cu].words[kUnitClass] : 0;
  const int32_t mask = ch >= 1 && ch <= 16 ? ~(1 << (ch - 1)) : -1;
  GlobalRegisters[386] = GlobalRegisters[387] = GlobalRegisters[388] = mask;
}

// Hovered unit gone without telling the unit box.
void DropHovered(SlgSystem& sys) {
  sys.turnState[3] = -1;
  GlobalRegisters[386] = GlobalRegisters[387] = GlobalRegisters[388] = 0;
}

bool Picked(const SlgSystem& sys) { return sys.pickedEntry >= 0; }
bool InRange(const SlgSystem& sys) {
  const int x = sys.cursorCell[0], y = sys.cursorCell[1];
  return OnField(x, y) && (static_cast<uint32_t>(sys.range.cell[y][x][0]) & 0x80000000u);
}

void Rebuild(SlgSystem& sys, int unit) {
  SetAnimation(sys, unit, kIdleAnimation);
  sys.RebuildMaps();
}

// Stays in place at once with skill 301.
int QuickAction(SlgSystem& sys, int unit, bool fromSkillChoice) {
  PlayBattleSound("SEok");
  sys.units[unit].words[kUnitSkill] = kSkillStay;
  if (fromSkillChoice) CameraToUnit(sys, unit, 15);
  NewAction(sys, unit, fromSkillChoice);
  if (fromSkillChoice) SetAnimation(sys, unit, kIdleAnimation);
  sys.RebuildMaps();
  AskMenuMode(71, 15);
  return 0;
}

// Back to a choice after a cancel or a chosen skill.
void ToChoice(SlgSystem& sys, int unit, int32_t state, int mode) {
  SlgUnit& u = sys.units[unit];
  u.words[kUnitState] = state;
  AskMenuMode(mode, 15);
  sys.turnState[1] = -1;
  sys.aimCell[0] = sys.aimCell[1] = sys.aimCell[2] = -1;
  Rebuild(sys, unit);
  sys.stateFlags &= ~0x01;
}

// The screen point of the unit's body cell (its world position when the
// cell is missing), raised by `lift` world units.
void UnitOnScreen(const SlgSystem& sys, const SlgUnit& u, int32_t lift, int32_t* out) {
  const int32_t c = u.words[kUnitBodyCell];
  int32_t x = u.words[kUnitWorldX], y = u.words[kUnitWorldY], h = u.words[kUnitWorldH];
  if (c >= 0 && c < kMainContextId && SpriteObjectTable[c]) {
    const CellDrawParams& d = SpriteObjectTable[c]->draw;
    x = d.x / 10;
    y = -(d.z / 10);
    h = d.y / 10;
  }
  sys.ProjectToScreen(out, x, y, WrapAdd(h, lift));
}

}  // namespace

namespace slg {

int PlayerMoveChoice(SlgSystem& sys, int cu) {
  if (MenuMode() != kMenuTop) return 0;
  HoveredUpdate(sys);
  if (Pressed(kQuick)) return QuickAction(sys, cu, false);
  if (sys.edgeActive || !Pressed(kDecide) || !Picked(sys)) return 0;
  SlgUnit& u = sys.units[cu];
  sys.stepCount = 0;
  if (sys.cursorUnit == -1 || sys.cursorUnit == cu) WalkBack(sys, cu, sys.cursorCell[0], sys.cursorCell[1]);
  if (sys.stepCount > 0) {
    PlayBattleSound("SEok");
    CameraToUnit(sys, cu, 5);
    SavePosition(sys, cu);
    sys.stepsRemaining = sys.stepCount;
    if (SlgFindStep(sys, cu) < 0) return 0;
    return StartSteps(sys, cu) == 0;
  }
  if (sys.cursorUnit == cu) {
    PlayBattleSound("SEok");
    SavePosition(sys, cu);
    u.words[kUnitState] = kStSkillChoice;
    SkillPreparation(sys, cu);
    AskMenuMode(21, 30);
  }
  return 0;
}

int PlayerSkillChoice(SlgSystem& sys, int cu) {
  if (MenuMode() != kMenuSkills) return 0;
  SlgUnit& u = sys.units[cu];
  const int32_t v = RowValue();
  if (Cancelled(v)) {
    PlayBattleSound("SEcancel");
    const int32_t* p = sys.savedPosition;
    CameraToPosition(sys, p[0], p[1], p[2], 5);
    u.words[kUnitState] = kStCommand;
    PutAtWorld(u, p[0], p[1], p[2]);
    u.words[kUnitFacing] = p[3];
    Rebuild(sys, cu);
    AskMenuMode(19, 15);
    return 0;
  }
  if (v > 0) {
    PlayBattleSound("SEok");
    u.words[kUnitSkill] = v;
    DropHovered(sys);
    if (v == kSkillStay)
      ToChoice(sys, cu, kStFacingChoice, 51);
    else
      ToChoice(sys, cu, kStTargetChoice, 41);
    return 0;
  }
  if (Pressed(kQuick)) return QuickAction(sys, cu, true);
  return 0;
}

int PlayerFacingChoice(SlgSystem& sys, int cu) {
  if (MenuMode() != kMenuFacing) return 0;
  SlgUnit& u = sys.units[cu];
  HoveredUpdate(sys);
  if (Pressed(kQuick)) return QuickAction(sys, cu, false);
  if (Cancelled(RowValue())) {
    PlayBattleSound("SEcancel");
    DropHovered(sys);
    if (u.words[kUnitSkill] == kSkillStay)
      ToChoice(sys, cu, kStSkillChoice, 39);
    else
      ToChoice(sys, cu, kStTargetChoice, 59);
    return 0;
  }
  int32_t s[5] = {}, m[5] = {};
  UnitOnScreen(sys, u, 0, s);
  UnitOnScreen(sys, u, 96, m);
  const GuiInputView in = CurrentGuiInput();
  const int32_t px = in.mouseX, py = in.mouseY;
  int facing = -1;
  if (py < s[1]) facing = px < s[0] ? 2 : 1;
  else if (py < 480) facing = px < s[0] ? 3 : 0;
  for (int k = 0; k < 4; ++k) {
    const int32_t cell = MenuControlWord(4 + k, 109);
    if (cell >= 0 && cell < kMainContextId && SpriteObjectTable[cell]) {
      CellDrawParams& d = SpriteObjectTable[cell]->draw;
      d.x = m[0];
      d.y = m[1];
      d.visibleCount = 1;
      d.changed = 1;
    }
    CallGuiCommandTyped(31, 4 + k, 0x1010, {74, 0x2000000, k == facing ? 1 : 2});
  }
  if (facing < 0) return 0;
  u.words[kUnitFacing] = facing;
  if (sys.edgeActive || !Pressed(kDecide)) return 0;
  PlayBattleSound("SEok");
  CameraToUnit(sys, cu, 15);
  NewAction(sys, cu, true);
  Rebuild(sys, cu);
  AskMenuMode(71, 30);
  return 0;
}

int PlayerTargetChoice(SlgSystem& sys, int cu) {
  if (MenuMode() != kMenuTargets) return 0;
  SlgUnit& u = sys.units[cu];
  if (sys.cursorCell[0] != sys.aimCell[0] || sys.cursorCell[1] != sys.aimCell[1] ||
      sys.cursorCell[2] != sys.aimCell[2]) {
    for (int k = 0; k < 3; ++k) sys.aimCell[k] = sys.cursorCell[k];
    sys.BuildAreaForCurrentTarget(&sys.range, &sys.area);
  }
  HoveredUpdate(sys);
  if (Pressed(kQuick)) return QuickAction(sys, cu, false);
  if (Cancelled(RowValue())) {
    PlayBattleSound("SEcancel");
    u.words[kUnitState] = kStSkillChoice;
    Rebuild(sys, cu);
    AskMenuMode(39, 15);
    return 0;
  }
  if (!Picked(sys)) return 0;
  const SlgSkillDef* K = sys.Skill(u.words[kUnitSkill]);
  const bool selfFacing = K && (K->w[85] & 0x40000000);
  const bool inRange = InRange(sys);
  if (inRange && selfFacing) FaceAlongLine(u, sys.cursorCell[0], sys.cursorCell[1]);
  if (sys.edgeActive || !Pressed(kDecide) || !inRange) return 0;
  PlayBattleSound("SEok");
  CameraToUnit(sys, cu, 15);
  if (selfFacing) {
    NewAction(sys, cu, true);
    Rebuild(sys, cu);
    AskMenuMode(71, 15);
  } else {
    u.words[kUnitState] = kStFacingChoice;
    Rebuild(sys, cu);
    AskMenuMode(51, 15);
  }
  return 0;
}

}  // namespace slg
