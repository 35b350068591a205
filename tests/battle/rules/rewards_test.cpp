// Pools, drops, inventory, level-ups and the party lists.
#include "battle/battle_fixture.h"

using Rewards = BattleTest;

TEST_F(Rewards, InventoryChanges) {
  struct Case {
    int32_t before, delta, after;
  } cases[] = {{-1, 5, 5}, {2, -3, 0}, {-1, -3, -1}, {60, 50, 99}, {0, 4, 4}, {3, 0, 3}};
  for (const Case& c : cases) {
    sys_->inventory[9] = c.before;
    Ctrl("-1, 0x92, 9, " + std::to_string(c.delta));
    EXPECT_EQ(sys_->inventory[9], c.after) << c.before << " " << c.delta;
  }
  Ctrl("-1, 0x92, 128, 5");  // no such item: nothing written past the table
  Ctrl("-1, 0x90, 0x10");
  EXPECT_EQ(sys_->inventory[9], -1);
}

TEST_F(Rewards, BankingDropsAndPools) {
  Ctrl("-1, 0x80");
  for (int id : {5, 5, 200, 7}) Ctrl("-1, 0x89, " + std::to_string(id));
  Ctrl("-1, 0x89, 0");  // ids below 1 are not appended
  Ctrl("-1, 0x88, 30");
  sys_->inventory[5] = -1;
  sys_->inventory[7] = 98;
  sys_->partyPool = 10;
  Ctrl("-1, 0x86");
  EXPECT_EQ(sys_->inventory[5], 2);
  EXPECT_EQ(sys_->inventory[7], 99);
  EXPECT_EQ(sys_->partyPool, 40);
  EXPECT_EQ(sys_->battlePool, 30) << "the pool keeps its contents";
  EXPECT_EQ(sys_->dropList[4], 0);
  // A full list keeps entry 127 as its end.
  for (int i = 0; i < 127; ++i) sys_->dropList[i] = 3;
  Ctrl("-1, 0x89, 4");
  EXPECT_EQ(sys_->dropList[127], 0);
}

TEST_F(Rewards, LevelNeedAndLevelUp) {
  SlgUnit& r = sys_->rosterA[2];
  slg::Block(r, 0)[kStatLevel] = 4;
  sys_->levelExp[4] = 300;
  sys_->partyPool = 299;
  Ctrl("100, 0x78, 0, 2, 101");
  EXPECT_EQ(Reg(100), -1);
  EXPECT_EQ(Reg(101), 4);
  sys_->partyPool = 300;
  Ctrl("100, 0x78, 0, 2, 101");
  EXPECT_EQ(Reg(100), 300);

  // Battle unit 3 of class 1: EXP 250, needs 100, 100, 0 from level 1.
  SlgUnit& u = Unit(3);
  u.words[kUnitFlags] = 0x103;
  u.words[kUnitClass] = 1;
  int32_t(*bp)[49] = sys_->growth[0][1];
  bp[0][0] = 1;
  bp[0][5] = 100;
  bp[1][0] = 10;
  bp[1][5] = 1000;
  sys_->levelExp[1] = sys_->levelExp[2] = 100;
  sys_->levelExp[3] = 0;
  int32_t* b0 = slg::Block(u, 0);
  b0[kStatLevel] = 1;
  b0[kStatExp] = 250;
  B4(3)[kStatPool1Max] = 100;
  B4(3)[kStatPool1] = 60;
  Ctrl("100, 0x84, 3");
  EXPECT_EQ(Reg(100), 1);
  Ctrl("-1, 0x85, 3");
  EXPECT_EQ(b0[kStatLevel], 3);
  EXPECT_EQ(b0[kStatExp], 50);
  // Level 3 lies 2/9 of the way to level 10: maximum 300; the current value
  // rises by as much as the maximum did.
  EXPECT_EQ(B4(3)[kStatPool1Max], 300);
  EXPECT_EQ(B4(3)[kStatPool1], 260);
  Ctrl("100, 0x84, 3");
  EXPECT_EQ(Reg(100), 0);
  // A rise the class refuses costs no EXP: a class whose last breakpoint is
  // level 3 stops unit 6 there, and a class outside the tables rises not at
  // all.
  struct Refused {
    int32_t cls, level, exp, wantLevel, wantExp;
  };
  sys_->growth[0][2][0][0] = 1;
  sys_->growth[0][2][1][0] = 3;
  sys_->levelExp[3] = 100;
  for (const Refused& c : {Refused{2, 1, 1000, 3, 800}, Refused{2, 3, 1000, 3, 1000}, Refused{17, 1, 1000, 1, 1000},
                           Refused{-1, 1, 1000, 1, 1000}}) {
    SlgUnit& v = Unit(6);
    v.words[kUnitFlags] = 0x103;
    v.words[kUnitClass] = c.cls;
    slg::Block(v, 0)[kStatLevel] = c.level;
    slg::Block(v, 0)[kStatExp] = c.exp;
    Ctrl("-1, 0x85, 6");
    EXPECT_EQ(slg::Block(v, 0)[kStatLevel], c.wantLevel) << c.cls << " " << c.level;
    EXPECT_EQ(slg::Block(v, 0)[kStatExp], c.wantExp) << c.cls << " " << c.level;
  }
  sys_->levelExp[3] = 0;
  // Without bits 1 and 8 a unit earns nothing.
  u.words[kUnitFlags] = 0x1;
  sys_->battleExpPool = 40;
  Ctrl("-1, 0x83, 3");
  EXPECT_EQ(b0[kStatExp], 50);
  u.words[kUnitFlags] = 0x103;
  Ctrl("-1, 0x83, 3");
  EXPECT_EQ(b0[kStatExp], 90);
}

TEST_F(Rewards, ExperienceShareAndDropRoll) {
  SlgUnit& u = Unit(4);
  u.words[kUnitSkill] = 12;
  Skill(12).w[97] = 15;
  Skill(12).w[99] = 50;
  B4(5)[kStatNextExp] = 81;
  Ctrl("-1, 0x81, 4");
  EXPECT_EQ(sys_->battleExpPool, 15);
  // Drop pairs: item 8 weight 0, item 9 weight -3 (skipped), item 10 weight 4.
  const int32_t drops[8] = {8, 0, 9, -3, 10, 4, 0, 0};
  std::memcpy(&u.words[kUnitDrops], drops, sizeof(drops));
  Ctrl("-1, 0x80");
  Ctrl("-1, 0x82, 4, 5");
  EXPECT_EQ(sys_->battleExpPool, 15 + 40);
  EXPECT_EQ(sys_->dropList[0], 10);
}

TEST_F(Rewards, PartyLists) {
  sys_->rosterA[1].words[kUnitFlags] = 1;
  sys_->rosterA[3].words[kUnitFlags] = 1;
  Ctrl("-1, 0x100");
  Ctrl("100, 0x101, 0x5, 0, 0x4, 0");
  EXPECT_EQ(Reg(100), 1);
  Ctrl("100, 0x103, 0, 0");
  EXPECT_EQ(Reg(100), 1);
  Ctrl("100, 0x101, 0x5, 0, 0, 0x100");  // refused by its flags
  EXPECT_EQ(Reg(100), 1);

  Ctrl("-1, 0x130");
  Ctrl("-1, 0x131, 0, 3");
  Ctrl("-1, 0x131, 32, 3");  // beyond the list: nothing written
  Ctrl("100, 0x134, 3");
  EXPECT_EQ(Reg(100), 0);
  Ctrl("100, 0x134, 5");
  EXPECT_EQ(Reg(100), -1);
  Ctrl("100, 0x133, 0");
  EXPECT_EQ(Reg(100), 1);
  Ctrl("-1, 0x135, 0, 31");
  EXPECT_EQ(sys_->formationList[31], 3);

  // Slot list and marked cells stop at their sizes.
  for (int i = 0; i < 17; ++i) Ctrl("100, 0x111, 1, 2, 3, 4, 5, 6");
  EXPECT_EQ(Reg(100), 0);
  EXPECT_EQ(sys_->slotCount, 16);
  Ctrl("-1, 0x113, 200, 15, 1");
  EXPECT_EQ(Reg(202), 6);
  InstallMap({{4, 4, 0}, {4, 4, 5}, {4, 4, 9}});
  Ctrl("100, 0x121, 4, 4, 6");
  EXPECT_EQ(Reg(100), 1);
  EXPECT_EQ(sys_->cellAttr[4][4][1] & 0x2000, 0x2000);
  Ctrl("100, 0x121, 64, 4, 6");
  EXPECT_EQ(Reg(100), 0);
  Ctrl("-1, 0x120");
  EXPECT_EQ(sys_->cellAttr[4][4][1] & 0x2000, 0);
}
