// The sample game's movie scene through the engine, headless: the small cell
// at the bottom right shows the movie's frames changing while it plays, and
// nothing of it once the movie has played to its end.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  const std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_TRACE ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok "
                          "ZORVELT_GAME=" + game.string() + " ZORVELT_STEPS=180 ZORVELT_CAPTURE=" + game.string() +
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
  // No temporary or leftover state: the run ended normally above.
  fs::remove_all(game);
}

}  // namespace
