// Bookkeeping queries, results back into the rosters, condition holds and
// the deferred-command queue.
#include "battle/battle_fixture.h"

using Bookkeeping = BattleTest;

TEST_F(Bookkeeping, DeferredQueueReplaysUntilItsEnd) {
  sys_->deferred[0][15] = 77;
  Ctrl("-1, 0x5300, 0, 0x1211, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14");
  EXPECT_EQ(sys_->deferred[0][0], 0x1211);
  EXPECT_EQ(sys_->deferred[0][14], 13);
  EXPECT_EQ(sys_->deferred[0][15], 77) << "word 15 keeps its value";
  Ctrl("-1, 0x5300, 1, 0xFFFF");
  EXPECT_EQ(sys_->ReplayCommandQueue(), 0) << "the queue is off";
  Ctrl("-1, 0x5301, 1");
  sys_->stateFlags = 0;
  EXPECT_EQ(sys_->ReplayCommandQueue(), 1);
  EXPECT_EQ(sys_->stateFlags, 5);
  Ctrl("-1, 0x5300, 0, 0xFFFF");
  EXPECT_EQ(sys_->ReplayCommandQueue(), 0);
  // The equipment save of 0x58 runs from the queue only.
  sys_->rosterA[2].words[25] = 0x55;
  Ctrl("-1, 0x5300, 0, 0x58, 0, 2, 0x8000");
  Ctrl("-1, 0x5300, 1, 0xFFFF");
  sys_->ReplayCommandQueue();
  EXPECT_EQ(sys_->equipmentSave[0][0], 0x55);
}

TEST_F(Bookkeeping, ConditionHoldsAndTally) {
  VmStatus = 0;
  sys_->stateFlags = 0x40;
  Ctrl("-1, 0x5200, 0x300, 0x200, 0, 0x40, 3, 0xF0");
  EXPECT_EQ(VmStatus & StatusWait, StatusWait) << "waits while the linear move runs";
  VmStatus = 0;
  sys_->stateFlags = 0;
  Ctrl("-1, 0x5200, 0x300, 0x200, 0, 0x40, 3, 0xF0");
  EXPECT_EQ(VmStatus, 0);
  Ctrl("-1, 0x5200, 0x300, 0x200, 0, 0, 19, 0xF1");  // a divide by 0 gives 0, no trap
  EXPECT_EQ(VmStatus & StatusWait, StatusWait);
  VmStatus = 0;
  // Tally: bits 0..9 of roster unit 1's item block all set, nothing added.
  sys_->rosterA[1].words[25] = 0x3FF;
  Ctrl("-1, 0x5200, 0x202, 500, 0");
  EXPECT_EQ(Reg(500), 10 + 9 * 0x1000000);
  EXPECT_EQ(Reg(501), 0x100 + 8 * 0x10000);
  Ctrl("-1, 0x5200, 0x202, 4040, 0");  // the ten registers would pass the end
  EXPECT_EQ(Reg(4049), 0);
}

TEST_F(Bookkeeping, QueriesAndRosterCopies) {
  InstallMap(FlatField(8, 8));
  Place(3, 4, 4, 0x100);
  Unit(3).words[kUnitWorldX] = 192;
  sys_->currentUnit() = 3;
  Ctrl("100, 0x5100, 200, 0x90, 0");
  EXPECT_EQ(Reg(100), 3);
  EXPECT_EQ(Reg(200), 192);
  sys_->area.cell[4][4][0] = 0x40000000;
  sys_->area.cell[4][5][0] = 0x40000000;
  Ctrl("100, 0x5100, 200, 0x96, 0");
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(Reg(200), 4 * 48);
  Ctrl("100, 0x5100, 200, 0x96, 1");
  EXPECT_EQ(Reg(100), 1);
  EXPECT_EQ(Reg(200), 5 * 48);
  Ctrl("100, 0x5100, 200, 0x96, 2");
  EXPECT_EQ(Reg(100), -1);
  Ctrl("100, 0x5100, -1, 0x94");
  EXPECT_EQ(Reg(100), -1);
  // Group test: the first unit sharing a group bit.
  B4(3)[kStatFlagsB] = 0x0200;
  Place(6, 1, 1, 0x100);
  B4(6)[kStatFlagsB] = 0x02;
  Ctrl("100, 0x5000, 0x82, 0, 3");
  EXPECT_EQ(Reg(100), 6);
  Ctrl("100, 0x5000, 0x82, 1, 6");
  EXPECT_EQ(Reg(100), 3);
  // Battle results go back to roster unit 2; items return to the inventory.
  SlgUnit& u = Unit(3);
  u.words[kUnitFlags] |= 0x2;
  u.words[kUnitClass] = 2;
  u.words[26] = 9;
  slg::Block(u, 0)[kStatLevel] = 4;
  slg::Block(u, 0)[kStatExp] = 33;
  sys_->growth[0][2][0][0] = 1;
  sys_->growth[0][2][0][5] = 80;
  Ctrl("-1, 0x5200, 0x100");
  EXPECT_EQ(sys_->rosterA[2].words[26], 9);
  EXPECT_EQ(slg::Block(sys_->rosterA[2], 0)[kStatExp], 33);
  EXPECT_EQ(slg::Block(sys_->rosterA[2], 0)[kStatPool1], 80);
  sys_->inventory[9] = -1;
  Ctrl("-1, 0x5200, 0x200");
  EXPECT_EQ(sys_->inventory[9], 1);
  EXPECT_EQ(sys_->rosterA[2].words[26], 0);
  Ctrl("-1, 0x5200, 0x201, 2, 0x21, 7, 8");
  EXPECT_EQ(sys_->rosterA[2].words[25], 7);
  EXPECT_EQ(sys_->rosterA[2].words[26], 8);
  EXPECT_EQ(sys_->rosterA[2].words[31], 8);
}

TEST_F(Bookkeeping, PairAndSplitTwoUnits) {
  InstallMap(FlatField(8, 8));
  Place(3, 1, 1, 0x100);
  Place(5, 2, 1, 0x100);
  B4(3)[kStatGauge] = 7000;
  B4(5)[kStatGauge] = 6000;
  Unit(5).words[kUnitPairGauge] = 123;
  Ctrl("-1, 0x5200, 0, 0, 3, 5");
  EXPECT_EQ(Unit(3).words[kUnitPairGauge], 10000) << "the sum is capped";
  EXPECT_EQ(Unit(5).words[kUnitPairGauge], 0);
  for (int u : {3, 5}) EXPECT_EQ(Unit(u).words[kUnitPairFlags] & kPairFlag, kPairFlag) << u;
  EXPECT_EQ(Unit(3).words[kUnitPartner], 5);
  EXPECT_EQ(Unit(5).words[kUnitPartner], 3);

  // The split puts B on the action's aimed cell and shares out A's gauge.
  SlgActionRecord& r = sys_->actions[2];
  r.w[kActAim] = 6, r.w[kActAim + 1] = 2, r.w[kActAim + 2] = 0;
  B4(3)[kStatGauge] = 4001;
  Ctrl("-1, 0x5200, 1, 2, 3, 5");
  for (int u : {3, 5}) {
    EXPECT_EQ(Unit(u).words[kUnitPairGauge], 2000) << u;
    EXPECT_EQ(Unit(u).words[kUnitPairFlags] & kPairFlag, 0) << u;
  }
  EXPECT_EQ(Unit(5).words[kUnitCellX], 6);
  EXPECT_EQ(Unit(5).words[kUnitCellY], 2);
  EXPECT_EQ(Unit(5).words[kUnitWorldX], 288);
  EXPECT_EQ(Unit(5).words[kUnitWorldY], 96);
  EXPECT_EQ(Unit(3).words[kUnitCellX], 1) << "A stays";

  // Units or records out of range, or a unit paired with itself: nothing.
  for (const char* args : {"-1, 0x5200, 0, 0, 3, 128", "-1, 0x5200, 0, 0, -1, 3", "-1, 0x5200, 0, 0, 3, 3",
                           "-1, 0x5200, 1, 1024, 3, 5", "-1, 0x5200, 1, -1, 3, 5"}) {
    const SlgUnit before3 = Unit(3), before5 = Unit(5);
    Ctrl(args);
    EXPECT_EQ(std::memcmp(&before3, &Unit(3), sizeof(SlgUnit)), 0) << args;
    EXPECT_EQ(std::memcmp(&before5, &Unit(5), sizeof(SlgUnit)), 0) << args;
  }
}
