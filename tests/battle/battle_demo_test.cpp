// The sample game's battle played through headless with an input tape: the
// knight walks next to the bandit, picks the blow in the skill menu and
// strikes; the bandit strikes back on its turn; in the second round the
// knight strikes again and the bandit falls, and the victory's ending
// follows.  The captures show both unit sprites where their cells lie and
// the skill menu's rows; the trace's registers the winner, the rounds and
// what is left of both pools.  Played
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

#include <unistd.h>

#include "script/support/game_run.h"
#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace game_run;
using namespace sample_game;

namespace {

bool TraceHas(const std::string& trace, const std::string& text) {
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(BattleDemo, TheKnightWalksStrikesAndWinsInTwoRounds) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/unit01.png") || !fs::exists(game + "/zorvelt"))
    GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/battle_demo";
  // Straight at the battle: its loop runs from step 1.  The first round at
  // fixed steps (nothing before it depends on the computer's worker); from
  // the second round on a cycle of the same four inputs, each passed over by
  // every state it does not fit, until the battle ends.
  CopyStartingAt(game, dir, "battle", "BATTLE_SCENE");
  Tape t;
  t.Move(1, {400, 300});
  BattleWin(&t, 1);
  t.Write(dir + "/tape.txt");
  ASSERT_TRUE(RunTape(game, dir, 1200, "81,200,295,361,1000,1199"));
  std::map<int, long> regs = TraceRegisters(dir + "/trace.txt");
  EXPECT_EQ(regs[3652], 1) << "the player won";
  EXPECT_EQ(regs[3007], 1) << "and the ending knows";
  EXPECT_EQ(regs[3653], 2) << "in the second round";
  EXPECT_EQ(regs[3655], 25) << "the bandit struck once";
  EXPECT_EQ(regs[3656], 0);

  // The camera rests on the acting unit, whose body (16 x 34) stands at the
  // screen's centre; the other unit shows where its cell lies from there.
  const std::string centre = "16x34+392+206";
  auto frame = [&](int step) { return dir + "/frame-" + std::to_string(step) + ".png"; };
  // Step 81, the knight's move choice: he on (0, 0), the bandit two cells
  // down the diagonal; the menu's header row at the right, inside the frame.
  EXPECT_EQ(ColourBox(frame(81), "#2050e0"), centre);
  EXPECT_EQ(ColourBox(frame(81), "#d02020"), "16x34+392+278");
  EXPECT_EQ(ColourBox(frame(81), "#6A3080"), "200x30+530+52");
  // Step 200, the skill list after the walk to (1, 2): the bandit one cell
  // along x and a step lower; the header and the plain rows below it, the
  // rows' right ends inside the frame.
  EXPECT_EQ(ColourBox(frame(200), "#2050e0"), centre);
  EXPECT_EQ(ColourBox(frame(200), "#d02020"), "16x34+428+236");
  EXPECT_EQ(ColourBox(frame(200), "#6A3080"), "200x30+530+52");
  EXPECT_EQ(ColourBox(frame(200), "#304060"), "236x99+559+87");
  // Step 295, the facing: the blow and "向きを選ぶ" as headers and the back
  // row indented below them are the only rows; the four facing rows the
  // battle adds show nothing (a row whose cell is missing would show what
  // its picture row last held, the skill list's "戻る").
  EXPECT_EQ(ColourBox(frame(295), "#6A3080"), "205x65+530+52");
  EXPECT_EQ(ColourBox(frame(295), "#304060"), "200x30+589+121");
  // Step 361, the computer's turn: the camera on the bandit, the menu closed.
  EXPECT_EQ(ColourBox(frame(361), "#d02020"), centre);
  EXPECT_EQ(ColourBox(frame(361), "#2050e0"), "16x34+356+176");
  EXPECT_EQ(ColourBox(frame(361), "#6A3080"), "");
  // Step 1000: the bandit is gone, the win banner over the field; by 1199
  // the victory's night has come.
  EXPECT_EQ(ColourBox(frame(1000), "#d02020"), "");
  EXPECT_EQ(ColourBox(frame(1000), "#f0c020"), "320x80+240+120");
  EXPECT_EQ(ColourBox(frame(1199), "#2050e0"), "");
  EXPECT_TRUE(TraceHas(dir + "/trace.txt", "\tending\t"));
  if (!HasFailure()) fs::remove_all(dir);
}

// The same battle on the same tape three times over, the runs side by side:
// every frame from its first step to the victory banner is the same in all
// three, the bandit's turns and the searches of the computer's worker among
// them.  Each run has a folder of its own process, so that the engines of an
// earlier, interrupted run cannot still be writing into it.
TEST(BattleDemo, ThreeRunsOfOneTapeShowTheSameFrames) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/unit01.png") || !fs::exists(game + "/zorvelt"))
    GTEST_SKIP() << "the sample game is not built";
  constexpr int kFirst = 1, kEnd = 1001;  // the banner shows by step 1000
  std::string steps;
  for (int s = kFirst; s < kEnd; ++s) steps += (s > kFirst ? "," : "") + std::to_string(s);
  Tape t;
  t.Move(1, {400, 300});
  BattleWin(&t, 1);
  std::vector<std::string> dirs;
  std::vector<std::future<bool>> runs;
  for (int r = 0; r < 3; ++r) {
    dirs.push_back(std::string(ZV_BINARY_DIR) + "/battle_repeat-" + std::to_string(getpid()) + "-" +
                   std::to_string(r));
    CopyStartingAt(game, dirs.back(), "battle", "BATTLE_SCENE");
    t.Write(dirs.back() + "/tape.txt");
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
