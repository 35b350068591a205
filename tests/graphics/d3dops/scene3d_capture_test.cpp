// The sample game's 3D scene through the engine, headless: the sprite in the
// middle of the screen turns and changes size between two captured frames.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/d3dx/d3dx.h"

namespace fs = std::filesystem;

namespace {

bool Decode(const fs::path& file, d3dx::DecodedImage* out) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return !bytes.empty() && d3dx::DecodeImage(bytes.data(), bytes.size(), out);
}

TEST(Scene3D, TheSpriteTurnsAndScales) {
  // A copy of the game's scripts: the engine keeps one instance per folder.
  const fs::path game = fs::path(ZV_BINARY_DIR) / "test-output" / "scene3d";
  fs::remove_all(game);
  fs::create_directories(game);
  for (const char* folder : {"Script", "Graph"})
    fs::copy(fs::path(ZV_GAME_DIR) / folder, game / folder, fs::copy_options::recursive);
  const std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_GAME=" + game.string() +
                          " ZORVELT_STEPS=70 ZORVELT_CAPTURE=" + game.string() +
                          " ZORVELT_CAPTURE_STEPS=40,70 " + std::string(ZV_GAME_DIR) + "/zorvelt 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  d3dx::DecodedImage a, b;
  ASSERT_TRUE(Decode(game / "frame-40.png", &a));
  ASSERT_TRUE(Decode(game / "frame-70.png", &b));
  ASSERT_EQ(a.pixels.size(), b.pixels.size());
  const uint32_t w = a.info.width, h = a.info.height;
  // The sprite covers the centre in both frames, and its outline moved.
  EXPECT_NE(a.pixels[(h / 2) * w + w / 2] & 0xFFFFFF, 0u);
  EXPECT_NE(b.pixels[(h / 2) * w + w / 2] & 0xFFFFFF, 0u);
  EXPECT_NE(a.pixels, b.pixels);
}

}  // namespace
