// The steps of a unit's turn that the turn cycle, the player's input and the
// field-unit commands share: the step table, positions and layers, the
// unit's animation, the camera to a unit, the menu-mode requests and the new
// action.
#include <cstring>

#include "battle/battle.h"
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "battle/rules/rules.h"
#include "battle/turn/turn.h"
#include "script/vm/vm.h"
#include "sound/sound.h"

// Supplies the operations a unit's turn is built from. A walk goes through the step table:
// WalkBack refills it from the reach map, StartSteps looks up the unit's entry with SlgFindStep,
// and ClearStep retires an entry by setting its unit to -1. An action runs from SkillPreparation,
// which settles the skill and builds the reach, range and area maps, to NewAction, which fills an
// action record and starts its effect. The area map must be up to date before NewAction, because
// the target list is read from it.
int SlgFindStep(const SlgSystem& sys, int32_t value) {
  for (int i = 0; i < sys.stepCount && i < 256; ++i)
    if (sys.steps[i].unit == value) return i;
  return -1;
}

int SlgDirectionToFacing(int32_t direction, int32_t fallback) {
  // Directions 4 to 7 repeat facings 0 to 3, so direction 6 gives facing 2.
  return direction >= 0 && direction <= 7 ? direction & 3 : fallback;
}

namespace slg {

int SetAnimation(SlgSystem& sys, int unit, int animation, int facing) {
  if (unit < 0 || unit > 127) return 0;
  return sys.SetUnitAnimation(unit, sys.units[unit].words[kUnitClass], animation, facing);
}

// Puts a unit on a layer of its cell and makes both of its heights agree with it. Off the field,
// or on a cell without layers, the unit stays as it is.
void SnapToLayer(SlgSystem& sys, SlgUnit& u) {
  const int x = u.words[kUnitCellX], y = u.words[kUnitCellY];
  if (!OnField(x, y)) return;
  const int count = sys.layerCount[y][x];
  if (count < 1) return;
  int layer = count - 1;
  // The first layer at or below the unit wins, and the last one is the fallback when none before
  // it fits. With heights 9, 6, 2 a unit at 7 lands on 6, and a unit at 1 lands on 2.
  for (int l = 0; l < count - 1 && l < 4; ++l)
    if (sys.cellHeight[y][x][l] <= u.words[kUnitHeight]) {
      layer = l;
      break;
    }
  u.words[kUnitHeight] = sys.cellHeight[y][x][layer & 3];
  u.words[kUnitWorldH] = WrapMul(u.words[kUnitHeight], 16);
}

// World units are 48 to a cell and 16 to a height step, so x 100 is cell 2. The cell is derived
// here so that the two positions cannot drift apart.
void PutAtWorld(SlgUnit& u, int32_t x, int32_t y, int32_t h) {
  u.words[kUnitWorldX] = x;
  u.words[kUnitWorldY] = y;
  u.words[kUnitWorldH] = h;
  u.words[kUnitCellX] = x / 48;
  u.words[kUnitCellY] = y / 48;
  u.words[kUnitHeight] = h / 16;
}

void ClearStep(SlgSystem& sys, int index) {
  if (index < 0 || index > 255) return;
  SlgStepEntry& e = sys.steps[index];
  e.unit = -1;
  e.animation = e.code = e.duration = e.elapsed = 0;
  // The counter drops on every call with a valid index, so a step must be cleared once only.
  --sys.stepsRemaining;
}

void AskMenuMode(int mode, int steps) { SlgSetListPanelMode(mode, steps, 1); }
int32_t MenuMode() { return CallGuiCommand(31, 16, {77, 0, 255}); }
void PlayBattleSound(const char* name) { PlaySoundFile(name, 30, -1, -1, 100, 100); }

bool IsComputer(const SlgUnit& u) { return (u.words[kUnitFlags] & 0x4) != 0; }
bool FastForward() { return (CurrentGuiInput().held & 0x480020u) != 0; }

void CameraToPosition(SlgSystem& sys, int32_t x, int32_t y, int32_t h, int frames) {
  // Starting from the current view key keeps the words that are not set below. World (1200, 600)
  // at height 300 becomes 2.0, 0.5, -1.0: height goes second and y goes third, negated.
  SlgCameraKey to = sys.ViewKey();
  to.w[0] = float(x) / 600.0f;
  to.w[1] = float(h) / 600.0f;
  to.w[2] = -float(y) / 600.0f;
  sys.cameraMove.from = sys.ViewKey();
  sys.cameraMove.to = to;
  sys.cameraMove.duration = frames;
  sys.cameraMove.elapsed = 0;
  sys.stateFlags |= 0x80;
}

void CameraToUnit(SlgSystem& sys, int unit, int frames) {
  if (unit < 0 || unit > 127) return;
  const SlgUnit& u = sys.units[unit];
  CameraToPosition(sys, u.words[kUnitWorldX], u.words[kUnitWorldY], u.words[kUnitWorldH], frames);
}

void SavePosition(SlgSystem& sys, int unit) {
  const SlgUnit& u = sys.units[unit];
  sys.savedPosition[0] = u.words[kUnitWorldX];
  sys.savedPosition[1] = u.words[kUnitWorldY];
  sys.savedPosition[2] = u.words[kUnitWorldH];
  sys.savedPosition[3] = u.words[kUnitFacing];
}

void HoveredReset(SlgSystem& sys) {
  // The two menu commands are sent only while something is hovered; the registers are cleared
  // either way.
  if (sys.turnState[3] >= 0) {
    CallGuiCommand(18, 16, {75, 0xF0000, 2});
    CallGuiCommand(18, 16, {75, 0x860000, 1});
  }
  sys.turnState[3] = -1;
  GlobalRegisters[386] = GlobalRegisters[387] = GlobalRegisters[388] = 0;
}

void SkillPreparation(SlgSystem& sys, int unit) {
  SlgUnit& u = sys.units[unit];
  sys.turnState[1] = -1;
  // The default entry comes from saved rosters: only the list's 16 pairs.
  const int32_t entry = u.words[kUnitKept];
  // The list holds pairs, so entry 3 reads word 6 of it. An entry out of range falls back to skill
  // 0.
  u.words[kUnitSkill] = entry >= 0 && entry < 16 ? u.words[kUnitActions + 2 * entry] : 0;
  sys.aimCell[0] = sys.aimCell[1] = sys.aimCell[2] = -1;
  SetAnimation(sys, unit, kIdleAnimation);
  sys.BuildReachMap(&sys.reach, -1, 0);
  const int aimable = sys.BuildTargetRangeMap(&sys.range);
  // An unusable skill, or one with nothing to aim at, becomes kSkillStay. The range map was built
  // for the rejected skill and must be built again before the area is derived from it.
  if (!sys.IsSkillUsable(u, u.words[kUnitSkill]) || aimable == 0) {
    u.words[kUnitSkill] = kSkillStay;
    sys.BuildTargetRangeMap(&sys.range);
  }
  sys.BuildAreaForCurrentTarget(&sys.range, &sys.area);
}

// The record of an action of `unit` from its cell with its current skill.
void FillRecord(SlgSystem& sys, int slot, int unit) {
  SlgActionRecord& r = sys.actions[slot];
  const SlgUnit& u = sys.units[unit];
  r.w[kActActor] = unit;
  r.w[kActFrom] = u.words[kUnitCellX];
  r.w[kActFrom + 1] = u.words[kUnitCellY];
  r.w[kActFrom + 2] = u.words[kUnitHeight];
  r.w[kActSkill] = u.words[kUnitSkill];
}

// The affected units: present units whose footprint touches the area map.
// Unit 0 cannot stand in a list that ends at its first value below 1.
void ListTargets(SlgSystem& sys, int slot) {
  SlgActionRecord& r = sys.actions[slot];
  int n = 0;
  for (int t = 1; t < 128 && n < 128; ++t)
    if (Present(sys.units[t]) && sys.IsFootprintOccupied(sys.units[t], sys.area.cell))
      r.w[kActTargets + n++] = t;
}

void NewAction(SlgSystem& sys, int unit, bool aim) {
  SlgUnit& u = sys.units[unit];
  sys.battleExpPool = 0;
  u.words[kUnitState] = kStEffect;
  sys.ComputeEffectiveStats(unit, 2, 4, 0);
  const SlgSkillDef* K = sys.Skill(u.words[kUnitSkill]);
  // Without a definition, or with a negative word 124, the unit gets slot 0 and no effect starts,
  // though its state is already kStEffect.
  if (!K || K->w[124] < 0) {
    u.words[kUnitActionSlot] = 0;
    return;
  }
  const int slot = sys.AllocActionSlot();
  u.words[kUnitActionSlot] = slot;
  FillRecord(sys, slot, unit);
  if (aim)
    for (int k = 0; k < 3; ++k) sys.actions[slot].w[kActAim + k] = sys.actions[slot].w[144 + k] = sys.aimCell[k];
  // The targets must be in the record before the effect is invoked on it.
  ListTargets(sys, slot);
  sys.InvokeEffect(slot);
}

bool WalkBack(SlgSystem& sys, int unit, int x, int y) {
  // An unreachable cell returns false before the step table is touched.
  if (!OnField(x, y) || !sys.reach.cell[y][x][2]) return false;
  // A path visits each cell at most once: 4096 codes bound the walk.
  static int32_t codes[64 * 64];
  const int n = ReachPathCodes(sys.reach, x, y, codes, 64 * 64);
  sys.stepCount = 0;
  // The codes are queued from last to first, and the table takes at most 256 of them.
  for (int k = n - 1; k >= 0 && sys.stepCount < 256; --k) sys.steps[sys.stepCount++] = {unit, 0x200, codes[k], 8, 0, 1};
  return true;
}

int StartSteps(SlgSystem& sys, int unit) {
  SlgUnit& u = sys.units[unit];
  const int idx = SlgFindStep(sys, unit);
  // A unit without a step stores -1 and keeps its old step animation, but still enters
  // kStStepStart; the result is then 0.
  u.words[kUnitStepIndex] = idx;
  if (idx >= 0) u.words[kUnitStepAnim] = sys.steps[idx].animation;
  u.words[kUnitState] = kStStepStart;
  sys.stateFlags |= 0x01;
  return idx >= 0 ? SetAnimation(sys, unit, u.words[kUnitStepAnim]) : 0;
}

void FaceAlongLine(SlgUnit& u, int tx, int ty) {
  const int x = u.words[kUnitCellX], y = u.words[kUnitCellY];
  // The unit turns only when the target shares exactly one coordinate with it. From (5, 5), target
  // (5, 2) gives facing 1 and (8, 5) gives 0; a diagonal target or the unit's own cell changes
  // nothing.
  if (tx == x && ty != y) u.words[kUnitFacing] = ty < y ? 1 : 3;
  if (ty == y && tx != x) u.words[kUnitFacing] = tx < x ? 2 : 0;
}

}  // namespace slg
