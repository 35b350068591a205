// The sample game played from the title to its endings and out through its
// quit menu in one headless run of the engine, on one input tape:
//  - play 1: a new game, the name typed, the first day's pages (a slot save,
//    the back-log, auto mode), the park, the map's park, the battle won, the
//    victory with the medal, back at the title;
//  - play 2: the slot loaded from the title, skip mode over the pages read,
//    the book and its movie, the map's shopping street, the battle lost, the
//    defeat, back at the title, 終了 and "はい".
// A captured frame of every scene is checked by pixels of that scene; the
// trace and the global save show which ways were taken.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/support/game_run.h"
#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

Tape PlayThrough() {
  Tape t;
  // ---- Play 1 ----
  NewGame(&t);
  t.Text(150, "Ken");
  t.Key(290, kReturn);             // page 101 ends; 102 begins
  t.Key(330, kReturn);             // 102's text shown whole
  t.Key(380, kKeyS);               // the save screen
  t.Click(420, SlotRow(0)).Move(430, kAway);
  t.Key(500, kKeyB);               // the back-log, on the newest page
  t.Click(540, kLogPrevious);
  t.Click(580, kLogReturn);
  t.Key(620, kReturn);             // page 103
  t.Click(660, ButtonAt(kAuto)).Move(670, kAway);  // the pages turn by themselves
  t.Click(820, kAnswerPark).Move(830, kAway);
  t.Click(1560, kMapPark).Move(1570, kAway);
  t.Key(1800, kReturn).Key(1860, kReturn).Key(1920, kReturn);
  BattleWin(&t, 1961);             // the clicks also turn the victory's pages and its card
  // ---- Play 2 ----
  t.Click(3500, kContinue);
  t.Click(3540, SlotRow(0)).Move(3550, kAway);
  t.Click(3600, ButtonAt(kSkip)).Move(3610, kAway);
  t.Click(3700, kAnswerBook).Move(3710, kAway);
  for (int s = 3830; s <= 4130; s += 60) t.Key(s, kReturn);
  t.Click(4320, kMapShop).Move(4330, kAway);
  for (int s : {4490, 4520, 4560, 4640, 4680}) t.Key(s, kReturn);
  BattleWait(&t, 4721, 5900);
  for (int s : {6060, 6100, 6140, 6200}) t.Key(s, kReturn);
  t.Click(6400, kQuit);
  t.Click(6450, kQuitYes);
  return t;
}

// A pixel a scene shows: the frame of `step`, exactly this colour.
struct Spot {
  int step, x, y, rgb;
  const char* what;
};

const Spot kSpots[] = {
    {58, 620, 380, 0xFFE8A0, "title: the sun over the hills"},
    {63, 277, 357, 0xFFD040, "title: the frame of はじめから under the pointer"},
    {360, 82, 552, 0xF4D0B0, "page 102: Aoi's face"},
    {360, 82, 470, 0x6A3A18, "page 102: Aoi's hair"},
    {440, 92, 130, 0xFFD040, "save screen: slot 1 lit"},
    {510, 752, 360, 0xFFD040, "back-log: the thumb on the newer half of the bar"},
    {550, 752, 160, 0xFFD040, "back-log: after 前, the thumb on the older half"},
    {600, 82, 552, 0xF4D0B0, "back-log closed: the face again"},
    {700, 430, 450, 0xC89020, "auto mode: its button switched on"},
    {822, 187, 170, 0xFFD040, "choice: the park's answer lit"},
    {1100, 120, 200, 0x3F9444, "the park: a tree"},
    {1540, 110, 335, 0x70A860, "map: the park"},
    {1540, 160, 400, 0x2040E0, "map: Aoi at the park"},
    {1580, 633, 380, 0xE020E0, "map: the park's marker flown in"},
    {1750, 82, 552, 0xF4D0B0, "day 2, the park: Aoi's face"},
    {2960, 400, 160, 0xF0C020, "battle: the victory banner"},
    {3470, 620, 380, 0xFFE8A0, "back at the title"},
    {3580, 82, 552, 0xF4D0B0, "play 2: page 102 loaded"},
    {3800, 565, 125, 0x704A30, "home: the bookshelf"},
    {4100, 400, 180, 0xE8E0CC, "home: the picture still again after the movie"},
    {4330, 633, 380, 0x20C0C0, "map: the shopping street's marker"},
    {4460, 82, 470, 0x181820, "shopping street: Mio's hair"},
    {4460, 108, 481, 0xD02030, "shopping street: Mio's ribbon"},
    {5900, 300, 160, 0x303040, "battle: the defeat banner"},
    {6050, 104, 511, 0x202020, "the defeat: Aoi's worried face"},
    {6300, 620, 380, 0xFFE8A0, "back at the title again"},
};

// Every trace line of the main script that ran `command`, as "STEP".
std::vector<int> StepsOf(const std::string& trace, const std::string& script, const std::string& command) {
  std::vector<int> steps;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.find("\t1500\t" + script + "\t") != std::string::npos && l.size() > command.size() &&
        l.compare(l.size() - command.size(), command.size(), command) == 0)
      steps.push_back(std::atoi(l.c_str()));
  return steps;
}

TEST(PlayThrough, BothWaysFromTheTitleToTheEndingsAndOutThroughTheQuitMenu) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/zorvelt") || !fs::exists(game + "/Movie/legend01.mpg"))
    GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/playthrough";
  game_run::CopyGame(game, dir);
  PlayThrough().Write(dir + "/tape.txt");
  std::string captures;
  for (const Spot& s : kSpots) captures += std::to_string(s.step) + ",";
  captures += "160,2000,3200,3240,3530,3950,3990,6460";
  // The quit ends the run before the step count, with the quit's own code.
  EXPECT_EQ(game_run::RunTapeStatus(game, dir, 7000, captures), 1);
  auto frame = [&](int step) { return dir + "/frame-" + std::to_string(step) + ".png"; };
  EXPECT_FALSE(fs::exists(frame(6460))) << "the program ended at the quit";

  for (const Spot& s : kSpots) {
    const Frame f(frame(s.step));
    ASSERT_TRUE(f.Loaded()) << s.what;
    EXPECT_EQ(f.At(s.x, s.y), s.rgb) << s.what << " (step " << s.step << ")" << std::hex;
  }
  // The name entry: "Ken" typed, in yellow in its field.
  EXPECT_GT(Frame(frame(160)).Count(200, 266, 400, 40, 0xFFFF00, 30), 50) << "the name typed";
  // The load screen of play 2: slot 1's thumbnail, the town's sky.
  const int thumb = Frame(frame(3530)).At(110, 95);
  EXPECT_GT(thumb & 255, ((thumb >> 16) & 255) + 30) << "the load screen's thumbnail" << std::hex << thumb;
  // The battle: the knight (blue) and the bandit (red) on the field.
  const Frame battle(frame(2000));
  EXPECT_GT(battle.Count(300, 150, 200, 200, 0x2050E0, 0), 100) << "the knight";
  EXPECT_GT(battle.Count(300, 150, 200, 200, 0xD02020, 0), 100) << "the bandit";
  // The medal turns in 3D over the night: its gold shows, narrower as it turns.
  const int gold1 = Frame(frame(3200)).Count(336, 126, 128, 128, 0xF8D858, 24);
  const int gold2 = Frame(frame(3240)).Count(336, 126, 128, 128, 0xF8D858, 24);
  EXPECT_GT(gold1, 500);
  EXPECT_GT(gold2, 100);
  EXPECT_NE(gold1, gold2);
  // The movie's picture in the frame on the wall changes while it plays.
  const Frame m1(frame(3950)), m2(frame(3990));
  int changed = 0;
  for (int y = 100; y < 260; y += 4)
    for (int x = 290; x < 510; x += 4) changed += m1.At(x, y) != m2.At(x, y);
  EXPECT_GT(changed, 50);

  // The ways taken: the park and the victory, then the book and the defeat.
  const std::string trace = dir + "/trace.txt";
  const std::vector<int> won = StepsOf(trace, "battle", "@[R_BT_WINNER]=1;");
  const std::vector<int> lost = StepsOf(trace, "battle", "@[R_BT_WINNER]=2;");
  ASSERT_EQ(won.size(), 1u);
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_LT(won[0], 3500);
  EXPECT_GT(lost[0], 3500);
  EXPECT_EQ(StepsOf(trace, "story02", "IPageStart 201, 0").size(), 1u);
  EXPECT_EQ(StepsOf(trace, "story03", "IPageStart 302, 0").size(), 1u);
  // Play 2 began at the loaded page: page 101 was not told again, and skip
  // mode ran through pages 103 and 104, read before, in two steps.
  const std::vector<int> p101 = StepsOf(trace, "story01", "IPageStart 101, 0");
  for (int s : p101) EXPECT_LT(s, 3500) << "page 101 after the load";
  const std::vector<int> p104 = StepsOf(trace, "story01", "IPageStart 104, 0");
  ASSERT_EQ(p104.size(), 2u);
  const std::vector<int> p103 = StepsOf(trace, "story01", "IPageStart 103, 0");
  ASSERT_GE(p103.size(), 2u);
  EXPECT_LE(p104[1] - p103.back(), 2);
  // Auto mode turned pages 103 and 104 without a key.
  EXPECT_GT(p104[0], 670);
  EXPECT_LT(p104[0], 820);
  // Both endings are kept in the global save (value 110, bit 0 and bit 1).
  std::ifstream g(dir + "/game/Qz7m_gbl.dat", std::ios::binary);
  std::string save((std::istreambuf_iterator<char>(g)), std::istreambuf_iterator<char>());
  ASSERT_GE(save.size(), 4156u + 4 * 111);
  int32_t endings = 0;
  std::memcpy(&endings, save.data() + 4156 + 4 * 110, 4);
  EXPECT_EQ(endings, 3);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
