// The engine executable on the sample game's effects scene, headless: the
// effect cells are missing before they are shown, draw their fill, diamond,
// band, polyline and balloon while shown, and are gone again after.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/support/game_run.h"

namespace {

using game_run::ReadCommand;

struct Rgb {
  int r = -1, g = -1, b = -1;
};

Rgb At(const std::string& frame, int x, int y) {
  const std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  const std::string out = ReadCommand("convert " + frame + " -format '%[fx:int(255*" + p + ".r)] %[fx:int(255*" + p +
                                      ".g)] %[fx:int(255*" + p + ".b)]' info:");
  Rgb c;
  std::sscanf(out.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
  return c;
}

TEST(EffectsScene, EffectCellsShowBrieflyThenHide) {
  const std::string game = ZV_GAME_DIR;
  if (!std::filesystem::exists(game + "/Graph/chr01.png"))
    GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/effects_capture";
  std::filesystem::remove_all(dir);
  const std::string folder = dir + "/game";
  std::filesystem::create_directories(folder);
  for (const char* part : {"Script", "Graph"})
    std::filesystem::copy(game + "/" + part, folder + "/" + part, std::filesystem::copy_options::recursive);
  const std::string trace = dir + "/trace.txt";
  const std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_STEPS=200 ZORVELT_MSGBOX=ok ZORVELT_GAME=" +
                          folder + " ZORVELT_CAPTURE=" + dir + " ZORVELT_CAPTURE_STEPS=91,130,200 ZORVELT_TRACE=" +
                          trace + " " + game + "/zorvelt 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  int points = 0;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.rfind("reg 3070 ", 0) == 0) points = std::atoi(l.c_str() + 9);
  EXPECT_EQ(points, 4);

  const std::string before = dir + "/frame-91.png", shown = dir + "/frame-130.png", after = dir + "/frame-200.png";
  // The orange panel over the sky (alpha 160 of 0xFF8020).
  const Rgb panel = At(shown, 380, 365), sky = At(before, 380, 365);
  EXPECT_GT(panel.r, sky.r + 40);
  EXPECT_LT(panel.b, sky.b - 40);
  // The cyan diamond at its centre, the white band halfway along, the yellow zigzag's peak.
  const Rgb diamond = At(shown, 608, 364);
  EXPECT_GT(diamond.g, 190);
  EXPECT_GT(diamond.b, 220);
  EXPECT_LT(diamond.r, 100);
  const Rgb band = At(shown, 495, 365);
  EXPECT_EQ(band.r + band.g + band.b, 3 * 255);
  const Rgb zig = At(shown, 740, 321);
  EXPECT_GT(zig.r, 240);
  EXPECT_GT(zig.g, 240);
  EXPECT_LT(zig.b, 60);
  // The balloon: white inside, its dark outline, the tail below the right half.
  const Rgb inside = At(shown, 160, 215), rim = At(shown, 160, 200), tail = At(shown, 232, 272);
  EXPECT_EQ(inside.r + inside.g + inside.b, 3 * 255);
  EXPECT_LT(rim.r + rim.g + rim.b, 3 * 120);
  EXPECT_GT(tail.r + tail.g + tail.b, 3 * 200);
  // Hidden again: the sky as it was before.
  for (auto [x, y] : {std::pair{380, 365}, {608, 364}, {495, 365}, {740, 321}}) {
    const Rgb a = At(before, x, y), b = At(after, x, y);
    EXPECT_EQ(a.r, b.r) << x;
    EXPECT_EQ(a.g, b.g) << x;
    EXPECT_EQ(a.b, b.b) << x;
  }
  // The sky's moving discs may pass where the balloon was; it is gone all the same.
  const Rgb gone = At(after, 160, 215);
  EXPECT_LT(gone.r + gone.g + gone.b, 3 * 240);
  std::filesystem::remove_all(dir);
}

}  // namespace
