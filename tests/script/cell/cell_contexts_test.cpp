#include <gtest/gtest.h>

#include "cell_fixture.h"

namespace {

class CellContexts : public ::testing::Test, public CellWorld {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }
};

// Each sprite sits one call deep while it waits, counting its turns in its
// own local register 0.
constexpr const char* kSprite =
    ":SPR\r\nCall \"SUB\"\r\nJump \"SPR\"\r\n:SUB\r\nCLWrk -1,0,1,16\r\nWait 1\r\nReturn\r\n";

std::string MakeAndAnimate(int from, int to) {
  std::string s;
  for (int i = from; i < to; ++i)
    s += "CMake " + std::to_string(i) + "\r\nCAnime " + std::to_string(i) + ",\"SPR\"\r\n";
  return s;
}

int32_t Turns(int id) { return LocalRegisters[id * kLocalRegisterCount]; }

TEST_F(CellContexts, FiftySpritesRunWithTheirOwnCallStacks) {
  ASSERT_TRUE(Load(MakeAndAnimate(0, 51) + "CAChk 200,49\r\nCAChk 201,50\r\nCAChk 202,1500\r\nCAChk 203,9999\r\n" +
                   kIdle + kSprite));
  ASSERT_EQ(RunTicks(4), 0);
  EXPECT_TRUE(world.boxes.empty());
  EXPECT_EQ(ActiveContextCount, kActiveContextMax);
  EXPECT_EQ(GlobalRegisters[200], 1);
  EXPECT_EQ(GlobalRegisters[201], 0);  // the 51st got no context
  EXPECT_EQ(GlobalRegisters[202], 0);
  EXPECT_EQ(GlobalRegisters[203], 0);
  for (int i = 0; i < kActiveContextMax; ++i) {
    EXPECT_EQ(ActiveContextList[i], i);
    EXPECT_EQ(CallStackDepths[i], 1) << i;
    EXPECT_EQ(Turns(i), 4) << i;
  }
  EXPECT_EQ(Turns(50), 0);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);

  // A 51st attach leaves the main context's stack alone.
  CallStackDepths[kMainCallStack] = 3;
  AttachCellScript(50, "_system", SpriteObjectTable[0]->context.pc);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 3);
  EXPECT_EQ(ActiveContextIndex(50), -1);
  CallStackDepths[kMainCallStack] = 0;

  // Stopping one moves the later ones down with their call stacks.
  // A mark in an unused frame of each stack shows where the stacks went.
  for (int i = 0; i < kActiveContextMax; ++i) CallStacks[i][5].offset = i;
  StopCellScripts(10);
  EXPECT_EQ(ActiveContextCount, 49);
  EXPECT_EQ(ActiveContextList[10], 11);
  EXPECT_EQ(ActiveContextList[48], 49);
  EXPECT_EQ(CallStacks[10][5].offset, 11);
  EXPECT_EQ(CallStacks[48][5].offset, 49);
  EXPECT_EQ(CallStackDepths[48], 1);
  EXPECT_EQ(SpriteObjectTable[10]->context.pc, nullptr);
  ASSERT_EQ(RunTicks(2), 0);
  EXPECT_TRUE(world.boxes.empty());
  EXPECT_EQ(Turns(10), 4);
  EXPECT_EQ(Turns(11), 6);
  EXPECT_EQ(Turns(49), 6);
}

TEST_F(CellContexts, StopBySelfEndsTheTurnAndTheMainContextGoesOn) {
  ASSERT_TRUE(Load(MakeAndAnimate(0, 3) + "CAnime 1,\"STOPPER\"\r\nWait 1\r\nWait 1\r\n" + MakeAndAnimate(0, 3) +
                   "Wait 1\r\nCAStop -1,1\r\n@[2]=1;\r\n" + kIdle + kSprite +
                   ":STOPPER\r\nCAStop -5,1\r\n@[3]=@[3]+1;\r\nCAStop -1,1\r\n@[1]=1;\r\nWait 1\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  // Cell 1 stopped all three in its turn; the line after CAStop never ran.
  EXPECT_EQ(ActiveContextCount, 0);
  EXPECT_EQ(GlobalRegisters[1], 0);
  EXPECT_EQ(GlobalRegisters[3], 1);  // -5 stops nothing, so the turn went on
  EXPECT_EQ(Turns(0), 1);
  EXPECT_EQ(Turns(2), 0);
  ASSERT_EQ(RunTicks(3), 0);
  EXPECT_EQ(ActiveContextCount, 0);
  EXPECT_EQ(GlobalRegisters[2], 1);  // the main context ran on past its own CAStop -1,1
}

TEST_F(CellContexts, EraseOfTheRunningCellWaitsForTheEndOfTheStep) {
  ASSERT_TRUE(Load("CMake 3\r\nCMake 4\r\nCAnime 3,\"SELF\"\r\nCChk 10,-1\r\nCChk 11,4\r\nCChk 12,5\r\nCChk 13,1500\r\n"
                   "CChk 14,1501\r\nWait 1\r\nWait 1\r\nCInit\r\n" + std::string(kIdle) +
                   ":SELF\r\nCErase 3\r\nCChk 20,-1\r\nCChk 21,3\r\nCErase 4\r\nCChk 22,4\r\nWait 1\r\n"));
  ASSERT_EQ(RunScriptsFrame(), 0);
  EXPECT_EQ(GlobalRegisters[10], 1500);
  EXPECT_EQ(GlobalRegisters[11], 4);
  EXPECT_EQ(GlobalRegisters[12], -1);
  EXPECT_EQ(GlobalRegisters[13], 1500);
  EXPECT_EQ(GlobalRegisters[14], -1);
  EXPECT_EQ(GlobalRegisters[20], 3);
  EXPECT_EQ(GlobalRegisters[21], 3);  // still there during the step
  EXPECT_EQ(GlobalRegisters[22], -1);  // another cell goes at once
  ASSERT_NE(SpriteObjectTable[3], nullptr);
  FreeMarkedSpriteObjects();
  EXPECT_EQ(SpriteObjectTable[3], nullptr);
  EXPECT_EQ(ActiveContextCount, 0);
  ASSERT_TRUE(Load("CMake 7\r\nCAnime 7,\"S\"\r\nCMake 8\r\nCInit\r\n" + std::string(kIdle) + ":S\r\nWait 1\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(SpriteObjectTable[7], nullptr);
  EXPECT_EQ(SpriteObjectTable[8], nullptr);
  EXPECT_EQ(ActiveContextCount, 0);
}

TEST_F(CellContexts, CellScriptsFromOtherFiles) {
  world.files["Script\\sprites.qvs"] = ":FIRST\r\n@[1]=1;\r\nWait 1\r\n:SECOND\r\n@[2]=1;\r\n:LOOP\r\nWait 1\r\nJump \"LOOP\"\r\n";
  ASSERT_TRUE(Load("CMake 1\r\nCMake 2\r\nCMake 3\r\nCExtAnime 1,\"sprites.txt\",\"SECOND\"\r\n"
                   "CExtAnime 2,\"sprites\",\"NONE\"\r\nCAnime 3,\"NONE\"\r\n"));
  const int mainSlot = CurrentScriptSlot;
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[2], 1);
  EXPECT_EQ(GlobalRegisters[1], 0);
  EXPECT_EQ(ActiveContextCount, 1);
  EXPECT_STREQ(SpriteObjectTable[1]->context.scriptName, "sprites.qvs");
  ASSERT_EQ(world.boxes.size(), 1u);  // CAnime's missing label; CExtAnime is silent
  EXPECT_EQ(world.boxes[0], "Label not found : NONE");
  // The direct call: a null label starts at the first label, report 1 shows
  // the box, and the current slot is left as it was.
  CurrentScriptSlot = mainSlot;
  EXPECT_NE(StartCellScript(2, "sprites.qvs", nullptr, 1), nullptr);
  EXPECT_EQ(CurrentScriptSlot, mainSlot);
  EXPECT_EQ(StartCellScript(3, "sprites", "NOPE", 1), nullptr);
  EXPECT_EQ(CurrentScriptSlot, mainSlot);
  EXPECT_EQ(world.boxes.back(), "ExtLabel not found : NOPE");
  EXPECT_EQ(ActiveContextIndex(3), -1);
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[1], 1);
}

}  // namespace
