// Units on the field: their four cells, moves with the layer snap, step
// playback starts, the wait for an animation mark, and the turn start shown
// by the unit's own effect script.
#include <map>

#include "battle/battle_fixture.h"
#include "graphics/graphics.h"
#include "script/cell/cell.h"

namespace {

using FieldUnits = BattleTest;

int32_t Cmd(SlgSystem& sys, int32_t code, std::initializer_list<int32_t> args) {
  int32_t a[16] = {};
  int i = 0;
  for (int32_t v : args) a[i++] = v;
  VmStatus = 0;
  return sys.ExecuteCommand(code, a, nullptr, nullptr);
}

TEST_F(FieldUnits, PlacingAUnitMakesItsFourCells) {
  InstallMap(FlatField(4, 4));
  Unit(5).words[kUnitState] = 0x420;
  Unit(5).words[kUnitActionSlot] = 9;
  Cmd(*sys_, 0x1300, {5, 3, 0x101, 300});
  const SlgUnit& u = Unit(5);
  EXPECT_EQ(u.words[kUnitClass], 3);
  EXPECT_EQ(u.words[kUnitBodyCell], 300);
  EXPECT_EQ(u.words[kUnitState], 0);
  EXPECT_EQ(u.words[kUnitActionSlot], 0);
  struct Want {
    int cell;
    uint32_t flags;
    int32_t surface;
  };
  for (const Want& w : {Want{300, 0x100001, 0}, Want{301, 1, 780}, Want{302, 0x2300001, 780}, Want{303, 0x2300C01, 780}}) {
    ASSERT_NE(SpriteObjectTable[w.cell], nullptr) << w.cell;
    const CellDrawParams& d = SpriteObjectTable[w.cell]->draw;
    EXPECT_EQ(d.flags, w.flags) << w.cell;
    if (w.surface) {
      EXPECT_EQ(d.srcSurface, w.surface) << w.cell;
    }
    EXPECT_FLOAT_EQ(d.positionScale, 1.0f / 6000.0f) << w.cell;
  }
  EXPECT_EQ(SpriteObjectTable[301]->draw.rotationX, 0x4000);
  EXPECT_EQ(SpriteObjectTable[303]->draw.effect, 30);
  EXPECT_NE(SpriteObjectTable[303]->draw.effectSlot, 0);
  for (int cell : {300, 301}) {
    for (int k = 10; k <= 13; ++k) EXPECT_EQ(LocalRegisters[cell * kLocalRegisterCount + k], 1);
    EXPECT_EQ(LocalRegisters[cell * kLocalRegisterCount + 14], 255);
  }
  // A body cell whose companions would pass the last cell makes none.
  Cmd(*sys_, 0x1300, {6, 3, 0x101, CellCount - 2});
  EXPECT_EQ(SpriteObjectTable[CellCount - 2], nullptr);
  EXPECT_EQ(Unit(6).words[kUnitBodyCell], CellCount - 2);
}

TEST_F(FieldUnits, MovingSnapsToTheLayerAndPlacesTheShadowThere) {
  std::vector<MapCellSpec> cells = FlatField(4, 4);
  cells[1 * 4 + 2].height = 2;  // cell (2, 1) is two steps high
  InstallMap(cells);
  Cmd(*sys_, 0x1300, {1, 1, 0x101, 300});
  Cmd(*sys_, 0x1303, {1, 2 * 48 + 10, 48 + 20, 100});
  const SlgUnit& u = Unit(1);
  EXPECT_EQ(u.words[kUnitCellX], 2);
  EXPECT_EQ(u.words[kUnitCellY], 1);
  EXPECT_EQ(u.words[kUnitHeight], 2);
  EXPECT_EQ(u.words[kUnitWorldH], 32);
  const CellDrawParams& body = SpriteObjectTable[300]->draw;
  const CellDrawParams& shadow = SpriteObjectTable[301]->draw;
  EXPECT_EQ(body.x, 1060);
  EXPECT_EQ(body.y, 1000);  // the body keeps the asked height
  EXPECT_EQ(body.z, -680);
  EXPECT_EQ(shadow.y, 320);
  EXPECT_EQ(shadow.z, -680);
}

TEST_F(FieldUnits, StartingStepsSetsEveryUnitWithStepsMovingAndTheFollowedOnes) {
  InstallMap(FlatField(6, 6));
  for (int i : {1, 2, 3}) {
    Place(i, i, 1, 0x100);
    Unit(i).words[kUnitClass] = i;
  }
  Cmd(*sys_, 0x1311, {2, 0x300, 8, 2, 0, 3});
  Cmd(*sys_, 0x1311, {3, 0x310, 8, 1, 8});
  Cmd(*sys_, 0x131f, {2});
  EXPECT_EQ(Unit(1).words[kUnitStepIndex], -1);
  EXPECT_EQ(Unit(1).words[kUnitState], 0);
  EXPECT_EQ(Unit(2).words[kUnitState], 0x200);
  EXPECT_EQ(Unit(2).words[kUnitStepIndex], 0);
  EXPECT_EQ(Unit(2).words[kUnitStepAnim], 0x300);
  EXPECT_EQ(Unit(3).words[kUnitStepIndex], 2);
  EXPECT_EQ(sys_->stepsRemaining, 3);
  EXPECT_EQ(sys_->stateFlags & 1, 1);
  EXPECT_EQ(sys_->steps[0].follow + sys_->steps[1].follow, 2);
  EXPECT_EQ(sys_->steps[2].follow, 0);
}

// The frames of a set in every facing: frame n's next link and mark bits.
void SetFrames(SlgSpriteSet& set, const std::map<int, std::pair<int32_t, int32_t>>& frames) {
  std::memset(set.frames, 0, sizeof set.frames);
  for (auto& facing : set.frames)
    for (const auto& [frame, f] : frames) {
      facing[frame].next = f.first;
      facing[frame].flags = f.second << 16;
    }
}

TEST_F(FieldUnits, WaitingForAnAnimationMark) {
  InstallMap(FlatField(4, 4));
  Place(1, 1, 1, 0x100);
  SlgSpriteSet& set = BindBareSet(1);
  struct Case {
    std::map<int, std::pair<int32_t, int32_t>> frames;
    int32_t current, loops, mask;
    bool waits;
  };
  const Case cases[] = {
      {{{0, {0, 0}}, {1, {0, 0x4}}, {2, {0, 0}}}, 2, 0, 0x4, false},   // passed frame 1's mark
      {{{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0x4}}}, 2, 0, 0x4, false},   // the current frame's own
      {{{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0x40}}}, 2, 0, 0x40, true},  // only the low nibble counts there
      {{{0, {0, 0}}, {1, {0, 0}}}, 1, 1, 0x101, false},                // looped once: goes on
      {{{0, {0, 0}}, {1, {0, 0}}}, 1, 0, 0x101, true},
      {{{0, {0, 0x1}}, {1, {-2, 0}}, {2, {0, 0}}}, 3, 0, 0x2, true},   // links never reach frame 3
  };
  for (const Case& c : cases) {
    SetFrames(set, c.frames);
    Unit(1).words[kUnitFrame] = c.current;
    Unit(1).words[kUnitLoops] = c.loops;
    Cmd(*sys_, 0x1370, {1, c.mask});
    EXPECT_EQ((VmStatus & StatusWait) == StatusWait, c.waits) << c.current << " " << c.mask;
  }
  // A held unit (its state bit 0x800000: the animation stands still) goes on
  // at once; the same bit in the action state holds nothing.
  SetFrames(set, {{0, {0, 0}}, {1, {0, 0}}});
  Unit(1).words[kUnitFrame] = 1;
  Unit(1).words[kUnitLoops] = 0;
  Unit(1).words[kUnitState] = 0x800000;
  Cmd(*sys_, 0x1370, {1, 0x1});
  EXPECT_EQ(VmStatus & StatusWait, StatusWait);
  Unit(1).words[kUnitState] = 0;
  B4(1)[kStatFlagsA] |= 0x800000;
  Cmd(*sys_, 0x1370, {1, 0x1});
  EXPECT_EQ(VmStatus & StatusWait, 0);
  B4(1)[kStatFlagsA] &= ~0x800000;
  // An out unit goes on at once; one without a set waits.
  Unit(1).words[kUnitSpriteSet] = 0;
  Cmd(*sys_, 0x1370, {1, 0x1});
  EXPECT_EQ(VmStatus & StatusWait, StatusWait);
  B4(1)[kStatPool1] = 0;
  Cmd(*sys_, 0x1370, {1, 0x1});
  EXPECT_EQ(VmStatus & StatusWait, 0);
}

// The turn start calls CH_EFC_f00 in the unit's cell; the turn goes on once
// the script has applied the regeneration with 0x1343.
TEST_F(FieldUnits, TurnStartWaitsForItsEffectScriptToApplyTheRegeneration) {
  world_.files["Script\\main.qvs"] = ":M\r\nWait 1\r\nJump \"M\"\r\n";
  world_.files["Script\\SlgChr01.qvs"] =
      ":CH_EFC_START\r\nWait 1\r\nJump \"CH_EFC_START\"\r\n"
      ":CH_EFC_F00\r\n@[700]=@@[3];\r\n@[701]=@@[9];\r\nWait 2\r\n"
      "SlgCtrl -1, 0x1343, @@[9], -1, 0\r\n@[702]=1;\r\nReturn\r\n";
  ASSERT_TRUE(StartWith("main.qvs"));
  InstallMap(FlatField(4, 4));
  Cmd(*sys_, 0x1300, {1, 1, 0x105, 300});
  Place(1, 1, 1, 0x100);
  Unit(1).words[kUnitFlags] |= 0x4;
  std::memcpy(slg::Block(Unit(1), 0), B4(1), sizeof(int32_t) * kStatBlockWords);
  sys_->skills[205].w[0] = 205;
  sys_->skills[205].w[1] = 0x10;
  slg::Block(Unit(1), 0)[34] = 205;
  B4(1)[kStatPool1] = 50;
  Unit(1).words[kUnitState] = 0x100;
  sys_->currentUnit() = 1;
  int32_t none[16] = {};
  sys_->ExecuteCommand(0x2300, none, nullptr, nullptr);
  ASSERT_EQ(Unit(1).words[kUnitState], 0x101);
  const int slot = Unit(1).words[kUnitActionSlot];
  EXPECT_GT(slot, 0);
  int frames = 0;
  while (Unit(1).words[kUnitState] == 0x101 && frames < 20) {
    ASSERT_EQ(RunTicks(1), 0);
    sys_->ExecuteCommand(0x2300, none, nullptr, nullptr);
    ++frames;
  }
  for (const std::string& e : world_.errors) ADD_FAILURE() << e;
  EXPECT_GE(frames, 2) << "the turn did not wait for the script";
  EXPECT_EQ(Unit(1).words[kUnitState], 0x107);
  EXPECT_EQ(Reg(700), 0xF00);
  EXPECT_EQ(Reg(701), slot);
  EXPECT_EQ(Reg(702), 1);
  EXPECT_EQ(B4(1)[kStatPool1], 75);
}

// A unit placed again by its own body cell's script keeps that script
// running: the cell is not freed under the line that placed it.
TEST_F(FieldUnits, ReplacingAUnitFromItsOwnCellKeepsTheScriptRunning) {
  world_.files["Script\\main.qvs"] = ":M\r\nWait 1\r\nJump \"M\"\r\n";
  world_.files["Script\\Body.qvs"] =
      ":B\r\nSlgCtrl -1, 0x1300, 1, 1, 0x101, 300\r\n@[710]=@[710]+1;\r\nWait 1\r\nJump \"B\"\r\n";
  ASSERT_TRUE(StartWith("main.qvs"));
  InstallMap(FlatField(2, 2));
  ASSERT_NE(AllocSpriteObject(300), nullptr);
  StartCellScript(300, "Body", "B", 0);
  ASSERT_EQ(RunTicks(3), 0);
  for (const std::string& e : world_.errors) ADD_FAILURE() << e;
  EXPECT_GE(Reg(710), 2);
  ASSERT_NE(SpriteObjectTable[300], nullptr);
  EXPECT_EQ(SpriteObjectTable[300]->draw.flags, 0x100001u);
  EXPECT_NE(SpriteObjectTable[303], nullptr);
}

// The action's effect script: label CH_EFC_<skill word 131> runs in the
// actor's cell with the skill and the record, and ends the action itself.
TEST_F(FieldUnits, TheEffectScriptRunsTheActionAndEndsIt) {
  world_.files["Script\\main.qvs"] = ":M\r\nWait 1\r\nJump \"M\"\r\n";
  world_.files["Script\\SlgChr01.qvs"] =
      ":CH_EFC_START\r\nWait 1\r\nJump \"CH_EFC_START\"\r\n"
      ":CH_EFC_02a\r\n@[720]=@@[8];\r\n@[721]=@@[9];\r\nWait 1\r\n"
      "SlgCtrl -1, 0x1304, @@[1], 0x420\r\nReturn\r\n";
  ASSERT_TRUE(StartWith("main.qvs"));
  InstallMap(FlatField(4, 4));
  Cmd(*sys_, 0x1300, {1, 1, 0x105, 300});
  Place(1, 1, 1, 0x100);
  Unit(1).words[kUnitFlags] |= 0x4;
  BlowAndWait(0x400000);
  Skill(30).w[131] = 0x2a;
  Unit(1).words[kUnitSkill] = 30;
  Unit(1).words[kUnitActionSlot] = 7;
  Unit(1).words[kUnitState] = 0x400;
  sys_->actions[7].w[kActActor] = 1;
  sys_->currentUnit() = 1;
  int32_t none[16] = {};
  sys_->ExecuteCommand(0x2300, none, nullptr, nullptr);
  ASSERT_EQ(Unit(1).words[kUnitState], 0x410);
  for (int f = 0; f < 10 && sys_->currentUnit() == 1; ++f) {
    ASSERT_EQ(RunTicks(1), 0);
    sys_->ExecuteCommand(0x2300, none, nullptr, nullptr);
  }
  for (const std::string& e : world_.errors) ADD_FAILURE() << e;
  EXPECT_EQ(Reg(720), 30);
  EXPECT_EQ(Reg(721), 7);
  EXPECT_EQ(sys_->currentUnit(), -1);
  EXPECT_EQ(Unit(1).words[kUnitState], 0x100);
  EXPECT_EQ(sys_->actions[7].w[kActActor], 0) << "the ended action's record is cleared";
}

}  // namespace
