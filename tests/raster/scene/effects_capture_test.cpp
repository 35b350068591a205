// The sample game's scene transitions through the engine executable,
// headless, each a software raster effect: the title resolves out of
// blocks (the mosaic of the background cell), はじめから fades the frame to
// black (a colour fill over everything at a rising amount), and a day's
// last page goes into the fight through a wave of the background.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

// The distinct colours of a rectangle.
size_t Colours(const Frame& f, int x0, int y0, int w, int h) {
  std::set<int> seen;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) seen.insert(f.At(x, y));
  return seen.size();
}

TEST(EffectsScene, TheMosaicResolvesTheTitleAndTheFadeTakesItToBlack) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/bg_title.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/effects_capture";
  game_run::CopyGame(game, dir);
  Tape t;
  NewGame(&t);
  t.Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 100, "1,12,25,58,77,93"));
  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  // Step 1: blocks of 40 pixels, one colour each (the grid's cells run from
  // 20 + 40k); step 12: smaller blocks; step 25: the sky's gradient itself.
  const Frame first = frame(1), later = frame(12), plain = frame(25);
  for (int k : {0, 1, 5}) EXPECT_EQ(Colours(first, 20 + 40 * k, 20, 40, 40), 1u) << k;
  EXPECT_GT(Colours(later, 20, 20, 40, 40), 1u);
  EXPECT_LT(Colours(later, 20, 20, 40, 40), Colours(plain, 20, 20, 40, 40));
  EXPECT_GT(Colours(plain, 20, 20, 40, 40), 10u);
  // The fade after はじめから (62 on): the sun halfway dark, then black.
  const int sun = frame(58).At(620, 380), half = frame(77).At(620, 380);
  EXPECT_EQ(sun, 0xFFE8A0);
  EXPECT_LT((half >> 16) & 255, 0xC0);
  EXPECT_GT((half >> 16) & 255, 0x40);
  EXPECT_EQ(frame(93).Count(0, 0, 800, 600, 0x000000, 4), 800 * 600);
  if (!HasFailure()) fs::remove_all(dir);
}

// The left edge of the tree's trunk (the park's first tree, at x 112) on a
// row: the first pixel from the left that is brown.
int TrunkEdge(const Frame& f, int y) {
  for (int x = 60; x < 200; ++x) {
    const int p = f.At(x, y), r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    if (r > g && g > b && r - b > 12) return x;
  }
  return -1;
}

TEST(EffectsScene, TheWaveRipplesTheParkOnTheWayIntoTheFight) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/bg_park.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/effects_wave";
  // The park, then the wave that ends the second day's last page.
  CopyStartingAt(game, dir, "title", "TITLE_START",
                 "@[R_BG]=BG_PARK;\r\nExtCall \"scene\", \"SHOW_BG\"\r\nWait 10\r\n"
                 "ExtCallSub \"fx\", \"WAVE_OUT\", 2020, 40\r\n");
  Tape().Move(1, kAway).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 40, "5,30"));
  const Frame still(dir + "/frame-5.png"), wave(dir + "/frame-30.png");
  int lowest = 800, highest = -1, shifted = 0;
  for (int y = 310; y < 360; ++y) {
    EXPECT_EQ(TrunkEdge(still, y), 112) << y;
    const int e = TrunkEdge(wave, y);
    ASSERT_GE(e, 0) << y;
    lowest = std::min(lowest, e), highest = std::max(highest, e);
    shifted += e != 112;
  }
  // About half the wave's 32 pixels by then, to both sides.
  EXPECT_LT(lowest, 112 - 5);
  EXPECT_GT(highest, 112 + 5);
  EXPECT_GT(shifted, 25);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
