// The sample game's event map, headless: a first run finds the step at
// which the map opens (the story and the choice before it wait for the
// player); a second run with the same tape points at the park through the
// hit map, clicks it, and then points at the shopping street's character.
// The captures show the place markers flown in, the trace the date
// registers and the choice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::ReadCommand;

struct Rgb {
  int r = -1, g = -1, b = -1;
};

Rgb Pixel(const std::string& png, int x, int y) {
  char fx[200];
  std::snprintf(fx, sizeof fx, "'%%[fx:int(255*p{%d,%d}.r)] %%[fx:int(255*p{%d,%d}.g)] %%[fx:int(255*p{%d,%d}.b)]'", x,
                y, x, y, x, y);
  Rgb c;
  std::sscanf(ReadCommand("convert " + png + " -format " + fx + " info:").c_str(), "%d %d %d", &c.r, &c.g, &c.b);
  return c;
}

class EventMapCapture : public testing::Test {
 protected:
  void SetUp() override {
    const std::string game = ZV_GAME_DIR;
    if (!fs::exists(game + "/Graph/evmap01.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
    dir_ = std::string(ZV_BINARY_DIR) + "/event_map_capture";
    fs::remove_all(dir_);
  }
  // A fresh copy of the game for every run: a run leaves saves behind that
  // the next one would load.
  void FreshGame() {
    const std::string game = ZV_GAME_DIR;
    fs::remove_all(dir_ + "/game");
    fs::create_directories(dir_ + "/game");
    for (const char* part : {"Script", "Graph", "Dat", "Sound"})
      if (fs::exists(game + "/" + part)) fs::copy(game + "/" + part, dir_ + "/game/" + part, fs::copy_options::recursive);
  }
  void TearDown() override {
    if (!HasFailure() && !dir_.empty()) fs::remove_all(dir_);
  }
  // Runs the engine; returns the first step that ran a line of calendar.qvs
  // (0 when none) and the registers left at exit.
  int Run(const std::string& tape, int steps, const std::string& captures, std::map<int, long>* regs) {
    FreshGame();
    std::ofstream(dir_ + "/tape.txt") << tape;
    const std::string trace = dir_ + "/trace.txt";
    std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok ZORVELT_STEPS=" +
                      std::to_string(steps) + " ZORVELT_GAME=" + dir_ + "/game ZORVELT_INPUT=" + dir_ +
                      "/tape.txt ZORVELT_TRACE=" + trace + " ZORVELT_CAPTURE=" + dir_ +
                      " ZORVELT_CAPTURE_STEPS=" + captures + " " + ZV_GAME_DIR + "/zorvelt 2>/dev/null";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    int first = 0;
    std::ifstream t(trace);
    for (std::string l; std::getline(t, l);) {
      if (!first && l.find("\tcalendar\t") != std::string::npos) first = std::atoi(l.c_str());
      if (l.rfind("reg ", 0) == 0) {
        int n = 0;
        long v = 0;
        if (std::sscanf(l.c_str(), "reg %d %ld", &n, &v) == 2) (*regs)[n] = v;
      }
    }
    return first;
  }
  std::string dir_;
};

TEST_F(EventMapCapture, PointingZoomsThePlaceAndAClickChoosesIt) {
  // Return turns the pages of the scenes before the map, and the cancel
  // button closes their questions; the main loop then opens the map.  The
  // same presses, up to that step, are replayed in the second run.
  std::vector<std::pair<int, std::string>> before = {{1, "mouse 10 590"}};
  for (int step = 200; step <= 1500; step += 50) {
    before.push_back({step, "key-down 0x1C"});
    before.push_back({step + 1, "key-up 0x1C"});
    before.push_back({step + 25, "button-down 1"});
    before.push_back({step + 26, "button-up 1"});
  }
  auto tapeUpTo = [&](int last) {
    std::string t;
    for (auto& [step, what] : before)
      if (step < last) t += std::to_string(step) + " " + what + "\n";
    return t;
  };
  std::map<int, long> regs;
  const int start = Run(tapeUpTo(1600), 1600, "1", &regs);
  ASSERT_GT(start, 0) << "the map did not open";
  // The dates the scene read: first day 2005-03-31 (Thursday, 大安), and
  // 2005-03-21, the substitute holiday after the equinox (先勝).
  EXPECT_EQ(regs[3210], 2005);
  EXPECT_EQ(regs[3211], 3);
  EXPECT_EQ(regs[3212], 31);
  EXPECT_EQ(regs[3213], 4);
  EXPECT_EQ(regs[3215], 0xD896);                      // 木
  EXPECT_EQ(static_cast<uint32_t>(regs[3216]), 0xC088E591u);  // 大安
  EXPECT_EQ(regs[3222], 21);
  EXPECT_EQ(regs[3223], 0);
  EXPECT_EQ(regs[3224], 0x900000);
  EXPECT_EQ(regs[3232], 2005);
  EXPECT_EQ(regs[3234], 15);

  // The characters are up after the fade (90 frames) and the rise (30).
  const int s = start + 130;
  std::string tape = tapeUpTo(start);
  tape += std::to_string(s) + " mouse 205 340\n";  // the park on the hit map, off the sprite
  tape += std::to_string(s + 20) + " button-down 0\n" + std::to_string(s + 21) + " button-up 0\n";
  tape += std::to_string(s + 30) + " mouse 740 530\n";  // onto the other character
  const std::string caps = std::to_string(s - 2) + "," + std::to_string(s + 15) + "," + std::to_string(s + 50);
  regs.clear();
  ASSERT_EQ(Run(tape, s + 52, caps, &regs), start);
  EXPECT_EQ(regs[3230], 1);  // the park's event was chosen

  auto frame = [&](int step) { return dir_ + "/frame-" + std::to_string(step) + ".png"; };
  // Before pointing: the map, both characters standing, no place marker.
  Rgb map = Pixel(frame(s - 2), 690, 380);
  EXPECT_EQ(map.r, 0xD8) << map.g;
  Rgb aki = Pixel(frame(s - 2), 160, 400);
  EXPECT_GT(aki.b, 0xC0);
  EXPECT_LT(aki.r, 0x60);
  // Pointed at the park: its marker stands at the zoom point.
  Rgb zoomed = Pixel(frame(s + 15), 690, 380);
  EXPECT_GT(zoomed.r, 0xC0);
  EXPECT_LT(zoomed.g, 0x40);
  EXPECT_GT(zoomed.b, 0xC0);
  // Then the shopping street's marker has taken its place.
  Rgb shop = Pixel(frame(s + 50), 690, 380);
  EXPECT_LT(shop.r, 0x40);
  EXPECT_GT(shop.g, 0xA0);
  EXPECT_GT(shop.b, 0xA0);
}

}  // namespace
