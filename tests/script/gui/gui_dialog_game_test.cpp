// The sample game's settings window (GUI window 1) through the engine
// executable, headless: 設定 on the title opens it; the button under the
// pointer lights, a click marks the chosen text speed, − shortens the music
// bar, Esc closes it.  The settings are in the global save at once, and the
// next start shows them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

constexpr int kPlain = 0x26345E, kHovered = 0x4868C8, kChosen = 0xC89020, kBarGreen = 0x58C070;

// The music bar's filled pixels (160 x 14 at 377, 242).
int MusicBar(const Frame& f) { return f.Count(377, 242, 170, 14, kBarGreen, 0); }

int32_t GlobalValue(const std::string& save, int n) {
  int32_t v = 0;
  if (save.size() >= 4156 + 4u * (n + 1)) std::memcpy(&v, save.data() + 4156 + 4 * n, 4);
  return v;
}

TEST(GuiDialogGame, ButtonsLightAClickSetsASettingAndTheGlobalSaveKeepsIt) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/cfgparts.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/gui_dialog_game";
  game_run::CopyGame(game, dir);
  Tape t;
  t.Move(1, kAway).Click(60, kSettings).Move(80, kSpeedFast).Click(100, kSpeedFast).Click(130, kMusicDown);
  t.Key(170, kEsc).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 200, "59,90,120,150,190"));
  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  // Step 90: 速い lit under the pointer, 普通 (the first run's speed) chosen.
  EXPECT_EQ(frame(90).At(470, 180), kHovered);
  EXPECT_EQ(frame(90).At(380, 180), kChosen);
  // Step 120: the click chose 速い; 普通 is plain again.
  EXPECT_EQ(frame(120).At(470, 180), kChosen);
  EXPECT_EQ(frame(120).At(380, 180), kPlain);
  // The music bar: 70 of 100 (112 pixels a row), then 60 (96).
  EXPECT_EQ(MusicBar(frame(120)), 112 * 14);
  EXPECT_EQ(MusicBar(frame(150)), 96 * 14);
  // Step 190: Esc closed it; the title's sky is back where its panel was.
  EXPECT_EQ(frame(190).At(160, 110), frame(59).At(160, 110));
  std::map<int, long> regs = game_run::TraceRegisters(dir + "/trace.txt");
  EXPECT_EQ(regs[1], 60) << "the engine's music volume";
  std::ifstream in(dir + "/game/Qz7m_gbl.dat", std::ios::binary);
  const std::string save((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(GlobalValue(save, 101), 1) << "text speed 速い";
  EXPECT_EQ(GlobalValue(save, 103), 60) << "music volume";

  // The next start on the same folder: the window opens with them.
  Tape again;
  again.Move(1, kAway).Click(60, kSettings).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 90, "80"));
  EXPECT_EQ(frame(80).At(470, 180), kChosen);
  EXPECT_EQ(MusicBar(frame(80)), 96 * 14);
  EXPECT_EQ(game_run::TraceRegisters(dir + "/trace.txt")[3050], 1);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
