// The engine executable on the sample game's battle, headless, started
// straight at the battle: under the fade the frame is dark; once it has
// cleared, the generated map's tiles are drawn by the sprite that hosts the
// field (the front tile's top face and its side), over the park at dusk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

TEST(BattleCapture, TheFieldShowsInItsHostSprite) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Dat/field.map") || !fs::exists(game + "/zorvelt"))
    GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/battle_capture";
  CopyStartingAt(game, dir, "battle", "BATTLE_SCENE");
  Tape().Move(1, {400, 300}).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 33, "2,32"));
  const Frame fading(dir + "/frame-2.png"), shown(dir + "/frame-32.png");
  // The front tile at the bottom of the diamond: its top face (0xC0A0FF)
  // between two bands of its side (0x8060C0).
  EXPECT_EQ(shown.At(400, 348), 0xC0A0FF);
  EXPECT_EQ(shown.At(400, 324), 0x8060C0);
  EXPECT_EQ(shown.At(400, 372), 0x8060C0);
  // Under the fade's first frame the same place is nearly black.
  EXPECT_LT((fading.At(400, 348) >> 16) & 255, 0x30);
  // The dusk behind the field: the backdrop's own colours at the top.
  EXPECT_GT(shown.At(400, 20) & 255, (shown.At(400, 20) >> 16) & 255);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
