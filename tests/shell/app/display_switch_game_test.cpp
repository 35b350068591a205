// Alt+Enter in the engine, headless.  On the sample game's first story page the
// display mode switches (register 33 tells the scripts) and the page stays,
// although the Return of Alt+Enter reached the input layer before the
// switch; a plain Return at the same step turns the page.  A scene in which
// nothing moves looks the same after the switch as before it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::ReadCommand;

// Largest channel difference of two frames inside the message window.
int WindowDifference(const fs::path& a, const fs::path& b) {
  return std::atoi(ReadCommand("convert " + a.string() + " " + b.string() +
                               " -compose difference -composite -crop 700x100+40+470 +repage -format "
                               "'%[fx:int(255*maxima)]' info:")
                       .c_str());
}

TEST(DisplaySwitchGame, AltEnterDoesNotTurnAMessagePage) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/zorvelt") || !fs::exists(game + "/Graph/face01.png"))
    GTEST_SKIP() << "the sample game is not built";
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "display_switch_game";
  fs::remove_all(dir);
  // A new game (the name left empty): from step 290 the first story page,
  // told whole, waits for its key.
  struct Run {
    const char* name;
    const char* keys;
  } runs[] = {
      {"alt", "320 key-down 0x38\n320 key-down 0x1C\n324 key-up 0x1C\n324 key-up 0x38\n"},
      {"plain", "320 key-down 0x1C\n324 key-up 0x1C\n"},
  };
  for (const Run& r : runs) {
    const fs::path d = dir / r.name;
    game_run::CopyGame(game, d.string());
    std::ofstream(d / "tape.txt") << "1 mouse 10 590\n60 mouse 400 357\n62 button-down 0\n64 button-up 0\n"
                                     "70 mouse 10 590\n170 key-down 0x1C\n172 key-up 0x1C\n"
                                  << r.keys;
    ASSERT_TRUE(game_run::RunTape(game, d.string(), 382, "315,380")) << r.name;
  }
  // The switch happened; the page did not turn.
  EXPECT_EQ(game_run::TraceRegisters((dir / "alt" / "trace.txt").string())[33], 1);
  EXPECT_LE(WindowDifference(dir / "alt" / "frame-315.png", dir / "alt" / "frame-380.png"), 8);
  // The same Return without Alt turns it, and nothing switched.
  EXPECT_EQ(game_run::TraceRegisters((dir / "plain" / "trace.txt").string()).count(33), 0u);
  EXPECT_GT(WindowDifference(dir / "plain" / "frame-315.png", dir / "plain" / "frame-380.png"), 64);
  fs::remove_all(dir);
}

TEST(DisplaySwitchGame, AStillSceneIsShownAgainAfterTheSwitch) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/zorvelt") || !fs::exists(game + "/Graph/bg_title.png"))
    GTEST_SKIP() << "the sample game is not built";
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "display_switch_still";
  fs::remove_all(dir);
  fs::create_directories(dir / "game" / "Script");
  fs::copy(game + "/Graph", dir / "game" / "Graph", fs::copy_options::recursive);
  // The sky and nothing else, drawn once.
  std::ofstream(dir / "game" / "Script" / "_system.qvs", std::ios::binary)
      << ":START\r\nLoadPic 11, \"bg_title\"\r\nCMake 99, 11, 0, 0, 800, 600, 0, 0, -1000\r\nCShow 99, 1\r\n"
         ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  std::ofstream(dir / "tape.txt") << "30 key-down 0x38\n30 key-down 0x1C\n32 key-up 0x1C\n32 key-up 0x38\n";
  ASSERT_TRUE(game_run::RunTape(game, dir.string(), 50, "25,40"));
  EXPECT_EQ(game_run::TraceRegisters((dir / "trace.txt").string())[33], 1);
  EXPECT_NE(game_run::Pixel((dir / "frame-25.png").string(), 400, 300), "000000");
  EXPECT_EQ(ReadCommand("compare -metric AE " + (dir / "frame-25.png").string() + " " +
                        (dir / "frame-40.png").string() + " null: 2>&1"),
            "0");
  fs::remove_all(dir);
}

}  // namespace
