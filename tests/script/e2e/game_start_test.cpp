// The sample game's start script, run the way the application runs it: a
// copy of the game folder the build made, the start-up step, one tick per
// update step and the trace the harness asks for; then the same through the
// engine executable.  The start script sets the game up (the first run's
// settings into the global save) and goes on to the title.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "script/support/game_run.h"
#include "script/table/table.h"
#include "script/vm/vm.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(f, l);) lines.push_back(l);
  return lines;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  for (const std::string& l : lines)
    if (l == line) return true;
  return false;
}

TEST(SampleGame, StartScriptRunsAndTraces) {
  const std::string dir = std::string(ZV_BINARY_DIR) + "/sample_game_start";
  game_run::CopyGame(ZV_GAME_DIR, dir);
  const std::string trace = dir + "/trace.txt";
  host::HarnessSettings settings = host::Settings();
  settings.tracePath = trace;
  host::OverrideSettings(settings);
  host::SetGameFolder(dir + "/game");
  InstallDefaultScriptOutside();
  InstallScriptCommandTable();
  InitScriptSystem();
  ASSERT_EQ(StartScripts(), 1);
  for (int step = 0; step < 40; ++step) {
    ASSERT_EQ(RunScriptsFrame(), 0) << "step " << step + 1;
    FreeMarkedSpriteObjects();
  }
  EXPECT_FALSE(ScriptFatalError());
  EXPECT_EQ(GlobalRegisters[3000], 1);   // R_BOOT
  EXPECT_EQ(GlobalRegisters[3001], 1);   // the title scene
  EXPECT_EQ(GlobalRegisters[3050], 2);   // the first run's text speed
  EXPECT_EQ(GlobalRegisters[3052], 70);  // and its music volume
  EXPECT_EQ(GlobalRegisters[1], 70);     // which the engine took
  ShutdownScriptSystem();

  const std::vector<std::string> lines = ReadLines(trace);
  ASSERT_FALSE(lines.empty());
  // Nothing above the first label runs.
  EXPECT_EQ(lines[0], "1\t1500\t_system\t6\t@[R_BOOT]=1;");
  EXPECT_TRUE(Has(lines, "1\t1500\t_system\t8\tExtJump \"title\", \"TITLE_START\""));
  std::remove(trace.c_str());
}

// The engine executable on a copy of the sample game, headless, for a fixed
// number of steps: the title is up, its menu waiting, and the first run's
// settings are in the new global save.
TEST(SampleGame, EngineExecutableRunsTheStartScript) {
  const std::string game = ZV_GAME_DIR;
  const std::string dir = std::string(ZV_BINARY_DIR) + "/sample_game_engine";
  game_run::CopyGame(game, dir);
  std::ofstream(dir + "/tape.txt") << "# nothing\n";
  ASSERT_TRUE(game_run::RunTape(game, dir, 60, "59"));
  const std::vector<std::string> lines = ReadLines(dir + "/trace.txt");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "1\t1500\t_system\t6\t@[R_BOOT]=1;");
  EXPECT_TRUE(Has(lines, "59\t1500\ttitle\t54\tMenu 4, R_CHOICE, 0x03"));
  EXPECT_TRUE(Has(lines, "reg 3001 1"));
  std::ifstream save(dir + "/game/Qz7m_gbl.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(save)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 4156u + 4 * 106);
  // Global values 100.. (settings saved, speed, auto delay, three volumes).
  int32_t values[106];
  std::memcpy(values, bytes.data() + 4156, sizeof values);
  EXPECT_EQ(values[100], 1);
  EXPECT_EQ(values[101], 2);
  EXPECT_EQ(values[102], 1500);
  EXPECT_EQ(values[103], 70);
  EXPECT_EQ(values[104], 80);
  EXPECT_EQ(values[105], 100);
  std::filesystem::remove_all(dir);
}

}  // namespace
