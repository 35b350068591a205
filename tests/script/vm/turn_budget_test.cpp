// Turns that cannot freeze the game: an endless loop is reported after about
// two seconds of wall time (not after the hundred million lines of the line
// limit), and a request to terminate ends a long turn at once, as a yield.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>

#include "platform/host/host.h"
#include "script/support/script_fixture.h"

namespace {

double SecondsOf(int* failedTick) {
  const auto start = std::chrono::steady_clock::now();
  *failedTick = RunTicks(1);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class TurnBudget : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    // What the engine runs with (the fixture's own limit is lower).
    ScriptTurnLineLimit = 100000000;
    ScriptTurnSecondsLimit = 2.0;
  }
  void TearDown() override {
    host::ClearTerminationRequest();
    ScriptTurnSecondsLimit = 2.0;
    TearDownScriptEngine();
  }
  void Start(const std::string& text) {
    world.files["Script\\_system.qvs"] = text;
    ASSERT_TRUE(StartWith("_system.qvs"));
  }
  ScriptTestWorld world;
};

const char* const kEndlessLoops[] = {
    ":L\r\nJump \"L\"\r\n",
    ":S\r\n:L\r\n@[0]=@[0]+1;\r\nLoop 2147483647, \"L\"\r\n",
    ":S\r\n@[1]=1;\r\n:L\r\nIf @[1], \"L\"\r\n",
};

TEST_F(TurnBudget, EndlessLoopsAreReportedWithinSeconds) {
  for (const char* text : kEndlessLoops) {
    SCOPED_TRACE(text);
    ResetScriptEngine(&world);
    ScriptTurnLineLimit = 100000000;
    world.errors.clear();
    Start(text);
    int failed = 0;
    const double seconds = SecondsOf(&failed);
    EXPECT_EQ(failed, 1);
    EXPECT_LT(seconds, 3.0);
    EXPECT_GE(seconds, 1.5);  // the time budget, not the line limit
    ASSERT_EQ(world.errors.size(), 1u);
    EXPECT_EQ(world.errors[0].rfind("Script Time Limit:[_system line ", 0), 0u) << world.errors[0];
  }
}

TEST_F(TurnBudget, TerminationRequestEndsTheTurnAsAYield) {
  Start(kEndlessLoops[0]);
  host::RequestTermination();
  int failed = -1;
  EXPECT_LT(SecondsOf(&failed), 0.5);
  EXPECT_EQ(failed, 0);  // the tick completes, the program can close normally
  EXPECT_TRUE(world.errors.empty());
  EXPECT_FALSE(ScriptFatalError());
  // Without the request the same loop goes on where it stopped, and a short
  // budget reports it.
  host::ClearTerminationRequest();
  ScriptTurnSecondsLimit = 0.05;
  EXPECT_LT(SecondsOf(&failed), 1.0);
  EXPECT_EQ(failed, 1);
  ASSERT_EQ(world.errors.size(), 1u);
  EXPECT_EQ(world.errors[0].rfind("Script Time Limit:[", 0), 0u);
}

// Turns of ordinary length never look at the clock at all, and a limit of no
// time (0, negative, NaN) still lets the first few thousand lines run.
TEST_F(TurnBudget, ShortTurnsAndDegenerateLimits) {
  for (double limit : {0.0, -1.0, std::nan("")}) {
    ResetScriptEngine(&world);
    ScriptTurnLineLimit = 100000000;
    ScriptTurnSecondsLimit = limit;
    world.errors.clear();
    Start(":S\r\n:L\r\n@[0]=@[0]+1;\r\nLoop 400, \"L\"\r\n:W\r\nWait 1\r\nJump \"W\"\r\n");
    EXPECT_EQ(RunTicks(3), 0) << limit;
    EXPECT_EQ(GlobalRegisters[0], 400);
    EXPECT_TRUE(world.errors.empty());
  }
}

}  // namespace
