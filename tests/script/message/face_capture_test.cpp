// The engine executable on the sample game's first story page, headless: the
// captured frame shows the speaker's face where the face cell puts it, and
// her name beside it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "script/support/game_run.h"

namespace {

using game_run::ReadCommand;

struct Rgb {
  int r, g, b;
};

Rgb Pixel(const std::string& frame, int x, int y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  std::string out = ReadCommand("convert " + frame + " -format '%[fx:int(255*" + at + ".r)] %[fx:int(255*" + at +
                                ".g)] %[fx:int(255*" + at + ".b)]' info:");
  Rgb c{-1, -1, -1};
  std::sscanf(out.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
  return c;
}

TEST(FaceCapture, TheFirstPageShowsTheSpeakersFaceAndName) {
  const std::string game = ZV_GAME_DIR;
  if (!std::filesystem::exists(game + "/Graph/face01.png"))
    GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/face_capture";
  std::filesystem::remove_all(dir);
  const std::string folder = dir + "/game";
  std::filesystem::create_directories(folder);
  for (const char* part : {"Script", "Graph", "Sound"})
    if (std::filesystem::exists(game + "/" + part))
      std::filesystem::copy(game + "/" + part, folder + "/" + part, std::filesystem::copy_options::recursive);
  // Step 190: the story's first page waits for its key.
  std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_STEPS=191 ZORVELT_MSGBOX=ok ZORVELT_GAME=" +
                    folder + " ZORVELT_CAPTURE=" + dir + " ZORVELT_CAPTURE_STEPS=190 " + game + "/zorvelt 2>/dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string frame = dir + "/frame-190.png";
  ASSERT_TRUE(std::filesystem::exists(frame));
  // The face cell sits at (128, 472): the hair band on top, skin below the
  // mouth, the window's panel left of it.
  struct Probe {
    int x, y;
    Rgb want;
  } probes[] = {{176, 482, {0x40, 0x20, 0x10}}, {176, 557, {0xf4, 0xd0, 0xb0}}, {124, 520, {-1, -1, -1}}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    Rgb c = Pixel(frame, p.x, p.y);
    if (p.want.r < 0) {
      EXPECT_LT(c.r + c.g, 0x80);  // the dark panel, no face
    } else {
      EXPECT_NEAR(c.r, p.want.r, 2);
      EXPECT_NEAR(c.g, p.want.g, 2);
      EXPECT_NEAR(c.b, p.want.b, 2);
    }
  }
  // Her name beside the face, in the layout's yellow: a good share of the
  // 20 x 20 box at the name's place is yellow, the box after it has none.
  auto yellowShare = [&frame](int x, int y) {
    return std::atof(ReadCommand("convert " + frame + " -crop 20x20+" + std::to_string(x) + "+" + std::to_string(y) +
                                 " +repage -fx '(r>0.8&&g>0.8&&b<0.4)?1:0' -format '%[fx:mean]' info:")
                         .c_str());
  };
  EXPECT_GT(yellowShare(236, 470), 0.15);
  EXPECT_EQ(yellowShare(300, 470), 0.0);
  std::filesystem::remove_all(dir);
}

}  // namespace
