#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "script/message/message.h"
#include "script/support/script_fixture.h"
#include "script/table/table.h"

namespace {

// Minimal cell-script starters standing in for the cell commands.
void TestStart(const char* args) {
  int32_t cell = -1;
  char label[64] = "";
  const char* p = CalcExpression(args, &cell);
  ParseLabelArg(p, label, sizeof label);
  if (!SpriteObjectTable[cell]) AllocSpriteObject(cell);
  const char* at = nullptr;
  if (FindLabel(label, &at, 1)) AttachCellScript(cell, ScriptSlotTable[CurrentScriptSlot].baseName, at);
}
void TestRemake(const char* args) {
  int32_t cell = -1;
  CalcExpression(args, &cell);
  AllocSpriteObject(cell);
}
void TestStop(const char* args) {
  int32_t cell = -1, self = -1;
  const char* p = CalcExpression(args, &cell);
  CalcExpression(p, &self);
  StopCellScripts(cell);
  if (self == 1 && CurrentContextId < kMainContextId && (cell < 0 || cell == CurrentContextId))
    VmStatus |= StatusContextStopped;
}

std::vector<ScriptCommandEntry> gTable;

void InstallWithTestCommands() {
  gTable.assign(ScriptCommandTable, ScriptCommandTable + kScriptCommandCount);
  gTable.push_back({"TStart", TestStart});
  gTable.push_back({"TStop", TestStop});
  gTable.push_back({"TRemake", TestRemake});
  gTable.push_back({nullptr, EmptyCommand});
  SetScriptCommandTable(gTable.data());
}

std::string gTracePath;
std::string TracePath() { return gTracePath; }

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    InstallWithTestCommands();
  }
  void TearDown() override { TearDownScriptEngine(); }
  void Start(const std::string& text) {
    world.files["Script\\_system.qvs"] = text;
    ASSERT_TRUE(StartWith("_system.qvs"));
  }
  ScriptTestWorld world;
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

TEST_F(Driver, InterleavedContextsGiveTheExpectedTrace) {
  gTracePath = std::string(ZV_BINARY_DIR) + "/driver_trace.txt";
  TheScriptOutside.tracePath = TracePath;
  InitScriptSystem();
  Start(":S\r\nTStart 5, \"A\"\r\nTStart 6, \"B\"\r\n:M\r\nWait 1\r\n@[1]=@[1]+1;\r\nJump \"M\"\r\n"
        ":A\r\n@[10]=@[10]+1;\r\nIf @[10]==2, \"ASTOP\"\r\nWait 1\r\nJump \"A\"\r\n:ASTOP\r\nTStop 5, 1\r\n"
        ":B\r\n@[11]=@[11]+1;\r\nWait 1\r\nJump \"B\"\r\n");
  EXPECT_EQ(RunTicks(3), 0);
  EXPECT_EQ(GlobalRegisters[1], 2);
  EXPECT_EQ(GlobalRegisters[10], 2);
  EXPECT_EQ(GlobalRegisters[11], 3);  // B still ran in the tick where A stopped itself
  EXPECT_EQ(ActiveContextCount, 1);
  ShutdownScriptSystem();
  std::vector<std::string> lines = ReadLines(gTracePath);
  const std::vector<std::string> expected = {
      "1\t1500\t_system\t2\tTStart 5, \"A\"", "1\t1500\t_system\t3\tTStart 6, \"B\"", "1\t1500\t_system\t5\tWait 1",
      "1\t5\t_system\t9\t@[10]=@[10]+1;",    "1\t5\t_system\t10\tIf @[10]==2, \"ASTOP\"", "1\t5\t_system\t11\tWait 1",
      "1\t6\t_system\t16\t@[11]=@[11]+1;",   "1\t6\t_system\t17\tWait 1",
      "2\t1500\t_system\t5\tWait 1",        "2\t1500\t_system\t6\t@[1]=@[1]+1;", "2\t1500\t_system\t7\tJump \"M\"",
      "2\t1500\t_system\t5\tWait 1",
  };
  ASSERT_GE(lines.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << i;
  // Registers at the end: r1 = 2, r10 = 2, r11 = 3.
  EXPECT_EQ(lines[lines.size() - 3], "reg 1 2");
  EXPECT_EQ(lines.back(), "reg 11 3");
  std::remove(gTracePath.c_str());
}

TEST_F(Driver, ForcedJumpsAndPendingLoad) {
  world.files["Script\\jump.qvs"] = ":J1\r\n@[20]=@[198]+@[180];\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n"
                                    ":J2\r\n@[21]=@[198]+@[187];\r\nJump \"IDLE\"\r\n";
  Start(":S\r\nForceJump 1, 0, 0, \"jump\", \"J1\", 0x1, 100, 1, 2, 3, 4, 5, 6, 7, 8\r\n"
        "ForceJump 1, 1, 0, \"jump\", \"J2\", 0x2, 200, 9, 9, 9, 9, 9, 9, 9, 80\r\n"
        "ForceJump 1, 2, 0, \"jump\", \"J1\", 0x40, 300\r\n"
        ":W\r\nWait 1\r\nJump \"W\"\r\n");
  EXPECT_EQ(RunTicks(1), 0);
  // Both entries meet the trigger word: they fire in entry order, the second
  // decides where the main context starts and whose parameters stay.
  ForcedJumpTriggers = 0x3;
  EXPECT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[21], 280);
  EXPECT_EQ(GlobalRegisters[198], 200);
  EXPECT_EQ(GlobalRegisters[180], 9);
  EXPECT_EQ(GlobalRegisters[196], 1);
  EXPECT_EQ(ForcedJumpTriggers, 0u);
  // A pending load runs first; its slot bits stay and fire entry 2 at once.
  int loads = 0;
  static int* gLoads;
  gLoads = &loads;
  static int gLoadWorks;
  gLoadWorks = 1;
  TheScriptTickHooks.executePendingLoad = [] { return ++*gLoads, gLoadWorks; };
  ForcedJumpTriggers = kPendingLoadBit | 0x40;
  EXPECT_EQ(RunTicks(1), 0);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(GlobalRegisters[20], 300);
  EXPECT_EQ(ForcedJumpTriggers, 0u);
  // A load that fails leaves the jump registers as they were.
  gLoadWorks = 0;
  ForcedJumpTriggers = kPendingLoadBit;
  GlobalRegisters[181] = 5;
  GlobalRegisters[196] = 7;
  RunTicks(1);
  EXPECT_EQ(GlobalRegisters[181], 5);
  EXPECT_EQ(GlobalRegisters[196], 7);
  gLoadWorks = 1;
  ForcedJumpTriggers = kPendingLoadBit;
  RunTicks(1);
  EXPECT_EQ(loads, 3);
  EXPECT_EQ(GlobalRegisters[181], 0) << "a load that worked clears them";
  EXPECT_EQ(GlobalRegisters[196], 1);
}

TEST_F(Driver, ReservedJumpsAndRestarts) {
  world.files["Script\\far.qvs"] = ":FAR\r\n@[31]=@[31]+1;\r\nReturn\r\n:CELL\r\n@[32]=1;\r\n:CW\r\nWait 1\r\nJump \"CW\"\r\n";
  Start(":S\r\nReserveJump 1, -1, \"\", \"L\"\r\nWaitR 2\r\n@[30]=99;\r\n:L\r\n@[30]=@[30]+1;\r\n"
        "ReserveJump 2, -1, \"far\", \"FAR\"\r\nWaitR 1\r\n@[33]=1;\r\n"
        "TStart 7, \"C7\"\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n"
        ":C7\r\nCPos 7, 1, 2\r\nExtJump \"far\", \"CELL\"\r\n");
  SpriteObjectTable[kMainContextId]->context.waitCounter = 0;
  EXPECT_EQ(RunTicks(2), 0);
  EXPECT_EQ(GlobalRegisters[30], 1);  // WaitR restarted the main context at L
  EXPECT_EQ(GlobalRegisters[31], 1);  // the reserved call came back
  EXPECT_EQ(GlobalRegisters[33], 1);
  EXPECT_EQ(GlobalRegisters[32], 1);  // the cell went on in far.qvs
  ASSERT_NE(SpriteObjectTable[7], nullptr);
  EXPECT_EQ(SpriteObjectTable[7]->draw.destSurface, 0);  // ExtJump clears the whole record
  EXPECT_STREQ(SpriteObjectTable[7]->context.scriptName, "far");
}

TEST_F(Driver, SynchronousRunReturnsToItsCaller) {
  world.files["Script\\cursor.qvs"] = ":ENTRY\r\n@[50]=@[50]+1;\r\nCall \"INNER\"\r\nReturn\r\n:INNER\r\n@[51]=1;\r\nReturn\r\n";
  Start(":S\r\n@[49]=1;\r\n:W\r\nWait 1\r\nJump \"W\"\r\n");
  EXPECT_EQ(RunTicks(1), 0);
  int32_t running = ScriptsRunning;
  EXPECT_EQ(RunScriptSync("cursor", "ENTRY"), 1);
  EXPECT_EQ(GlobalRegisters[50], 1);
  EXPECT_EQ(GlobalRegisters[51], 1);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
  EXPECT_EQ(ScriptsRunning, running);
  EXPECT_STREQ(MainContextObject()->context.scriptName, "_system");
  EXPECT_EQ(RunTicks(2), 0);  // the main context carries on in its own script
  EXPECT_EQ(GlobalRegisters[49], 1);
  EXPECT_EQ(RunScriptSync("cursor", "NOPE"), 0);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
}

TEST_F(Driver, ContextThatRemakesItsOwnCellStops) {
  Start(":S\r\nTStart 5, \"A\"\r\nTStart 6, \"B\"\r\n:W\r\nWait 1\r\nJump \"W\"\r\n"
        ":A\r\nTRemake 5\r\n@[1]=1;\r\nWait 1\r\n:B\r\n@[2]=@[2]+1;\r\nWait 1\r\nJump \"B\"\r\n");
  EXPECT_EQ(RunTicks(2), 0);
  EXPECT_EQ(GlobalRegisters[1], 0);  // nothing ran after the record went
  EXPECT_EQ(GlobalRegisters[2], 2);  // and the next context still had its turns
  ASSERT_NE(SpriteObjectTable[5], nullptr);
  EXPECT_EQ(SpriteObjectTable[5]->context.pc, nullptr);
}

TEST_F(Driver, EndConditionsCloseTheProgram) {
  Start(":S\r\n@[1]=1;\r\n");
  EXPECT_EQ(RunTicks(1), 1);  // the end of the main text
  ResetScriptEngine(&world);
  InstallWithTestCommands();
  EXPECT_EQ(RunScriptsFrame(), 1);  // nothing loaded, ScriptsRunning clear
  ScriptsRunning = 1;
  EXPECT_EQ(RunScriptsFrame(), 1);  // a null pc
  // A message block goes to the message interpreter and the context goes on
  // after it; an unterminated one halts.
  ResetScriptEngine(&world);
  InstallWithTestCommands();
  InstallMessageText();
  Start(":S\r\n{5\r\nHello\\}\r\n}\r\n@[2]=7;\r\n:W\r\nWait 1\r\nJump \"W\"\r\n");
  EXPECT_EQ(RunTicks(2), 0);
  EXPECT_EQ(GlobalRegisters[2], 7);
  ResetScriptEngine(&world);
  InstallWithTestCommands();
  InstallMessageText();
  Start(":S\r\n{5\r\nno end");
  EXPECT_EQ(RunTicks(1), 1);
  // A jump loop with no wait is stopped instead of hanging, also when each
  // pass goes through a message block (the budget is per turn, not per run).
  for (const char* text : {":S\r\nJump \"S\"\r\n", ":S\r\n{}\r\nJump \"S\"\r\n"}) {
    ResetScriptEngine(&world);
    InstallWithTestCommands();
    InstallMessageText();
    ScriptTurnLineLimit = 10000;
    world.errors.clear();
    Start(text);
    EXPECT_EQ(RunTicks(1), 1) << text;
    ASSERT_FALSE(world.errors.empty());
    EXPECT_EQ(world.errors.back().rfind("Script Line Limit:[", 0), 0u);
  }
}

}  // namespace
