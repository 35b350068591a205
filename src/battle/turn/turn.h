// The turn room's header: the steps the turn cycle, the player's input and
// the field-unit commands share (turn_steps.cpp).  Main thread only.
#pragma once

#include <cstdint>

#include "battle/battle.h"

// The first step-table entry of a unit, -1 none.
int SlgFindStep(const SlgSystem& sys, int32_t unit);
// The facing a step code leaves: codes 0..7 give code & 3, others keep.
int SlgDirectionToFacing(int32_t direction, int32_t fallback);

namespace slg {

// States of a unit's turn.
enum : int32_t {
  kStWaiting = 0x100,
  kStTurnEffects = 0x101,
  kStCommand = 0x107,
  kStMoveChoice = 0x10F,
  kStFacingChoice = 0x110,
  kStSkillChoice = 0x180,
  kStComputerMovePause = 0x1FF,
  kStStepStart = 0x200,
  kStMoving = 0x210,
  kStStepsEnd = 0x220,
  kStTargetChoice = 0x300,
  kStComputerEffectPause = 0x3FF,
  kStEffect = 0x400,
  kStEffectRunning = 0x410,
  kStActionEnd = 0x420,
};
constexpr int32_t kIdleAnimation = 0x100;
constexpr int kSkillStay = 301;

// Skill menu modes that the handlers wait for.
constexpr int kMenuClosed = 0, kMenuTop = 10, kMenuSkills = 30, kMenuTargets = 50, kMenuFacing = 60;

// The unit's animation from its sprite set (SlgSystem::SetUnitAnimation).
int SetAnimation(SlgSystem& sys, int unit, int animation, int facing);
inline int SetAnimation(SlgSystem& sys, int unit, int animation) {
  return SetAnimation(sys, unit, animation, sys.units[unit].words[kUnitFacing]);
}
void AskMenuMode(int mode, int steps);
int32_t MenuMode();
// Plays "SEok" or "SEcancel" on the battle's channel.
void PlayBattleSound(const char* name);

bool IsComputer(const SlgUnit& u);
bool FastForward();
// The camera from the current view to the same view aimed at the current
// unit, over `frames`, cosine.
void CameraToUnit(SlgSystem& sys, int unit, int frames);
void CameraToPosition(SlgSystem& sys, int32_t x, int32_t y, int32_t h, int frames);
void SavePosition(SlgSystem& sys, int unit);
void HoveredReset(SlgSystem& sys);
void SkillPreparation(SlgSystem& sys, int unit);
// Fills action record `slot` for `unit`: actor, its cell and its current skill.
void FillRecord(SlgSystem& sys, int slot, int unit);
// Lists the record's targets: present units whose footprint touches the
// area map (unit 0 cannot stand in a list that ends at its first value below 1).
void ListTargets(SlgSystem& sys, int slot);
// The new action: state 0x400, the record filled and its effect run.  With
// `aim` the record's aimed cell and words 144..146 are the aimed cell.
void NewAction(SlgSystem& sys, int unit, bool aim);
// Appends the steps from the unit's cell to (x, y) along the reach map, as
// the battle's own walk; false when the goal has no direction bits.
bool WalkBack(SlgSystem& sys, int unit, int x, int y);
// World position and the cell and height step it falls in (truncated).
void PutAtWorld(SlgUnit& u, int32_t x, int32_t y, int32_t h);
// Puts a unit on the layer of its cell that its height step falls on.
void SnapToLayer(SlgSystem& sys, SlgUnit& u);
void ClearStep(SlgSystem& sys, int index);
// Starts the unit's first step: state 0x200 and the step animation; returns
// what SetAnimation gave (0 also when the unit has no step).
int StartSteps(SlgSystem& sys, int unit);
// Turns to face (tx, ty) when it lies on the unit's row or column.
void FaceAlongLine(SlgUnit& u, int tx, int ty);
// Calls label CH_EFC_<effect> of the unit's character script in its body
// cell with local registers 0..9; false when the script or label is missing.
bool CallUnitEffectScript(SlgSystem& sys, int unit, int effect, const int32_t* locals10);

// The four handlers that wait for the player; each returns 1 when the new
// state's handler is to run at once.
int PlayerMoveChoice(SlgSystem& sys, int unit);
int PlayerSkillChoice(SlgSystem& sys, int unit);
int PlayerFacingChoice(SlgSystem& sys, int unit);
int PlayerTargetChoice(SlgSystem& sys, int unit);

}  // namespace slg
