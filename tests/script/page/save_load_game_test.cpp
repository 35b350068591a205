// The sample game saves at a page and a second run loads it: the engine runs
// headless twice on a game folder of its own with input tapes.  Run 1 saves
// page 102 into slot 1 from the save screen (S); the slot file, its
// thumbnail and the read marks in the global save show it.  Run 2 opens the
// load screen from the title (つづきから), which shows the same thumbnail,
// loads the slot, goes on at page 102, and skip mode runs through the pages
// read in run 1 to the first page not read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Steps at which the main script began each page, in order.
std::vector<std::pair<int, std::string>> PageStarts(const std::string& trace) {
  std::vector<std::pair<int, std::string>> pages;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);) {
    const size_t at = l.find("\tIPageStart ");
    if (at != std::string::npos && l.find("\t1500\t") != std::string::npos)
      pages.push_back({std::atoi(l.c_str()), l.substr(at + 12, 3)});
  }
  return pages;
}

TEST(SaveLoadGame, ASecondRunLoadsTheSlotAndSkipsThePagesRead) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/saveback.png")) GTEST_SKIP() << "the sample game is not built";
  const std::string one = std::string(ZV_BINARY_DIR) + "/save_load_game";
  game_run::CopyGame(game, one);
  const fs::path folder = one + "/game";

  // Run 1: page 102 begins at 301; S opens the save screen, slot 1 takes the
  // save; Return then goes on to page 103.
  Tape t1;
  NewGame(&t1);
  t1.Key(300, kReturn).Key(380, kKeyS).Click(420, SlotRow(0)).Move(430, kAway).Key(500, kReturn);
  t1.Write(one + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, one, 600, "440"));
  const fs::path slot = folder / "Save" / "Qz7m_s01.dat";
  ASSERT_TRUE(fs::exists(slot));
  EXPECT_EQ(fs::file_size(slot), 214100u);
  // Read marks from offset 28: pages 101 and 102 ended, 103 waits at its end.
  const std::string global = Slurp(folder / "Qz7m_gbl.dat");
  ASSERT_GT(global.size(), 40u);
  EXPECT_EQ(static_cast<unsigned char>(global[28 + 12]) & 0xF0, 0xE0) << "pages 101..103, not 100";
  // The save screen shows the new save's thumbnail: the town's sky.
  const Frame saved(one + "/frame-440.png");
  const int sky = saved.At(110, 95);
  EXPECT_GT(sky & 255, ((sky >> 16) & 255) + 30) << std::hex << sky;

  // Run 2 on the same folder.
  Tape t2;
  t2.Move(1, kAway).Click(60, kContinue).Click(100, SlotRow(0)).Move(110, kAway);
  t2.Click(160, ButtonAt(kSkip)).Move(170, kAway);
  t2.Write(one + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, one, 260, "90"));
  // The load screen's slot 1 shows the saved thumbnail (the town's sky, and
  // nowhere the black of an empty slot); slot 2 is empty.
  const Frame load(one + "/frame-90.png");
  const int loadedSky = load.At(110, 95);
  EXPECT_GT(loadedSky & 255, ((loadedSky >> 16) & 255) + 30) << std::hex << loadedSky;
  EXPECT_EQ(load.Count(103, 88, 112, 84, 0, 0), 0);
  EXPECT_EQ(load.Count(103, 206, 112, 84, 0, 0), 112 * 84);
  // The load went on at page 102; skip mode ran through 102's end and page
  // 103 (read) to page 104 (not read), where it stopped.
  const auto pages = PageStarts(one + "/trace.txt");
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].second, "102");
  EXPECT_LT(pages[0].first, 110);
  EXPECT_EQ(pages[1].second, "103");
  EXPECT_EQ(pages[2].second, "104");
  EXPECT_GT(pages[1].first, 160);
  EXPECT_LE(pages[2].first - pages[1].first, 2);
  if (!HasFailure()) fs::remove_all(one);
}

}  // namespace
