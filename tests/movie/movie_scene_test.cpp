// The sample game's movie scene through the engine, headless: the small cell
// at the bottom right shows the movie's frames changing while it plays, and
// nothing of it once the movie has played to its end; its two-second tone
// sounds whole, from the movie's first frame on.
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

namespace fs = std::filesystem;

namespace {

// The movie's rectangle of a captured frame (0xAARRGGBB words).
std::vector<uint32_t> MovieArea(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  d3dx::DecodedImage img;
  std::vector<uint32_t> area;
  if (bytes.empty() || !d3dx::DecodeImage(bytes.data(), bytes.size(), &img)) return area;
  for (uint32_t y = 492; y < 576; ++y)
    for (uint32_t x = 684; x < 796; ++x) area.push_back(img.pixels[y * img.info.width + x] & 0xFFFFFF);
  return area;
}

TEST(MovieScene, FramesChangeWhilePlayingAndStopAtTheEnd) {
  const fs::path source = ZV_GAME_DIR;
  if (!fs::exists(source / "Movie" / "demo01.mpg")) GTEST_SKIP() << "the sample movie is not generated yet";
  // A game folder of its own: the engine runs one copy per folder.
  const fs::path game = fs::path(ZV_BINARY_DIR) / "test-output" / "movie-scene";
  fs::remove_all(game);
  fs::create_directories(game);
  for (const char* folder : {"Script", "Graph", "Movie"})
    fs::copy(source / folder, game / folder, fs::copy_options::recursive);
  // The movie starts at step 42 and plays its two seconds (120 steps).
  constexpr int kSteps = 180;
  const std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok "
                          "ZORVELT_GAME=" + game.string() + " ZORVELT_STEPS=" + std::to_string(kSteps) +
                          " ZORVELT_TRACE=" + (game / "trace.txt").string() + " ZORVELT_CAPTURE=" + game.string() +
                          " ZORVELT_CAPTURE_STEPS=40,60,90,120,170,180 " + (source / "zorvelt").string() +
                          " 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  std::vector<std::vector<uint32_t>> area;
  for (int step : {40, 60, 90, 120, 170, 180}) {
    area.push_back(MovieArea(game / ("frame-" + std::to_string(step) + ".png")));
    ASSERT_EQ(area.back().size(), 112u * 84u) << "frame " << step;
  }
  // Before: what lies behind the cell; while playing: a new picture each time.
  EXPECT_NE(area[0], area[1]);
  EXPECT_NE(area[1], area[2]);
  EXPECT_NE(area[2], area[3]);
  // After the end the cell is hidden: the area is what it was before the movie.
  EXPECT_EQ(area[4], area[0]);
  EXPECT_EQ(area[5], area[0]);

  // The tone (the only sound without the game's Sound folder): silent before
  // the movie, then in every 10 ms of its two seconds, then silent again.
  const int start = captured::TraceStep(game / "trace.txt", "MovieS 0, 0");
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
