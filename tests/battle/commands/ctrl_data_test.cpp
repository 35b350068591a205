// SlgCtrl's front end and the data definitions it fills.
#include "battle/battle_fixture.h"
#include "script/save/save.h"
#include "script/save/snapshot.h"

using SlgCtrlLine = BattleTest;

TEST_F(SlgCtrlLine, ResultRegisterRules) {
  GlobalRegisters[100] = 7;
  // Codes without a case, and codes not in the table, answer 0.
  for (const char* code : {"0x93, 5", "0x4000", "0x9999", "0x2100"}) {
    GlobalRegisters[100] = 7;
    Ctrl(std::string("100, ") + code);
    EXPECT_EQ(Reg(100), 0) << code;
  }
  // A result register past the register file is not written (nor anything
  // beyond it); one without a register runs the command and writes nothing.
  GlobalRegisters[4049] = 5;
  Ctrl("5000, 0x1210");
  Ctrl("-1, 0x1211, 77");
  EXPECT_EQ(sys_->stateFlags, 77);
  EXPECT_EQ(Reg(4049), 5);
  Ctrl("100, 0x1210");
  EXPECT_EQ(Reg(100), 77);
  // A line without a code runs nothing (not the reset of code 0).
  sys_->active = 0;
  Ctrl("100");
  EXPECT_EQ(sys_->active, 0);
}

TEST_F(SlgCtrlLine, ReplayFromTheReplayContextWritesNothing) {
  SpriteObject* ctx = AllocSpriteObject(5);
  ASSERT_NE(ctx, nullptr);
  ReplayContext = ctx;
  CurrentContext = ctx;
  VmFlags |= kReplayFlag;
  GlobalRegisters[100] = 3;
  Ctrl("100, 0x1211, 9");
  EXPECT_EQ(Reg(100), 3);
  EXPECT_EQ(sys_->stateFlags, 0);
  VmFlags &= ~kReplayFlag;
  ReplayContext = nullptr;
  CurrentContext = nullptr;
}

TEST_F(SlgCtrlLine, ResetTwiceLeavesEmptyCacheAndActiveFlag) {
  sys_->textureBlocksUsed = 5;
  Ctrl("-1, 0x0");
  Ctrl("-1, 0x0");
  EXPECT_EQ(sys_->textureBlocksUsed, 0);
  EXPECT_EQ(sys_->active, 1);
}

TEST_F(SlgCtrlLine, SnapshotCopyKeepsEveryRosterExtract) {
  for (int i = 0; i < 17; ++i) {
    SlgUnit& u = sys_->rosterA[i];
    u.words[kUnitFlags] = i == 3 ? 0 : 1;  // also a unit that is not in use
    u.words[30] = 100 + i;  // the second item area: no item is equipped
    u.words[35] = 200 + i;
    u.words[112] = i + 1;
    u.words[152] = 300 + i;
  }
  sys_->formationList[31] = 9;
  GlobalRegisters[1578] = 11;
  GlobalRegisters[1583] = 16;
  Ctrl("-1, 0x94");
  const uint32_t* s = CurrentPageSnapshot;
  EXPECT_EQ(s[SnapRegisters + 1578], 11u);
  EXPECT_EQ(s[SnapRegisters + 1583], 16u);
  for (int i = 0; i < 17; ++i) {
    const uint32_t* e = s + SnapUnits + 23 * i;
    EXPECT_EQ(e[0], i == 3 ? 0u : 1u);
    EXPECT_EQ(e[6], 100u + i);
    EXPECT_EQ(e[11], 200u + i);
    EXPECT_EQ(e[12], uint32_t(i + 1));
    EXPECT_EQ(e[22], 300u + i);
  }
  EXPECT_EQ(s[SnapFormation + 31], 9u);

  // The restore writes the extracts back, numbers the units and recomputes;
  // the skill a unit knew (a saved base-block id, 302 for unit 2) is in its
  // action list at once, though the battle block it had before was empty.
  sys_->growth[0][2][0][0] = 1;
  sys_->growth[0][2][0][5] = 40;
  sys_->skills[302].w[0] = 302;
  sys_->skills[302].w[1] = 0x1;
  std::memset(sys_->rosterA, 0, sizeof(sys_->rosterA));
  RestoreBattleSnapshotBlock(s);
  EXPECT_EQ(sys_->rosterA[2].words[kUnitClass], 2);
  EXPECT_EQ(sys_->rosterA[2].words[30], 102);
  EXPECT_EQ(slg::B4(sys_->rosterA[2])[kStatPool1], 40);
  EXPECT_EQ(sys_->rosterA[2].words[kUnitActions], 302);
  EXPECT_EQ(sys_->formationList[31], 9);
}

TEST_F(SlgCtrlLine, SkillAndItemDefinitionBounds) {
  Ctrl("-1, 0x10, 0, 1, 2, 3, 4, \"none\"");
  Ctrl("-1, 0x10, 512, 1, 2, 3, 4, \"none\"");
  for (int id = 0; id < 512; ++id) ASSERT_EQ(sys_->skills[id].w[0], 0);
  Ctrl("-1, 0x10, 511, 0x11, 2, 7, 4, \"Last\"");
  EXPECT_EQ(sys_->skills[511].w[0], 511);
  EXPECT_EQ(sys_->skills[511].w[3], 7);
  EXPECT_STREQ(reinterpret_cast<const char*>(&sys_->skills[511].w[5]), "Last");
  // 0x15's twelfth value goes to word 123; words 115..122 stay.
  sys_->skills[9].w[115] = 55;
  Ctrl("-1, 0x15, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12");
  EXPECT_EQ(sys_->skills[9].w[104], 1);
  EXPECT_EQ(sys_->skills[9].w[114], 11);
  EXPECT_EQ(sys_->skills[9].w[123], 12);
  EXPECT_EQ(sys_->skills[9].w[115], 55);
  // A name longer than its field is cut inside it.
  Ctrl("-1, 0x10, 8, 0, 0, 0, 0, \"" + std::string(80, 'n') + "\"");
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&sys_->skills[8].w[5])), 47u);
  EXPECT_EQ(sys_->skills[8].w[17], 0);
  // Items: sub-entry k only 0..3; 0x24's fourteenth value is word 137.
  Ctrl("-1, 0x22, 5, 4, 1, 1, 1, 1, 1, 1, 1, 1");
  EXPECT_EQ(sys_->items[5].w[0], 0);
  Ctrl("-1, 0x24, 5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14");
  EXPECT_EQ(sys_->items[5].w[128], 13);
  EXPECT_EQ(sys_->items[5].w[137], 14);
}

TEST_F(SlgCtrlLine, TablesFromRegisters) {
  for (int i = 0; i < 40; ++i) GlobalRegisters[10 + i] = 1000 + i;
  Ctrl("-1, 0x70, 10, 5, 0");  // count 0: nothing, no failure
  EXPECT_EQ(sys_->levelExp[5], 0);
  Ctrl("-1, 0x70, 10, 126, 2");
  EXPECT_EQ(sys_->levelExp[127], 1001);
  Ctrl("-1, 0x70, 10, 127, 2");  // past the table
  EXPECT_EQ(sys_->levelExp[127], 1001);
  Ctrl("-1, 0x71, 0, 3, 7, 10, 40, 1");
  EXPECT_EQ(sys_->growth[0][3][7][40], 1000);
  Ctrl("-1, 0x71, 0, 3, 6, 10, 40, 2");
  EXPECT_EQ(sys_->growth[0][3][6][40], 0);
  Ctrl("-1, 0x72, 1, 16, 10, 7, 1");
  EXPECT_EQ(sys_->learn[1][16][7][0], 1000);
  EXPECT_EQ(sys_->learn[1][16][7][1], 1001);
  Ctrl("-1, 0x72, 1, 17, 10, 0, 1");
  EXPECT_EQ(sys_->learn[1][16][0][0], 0);

  // Counts and registers at the ends of the int range are refused whole:
  // their sums must not wrap round into range.
  std::vector<int32_t> level(sys_->levelExp, sys_->levelExp + 128);
  std::vector<int32_t> growth(&sys_->growth[0][0][0][0], &sys_->growth[0][0][0][0] + sizeof(sys_->growth) / 4);
  std::vector<int32_t> learn(&sys_->learn[0][0][0][0], &sys_->learn[0][0][0][0] + sizeof(sys_->learn) / 4);
  for (const char* line : {"0x70, 1, 1, 2147483647", "0x70, 2147483647, 0, 1", "0x70, 1, -2147483648, 2",
                           "0x70, 1, 2147483647, -2147483648", "0x71, 0, 0, 0, 1, 1, 2147483647",
                           "0x71, 0, 0, 0, 2147483647, 0, 1", "0x71, 0, 0, 0, 1, 40, -2147483648",
                           "0x72, 0, 0, 1, 1, 2147483647", "0x72, 0, 0, 1, 0, 1073741824",
                           "0x72, 0, 0, 2147483647, 0, 1", "0x72, 0, 0, -1, 0, 1"}) {
    Ctrl(std::string("-1, ") + line);
    ASSERT_EQ(std::vector<int32_t>(sys_->levelExp, sys_->levelExp + 128), level) << line;
    ASSERT_EQ(std::memcmp(growth.data(), sys_->growth, sizeof(sys_->growth)), 0) << line;
    ASSERT_EQ(std::memcmp(learn.data(), sys_->learn, sizeof(sys_->learn)), 0) << line;
  }
}
