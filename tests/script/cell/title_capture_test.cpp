// The engine executable on the sample game's title screen, headless: the two
// clouds drift right by their own scripts (each at its own speed), the menu
// row under the pointer lights, and the arrow keys move the pointer and the
// light from row to row.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

// The middle column of the near-white cloud pixels in a band of rows.
double CloudCentre(const Frame& f, int y0, int y1) {
  long sum = 0, n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < 800; ++x) {
      const int p = f.At(x, y);
      if (((p >> 16) & 255) > 0xD8 && ((p >> 8) & 255) > 0xD8 && (p & 255) > 0xD8) sum += x, ++n;
    }
  return n ? static_cast<double>(sum) / n : -1;
}

TEST(TitleCapture, CloudsDriftByTheirScriptsAndTheRowUnderThePointerLights) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/titlemenu.png")) GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/title_capture";
  game_run::CopyGame(game, dir);
  Tape t;
  t.Move(1, kAway).Move(60, kContinue).Key(80, 0xD0).Key(100, 0xD0).Key(120, 0xC8);  // down, down, up
  t.Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 130, "50,70,90,110,128"));
  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  const Frame f50 = frame(50), f90 = frame(90);
  ASSERT_TRUE(f50.Loaded() && f90.Loaded());

  // The lower cloud moves a pixel every second frame, the upper one a pixel a
  // frame: 20 and 40 pixels in 40 frames.
  EXPECT_NEAR(CloudCentre(f90, 240, 304) - CloudCentre(f50, 240, 304), 20, 1.5);
  EXPECT_NEAR(CloudCentre(f90, 12, 70) - CloudCentre(f50, 12, 70), 40, 1.5);

  // The lit row's frame: its left edge at x 277, in the middle of the row.
  const int rows[4] = {kNewGame.y, kContinue.y, kSettings.y, kQuit.y};
  auto lit = [&](const Frame& f) {
    int which = -1, count = 0;
    for (int i = 0; i < 4; ++i)
      if (f.At(277, rows[i]) == 0xFFD040) which = i, ++count;
    return count == 1 ? which : count == 0 ? -1 : -2;
  };
  EXPECT_EQ(lit(f50), -1) << "nothing is lit while the pointer is away";
  EXPECT_EQ(lit(frame(70)), 1) << "つづきから under the pointer";
  EXPECT_EQ(lit(f90), 2) << "down: 設定";
  EXPECT_EQ(lit(frame(110)), 3) << "down again: 終了";
  EXPECT_EQ(lit(frame(128)), 2) << "up: 設定";
  // Behind the menu the title's own picture: the sun over the hills.
  EXPECT_EQ(f50.At(620, 380), 0xFFE8A0);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
