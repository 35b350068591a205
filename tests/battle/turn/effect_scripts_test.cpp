// The targets' effect scripts called through SlgCtrl 0x1307.
#include "battle/battle_fixture.h"

using EffectScripts = BattleTest;

// The label adds its unit's number to register 700 and one to 702, so the sum tells which targets
// ran and the count how many; 701 and 703 hold the last values passed.
TEST_F(EffectScripts, EachListedTargetRunsItsLabelInItsBodyCell) {
  world_.files["Script\\main.qvs"] = ":M\r\nWait 1\r\nJump \"M\"\r\n";
  // Effect 0x10 is looked up as CH_EFC_010, in hexadecimal with at least three digits; character 1
  // gives SlgChr01.
  world_.files["Script\\SlgChr01.qvs"] =
      ":CH_EFC_START\r\nWait 1\r\nJump \"CH_EFC_START\"\r\n"
      ":CH_EFC_010\r\n@[700]=@[700]+@@[1];\r\n@[701]=@@[31];\r\n@[702]=@[702]+1;\r\n@[703]=@@[5];\r\nReturn\r\n";
  ASSERT_TRUE(StartWith("main.qvs"));
  const int cells[4] = {300, 304, 308, 312};
  for (int u = 1; u <= 4; ++u) {
    Place(u, u, 1, 0x100);
    Unit(u).words[kUnitClass] = u == 4 ? 2 : 1;  // no script for character 2
    Unit(u).words[kUnitBodyCell] = cells[u - 1];
    ASSERT_NE(AllocSpriteObject(cells[u - 1]), nullptr);
  }
  SlgActionRecord& r = sys_->actions[5];
  r.w[kActActor] = 1;
  // Unit 4, whose character has no script, stands between 2 and 3, so a skipped entry must not end
  // the list.
  r.w[kActTargets] = 2;
  r.w[kActTargets + 1] = 4;
  r.w[kActTargets + 2] = 3;
  Ctrl("-1, 0x1307, 1, 0, 5, 0, 2, -1, 0x10");
  // The result is kept so that script errors and message boxes are printed before the assertion
  // can end the test.
  const int failed = RunTicks(2);
  for (const std::string& e : world_.errors) ADD_FAILURE() << e;
  for (const std::string& b : world_.boxes) ADD_FAILURE() << b;
  ASSERT_EQ(failed, 0);
  EXPECT_EQ(Reg(700), 2 + 3);
  EXPECT_EQ(Reg(701), 2) << "the extra value is the round";
  EXPECT_EQ(Reg(702), 2);
  EXPECT_EQ(Reg(703), 1) << "the actor";
  // One listed entry only, with extra value 0; a missing label calls nothing.
  GlobalRegisters[700] = GlobalRegisters[702] = 0;
  Ctrl("-1, 0x1307, 1, 0, 5, 0, 2, 2, 0x10");
  Ctrl("-1, 0x1307, 1, 0, 5, 0, 2, -1, 0x11");
  ASSERT_EQ(RunTicks(2), 0);
  EXPECT_EQ(Reg(700), 3);
  // Register 701 was not cleared and still held 2, so this 0 was written by the new call.
  EXPECT_EQ(Reg(701), 0);
  EXPECT_EQ(Reg(702), 1);
  EXPECT_TRUE(world_.errors.empty());
}

// The file and label carry the whole character and effect numbers: effect
// 0x1234 is not CH_EFC_234, character 257 is not SlgChr01.
TEST_F(EffectScripts, NamesCarryTheWholeNumbers) {
  const std::string start = ":CH_EFC_START\r\nWait 1\r\nJump \"CH_EFC_START\"\r\n";
  world_.files["Script\\main.qvs"] = ":M\r\nWait 1\r\nJump \"M\"\r\n";
  world_.files["Script\\SlgChr01.qvs"] =
      start + ":CH_EFC_234\r\n@[710]=@[710]+1;\r\nReturn\r\n:CH_EFC_1234\r\n@[711]=@[711]+1;\r\nReturn\r\n";
  world_.files["Script\\SlgChr257.qvs"] = start + ":CH_EFC_234\r\n@[712]=@[712]+1;\r\nReturn\r\n";
  ASSERT_TRUE(StartWith("main.qvs"));
  Place(1, 1, 1, 0x100);
  Unit(1).words[kUnitBodyCell] = 300;
  ASSERT_NE(AllocSpriteObject(300), nullptr);
  struct Case {
    int32_t character, effect;
    int reg;  // the register its label counts in, 0 = none runs
  };
  // Cut to three digits, 0x1234 would count in 710; cut to its low byte, 257 would open SlgChr01.
  // Character 257 has a file but no label for 0x1234, so nothing may count there.
  const Case cases[] = {{1, 0x1234, 711},        {1, 0x234, 710},          {257, 0x234, 712},
                        {257, 0x1234, 0},        {1, -1, 0},               {INT32_MIN, 0x234, 0},
                        {INT32_MAX, INT32_MIN, 0}, {-1, INT32_MAX, 0}};
  for (const Case& c : cases) {
    for (int r = 710; r <= 712; ++r) GlobalRegisters[r] = 0;
    Unit(1).words[kUnitClass] = c.character;
    Ctrl("-1, 0x1307, 1, 0, 5, 0, 0, 1, " + std::to_string(c.effect));
    ASSERT_EQ(RunTicks(2), 0);
    // Checking all three registers also catches a wrong label that runs beside the right one.
    for (int r = 710; r <= 712; ++r) EXPECT_EQ(Reg(r), r == c.reg ? 1 : 0) << c.character << " " << c.effect;
  }
  // A missing file or label is passed over without a script error.
  EXPECT_TRUE(world_.errors.empty());
}
