// The sample game's battle played through headless with an input tape: the
// knight walks next to the soldier, picks the blow in the skill menu and
// strikes; the computer strikes back on its turn; in the second round the
// knight strikes again and the soldier falls.  The captures show both unit
// sprites where their cells lie and the skill menu's rows; the trace's
// registers the winner, the rounds and what is left of both pools.  Played
// three times on one tape, the runs show the same frame at every step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "script/support/game_run.h"

namespace fs = std::filesystem;
using namespace game_run;

namespace {

// The tape: the first round at fixed steps; from the second round on a cycle
// of the same four inputs, each ignored by every state it does not fit,
// until the battle ends.
std::string Tape() {
  std::string t = "1 mouse 400 300\n"
                  "950 mouse 380 284\n985 button-down 0\n986 button-up 0\n"  // walk to (1, 2)
                  "1100 key-down 0x1E\n1101 key-up 0x1E\n"                     // A: the blow
                  "1140 mouse 440 272\n1150 button-down 0\n1151 button-up 0\n" // the soldier
                  "1200 button-down 0\n1201 button-up 0\n";                    // facing him
  for (int s = 1400; s < 2300; s += 160) {
    auto at = [&](int d, const std::string& e) { t += std::to_string(s + d) + " " + e + "\n"; };
    at(0, "mouse 405 240");  // its own cell: stay and open the skills
    at(2, "button-down 0");
    at(3, "button-up 0");
    at(40, "key-down 0x1E");
    at(41, "key-up 0x1E");
    at(80, "mouse 440 272");
    at(82, "button-down 0");
    at(83, "button-up 0");
    at(120, "button-down 0");
    at(121, "button-up 0");
  }
  return t;
}

TEST(BattleDemo, TheKnightWalksStrikesAndWinsInTwoRounds) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/unit01.png") || !fs::exists(game + "/zorvelt"))
    GTEST_SKIP() << "the sample game is not built yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/battle_demo";
  CopyGame(game, dir);
  std::ofstream(dir + "/tape.txt") << Tape();
  ASSERT_TRUE(RunTape(game, dir, 2600, "980,1099,1260,2599"));
  std::map<int, long> regs = TraceRegisters(dir + "/trace.txt");
  EXPECT_EQ(regs[3652], 1) << "the player won";
  EXPECT_EQ(regs[3653], 2) << "in the second round";
  EXPECT_EQ(regs[3655], 85) << "the computer struck once";
  EXPECT_EQ(regs[3656], 0);

  // The camera rests on the acting unit, whose body (16 x 34) stands at the
  // screen's centre; the other unit shows where its cell lies from there.
  const std::string centre = "16x34+392+206";
  // Step 980, the knight's move choice: he on (0, 0), the soldier two cells
  // down the diagonal; the menu's top entry (its header look) at the right.
  EXPECT_EQ(ColourBox(dir + "/frame-980.png", "#2050e0"), centre);
  EXPECT_EQ(ColourBox(dir + "/frame-980.png", "#d02020"), "16x34+392+278");
  EXPECT_EQ(Pixel(dir + "/frame-980.png", 760, 67), "6A3080");
  // Step 1099, the skill list after the walk to (1, 2): the soldier one cell
  // along x and a step lower; the header and the plain rows below it.
  EXPECT_EQ(ColourBox(dir + "/frame-1099.png", "#2050e0"), centre);
  EXPECT_EQ(ColourBox(dir + "/frame-1099.png", "#d02020"), "16x34+428+236");
  EXPECT_EQ(Pixel(dir + "/frame-1099.png", 760, 67), "6A3080");
  EXPECT_EQ(Pixel(dir + "/frame-1099.png", 760, 110), "304060");
  // Step 1260, the computer's turn: the camera on the soldier, the menu closed.
  EXPECT_EQ(ColourBox(dir + "/frame-1260.png", "#d02020"), centre);
  EXPECT_EQ(ColourBox(dir + "/frame-1260.png", "#2050e0"), "16x34+356+176");
  EXPECT_EQ(ColourBox(dir + "/frame-1260.png", "#6A3080"), "");
  // The end: the field closed, the win banner left.
  EXPECT_EQ(ColourBox(dir + "/frame-2599.png", "#d02020"), "");
  EXPECT_EQ(ColourBox(dir + "/frame-2599.png", "#2050e0"), "");
  EXPECT_EQ(ColourBox(dir + "/frame-2599.png", "#f0c020"), "320x80+240+120");
  if (!HasFailure()) fs::remove_all(dir);
}

// The same battle on the same tape three times over, the runs side by side:
// every frame from just before the field opens to the victory banner is the
// same in all three, the computer's turns and their searches among them.
TEST(BattleDemo, ThreeRunsOfOneTapeShowTheSameFrames) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/unit01.png") || !fs::exists(game + "/zorvelt"))
    GTEST_SKIP() << "the sample game is not built yet";
  constexpr int kFirst = 900, kEnd = 1900;  // the banner shows from about 1860
  std::string steps;
  for (int s = kFirst; s < kEnd; ++s) steps += (s > kFirst ? "," : "") + std::to_string(s);
  std::vector<std::string> dirs;
  std::vector<std::future<bool>> runs;
  for (int r = 0; r < 3; ++r) {
    dirs.push_back(std::string(ZV_BINARY_DIR) + "/battle_repeat" + std::to_string(r));
    CopyGame(game, dirs.back());
    std::ofstream(dirs.back() + "/tape.txt") << Tape();
    runs.push_back(std::async(std::launch::async, RunTape, game, dirs.back(), kEnd, steps));
  }
  for (auto& r : runs) ASSERT_TRUE(r.get());
  auto bytes = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  };
  for (int s = kFirst; s < kEnd; ++s) {
    const std::string name = "/frame-" + std::to_string(s) + ".png";
    const std::vector<char> first = bytes(dirs[0] + name);
    ASSERT_FALSE(first.empty()) << "no frame at step " << s;
    for (int r = 1; r < 3; ++r) ASSERT_EQ(bytes(dirs[r] + name), first) << "run " << r << " differs at step " << s;
  }
  EXPECT_EQ(ColourBox(dirs[0] + "/frame-" + std::to_string(kEnd - 1) + ".png", "#f0c020"), "320x80+240+120")
      << "the battle was won by the end";
  if (!HasFailure())
    for (const std::string& d : dirs) fs::remove_all(d);
}

}  // namespace
