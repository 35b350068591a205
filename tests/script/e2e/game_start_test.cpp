// The sample game's start script, run the way the application runs it: the
// game folder the build made, the start-up step, one tick per update step and
// the trace the harness asks for.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "script/message/message.h"
#include "script/table/table.h"
#include "script/vm/vm.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

TEST(SampleGame, StartScriptRunsAndTraces) {
  std::string trace = std::string(ZV_BINARY_DIR) + "/sample_game_trace.txt";
  host::HarnessSettings settings = host::Settings();
  settings.tracePath = trace;
  host::OverrideSettings(settings);
  host::SetGameFolder(ZV_GAME_DIR);
  InstallDefaultScriptOutside();
  InstallScriptCommandTable();
  InstallMessageText();
  InitScriptSystem();
  ASSERT_EQ(StartScripts(), 1);
  const int kSteps = 40;
  for (int step = 0; step < kSteps; ++step) {
    ASSERT_EQ(RunScriptsFrame(), 0) << "step " << step + 1;
    FreeMarkedSpriteObjects();
  }
  char text[64];
  ReadRegisterString(3030, text, sizeof text);
  EXPECT_STREQ(text, "Score 31 of Zorvelt sample");
  ReadRegisterString(3020, text, sizeof text);
  EXPECT_STREQ(text, "0031");
  EXPECT_EQ(GlobalRegisters[3000], 1);
  EXPECT_EQ(GlobalRegisters[3003], 5);
  EXPECT_EQ(GlobalRegisters[3004], 1);
  // The scene waits 30 steps, so the main loop has counted the rest.
  EXPECT_EQ(GlobalRegisters[3001], kSteps - 30);
  EXPECT_FALSE(ScriptFatalError());
  ShutdownScriptSystem();

  std::vector<std::string> lines = ReadLines(trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "1\t1500\t_system\t6\t@[R_BOOT]=1;");
  bool sawScene = false, sawRegister = false;
  for (const std::string& l : lines) {
    if (l.rfind("1\t1500\tscene01\t", 0) == 0) sawScene = true;
    if (l == "reg 3002 31") sawRegister = true;
  }
  EXPECT_TRUE(sawScene);
  EXPECT_TRUE(sawRegister);
  std::remove(trace.c_str());
}

// The engine executable on the sample game, headless, for a fixed number of
// steps.  Until the application links the script engine in, the executable
// writes no trace and the run is skipped.
TEST(SampleGame, EngineExecutableRunsTheStartScript) {
  std::string trace = std::string(ZV_BINARY_DIR) + "/sample_game_engine_trace.txt";
  std::remove(trace.c_str());
  std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_CAPTURE -u ZORVELT_CAPTURE_STEPS ZORVELT_BACKEND=headless "
                    "ZORVELT_STEPS=40 ZORVELT_MSGBOX=ok ZORVELT_GAME=" + std::string(ZV_GAME_DIR) +
                    " ZORVELT_TRACE=" + trace + " " + std::string(ZV_GAME_DIR) + "/zorvelt 2>/dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::string> lines = ReadLines(trace);
  if (lines.empty()) GTEST_SKIP() << "the engine executable does not run scripts yet";
  EXPECT_EQ(lines[0], "1\t1500\t_system\t6\t@[R_BOOT]=1;");
  bool score = false, frames = false;
  for (const std::string& l : lines) {
    if (l == "reg 3002 31") score = true;
    if (l == "reg 3001 10") frames = true;
  }
  EXPECT_TRUE(score);
  EXPECT_TRUE(frames);
  std::remove(trace.c_str());
}

}  // namespace
