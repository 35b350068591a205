// The battle update: one frame of the whole battle.  Between turns it takes
// the next unit from the turn order; during a turn it runs every unit's
// action state for one frame: the turn-start regeneration, the command
// choice, the steps, the computer's choice and pauses, the effect and the
// end of the turn.  The player's own choices are in player_input.cpp.
#include <cstring>

#include "battle/battle.h"
#include "battle/panels/gui_calls.h"
#include "battle/panels/panels.h"
#include "battle/rules/rules.h"
#include "battle/turn/turn.h"
#include "script/vm/vm.h"
#include "core/core.h"
#include "sound/sound.h"

using namespace slg;

namespace {

// RunState sets these bits in stateFlags for the current unit and then clears the ones ShownBits
// gives for its state. While the battle is busy the clearing is skipped for most states, so they
// all stay set.
constexpr uint32_t kInterfaceBits = 0x7E200000u;

// The rows run from the highest value down and the first match wins; values do not add up. A unit
// with both 205 and 201 gets 25, not 28.
int32_t Passive(const SlgUnit& u, const int32_t (&table)[5][2]) {
  for (const auto& row : table)
    if (ListHas(&u.words[kUnitPassives], 32, row[0])) return row[1];
  return 0;
}

// Takes the first entry whose unit is below 1, so unit 0 counts as a free place. When every entry
// is taken the new one is dropped without notice.
void AddEntry(SlgActionRecord& r, const SlgResultEntry& e) {
  SlgResultEntry* entries = ActionEntries(r);
  for (int i = 0; i < kResultEntries; ++i)
    if (entries[i].unit <= 0) {
      entries[i] = e;
      return;
    }
}

void EndOfTurn(SlgSystem& sys) {
  // The triggers come first, while currentUnit still names the unit. Setting it to -1 afterwards
  // is what lets BattleUpdate take the next unit from the order.
  sys.CheckEventTriggers(0x2000000u, sys.currentUnit());
  sys.currentUnit() = sys.turnState[1] = sys.selectedUnit() = -1;
  sys.RebuildMaps();
}

// Step 9 of the turn start: the command choice begins.
void BeginCommand(SlgUnit& u) {
  u.words[kUnitState] = kStCommand;
  if (!IsComputer(u)) AskMenuMode(1, 30);
}

// The unit's pools at its turn start, shown by its effect script 0xF00.
void TurnStart(SlgSystem& sys, int cu) {
  SlgUnit& u = sys.units[cu];
  // Until the menu has closed the unit stays in kStWaiting and comes back here each frame. Every
  // path below changes the state, so the triggers and the regeneration run once a turn.
  if (!IsComputer(u) && MenuMode() != kMenuClosed) return;
  sys.CheckEventTriggers(0x1000000u, cu);
  sys.ComputeEffectiveStats(cu, 2, 3, 10000);
  int32_t* b = B4(u);
  // This flag skips the whole regeneration, the loss from 0x400000 included.
  if (b[kStatFlagsA] & 0x800000) return BeginCommand(u);
  static constexpr int32_t kFirst[5][2] = {{205, 25}, {204, 18}, {203, 12}, {202, 7}, {201, 3}};
  static constexpr int32_t kSecond[5][2] = {{210, 25}, {209, 18}, {208, 12}, {207, 7}, {206, 3}};
  // The 15 percent loss and the passive offset each other: with passive 203 the sum is -15 + 12 =
  // -3, still a loss.
  const int32_t p1 = ((b[kStatFlagsA] & 0x400000) ? -15 : 0) + Passive(u, kFirst);
  const int32_t p2 = Passive(u, kSecond);
  // Percent of the maximum, truncated towards zero: 3 percent of 200 is 6, of 30 it is 0. The
  // 64-bit product cannot overflow before Sat narrows it.
  int32_t a1 = Sat(int64_t(b[kStatPool1Max]) * p1 / 100);
  // A gain stops at the maximum: at 90 of 100, a gain of 25 becomes 10.
  if (a1 > 0 && int64_t(b[kStatPool1]) + a1 > b[kStatPool1Max]) a1 = Sat(int64_t(b[kStatPool1Max]) - b[kStatPool1]);
  // A loss takes no more than is left: with 4 left, a loss of 15 becomes 4 and the pool ends at 0.
  if (a1 < 0 && int64_t(b[kStatPool1]) + a1 < 0) a1 = Sat(-int64_t(b[kStatPool1]));
  int32_t a2 = Sat(int64_t(b[kStatPool2Max]) * p2 / 100);
  if (int64_t(b[kStatPool2]) + a2 > b[kStatPool2Max]) a2 = Sat(int64_t(b[kStatPool2Max]) - b[kStatPool2]);
  if (a1 == 0 && a2 == 0) return BeginCommand(u);

  const int slot = sys.AllocActionSlot();
  u.words[kUnitActionSlot] = slot;
  SlgActionRecord& r = sys.actions[slot];
  FillRecord(sys, slot, cu);
  // The unit is its own only target. Target lists end at the first value below 1, so it has to
  // stand in the first place.
  r.w[kActTargets] = cu;
  if (a1 < 0) {
    // A loss is entered as a positive amount under 0x11, a gain under 0x10. The same amount also
    // feeds the gauge through ComputeCappedGain.
    AddEntry(r, {cu, 0x11, kStatPool1, Sat(-int64_t(a1)), 0, 0});
    const int32_t g = sys.ComputeCappedGain(u, Sat(-int64_t(a1)));
    if (g > 0) AddEntry(r, {cu, 0x10, kStatGauge, g, 0, 0});
  } else {
    AddEntry(r, {cu, 0x10, kStatPool1, a1, 0, 0});
  }
  AddEntry(r, {cu, 0x10, kStatPool2, a2, 0, 0});
  GlobalRegisters[499] = 0;
  const int32_t cell = u.words[kUnitBodyCell], ch = u.words[kUnitClass];
  // Same layout as the registers CallEffectScripts fills: target cell, unit, class and effect,
  // then the actor's cell, unit and class. Here target and actor are the same unit, and the last
  // value is the record's slot.
  const int32_t locals[10] = {cell, cu, ch, 0xF00, cell, cu, ch, 0xF00, 0, slot};
  if (!CallUnitEffectScript(sys, cu, 0xF00, locals)) {
    // Nobody would apply the entries and the turn would wait for them for
    // ever: without the script they are applied unseen.
    sys.ApplyPendingModifiers(slot, -1, 0);
    sys.ApplyPendingModifiers(slot, -1, 0x1000000);
  }
  // Set whether or not the script was found; TurnEffects then finds no entry left to wait for and
  // goes on to the command.
  u.words[kUnitState] = kStTurnEffects;
}

// Polled each frame: the turn start is over once no entry of the record names the current unit,
// register 490 has dropped to 0 and, for a player's unit, the menu is closed.
void TurnEffects(SlgSystem& sys, int i) {
  SlgUnit& u = sys.units[i];
  const int slot = u.words[kUnitActionSlot];
  if (slot >= 0 && slot < kActionSlots) {
    const SlgResultEntry* e = ActionEntries(sys.actions[slot]);
    for (int k = 0; k < kResultEntries; ++k)
      if (e[k].unit > 0 && e[k].unit == sys.currentUnit()) return;
  }
  if (GlobalRegisters[490] > 0) return;
  if (!IsComputer(u) && MenuMode() != kMenuClosed) return;
  sys.ComputeEffectiveStats(i, 2, 3, 0);
  // The loss may have taken the unit out of play. Its turn then ends here, without a command.
  if (!InUse(u) || (static_cast<uint32_t>(u.words[kUnitFlags]) & 0x80000000u)) return EndOfTurn(sys);
  SetAnimation(sys, i, kIdleAnimation);
  BeginCommand(u);
}

// The computer's choice, once its worker has finished.
int ComputerMoveChoice(SlgSystem& sys, int cu) {
  // The candidate list belongs to the worker until this returns 0, so nothing below may read it
  // earlier.
  if (sys.PollAiThread()) return 0;
  SlgUnit& u = sys.units[cu];
  SlgUnitWork& w = sys.unitWork[cu];
  sys.stepCount = 0;
  // The count lies behind the candidates in the same word array, so the distance between the two
  // indices is the capacity. A bad count or a single slot out of range voids the whole list.
  int32_t n = w.w[kWorkCandidateCount];
  if (n < 0 || n > kWorkCandidateCount - kWorkCandidates) n = 0;
  for (int k = 0; k < n; ++k)
    if (w.w[kWorkCandidates + k] < 0 || w.w[kWorkCandidates + k] >= kActionSlots) n = 0;
  int64_t d = 0;
  // An empty list gets one fresh record, and d stays 0, so the branch below fills it with a stay.
  if (n == 0) {
    w.w[kWorkCandidates] = sys.AllocActionSlot();
    w.w[kWorkCandidateCount] = n = 1;
  } else {
    d = int64_t(sys.actions[w.w[kWorkCandidates]].w[kActScore]) - sys.actions[w.w[kWorkCandidates + n - 1]].w[kActScore];
  }
  SlgActionRecord& c0 = sys.actions[w.w[kWorkCandidates]];
  // When the first and last scores differ by at most 1 the unit stays where it is: 120 and 119
  // give a stay, 120 and 100 keep the first candidate. A list of one gives 0 and so a stay too.
  if (d >= -1 && d <= 1) {
    c0.w[kActActor] = cu;
    for (int k = 0; k < 3; ++k) c0.w[kActFrom + k] = c0.w[kActAim + k] = u.words[kUnitCellX + k];
    c0.w[kActSkill] = kSkillStay;
    c0.w[kActTargets] = cu;
  }
  const int mx = c0.w[kActFrom], my = c0.w[kActFrom + 1];
  if (mx != u.words[kUnitCellX] || my != u.words[kUnitCellY] || c0.w[kActFrom + 2] != u.words[kUnitHeight])
    WalkBack(sys, cu, mx, my);
  const int tx = c0.w[kActAim], ty = c0.w[kActAim + 1];
  // Codes 4 to 7 turn the unit on the spot to facing code & 3. The order of the tests settles
  // diagonals: from (5,5) towards (3,2), ty < my comes first and gives 5, facing 1. An aim at the
  // unit's own cell adds no turn.
  const int code = tx > mx ? 4 : ty < my ? 5 : tx < mx ? 6 : ty > my ? 7 : -1;
  if (code >= 0 && sys.stepCount < 256) sys.steps[sys.stepCount++] = {cu, 0x200, code, 0, 0, 1};
  if (sys.stepCount > 0) {
    CameraToUnit(sys, cu, 5);
    SavePosition(sys, cu);
  }
  u.words[kUnitState] = kStComputerMovePause;
  sys.pauseTimer[0] = 60;
  sys.pauseTimer[1] = 0;
  return 0;
}

// Counts on every call, so it may be called only once a frame. A pause of 60 takes 60 frames, or
// 15 in fast forward.
bool PauseOver(SlgSystem& sys) {
  sys.pauseTimer[1] = WrapAdd(sys.pauseTimer[1], FastForward() ? 4 : 1);
  return sys.pauseTimer[1] >= sys.pauseTimer[0];
}

int ComputerMovePause(SlgSystem& sys, int cu) {
  if (!PauseOver(sys)) return 0;
  if (sys.stepCount > 0) {
    sys.stepsRemaining = sys.stepCount;
    return StartSteps(sys, cu) == 0;
  }
  // With no steps the stepping states are skipped, so the position is saved and the skill prepared
  // here instead of in ComputerMoveChoice and StepsEnded.
  SavePosition(sys, cu);
  sys.units[cu].words[kUnitState] = kStTargetChoice;
  SkillPreparation(sys, cu);
  return 0;
}

int StepStart(SlgSystem& sys, int i) {
  SlgUnit& u = sys.units[i];
  HoveredReset(sys);
  // Step states run even while the battle is busy, so this wait has to be tested here.
  if (sys.stateFlags & 0xC0) return 0;
  const int idx = u.words[kUnitStepIndex];
  // The entry must still belong to this unit; a stale or missing index ends the walk instead of
  // moving the unit by another's step.
  if (idx < 0 || idx > 255 || sys.steps[idx].unit != i) {
    u.words[kUnitState] = kStStepsEnd;
    return 0;
  }
  if (sys.steps[idx].follow == 1) sys.turnState[1] = i;
  // Holds the start animation until it has played through once.
  if (u.words[kUnitAnimation] == u.words[kUnitStepAnim] && u.words[kUnitLoops] == 0) return 0;
  u.words[kUnitFacing] = SlgDirectionToFacing(sys.steps[idx].code, u.words[kUnitFacing]);
  // The step code is carried in the state itself: code 2 gives 0x212, and Stepping subtracts
  // kStMoving to get it back.
  u.words[kUnitState] = kStMoving + sys.steps[idx].code;
  // A step animation comes in three parts: the base starts it, base + 0x10 moves and base + 0x20
  // stops, as in 0x200, 0x210 and 0x220.
  SetAnimation(sys, i, WrapAdd(u.words[kUnitStepAnim], 0x10));
  return 0;
}

// The end of one step: the next step of the unit, or the stop.
int StepEnd(SlgSystem& sys, int i) {
  SlgUnit& u = sys.units[i];
  // Must come before the search, which would otherwise find the finished step again.
  ClearStep(sys, u.words[kUnitStepIndex]);
  const int idx = SlgFindStep(sys, i);
  u.words[kUnitStepIndex] = idx;
  if (idx >= 0) {
    u.words[kUnitStepAnim] = sys.steps[idx].animation;
    u.words[kUnitFacing] = SlgDirectionToFacing(sys.steps[idx].code, u.words[kUnitFacing]);
    // Goes straight on to the next movement, without the start state, so a walk of several cells
    // does not stop between them.
    u.words[kUnitState] = kStMoving + sys.steps[idx].code;
    return 0;
  }
  u.words[kUnitState] = kStStepsEnd;
  return SetAnimation(sys, i, WrapAdd(u.words[kUnitStepAnim], 0x20));
}

int Stepping(SlgSystem& sys, int i) {
  SlgUnit& u = sys.units[i];
  const int idx = u.words[kUnitStepIndex];
  if (idx < 0 || idx > 255 || sys.steps[idx].unit != i) {
    u.words[kUnitState] = kStStepsEnd;
    return 0;
  }
  SlgStepEntry& s = sys.steps[idx];
  const int c = u.words[kUnitState] - kStMoving;
  const int add = FastForward() ? 4 : 1;
  if (c <= 3) {
    // The progress divides by the duration: a move takes one frame at least.
    const int32_t dur = s.duration < 1 ? 1 : s.duration;
    if (s.elapsed < 0) s.elapsed = 0;
    // Moves by the difference of two rounded positions, so rounding never adds up. With a duration
    // of 10 the positions run 0, 4, 9, 14, 19, 24 and end at exactly 48, one cell.
    const int32_t old = Sat(int64_t(s.elapsed) * 48 / dur);
    s.elapsed = s.elapsed + add > dur ? dur : s.elapsed + add;
    const int32_t now = Sat(int64_t(s.elapsed) * 48 / dur);
    const int32_t delta = now - old;
    if (c == 0) u.words[kUnitWorldX] = WrapAdd(u.words[kUnitWorldX], delta);
    if (c == 1) u.words[kUnitWorldY] = WrapSub(u.words[kUnitWorldY], delta);
    if (c == 2) u.words[kUnitWorldX] = WrapSub(u.words[kUnitWorldX], delta);
    if (c == 3) u.words[kUnitWorldY] = WrapAdd(u.words[kUnitWorldY], delta);
    u.words[kUnitCellX] = u.words[kUnitWorldX] / 48;
    u.words[kUnitCellY] = u.words[kUnitWorldY] / 48;
    if (s.elapsed < dur) return 0;
    SnapToLayer(sys, u);
    return StepEnd(sys, i);
  }
  // Codes above 3 change no position and only wait out their duration; a duration of 0 ends in the
  // first frame.
  s.elapsed = WrapAdd(s.elapsed, add);
  if (s.elapsed > s.duration) s.elapsed = s.duration;
  if (s.elapsed < s.duration) return 0;
  return StepEnd(sys, i);
}

void StepsEnded(SlgSystem& sys, int i) {
  SlgUnit& u = sys.units[i];
  const bool current = i == sys.currentUnit();
  // The menu belongs to the current unit's turn; units that scripts walk
  // meanwhile do not wait for it.
  if (current && !IsComputer(u) && MenuMode() != kMenuTop) return;
  if (u.words[kUnitAnimation] == WrapAdd(u.words[kUnitStepAnim], 0x20) && u.words[kUnitLoops] == 0) return;
  // A unit walked outside its own turn goes back to waiting and gets no skill choice.
  if ((sys.stateFlags & 0x8000) || !current) {
    u.words[kUnitState] = kStWaiting;
    sys.stateFlags &= ~0x01;
    SetAnimation(sys, i, kIdleAnimation);
    sys.RebuildMaps();
    return;
  }
  if (!IsComputer(u)) {
    u.words[kUnitState] = kStSkillChoice;
    AskMenuMode(21, 30);
  } else {
    // For the computer this state and the skill choice only pass on to the next, until
    // kStTargetChoice runs ComputerAction.
    u.words[kUnitState] = kStFacingChoice;
  }
  sys.stateFlags &= ~0x01;
  SkillPreparation(sys, i);
}

void ComputerAction(SlgSystem& sys, int cu) {
  SlgUnit& u = sys.units[cu];
  SlgUnitWork& w = sys.unitWork[cu];
  int32_t n = w.w[kWorkCandidateCount];
  if (n < 0 || n > kWorkCandidateCount - kWorkCandidates) n = 0;
  const int32_t s0 = n > 0 ? w.w[kWorkCandidates] : 0;
  // Taken as a copy, so the choice stays readable whatever the allocation and filling below do to
  // the table.
  SlgActionRecord c0 = s0 >= 0 && s0 < kActionSlots ? sys.actions[s0] : SlgActionRecord{};
  u.words[kUnitSkill] = c0.w[kActSkill];
  sys.RebuildMaps();
  for (int k = 0; k < 3; ++k) sys.aimCell[k] = c0.w[kActAim + k];
  // Needs the skill, the rebuilt maps and aimCell set above; ListTargets then reads the area built
  // here.
  sys.BuildAreaForCurrentTarget(&sys.range, &sys.area);
  const SlgSkillDef* K = sys.Skill(u.words[kUnitSkill]);
  if (K && (K->w[85] & 0x40000000)) FaceAlongLine(u, sys.aimCell[0], sys.aimCell[1]);
  sys.ComputeEffectiveStats(cu, 2, 4, 0);
  if (K && K->w[124] >= 0) {
    const int slot = sys.AllocActionSlot();
    u.words[kUnitActionSlot] = slot;
    FillRecord(sys, slot, cu);
    for (int k = 0; k < 3; ++k) {
      sys.actions[slot].w[kActAim + k] = sys.aimCell[k];
      sys.actions[slot].w[144 + k] = c0.w[144 + k];
    }
    ListTargets(sys, slot);
    sys.InvokeEffect(slot);
  } else {
    // Slot 0 stands for no record: ActionEnd applies and clears only slots above 0.
    u.words[kUnitActionSlot] = 0;
  }
  const int32_t acting = u.words[kUnitActionSlot];
  for (int k = 0; k < n; ++k) {
    const int32_t slot = w.w[kWorkCandidates + k];
    // Frees the candidates' records but spares the acting slot, which may be one of them.
    if (slot > 0 && slot < kActionSlots && slot != acting) std::memset(&sys.actions[slot], 0, sizeof(SlgActionRecord));
  }
  w.w[kWorkCandidateCount] = 0;
  u.words[kUnitState] = kStComputerEffectPause;
  sys.pauseTimer[0] = 60;
  sys.pauseTimer[1] = 0;
}

int EffectStart(SlgSystem& sys, int cu) {
  SlgUnit& u = sys.units[cu];
  HoveredReset(sys);
  const int32_t skill = u.words[kUnitSkill];
  const SlgSkillDef* K = skill > 0 ? sys.Skill(skill) : nullptr;
  if (K && K->w[131] > 0) {
    const int32_t cell = u.words[kUnitBodyCell], ch = u.words[kUnitClass], e = K->w[131];
    const int32_t locals[10] = {cell, cu, ch, e, cell, cu, ch, e, skill, u.words[kUnitActionSlot]};
    // RunState does nothing in kStEffectRunning, so the turn goes on only when something else
    // changes the unit's state.
    if (CallUnitEffectScript(sys, cu, e, locals)) {
      u.words[kUnitState] = kStEffectRunning;
      return 0;
    }
  }
  u.words[kUnitState] = kStActionEnd;
  // With no effect to wait for, ActionEnd runs in the same frame.
  return 1;
}

void ActionEnd(SlgSystem& sys, int i) {
  SlgUnit& u = sys.units[i];
  if (i != sys.currentUnit()) {
    // Only the acting unit ends a turn.
    u.words[kUnitState] = kStWaiting;
    return;
  }
  const int slot = u.words[kUnitActionSlot];
  const bool record = slot > 0 && slot < kActionSlots;
  // The two passes enclose the state change and the new stats, and the record is cleared only
  // after the second, which still reads it.
  if (record) sys.ApplyPendingModifiers(slot, -1, 0);
  u.words[kUnitState] = kStWaiting;
  sys.ComputeEffectiveStats(i, 2, 3, 0);
  if (record) {
    sys.ApplyPendingModifiers(slot, -1, 0x1000000);
    std::memset(&sys.actions[slot], 0, sizeof(SlgActionRecord));
  }
  SetAnimation(sys, i, kIdleAnimation);
  EndOfTurn(sys);
}

// BattleUpdate passes every unit but the current one as busy, so these are also the only states
// such a unit can act in.
bool IgnoresBusy(int32_t st) {
  return (st >= kStStepStart && st <= kStStepsEnd) || st == kStEffectRunning || st == kStActionEnd;
}

bool IsSkillChoice(int32_t st) {
  return st == 0x180 || st == 0x190 || st == 0x1A0 || st == 0x1B0;
}

// Bits shown while the state waits (cleared from the interface word).
uint32_t ShownBits(int32_t st, bool player) {
  switch (st) {
    case kStWaiting:
    case kStTurnEffects:
    case kStCommand: return 0x1E200000u;
    case kStMoveChoice: return 0x2000000u | (player ? 0x1C200000u : 0);
    case kStFacingChoice: return 0x2000000u | (player ? 0x0C200000u : 0);
    case kStComputerMovePause: return 0x12200000u;
    case kStTargetChoice: return 0x2000000u | (player ? 0x6C200000u : 0);
    case kStComputerEffectPause: return 0x6A200000u;
  }
  // Steps and running effects show nothing, so all the interface bits stay set during them.
  return 0;
}

// One state handler; 1 when the new state's handler runs at once.
int RunState(SlgSystem& sys, int i, bool busy) {
  SlgUnit& u = sys.units[i];
  const int32_t st = u.words[kUnitState];
  const bool current = i == sys.currentUnit();
  const bool player = !IsComputer(u);
  if (current && st >= 0x100 && st <= 0x420)
    sys.stateFlags |= static_cast<int32_t>(IsSkillChoice(st) ? 0x74200000u : kInterfaceBits);
  const bool known = (st >= kStStepStart && st <= 0x218) || st == kStStepsEnd || st == kStEffectRunning ||
                     st == kStActionEnd || st == kStWaiting || st == kStTurnEffects || st == kStCommand ||
                     st == kStMoveChoice || st == kStFacingChoice || IsSkillChoice(st) ||
                     st == kStComputerMovePause || st == kStTargetChoice || st == kStComputerEffectPause ||
                     st == kStEffect;
  // An unlisted state does nothing, which keeps stray values from falling through to Stepping at
  // the end.
  if (!known) return 0;
  if (busy && !IgnoresBusy(st)) return 0;
  if (current) sys.stateFlags &= ~static_cast<int32_t>(ShownBits(st, player));
  switch (st) {
    case kStWaiting:
      if (current) TurnStart(sys, i);
      return 0;
    case kStTurnEffects: TurnEffects(sys, i); return 0;
    case kStCommand:
      // If the worker cannot start, an empty list makes ComputerMoveChoice fall back to a stay.
      if (!player && !sys.StartAiThread()) sys.unitWork[i].w[kWorkCandidateCount] = 0;
      u.words[kUnitState] = kStMoveChoice;
      return 1;
    case kStMoveChoice: return player ? PlayerMoveChoice(sys, i) : ComputerMoveChoice(sys, i);
    case kStFacingChoice:
      if (player) return PlayerFacingChoice(sys, i);
      u.words[kUnitState] = kStSkillChoice;
      return 0;
    case kStComputerMovePause: return ComputerMovePause(sys, i);
    case kStStepStart: return StepStart(sys, i);
    case kStStepsEnd: StepsEnded(sys, i); return 0;
    case kStTargetChoice:
      if (player) return PlayerTargetChoice(sys, i);
      ComputerAction(sys, i);
      return 0;
    case kStComputerEffectPause:
      if (!PauseOver(sys)) return 0;
      SetAnimation(sys, i, kIdleAnimation);
      sys.RebuildMaps();
      u.words[kUnitState] = kStEffect;
      return 0;
    case kStEffect: return EffectStart(sys, i);
    case kStEffectRunning: return 0;
    case kStActionEnd: ActionEnd(sys, i); return 0;
  }
  if (IsSkillChoice(st)) {
    if (player) return PlayerSkillChoice(sys, i);
    u.words[kUnitState] = kStTargetChoice;
    return 0;
  }
  return Stepping(sys, i);
}

}  // namespace

int32_t SlgSystem::BattleUpdate() {
  if (!(stateFlags & 0x100) && currentUnit() == -1 && turnOrderCount <= 0)
    CheckEventTriggers(0x80000000u, currentUnit());
  int busy = (stateFlags & 0xC0) ? 1 : 0;
  if (stateFlags & 0x200) busy = 1;
  if (!(stateFlags & 0x300) && !busy && currentUnit() == -1 && turnOrderCount > 0) {
    // Each turn starts with an empty action table. The ring starts at 1 because slot 0 means no
    // record.
    std::memset(actions, 0, sizeof(actions));
    actionRing = 1;
    // The order is used from its end, so the last entry acts first. The entry is gone even if its
    // unit is turned down below, and the next frame tries the one before it.
    const int32_t next = turnOrder[--turnOrderCount];
    // A unit that left play after it was queued would never end its turn.
    if (next < 0 || next > 127 || !Present(units[next])) return 0;
    currentUnit() = turnState[2] = selectedUnit() = next;
    RebuildMaps();
    CameraToUnit(*this, next, 15);
    return 0;
  }
  for (int i = 0; i < kSlgBattleUnits; ++i) {
    SlgUnit& u = units[i];
    // A unit lost during its turn-start effects is still visited, so that TurnEffects can end its
    // turn; otherwise currentUnit would never be released.
    const bool visited = (InUse(u) && !(static_cast<uint32_t>(u.words[kUnitFlags]) & 0x80000000u)) ||
                         u.words[kUnitState] == kStTurnEffects;
    if (!visited) continue;
    const bool unitBusy = busy || i != currentUnit();
    u.words[kUnitStateFrames] = WrapAdd(u.words[kUnitStateFrames], 1);
    // Chained states are few (command, move start, effect start, stop): a
    // bound keeps a state that loops onto itself from hanging the frame.
    for (int chain = 0; chain < 8 && RunState(*this, i, unitBusy); ++chain) {
    }
  }
  return 0;
}
