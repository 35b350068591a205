/*
 * Runs short scripts held in strings through the script engine and checks how control moves: calls
 * and returns, waits, branches, loops and jumps into other scripts. The scripts report through
 * global registers, which the tests read back together with the call stack depth and the message
 * boxes the test world recorded. A test that runs several scripts resets the engine before each
 * new one and sets registers or flags between the reset and the start. Most scripts end in an idle
 * loop, because reaching the end of the main text counts as a failed tick.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/flow/flow.h"
#include "script/support/script_fixture.h"

namespace {

class Flow : public ::testing::Test {
 protected:
  void SetUp() override { ResetScriptEngine(&world); }
  void TearDown() override { TearDownScriptEngine(); }
  // Starts `text` as the start script and runs up to `ticks` ticks; returns
  // the failing tick (0 = none failed).
  int Run(const std::string& text, int ticks) {
    world.files["Script\\_system.qvs"] = text;
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning int does not allow.
    EXPECT_TRUE(StartWith("_system.qvs"));
    return RunTicks(ticks);
  }
  static constexpr const char* kIdle = ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  ScriptTestWorld world;
};

// Register 2 holds the depth to reach. R adds 1 to register 1 on each entry and calls itself
// through DEEPER while that is below register 2, so with 32 it goes idle with 32 frames still on
// the stack.
TEST_F(Flow, CallDepthLimit) {
  // 32 nested calls succeed, the 33rd shows the box and halts.
  std::string text = ":S\r\nCall \"R\"\r\nJump \"IDLE\"\r\n:R\r\n@[1]=@[1]+1;\r\nIf @[1]<@[2], \"DEEPER\"\r\nJump \"IDLE\"\r\n"
                     ":DEEPER\r\nCall \"R\"\r\nReturn\r\n";
  GlobalRegisters[2] = 32;
  EXPECT_EQ(Run(text + kIdle, 2), 0);
  EXPECT_EQ(GlobalRegisters[1], 32);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 32);
  EXPECT_TRUE(world.boxes.empty());
  ResetScriptEngine(&world);
  // Has to come after the reset, which puts register 1 back to zero; a count left at 32 would end
  // the recursion at its first call.
  GlobalRegisters[2] = 33;
  EXPECT_EQ(Run(text + kIdle, 2), 1);
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Call stack over");
  ResetScriptEngine(&world);
  // Emptied so that the count below covers the stray Return alone.
  world.boxes.clear();
  EXPECT_EQ(Run(":S\r\nReturn\r\n", 1), 1);
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Call stack under");
}

TEST_F(Flow, WaitLetsFramesPass) {
  // The Wait line runs four times over three frames; the count is kept in r1.
  EXPECT_EQ(Run(":S\r\n@[1]=@[1]+1;\r\n:W\r\n@[2]=@[2]+1;\r\nWait 3\r\n@[3]=1;\r\n" + std::string(kIdle), 3), 0);
  EXPECT_EQ(GlobalRegisters[3], 0);
  RunTicks(1);
  EXPECT_EQ(GlobalRegisters[3], 1);
  EXPECT_EQ(GlobalRegisters[2], 1);  // the Wait line re-runs, not the lines before it
  // In replay the main context's Wait returns at once.
  ResetScriptEngine(&world);
  VmFlags |= kReplayFlag;
  ReplayContext = MainContextObject();
  // Neither Wait holds the context, so the script runs off its end within the first tick, hence
  // the expected 1.
  EXPECT_EQ(Run(":S\r\nWait 3\r\n@[3]=1;\r\nWait 1\r\n", 1), 1);
  EXPECT_EQ(GlobalRegisters[3], 1);
}

struct BranchCase {
  const char* name;
  const char* body;
  int32_t expected;  // value of register 1 at the end
};

// On counts its labels from 0, so 2 picks C, and a value outside the list falls through to the
// next line. A matched Case stops at the next one: Switch 3 gives 3, then 10 more, 13. Loop tests
// after its body, so a count of 0 still runs it once.
TEST_F(Flow, BranchesAndLoops) {
  const BranchCase cases[] = {
      {"On picks a label", "On 2, \"A\", \"B\", \"C\"\r\n@[1]=9;\r\nJump \"IDLE\"\r\n:A\r\n@[1]=1;\r\nJump \"IDLE\"\r\n"
                           ":B\r\n@[1]=2;\r\nJump \"IDLE\"\r\n:C\r\n@[1]=3;\r\nJump \"IDLE\"\r\n", 3},
      {"On past the list", "On 5, \"A\", \"B\", \"C\"\r\n@[1]=9;\r\nJump \"IDLE\"\r\n:A\r\n:B\r\n:C\r\n@[1]=3;\r\n", 9},
      {"On negative", "On -1, \"A\", \"B\"\r\n@[1]=9;\r\nJump \"IDLE\"\r\n:A\r\n:B\r\n@[1]=3;\r\n", 9},
      {"If2 false to else", "If2 0\r\n@[1]=1;\r\n  else\r\n@[1]=@[1]+2;\r\nEndIf\r\n", 2},
      {"If2 true skips else part", "If2 1\r\n@[1]=1;\r\nElse\r\n@[1]=@[1]+2;\r\nEndIf\r\n@[1]=@[1]+4;\r\n", 5},
      {"If2 false without else", "If2 0\r\n@[1]=1;\r\nendif\r\n@[1]=@[1]+4;\r\n", 4},
      {"Switch picks case", "Switch 3\r\nCase 1\r\n@[1]=1;\r\n  case 3\r\n@[1]=@[1]+3;\r\nCase 4\r\n@[1]=@[1]+4;\r\n"
                            "EndSwitch\r\n@[1]=@[1]+10;\r\n", 13},
      {"Switch without match", "Switch 7\r\nCase 1\r\n@[1]=1;\r\nEndSwitch\r\n@[1]=@[1]+10;\r\n", 10},
      {"Loop counts", ":L\r\n@[1]=@[1]+1;\r\nLoop 3, \"L\"\r\n", 3},
      {"Loop once for 0", ":L\r\n@[1]=@[1]+1;\r\nLoop 0, \"L\"\r\n", 1},
      {"Inner loop resets outer", ":L\r\n@[1]=@[1]+1;\r\n:M\r\n@[2]=@[2]+1;\r\nLoop 2, \"M\"\r\nIf @[1]<3, \"L2\"\r\n"
                                 "Jump \"IDLE\"\r\n:L2\r\nLoop 3, \"L\"\r\n", 3},
      {"Bare label names", "Call SUB\r\nJump IDLE\r\n:SUB\r\n@[1]=8;\r\nReturn\r\n", 8},
      {"Missing label goes on", "Jump \"NOWHERE\"\r\n@[1]=6;\r\nCall \"NOWHERE\"\r\n@[1]=@[1]+CallDepth;\r\n", 6},
  };
  for (const BranchCase& c : cases) {
    ResetScriptEngine(&world);
    // Bodies that do not jump away themselves fall into the added Jump. The define gives the last
    // case its CallDepth, so that its sum stays 6 + 0.
    world.files["Script\\_system.qvs"] = std::string(":S\r\n#define CallDepth 0\r\n") + c.body + "Jump \"IDLE\"\r\n" + kIdle;
    ASSERT_TRUE(StartWith("_system.qvs"));
    EXPECT_EQ(RunTicks(2), 0) << c.name;
    EXPECT_EQ(GlobalRegisters[1], c.expected) << c.name;
    // Holds for the missing label too: a Call that finds no target must leave no frame behind.
    EXPECT_EQ(CallStackDepths[kMainCallStack], 0) << c.name;
  }
}

TEST_F(Flow, CallsAcrossScriptsAndStackCommands) {
  world.files["Script\\third.qvs"] = "@[3]=@[3]+1;\r\n:I\r\nWait 1\r\nJump \"I\"\r\n";
  world.files["Script\\other.qvs"] = "Wait 1\r\n:ENTRY\r\n@[1]=@[2020]+@[2021];\r\nCallPop 0, 30\r\nReturn\r\n"
                                     ":TOP\r\n@[3]=1;\r\nJump \"IDLE2\"\r\n:IDLE2\r\nWait 1\r\nJump \"IDLE2\"\r\n";
  // ExtCallSub puts 4 and 5 into registers 2020 and 2021 before ENTRY adds them up to 9. SUB
  // stands after Connect, so only CallSub reaches it.
  std::string text =
      ":S\r\nExtCallSub \"other\", \"ENTRY\", 2020, 4, 5\r\n@[2]=@[1]*10;\r\n"
      "GetLabel \"S\", 40, 44\r\nGetExtLabel \"other.qvs\", \"ENTRY\", 45\r\nGetLabel \"NOPE\", -1, 46\r\n"
      "CallSub \"SUB\", 2020, , 7\r\n"
      "CallPush \"other\", 0\r\nCallPush \"other\", 5\r\nCallPop 2, 31, 50, 32\r\nCallPop -1, 33\r\n"
      "Connect \"third\"\r\n"
      ":SUB\r\n@[4]=@[2020]*100+@[2021];\r\nReturn\r\n";
  EXPECT_EQ(Run(text, 3), 0);
  EXPECT_EQ(GlobalRegisters[1], 9);
  EXPECT_EQ(GlobalRegisters[30], 1);   // one frame while inside the ExtCall
  EXPECT_EQ(GlobalRegisters[2], 90);
  EXPECT_EQ(RegisterText(40), "_system.qvs");
  EXPECT_GT(GlobalRegisters[44], 0);
  EXPECT_GT(GlobalRegisters[45], 0);
  EXPECT_EQ(GlobalRegisters[46], -1);
  // 2020 still holds the 4 from ExtCallSub and 2021 takes the 7: 4 * 100 + 7.
  EXPECT_EQ(GlobalRegisters[4], 407);  // an empty value keeps register 2020
  EXPECT_EQ(GlobalRegisters[31], 0);   // CallPop 2 on depth 2 leaves depth 0, reports frame 0
  // The value pushed with the last frame taken off: the 5 goes first, then the 0.
  EXPECT_EQ(GlobalRegisters[32], 0);
  EXPECT_EQ(RegisterText(50), "other.qvs");
  EXPECT_EQ(GlobalRegisters[33], 0);
  // Connect runs the third script from the top of its text.
  EXPECT_EQ(GlobalRegisters[3], 1);
  EXPECT_TRUE(world.boxes.empty());
}

// A dot in a folder name is no extension: the calls reach the script there.
TEST_F(Flow, FileArgumentsReachScriptsInDottedFolders) {
  world.files["Script\\sub.v2\\other.qvs"] = ":ENTRY\r\n@[1]=@[1]+1;\r\nReturn\r\n";
  const std::string text = std::string(":S\r\nExtCall \"sub.v2/other\", \"ENTRY\"\r\n") + "Jump \"IDLE\"\r\n" + kIdle;
  EXPECT_EQ(Run(text, 2), 0);
  EXPECT_EQ(GlobalRegisters[1], 1);
  // The same path given from C++ instead of from a script line.
  EXPECT_NE(CallInContext(kMainContextId, "sub.v2/other", "ENTRY"), nullptr);
  // The slot's base name carries neither the folder nor the extension.
  EXPECT_STREQ(ScriptSlotTable[ScriptMruList[0]].baseName, "other");
  EXPECT_TRUE(world.boxes.empty());
}

// Asking for two frames when one is there takes that one and reports its value, 11, with depth 0;
// the -1 leaves out the script name.
TEST_F(Flow, CallPopEdgeCases) {
  PushCallFrame(kMainCallStack, "a.qvs", 11);
  EXPECT_EQ(Run(":S\r\nCallPop 2, 1, -1, 2\r\n" + std::string(kIdle), 1), 0);
  EXPECT_EQ(GlobalRegisters[1], 0);
  EXPECT_EQ(GlobalRegisters[2], 11);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
}

}  // namespace
