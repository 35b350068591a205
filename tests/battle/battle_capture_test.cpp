// The engine executable on the sample game's battle view, headless: before
// the battle opens the sky shows; once it has, the generated map's tiles are
// drawn by the sprite that hosts the field.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Rgb {
  int r, g, b;
};

Rgb PixelOf(const std::string& png, int x, int y) {
  const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  const std::string cmd = "convert '" + png + "' -format '%[fx:int(255*" + p + ".r)] %[fx:int(255*" + p +
                          ".g)] %[fx:int(255*" + p + ".b)]' info:";
  Rgb c{-1, -1, -1};
  if (FILE* f = popen(cmd.c_str(), "r")) {
    if (std::fscanf(f, "%d %d %d", &c.r, &c.g, &c.b) != 3) c = {-1, -1, -1};
    pclose(f);
  }
  return c;
}

TEST(BattleCapture, TheFieldShowsInItsHostSprite) {
  const std::string game = ZV_GAME_DIR;
  if (!std::filesystem::exists(game + "/Dat/field.map") || !std::filesystem::exists(game + "/zorvelt"))
    GTEST_SKIP() << "the sample game is not built yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/battle_capture";
  std::filesystem::remove_all(dir);
  // A game folder of its own: one engine runs per game folder.
  const std::string folder = dir + "/game";
  std::filesystem::create_directories(folder);
  for (const char* part : {"Script", "Graph", "Dat"})
    std::filesystem::copy(game + "/" + part, folder + "/" + part, std::filesystem::copy_options::recursive);
  const std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_TRACE ZORVELT_BACKEND=headless ZORVELT_STEPS=932 "
                          "ZORVELT_MSGBOX=ok ZORVELT_GAME=" + folder + " ZORVELT_CAPTURE=" + dir +
                          " ZORVELT_CAPTURE_STEPS=899,931 " + game + "/zorvelt 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  // The centre cell's top face (0xC0A0FF) at the map's centre, and the
  // front tile's side (0x8060C0) below it; sky before.
  const Rgb before = PixelOf(dir + "/frame-899.png", 400, 216);
  const Rgb top = PixelOf(dir + "/frame-931.png", 400, 216);
  const Rgb side = PixelOf(dir + "/frame-931.png", 400, 330);
  EXPECT_LT(before.r, 150);
  EXPECT_EQ(top.r, 0xC0);
  EXPECT_EQ(top.g, 0xA0);
  EXPECT_EQ(top.b, 0xFF);
  EXPECT_EQ(side.r, 0x80);
  EXPECT_EQ(side.g, 0x60);
  EXPECT_EQ(side.b, 0xC0);
}

}  // namespace
