// Triggers, the turn word and the turn order.
#include "battle/battle_fixture.h"

using Turns = BattleTest;

TEST_F(Turns, TurnWordPhasesAndSides) {
  Ctrl("-1, 0x1500, 3, 1, 2, 7");
  Ctrl("100, 0x1501");
  EXPECT_EQ(static_cast<uint32_t>(Reg(100)), 0x31200007u);
  Ctrl("-1, 0x1502");
  EXPECT_EQ(sys_->turnWord, 0x31000008u) << "phase 2 of turn 7 goes on to phase 0 of turn 8";
  // A phase past P also wraps; the turn number stops at its 20 bits.
  Ctrl("-1, 0x1500, 2, 0, 9, 0xFFFFF");
  Ctrl("-1, 0x1502");
  EXPECT_EQ(sys_->turnWord, 0x200FFFFFu);
}

TEST_F(Turns, TurnTriggersFireByPhaseSideAndTurn) {
  // P = 3, S = 1: phase 0 is side 1, phase 1 side 2, phase 2 side 0.
  Ctrl("-1, 0x1401, 0, 0x120, 100, 0x4, 0x1, 0x2, -1");
  Ctrl("-1, 0x1401, 1, 0x120, 101, 0x4, 0x1, 0x1, -1");
  Ctrl("-1, 0x1401, 2, 0x120, 102, 0x4, 0x4, 0x1, 8");
  Ctrl("-1, 0x1500, 3, 1, 0, 8");
  EXPECT_EQ(sys_->CheckEventTriggers(0x100, -1), 1);
  EXPECT_EQ(Reg(100), 0x4);
  EXPECT_EQ(Reg(101), 0);
  EXPECT_EQ(sys_->CheckEventTriggers(0x100, -1), 1) << "turn triggers fire again";
  Ctrl("-1, 0x1500, 3, 1, 2, 8");
  EXPECT_EQ(sys_->CheckEventTriggers(0x100, -1), 1);
  EXPECT_EQ(Reg(102), 0x4);
  // Nothing fires while a unit acts, or with P = 0.
  sys_->currentUnit() = 4;
  EXPECT_EQ(sys_->CheckEventTriggers(0x100, -1), 0);
  sys_->currentUnit() = -1;
  Ctrl("-1, 0x1500, 0, 1, 2, 8");
  EXPECT_EQ(sys_->CheckEventTriggers(0x100, -1), 0);
}

TEST_F(Turns, UnitTriggers) {
  Place(3, 5, 5, 0x100);
  Place(4, 9, 9, 0x100);
  // Test 16 on every side-A unit: both must stand in the rectangle.
  Ctrl("-1, 0x1401, 0, 0x10, 200, 1, -1, 4, 4, 6, 6");
  EXPECT_EQ(sys_->CheckEventTriggers(0x10, -1), 1);
  EXPECT_EQ(sys_->CheckEventTriggers(0x10, -1), 0) << "a fired unit trigger stays silent";
  Ctrl("-1, 0x1401, 1, 0x10, 201, 1, -1, 4, 4, 5, 6");
  EXPECT_EQ(sys_->CheckEventTriggers(0x10, -1), 0) << "unit 4 lies outside";
  Ctrl("-1, 0x1401, 2, 0x10, 202, 1, 3, 4, 4, 0, 6");
  EXPECT_EQ(sys_->CheckEventTriggers(0x10, -1), 0) << "a rectangle of width 0 holds nobody";
  // Selector -2 with no side-B unit: nothing matches.
  Ctrl("-1, 0x1401, 3, 0x1, 203, 1, -2");
  EXPECT_EQ(sys_->CheckEventTriggers(0xff, -1), 0);
  // Test 240 brings unit p back when the matched unit is out.
  Unit(3).words[kUnitFlags] |= 0x80000000;
  Unit(4).words[kUnitFlags] |= 0x80000000;
  Ctrl("-1, 0x1400");
  Ctrl("-1, 0x1401, 0, 0xF0, 204, 2, 3, 4");
  EXPECT_EQ(sys_->CheckEventTriggers(0x1000000 | 0xF0, 3), 1);
  EXPECT_EQ(Unit(4).words[kUnitFlags] & 0x80000000, 0);
  // Test 241 heals unit b; b = -1 (between turns) names no unit.
  Ctrl("-1, 0x1401, 1, 0xF1, 205, 8, 3, 3, 20");
  EXPECT_EQ(sys_->CheckEventTriggers(0xF1, -1), 0);
  B4(3)[kStatPool1] = 10;
  EXPECT_EQ(sys_->CheckEventTriggers(0xF1, 3), 1);
  EXPECT_EQ(Reg(205), 8);
  EXPECT_EQ(slg::Block(Unit(3), 0)[12], 20);
  // A trigger's register outside the file is not written.
  Ctrl("-1, 0x1401, 2, 0x10, 5000, 1, 4, 0, 0, 64, 64");
  EXPECT_EQ(sys_->CheckEventTriggers(0x10, 3), 1);
}

TEST_F(Turns, TurnOrderAppendAndSort) {
  const int keys[][2] = {{3, 5}, {4, 9}, {7, 5}};
  for (const auto& k : keys) {
    Place(k[0], 1, 1, 0x100);
    B4(k[0])[kStatTurnKey] = k[1];
    Unit(k[0]).words[kUnitClass] = 2;
  }
  Place(0, 1, 1, 0x100);
  Unit(0).words[kUnitClass] = 2;
  Place(8, 1, 1, 0x500);  // kept out of the turn order
  Unit(8).words[kUnitClass] = 2;
  Ctrl("-1, 0x1510");
  Ctrl("-1, 0x1511, 0x101, 2");
  ASSERT_EQ(sys_->turnOrderCount, 3) << "never unit 0";
  EXPECT_EQ(sys_->turnOrder[0], 7);
  EXPECT_EQ(sys_->turnOrder[1], 3);
  EXPECT_EQ(sys_->turnOrder[2], 4);
  // Appending more does not reorder the older entries; the list stops at 128.
  for (int i = 0; i < 60; ++i) Ctrl("-1, 0x1511, 2, 0x100");
  EXPECT_EQ(sys_->turnOrderCount, 128);
  EXPECT_EQ(sys_->turnOrder[0], 7);
  Ctrl("-1, 0x1511, 0, 200");
  EXPECT_EQ(sys_->turnOrderCount, 128);
}
