// Synchronous runs (the cursor's cell-table scripts): whatever the run's
// script does, the context that was executing goes on exactly as it was, and
// its script stays loaded while the run loads others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/support/script_fixture.h"
#include "script/table/table.h"

namespace {

// The entry the cursor system takes (CurCtrl 257 and every device
// re-creation), reached from a script line: Sync "file", "label".
void SyncCommand(const char* args) {
  char file[64] = "", label[64] = "";
  const char* p = ParseStringArg(args, file, sizeof file);
  ParseStringArg(p, label, sizeof label);
  RunScriptSync(file, label);
}

std::vector<ScriptCommandEntry> gTable;

void InstallWithSync() {
  gTable.assign(ScriptCommandTable, ScriptCommandTable + kScriptCommandCount);
  gTable.push_back({"Sync", SyncCommand});
  gTable.push_back({nullptr, EmptyCommand});
  SetScriptCommandTable(gTable.data());
}

constexpr int kLoadedScripts = 60;

// One GetExtLabel line for each of 60 scripts: more than the cache holds, so
// every idle slot is taken over.
std::string ManyLoads() {
  std::string s;
  for (int i = 0; i < kLoadedScripts; ++i) s += "GetExtLabel \"x" + std::to_string(i) + ".qvs\", \"L\", 900\r\n";
  return s;
}

class SyncRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    InstallWithSync();
    for (int i = 0; i < kLoadedScripts; ++i) world.files["Script\\x" + std::to_string(i) + ".qvs"] = ":L\r\n";
    world.files["Script\\ret.qvs"] = ":RET\r\n@[50]=@[50]+1;\r\nCall \"SUB\"\r\nReturn\r\n:SUB\r\n@[51]=1;\r\nReturn\r\n";
    world.files["Script\\waits.qvs"] = ":WAITS\r\n@[52]=@[52]+1;\r\nWait 1\r\nReturn\r\n";
    world.files["Script\\runoff.qvs"] = ":OFF\r\n@[53]=@[53]+1;\r\n";
    world.files["Script\\deep.qvs"] = ":DEEP\r\n@[54]=@[54]+1;\r\nCall \"DEEP\"\r\n";
    world.files["Script\\self.qvs"] = ":SELF\r\n@[55]=@[55]+1;\r\nSync \"self\", \"SELF\"\r\nReturn\r\n";
    // A table script that loads scripts itself and restarts at another label.
    world.files["Script\\busy.qvs"] =
        ":BUSY\r\n" + ManyLoads() + "ExtJump \"x3\", \"L\"\r\n";
  }
  void TearDown() override { TearDownScriptEngine(); }
  void Start(const std::string& text) {
    world.files["Script\\_system.qvs"] = text;
    ASSERT_TRUE(StartWith("_system.qvs"));
  }
  int Boxes(const std::string& prefix) const {
    int n = 0;
    for (const std::string& b : world.boxes) n += b.rfind(prefix, 0) == 0;
    return n;
  }
  ScriptTestWorld world;
};

struct NestedCase {
  const char* file;
  const char* label;
  int reg;           // counts the run's passes
  int passes;
  const char* box;   // the one report the run gives, "" for none
};

// The caller runs the script, then loads 60 others and goes on in its own
// text: with its slot unprotected the loads would free the text it runs.
TEST_F(SyncRun, CallerGoesOnInItsOwnScriptWhateverTheRunDoes) {
  const NestedCase cases[] = {
      {"ret", "RET", 50, 1, ""},
      {"waits", "WAITS", 52, 1, "Script did not return : waits.qvs, WAITS; stopped at waits.qvs line 3"},
      {"runoff", "OFF", 53, 1, "Script did not return : runoff.qvs, OFF; stopped at runoff.qvs line 3"},
      {"deep", "DEEP", 54, kCallStackDepth, "Call stack over"},
      {"self", "SELF", 55, 8, "Call stack over"},
      {"busy", "BUSY", 0, 0, "Script did not return : busy.qvs, BUSY; stopped at x3 line 2"},
  };
  for (const NestedCase& c : cases) {
    SCOPED_TRACE(c.file);
    world.boxes.clear();
    ResetScriptEngine(&world);
    InstallWithSync();
    Start(":S\r\n@[40]=1;\r\nCall \"C\"\r\n@[43]=@[42];\r\n:W\r\nWait 1\r\nJump \"W\"\r\n"
          ":C\r\n@[41]=1;\r\nSync \"" + std::string(c.file) + "\", \"" + c.label + "\"\r\n" + ManyLoads() +
          "@[42]=@[41]+1;\r\nReturn\r\n");
    EXPECT_EQ(RunTicks(3), 0);
    if (c.reg) {
      EXPECT_EQ(GlobalRegisters[c.reg], c.passes);
    }
    EXPECT_EQ(GlobalRegisters[43], 2);  // the caller finished its lines and returned from its own call
    EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
    EXPECT_TRUE(world.errors.empty()) << world.errors.front();
    EXPECT_EQ(world.boxes.size(), *c.box ? 1u : 0u);
    if (*c.box) {
      EXPECT_EQ(Boxes(c.box), 1) << (world.boxes.empty() ? "" : world.boxes.front());
    }
    const SpriteObject* main = MainContextObject();
    EXPECT_STREQ(main->context.scriptName, "_system");
    EXPECT_STREQ(ScriptSlotTable[main->context.slot].baseName, "_system");
  }
}

// Forty runs that never return, from a counted loop: none leaves a frame or
// touches the caller's loop counter or wait.
TEST_F(SyncRun, FortyRunsThatDoNotReturnLeaveNothingBehind) {
  Start(":S\r\n:R\r\nSync \"waits\", \"WAITS\"\r\n@[44]=@[44]+1;\r\nLoop 40, \"R\"\r\n" + ManyLoads() +
        "Wait 2\r\n@[45]=1;\r\n:W\r\nWait 1\r\nJump \"W\"\r\n");
  EXPECT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[44], 40);
  EXPECT_EQ(GlobalRegisters[52], 40);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
  EXPECT_EQ(Boxes("Script did not return"), 40);
  EXPECT_EQ(Boxes("Call stack over"), 0);
  EXPECT_EQ(GlobalRegisters[45], 0);
  EXPECT_EQ(RunTicks(2), 0);  // its own Wait 2 took exactly its two frames
  EXPECT_EQ(GlobalRegisters[45], 1);
}

// A device re-creation runs the cursor's table script between two ticks: the
// main context's Wait 100 and a cell's Wait 50 go on counting as before.
TEST_F(SyncRun, RunOutsideTheTickLeavesPendingWaits) {
  Start(":S\r\nWait 100\r\n@[70]=1;\r\n:W\r\nWait 1\r\nJump \"W\"\r\n:CELL\r\nWait 50\r\n@[71]=1;\r\n:CW\r\nWait 1\r\n"
        "Jump \"CW\"\r\n");
  ASSERT_NE(AllocSpriteObject(7), nullptr);
  const char* cellStart = nullptr;
  CurrentScriptSlot = MainContextObject()->context.slot;
  FindLabel("CELL", &cellStart, 1);
  AttachCellScript(7, "_system", cellStart);
  EXPECT_EQ(RunTicks(10), 0);
  // The state a tick leaves behind: the cell ran last.
  ASSERT_EQ(CurrentContextId, 7);
  for (const char* label : {"RET", "WAITS"}) {
    EXPECT_EQ(RunScriptSync(label[0] == 'R' ? "ret" : "waits", label), 1);
    EXPECT_EQ(CurrentContextId, 7);
    EXPECT_EQ(CurrentContext, SpriteObjectTable[7]);
  }
  EXPECT_EQ(GlobalRegisters[50], 1);
  EXPECT_EQ(RunTicks(40), 0);
  EXPECT_EQ(GlobalRegisters[71], 0);
  EXPECT_EQ(RunTicks(1), 0);  // tick 51 ends the cell's wait
  EXPECT_EQ(GlobalRegisters[71], 1);
  EXPECT_EQ(RunTicks(49), 0);
  EXPECT_EQ(GlobalRegisters[70], 0);
  EXPECT_EQ(RunTicks(1), 0);  // and tick 101 the main context's
  EXPECT_EQ(GlobalRegisters[70], 1);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
  EXPECT_EQ(CallStackDepths[0], 0);
}

// A run under a cell's id that re-makes the cell and starts its script again
// (here for two cells that do it to each other's places) must not give the
// cells a second turn in the same tick: the tick would never end.
TEST_F(SyncRun, ACellPutBackByARunWaitsForTheNextTick) {
  world.files["Script\\again.qvs"] = ":A5\r\nCMake 5\r\nCAnime 5, \"C5\"\r\nReturn\r\n"
                                      ":A6\r\nCMake 6\r\nCAnime 6, \"C6\"\r\nReturn\r\n"
                                      ":C5\r\n@[60]=@[60]+1;\r\nSync \"again\", \"A5\"\r\nWait 1\r\n"
                                      ":C6\r\n@[61]=@[61]+1;\r\nSync \"again\", \"A6\"\r\nWait 1\r\n";
  Start(":S\r\nExtCall \"again\", \"START\"\r\n:W\r\nWait 1\r\nJump \"W\"\r\n");
  world.files["Script\\again.qvs"] += ":START\r\nCMake 5\r\nCMake 6\r\nCAnime 5, \"C5\"\r\nCAnime 6, \"C6\"\r\nReturn\r\n";
  EXPECT_EQ(RunTicks(3), 0);
  EXPECT_EQ(GlobalRegisters[60], 3);
  EXPECT_EQ(GlobalRegisters[61], 3);
  EXPECT_TRUE(world.errors.empty()) << world.errors.front();
}

TEST_F(SyncRun, MissingLabelOrScriptRunsNothing) {
  Start(":S\r\n:W\r\nWait 1\r\nJump \"W\"\r\n");
  EXPECT_EQ(RunTicks(1), 0);
  EXPECT_EQ(RunScriptSync("ret", "NOPE"), 0);
  EXPECT_EQ(Boxes("ExtLabel not found : NOPE"), 1);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
  EXPECT_EQ(RunScriptSync("nofile", "RET"), 0);
  ASSERT_EQ(world.errors.size(), 1u);
  EXPECT_EQ(world.errors[0], "Script Load Error:[nofile.qvs] in Script\\\n");
}

}  // namespace
