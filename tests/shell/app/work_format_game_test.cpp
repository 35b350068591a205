// The sample game started with global flag 1 (the desktop format ignored, so
// the framework takes A4R4G4B4 as its work format) shows the same frames as
// the game started without it: the engine runs headless on copies of the game
// folder whose global saves differ in that flag alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Pixels that differ between two frames.
long Difference(const fs::path& a, const fs::path& b) {
  const std::string out = game_run::ReadCommand("compare -metric AE " + a.string() + " " + b.string() + " null: 2>&1");
  return out.empty() ? -1 : std::atol(out.c_str());
}

constexpr long kGlobalFlagsAt = 4028;  // GlobalFlags in the global save, stored plain

TEST(WorkFormatGame, FlagOneShowsTheSameFramesAsThirtyTwoBits) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/zorvelt") || !fs::exists(game + "/Graph/bg_title.png"))
    GTEST_SKIP() << "the sample game is not built";
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "work_format_game";
  fs::remove_all(dir);

  // The engine writes the global save: a start script that turns saving on
  // and sets flag 1 over the start-up defaults.
  const fs::path maker = dir / "maker";
  fs::create_directories(maker / "game" / "Script");
  std::ofstream(maker / "game" / "Script" / "_system.qvs", std::ios::binary)
      << ":START\r\nILoadGbl\r\nIGblFlgSet 1\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  std::ofstream(maker / "tape.txt") << "# nothing\n";
  ASSERT_TRUE(game_run::RunTape(game, maker.string(), 5, "1"));
  std::string save = Slurp(maker / "game" / "Qz7m_gbl.dat");
  ASSERT_GT(save.size(), size_t(kGlobalFlagsAt));
  ASSERT_EQ(save[kGlobalFlagsAt] & 0x02, 0x02);  // flag 1
  ASSERT_EQ(save[kGlobalFlagsAt + 1] & 0x08, 0x08);  // flag 11: full screen, as by default

  // Two copies of the game: the same save with and without flag 1.
  const int steps[] = {100, 190, 320};
  const std::string captures = "100,190,320";
  for (const char* run : {"flag0", "flag1"}) {
    const fs::path d = dir / run;
    game_run::CopyGame(game, d.string());
    std::string s = save;
    if (std::string(run) == "flag0") s[kGlobalFlagsAt] = static_cast<char>(s[kGlobalFlagsAt] & ~0x02);
    std::ofstream(d / "game" / "Qz7m_gbl.dat", std::ios::binary) << s;
    std::ofstream(d / "tape.txt") << "# nothing\n";
    ASSERT_TRUE(game_run::RunTape(game, d.string(), 330, captures)) << run;
  }
  for (int step : steps) {
    SCOPED_TRACE(step);
    const std::string name = "frame-" + std::to_string(step) + ".png";
    ASSERT_TRUE(fs::exists(dir / "flag0" / name) && fs::exists(dir / "flag1" / name));
    EXPECT_EQ(Difference(dir / "flag0" / name, dir / "flag1" / name), 0);
  }
  // The frames compared are drawn ones: the title shows its sun over the
  // hills in the flag-1 run too.
  EXPECT_EQ(game_run::Pixel((dir / "flag1" / "frame-190.png").string(), 620, 380), "FFE8A0");
  fs::remove_all(dir);
}

}  // namespace
