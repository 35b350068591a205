// The engine executable on the sample game's title screen, headless: an input
// tape holds the pointer where sprite 100 passes, the trace gives the hover
// count at exit and a captured frame shows the lit sprite under the pointer.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/support/game_run.h"

namespace {

using game_run::ReadCommand;

TEST(TitleCapture, PointerOverASpriteLightsIt) {
  const std::string game = ZV_GAME_DIR;
  if (!std::filesystem::exists(game + "/Graph/chr01.png"))
    GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/title_capture";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A game folder of its own: the engine runs one copy per game folder, and
  // other tests run the sample game at the same time.
  const std::string folder = dir + "/game";
  std::filesystem::create_directories(folder);
  for (const char* part : {"Script", "Graph"})
    std::filesystem::copy(game + "/" + part, folder + "/" + part, std::filesystem::copy_options::recursive);
  {
    std::ofstream tape(dir + "/tape.txt");
    tape << "# the pointer waits on the path of sprite 100, away from the turning panel\n1 mouse 130 90\n";
  }
  const std::string trace = dir + "/trace.txt";
  std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_STEPS=46 ZORVELT_MSGBOX=ok ZORVELT_GAME=" +
                    folder + " ZORVELT_INPUT=" + dir + "/tape.txt ZORVELT_CAPTURE=" + dir +
                    " ZORVELT_CAPTURE_STEPS=45 ZORVELT_TRACE=" + trace + " " + game + "/zorvelt 2>/dev/null";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  int hovers = 0;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.rfind("reg 3142 ", 0) == 0) hovers = std::atoi(l.c_str() + 9);
  EXPECT_GT(hovers, 5);
  const std::string frame = dir + "/frame-45.png";
  ASSERT_TRUE(std::filesystem::exists(frame));
  // Under the pointer: the disc, toned halfway to white.
  std::string rgb = ReadCommand("convert " + frame +
                        " -format '%[fx:int(255*p{130,90}.r)] %[fx:int(255*p{130,90}.g)] "
                        "%[fx:int(255*p{130,90}.b)]' info:");
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(std::sscanf(rgb.c_str(), "%d %d %d", &r, &g, &b), 3) << rgb;
  EXPECT_GT(r, 0xD0);
  EXPECT_GT(g, 0x60);
  EXPECT_GT(b, 0x60);
  std::filesystem::remove_all(dir);
}

}  // namespace
