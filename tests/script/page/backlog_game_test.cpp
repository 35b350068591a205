// The sample game's back-log window, headless: after three pages of the
// first day, B opens it on the newest page; the previous button leafs back
// to the narration (no voice: the voice button off), next comes forward to
// Aoi's first line, the voice button plays her voice again (its look while
// it plays, and after), a click on the bar's last third jumps to the newest
// page and the return button closes the window.  The captures show each
// step; the trace the voice asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;
using game_run::ColourBox;

namespace {

TEST(BacklogGame, TheWindowShowsScrollsAndReplaysAVoice) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/logparts.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/backlog_game";
  game_run::CopyGame(game, dir);
  // Pages 101 (narration), 102 and 103 (Aoi, voiced) are read by 450.  The
  // buttons: voice (60, 520), previous (480, 520), next (560, 520), return
  // (680, 520), each 64 x 32; the bar x 740, y 60, 24 x 400.
  Tape t;
  NewGame(&t);
  t.Key(300, kReturn).Key(330, kReturn).Key(420, kReturn).Key(450, kReturn);
  t.Key(500, kKeyB).Click(520, kLogPrevious).Click(540, kLogPrevious).Click(560, kLogNext);
  t.Click(580, kLogVoice).Move(586, {92, 560});
  t.Click(640, {752, 440}).Click(660, kLogReturn).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 680, "495,510,530,550,570,590,630,650,670"));
  auto png = [&](int step) { return dir + "/frame-" + std::to_string(step) + ".png"; };
  auto at = [&](int step, Point p) { return Frame(png(step)).At(p.x, p.y); };
  const char* kThumb = "#FFD040";
  constexpr int kDisabled = 0x505050, kNormal = 0x3060C0, kPlaying = 0xC03030;
  const Point voice{64, 536}, previous{484, 536}, next{564, 536}, back{684, 536};

  // Closed before B: no thumb anywhere, the story's face in its place.
  EXPECT_EQ(ColourBox(png(495), kThumb), "");
  // Step 510: the newest of three pages, the thumb in the bar's last third;
  // next is off at the last page.
  EXPECT_EQ(ColourBox(png(510), kThumb), "24x134+740+326");
  EXPECT_EQ(at(510, next), kDisabled);
  EXPECT_EQ(at(510, previous), kNormal);
  EXPECT_EQ(at(510, voice), kNormal);
  EXPECT_EQ(at(510, back), kNormal);
  // Steps 530 and 550: the previous button leafs back page by page, down to
  // the narration, which has no voice.
  EXPECT_EQ(ColourBox(png(530), kThumb), "24x133+740+193");
  EXPECT_EQ(ColourBox(png(550), kThumb), "24x133+740+60");
  EXPECT_EQ(at(550, previous), kDisabled);
  EXPECT_EQ(at(550, voice), kDisabled);
  // Step 570: next again; 590: her voice plays again; 630: it has ended.
  EXPECT_EQ(ColourBox(png(570), kThumb), "24x133+740+193");
  EXPECT_EQ(at(590, voice), kPlaying);
  EXPECT_EQ(at(630, voice), kNormal);
  // Step 650: the click on the bar's last third; 670: closed by return.
  EXPECT_EQ(ColourBox(png(650), kThumb), "24x134+740+326");
  EXPECT_EQ(ColourBox(png(670), kThumb), "");
  EXPECT_EQ(at(670, {82, 552}), 0xF4D0B0) << "the story's face is back";

  std::map<int, long> regs = game_run::TraceRegisters(dir + "/trace.txt");
  EXPECT_EQ(regs[3096], 1) << "the window opened once";
  // The voice asked for: "01_00001" from register 3097 on.
  EXPECT_EQ(regs[3097], 0x305F3130) << "\"01_0\"";
  EXPECT_EQ(regs[3098], 0x31303030) << "\"0001\"";
  std::ifstream trace(dir + "/trace.txt");
  int plays = 0;
  for (std::string line; std::getline(trace, line);)
    if (line.find("PcmPlay 20+@[170], R_BL_NAME") != std::string::npos) ++plays;
  EXPECT_EQ(plays, 1);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
