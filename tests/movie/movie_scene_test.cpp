// The sample game's movie through the engine, headless: at home the old
// book's picture on the wall comes alive (page 302 plays the movie in the
// picture frame), its frames change while it plays, the frame is empty again
// once it has played to its end, and its two-second horn sounds whole, from
// the movie's first frame on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie/captured_sound.h"
#include "platform/d3dx/d3dx.h"
#include "script/support/sample_game.h"

namespace fs = std::filesystem;

namespace {

// The movie's rectangle of a captured frame (0xAARRGGBB words): 240 x 180 at
// 282, 91, inside the picture frame on the wall.
std::vector<uint32_t> MovieArea(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  d3dx::DecodedImage img;
  std::vector<uint32_t> area;
  if (bytes.empty() || !d3dx::DecodeImage(bytes.data(), bytes.size(), &img)) return area;
  for (uint32_t y = 91; y < 271; ++y)
    for (uint32_t x = 282; x < 522; ++x) area.push_back(img.pixels[y * img.info.width + x] & 0xFFFFFF);
  return area;
}

TEST(MovieScene, FramesChangeWhilePlayingAndStopAtTheEnd) {
  const fs::path source = ZV_GAME_DIR;
  if (!fs::exists(source / "Movie" / "legend01.mpg")) GTEST_SKIP() << "the sample movie is not generated yet";
  // A copy that starts at home; without the game's sounds, so that the horn
  // is all there is to hear.  Page 301 is told by 121; Return at 140 turns
  // it, and page 302 starts the movie.
  const fs::path game = fs::path(ZV_BINARY_DIR) / "test-output" / "movie-scene";
  sample_game::CopyStartingAt(source.string(), game.string(), "story03", "HOME1");
  fs::remove_all(game / "game" / "Sound");
  sample_game::Tape().Move(1, sample_game::kAway).Key(140, sample_game::kReturn).Write((game / "tape.txt").string());
  constexpr int kSteps = 340;
  ASSERT_TRUE(game_run::RunTape(source.string(), game.string(), kSteps, "135,160,190,220,310,330"));
  std::vector<std::vector<uint32_t>> area;
  for (int step : {135, 160, 190, 220, 310, 330}) {
    area.push_back(MovieArea(game / ("frame-" + std::to_string(step) + ".png")));
    ASSERT_EQ(area.back().size(), 240u * 180u) << "frame " << step;
  }
  // Before: the empty picture frame; while playing: a new picture each time.
  EXPECT_NE(area[0], area[1]);
  EXPECT_NE(area[1], area[2]);
  EXPECT_NE(area[2], area[3]);
  // After the end the cell is hidden: the area is what it was before the movie.
  EXPECT_EQ(area[4], area[0]);
  EXPECT_EQ(area[5], area[0]);

  // The horn (the only sound without the game's Sound folder): silent before
  // the movie, then in every 10 ms of its two seconds, then silent again.
  const int start = captured::TraceStep(game / "trace.txt", "MovieS 0, 0, \"legend01\"");
  ASSERT_GT(start, 0);
  const std::vector<int16_t> pcm = captured::LeftChannel(game / "audio.wav");
  const long lead = captured::StepLead(pcm, kSteps);
  ASSERT_GE(lead, 0);
  const double t0 = (start + lead) / 60.0;
  EXPECT_EQ(captured::Peak(pcm, 0, t0), 0);
  int holes = 0;
  for (double t = t0; t + 0.01 <= t0 + 2.0; t += 0.01) holes += captured::Peak(pcm, t, t + 0.01) < 1000;
  EXPECT_EQ(holes, 0);
  EXPECT_LT(captured::Peak(pcm, t0 + 2.02, kSteps / 60.0 + 1), 100);
  // No temporary or leftover state: the run ended normally above.
  fs::remove_all(game);
}

}  // namespace
