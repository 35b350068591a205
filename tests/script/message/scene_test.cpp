// The first day's story told through the message text in the engine
// executable, headless: the text appears a character at a time at the
// normal speed, Return while it appears shows the rest of the page at once
// and Return at its end turns the page; the ruby stands above its base and
// the bandits are named in red.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

// White text pixels of the message window's text area.
int TextPixels(const Frame& f) { return f.Count(40, 484, 700, 56, 0xFFFFFF, 40); }

TEST(SampleScene, TextAppearsReturnShowsItWholeAndTurnsThePage) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/zorvelt")) GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/message_scene";
  game_run::CopyGame(game, dir);
  // Page 101 begins at 220 and appears by itself; Return at 300 turns it;
  // Return at 330, while page 102 appears, shows the rest of it at once.
  Tape t;
  NewGame(&t);
  t.Key(300, kReturn).Key(330, kReturn).Key(420, kReturn).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 520, "230,250,270,290,325,334,380,519"));
  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  const int a = TextPixels(frame(230)), b = TextPixels(frame(250)), c = TextPixels(frame(270)),
            d = TextPixels(frame(290));
  EXPECT_GT(a, 0);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  // Page 102 partly out at 325, whole a step after the press, and the same
  // later: nothing more was to come.
  const int partly = TextPixels(frame(325)), whole = TextPixels(frame(334));
  EXPECT_LT(partly, whole / 2);
  EXPECT_EQ(whole, TextPixels(frame(380)));
  // Page 103: the ruby "こうえん" over "公園" in the band above the first line,
  // where page 102 has nothing; "山賊" in red (palette entry 11).
  const Frame p102 = frame(380), p103 = frame(519);
  EXPECT_GT(p103.Count(255, 477, 40, 8, 0xFFFFFF, 80), 8);
  EXPECT_EQ(p102.Count(255, 477, 40, 8, 0xFFFFFF, 80), 0);
  EXPECT_GT(p103.Count(316, 486, 40, 22, 0xFF0000, 40), 40);
  EXPECT_EQ(p102.Count(40, 484, 700, 56, 0xFF0000, 40), 0);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
