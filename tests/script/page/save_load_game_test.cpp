// The sample game saves at a page and a second run loads it: the engine runs
// headless twice on a game folder of its own with input tapes; the slot
// file, the read marks in the global save, the trace and the captures show
// that the second run continues at the saved page and knows the pages read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::ReadCommand;

// Presses of the decide key (Return) at these steps, one step long.
void WriteTape(const fs::path& path, const std::vector<int>& presses) {
  std::ofstream tape(path);
  tape << "# decide presses\n";
  for (int s : presses) tape << s << " key-down 0x1C\n" << s + 1 << " key-up 0x1C\n";
}

int RunEngine(const fs::path& folder, const fs::path& out, int steps, const std::string& captures) {
  fs::create_directories(out);
  std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_CAPTURE ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok ZORVELT_STEPS=" +
                    std::to_string(steps) + " ZORVELT_GAME=" + folder.string() + " ZORVELT_INPUT=" +
                    (out / "tape.txt").string() + " ZORVELT_CAPTURE=" + out.string() +
                    " ZORVELT_CAPTURE_STEPS=" + captures + " ZORVELT_TRACE=" + (out / "trace.txt").string() + " " +
                    std::string(ZV_GAME_DIR) + "/zorvelt 2>" + (out / "err.txt").string();
  int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

int Register(const std::string& trace, int n) {
  const std::string key = "reg " + std::to_string(n) + " ";
  size_t at = trace.find(key);
  return at == std::string::npos ? 0 : std::atoi(trace.c_str() + at + key.size());
}

// Largest channel difference of two frames inside the message window.
int WindowDifference(const fs::path& a, const fs::path& b) {
  std::string v = ReadCommand("convert " + a.string() + " " + b.string() +
                              " -compose difference -composite -crop 560x120+120+460 +repage -format "
                              "'%[fx:int(255*maxima)]' info:");
  return std::atoi(v.c_str());
}

TEST(SaveLoadGame, SecondRunLoadsTheSlotAndKnowsThePagesRead) {
  const fs::path game = ZV_GAME_DIR;
  if (!fs::exists(game / "zorvelt") || !fs::exists(game / "Script" / "pages.qvs"))
    GTEST_SKIP() << "the sample game is not built";
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "save_load_game";
  fs::remove_all(dir);
  const fs::path folder = dir / "game";
  fs::create_directories(folder);
  for (const char* part : {"Script", "Graph", "Sound", "Dat"})
    if (fs::exists(game / part)) fs::copy(game / part, folder / part, fs::copy_options::recursive);
  // The scenes told before this one (the story and its choice) are left out
  // of the copy, so the tapes do not depend on how they play.
  {
    std::string start = Slurp(folder / "Script" / "_system.qvs");
    for (const char* scene : {"ExtCall \"story01\", \"STORY_START\"\r\n", "ExtCall \"choice\", \"CHOICE_START\"\r\n"}) {
      size_t at = start.find(scene);
      if (at != std::string::npos) start.erase(at, std::strlen(scene));
    }
    ASSERT_NE(start.find("ExtCall \"pages\""), std::string::npos);
    std::ofstream(folder / "Script" / "_system.qvs", std::ios::binary) << start;
  }

  // Run 1: the saving scene's pages 1 and 2 (it saves at page 2); the run
  // ends on page 3.
  const fs::path one = dir / "one";
  fs::create_directories(one);
  WriteTape(one / "tape.txt", {100, 200});
  ASSERT_EQ(RunEngine(folder, one, 280, "150,260"), 0) << Slurp(one / "err.txt");
  const fs::path slot = folder / "Save" / "Qz7m_s00.dat";
  ASSERT_TRUE(fs::exists(slot));
  EXPECT_EQ(fs::file_size(slot), 214100u);
  const std::string global = Slurp(folder / "Qz7m_gbl.dat");
  ASSERT_EQ(global.size(), 11328u);
  // Read marks from offset 28: a page counts as read once its end is
  // reached, so page 3, waiting for its key, is read too; page 0 is not.
  EXPECT_EQ(static_cast<unsigned char>(global[28]) & 0x1F, 0x0E);
  const std::string trace1 = Slurp(one / "trace.txt");
  EXPECT_EQ(Register(trace1, 3070), 3);
  EXPECT_EQ(Register(trace1, 3071), 0);

  // Run 2: the scene finds the slot, learns that page 1 was read, loads, and
  // goes on at page 2.
  const fs::path two = dir / "two";
  fs::create_directories(two);
  WriteTape(two / "tape.txt", {150});
  ASSERT_EQ(RunEngine(folder, two, 220, "100,200"), 0) << Slurp(two / "err.txt");
  const std::string trace2 = Slurp(two / "trace.txt");
  EXPECT_NE(trace2.find("ILoad 0"), std::string::npos);
  EXPECT_EQ(trace2.find("IPageStart 1, 0"), std::string::npos);  // page 1 is not told again
  EXPECT_EQ(Register(trace2, 3071), 1);  // the first run's read mark
  EXPECT_EQ(Register(trace2, 3070), 3);  // page 3 reached from the loaded page 2

  // The loaded page shows as it did when it was saved, and not as page 3.
  ASSERT_TRUE(fs::exists(one / "frame-150.png") && fs::exists(two / "frame-100.png"));
  EXPECT_LE(WindowDifference(one / "frame-150.png", two / "frame-100.png"), 8);
  EXPECT_GT(WindowDifference(one / "frame-150.png", one / "frame-260.png"), 64);
  EXPECT_LE(WindowDifference(one / "frame-260.png", two / "frame-200.png"), 8);
  fs::remove_all(dir);
}

}  // namespace
