// A battle staged by a script: a skill, a class, two units and a tiny map,
// all through SlgCtrl lines; the grids and the opponent's blow are then read
// back through SlgCtrl into registers.
#include <chrono>
#include <thread>

#include "battle/battle_fixture.h"

namespace {

// The growth record of class 1 at level 1, as registers 100..140.
std::string ClassLines() {
  int32_t w[41] = {};
  w[0] = 1;     // level
  w[1] = 100;   // next-level EXP percentage
  w[5] = 100;   // first pool
  w[7] = 50;    // second pool
  for (int k = 12; k <= 16; ++k) w[k] = 100;
  w[18] = 3;    // movement points
  w[19] = -1;
  w[20] = 1;
  for (int k = 23; k <= 30; ++k) w[k] = 100;
  w[33] = 30;   // knows the blow
  std::string s;
  for (int k = 0; k < 41; ++k) s += "@[" + std::to_string(100 + k) + "]=" + std::to_string(w[k]) + ";\r\n";
  return s;
}

}  // namespace

using ScriptedBattle = BattleTest;

TEST_F(ScriptedBattle, DefinesPlacesComputesAndReadsBack) {
  WriteFile("Dat/tiny.map", BuildMapImage(FlatField(8, 8)));
  const std::string script =
      ":START\r\n"
      "SlgCtrl -1, 0x0\r\n"
      "SlgCtrl -1, 0x10, 30, 0x1, 0, 3, 0, \"Blow\"\r\n"
      "SlgCtrl -1, 0x13, 30, 0x1, 1, 1, -1, 1, 0x400040, 0, 0, -1, 1\r\n"
      "SlgCtrl -1, 0x15, 30, 100, 100, 100, 100, 100, 0, 0, 0, 0, 100, 100, 0\r\n"
      "SlgCtrl -1, 0x16, 30, 100, 100, 100, 100, 100, 100, 100, 100\r\n"
      "SlgCtrl -1, 0x17, 30, 1, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0\r\n" +
      ClassLines() +
      "SlgCtrl -1, 0x71, 0, 1, 0, 100, 0, 41\r\n"
      "SlgCtrl -1, 0x1200, \"tiny.map\", 1, 1, \"\"\r\n"
      "SlgCtrl -1, 0x1300, 1, 1, 0x101, 300\r\n"
      "SlgCtrl -1, 0x1300, 2, 1, 0x201, 304\r\n"
      "SlgCtrl 20, 0x79, 2, 1, 1\r\n"
      "SlgCtrl -1, 0x79, 2, 2, 1\r\n"
      "SlgCtrl -1, 0x50, 2, 1\r\n"
      "SlgCtrl -1, 0x50, 2, 2\r\n"
      "SlgCtrl -1, 0x42, 1, 0x30003, 100, 100, 0, 0, 0\r\n"
      "SlgCtrl -1, 0x42, 2, 0x30003, 100, 100, 0, 0, 0\r\n"
      "SlgCtrl -1, 0x1332, 0x11, 1, 0, 0, 0, 1\r\n"
      "SlgCtrl -1, 0x1303, 1, 48, 48, 0\r\n"
      "SlgCtrl -1, 0x1303, 2, 192, 48, 0\r\n"
      "SlgCtrl 21, 0x1333, 0x10\r\n"
      "@[30]=4;\r\n"
      "SlgCtrl -1, 0x40, 2, 1, 4, 30, 6, 1\r\n"
      "@[48]=1;\r\n"
      ":WAIT\r\n"
      "Wait 1\r\n"
      "If @[49]==0, \"WAIT\"\r\n"
      "SlgCtrl 60, 0x1341, @[50], 1, 2, 0, 3\r\n"
      "SlgCtrl 62, 0x1344, @[50], 2, 63\r\n"
      "SlgCtrl 65, 0x1340, @[50], 1, 2\r\n"
      "@[47]=1;\r\n"
      ":END\r\n"
      "Wait 1\r\n"
      "Jump \"END\"\r\n";
  world_.files["Script\\battle.qvs"] = script;
  ASSERT_TRUE(StartWith("battle.qvs"));
  ASSERT_EQ(RunTicks(2), 0);
  ASSERT_EQ(Reg(48), 1) << "the set-up ran to its end";
  EXPECT_TRUE(world_.errors.empty()) << world_.errors.front();
  EXPECT_EQ(Reg(20), 0);
  EXPECT_EQ(Reg(21), 1) << "unit 1 is the selected unit";
  EXPECT_EQ(Reg(30), 100) << "the first pool came from the class";
  // The reach grid of unit 1 (3 points from (1, 1)) as the script left it.
  EXPECT_EQ(sys_->reach.cell[1][1][0], 4);
  EXPECT_EQ(sys_->reach.cell[1][3][0], 2);
  EXPECT_EQ(sys_->reach.cell[1][4][0], 0) << "the foe's cell";
  EXPECT_EQ(Unit(2).words[kUnitCellX], 4);

  // The opponent's turn for unit 1: its best choice is the blow.
  ASSERT_EQ(sys_->StartAiThread(), 1);
  const auto start = std::chrono::steady_clock::now();
  while (sys_->PollAiThread()) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  GlobalRegisters[50] = sys_->unitWork[1].w[kWorkCandidates];
  GlobalRegisters[49] = 1;
  ASSERT_EQ(RunTicks(2), 0);
  ASSERT_EQ(Reg(47), 1);
  EXPECT_EQ(Reg(60), 15) << "ceil(10 x 1 x 100 x 0.015)";
  EXPECT_EQ(Reg(62), 0x01) << "the first pool of unit 2 goes down";
  EXPECT_EQ(Reg(63), 15);
  EXPECT_EQ(Reg(65), 1);
}
