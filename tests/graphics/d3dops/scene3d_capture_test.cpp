// The sample game's 3D sprite through the engine, headless: in the victory's
// ending the town's medal (a texture drawn by the device pass, placed on the
// screen) turns about its upright axis by its own script.  Its own pixels
// show: the gold and the blue star at its centre, face on; it narrows to a
// sliver edge on and comes back the other side, and no corner ever swings
// behind the eye (the whole medal stays drawn, never black).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

constexpr int kGold = 0xF8D858, kStar = 0x2850C8;

// The medal's gold pixels in its 128 x 128 box around (400, 190).
int Gold(const Frame& f) { return f.Count(336, 126, 128, 128, kGold, 24); }

TEST(Scene3D, TheMedalTurnsInFrontOfTheEye) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/medal.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/scene3d_capture";
  // Straight at the victory's ending: page 501 is told by 120; Return shows
  // page 502, which brings the medal at 131; it turns 400 units a frame (a
  // quarter turn in 41 frames).
  CopyStartingAt(game, dir, "ending", "ENDING", "@[R_RESULT]=1;\r\n");
  Tape().Move(1, kAway).Key(130, kReturn).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 215, "120,140,150,160,172,190,213"));
  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  EXPECT_EQ(Gold(frame(120)), 0) << "no medal before its page";
  const Frame front = frame(140), edge = frame(172), back = frame(213);
  // Face on: gold all round the star, the star's blue at the centre.
  EXPECT_GT(Gold(front), 4000);
  EXPECT_EQ(front.At(400, 190), kStar);
  EXPECT_EQ(front.Count(336, 126, 128, 128, 0x000000, 16), 0) << "a textured quad, not a black one";
  // Turning: narrower and narrower to a sliver at a quarter turn, the centre
  // still drawn; then the other side, whole again.
  const int g150 = Gold(frame(150)), g160 = Gold(frame(160)), gEdge = Gold(edge);
  EXPECT_LT(g150, Gold(front));
  EXPECT_LT(g160, g150);
  EXPECT_LT(gEdge, g160 / 4);
  EXPECT_EQ(edge.At(400, 190), kStar);
  EXPECT_GT(Gold(frame(190)), 3000);
  EXPECT_GT(Gold(back), 4000);
  EXPECT_EQ(back.At(400, 190), kStar);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
