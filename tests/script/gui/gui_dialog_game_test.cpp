// The sample game's GUI dialog, headless: G opens it, the pointer lights the
// "yes" button, a left click answers it; G opens it again and Esc answers
// "no".  The captures show the lit look and the closed dialog; the trace's
// registers the answers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadCommand(const std::string& cmd) {
  std::string out;
  if (FILE* f = popen(cmd.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, f)) out += buf;
    pclose(f);
  }
  return out;
}

std::string Pixel(const std::string& png, int x, int y) {
  char fx[160];
  std::snprintf(fx, sizeof fx, "'%%[hex:p{%d,%d}]'", x, y);
  std::string s = ReadCommand("convert " + png + " -format " + fx + " info:");
  return s.substr(0, 6);
}

TEST(GuiDialogGame, ThePointerLightsAButtonAndAClickOrEscAnswers) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/guibtn01.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/gui_dialog_game";
  fs::remove_all(dir);
  fs::create_directories(dir + "/game");
  for (const char* part : {"Script", "Graph", "Dat", "Sound", "Movie"})
    if (fs::exists(game + "/" + part)) fs::copy(game + "/" + part, dir + "/game/" + part, fs::copy_options::recursive);
  // Yes lies at (300, 305) and no at (420, 305), 60 x 32 each.
  std::ofstream(dir + "/tape.txt") << "1 mouse 10 590\n"
                                      "50 key-down 0x22\n51 key-up 0x22\n"
                                      "54 mouse 310 330\n"
                                      "60 button-down 0\n61 button-up 0\n"
                                      "66 key-down 0x22\n67 key-up 0x22\n"
                                      "70 mouse 430 330\n"
                                      "76 key-down 0x01\n77 key-up 0x01\n";
  const std::string trace = dir + "/trace.txt";
  const std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok ZORVELT_STEPS=86 ZORVELT_GAME=" +
                          dir + "/game ZORVELT_INPUT=" + dir + "/tape.txt ZORVELT_TRACE=" + trace +
                          " ZORVELT_CAPTURE=" + dir + " ZORVELT_CAPTURE_STEPS=58,74,82 " + game + "/zorvelt 2>/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::map<int, long> regs;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);) {
    int n = 0;
    long v = 0;
    if (l.rfind("reg ", 0) == 0 && std::sscanf(l.c_str(), "reg %d %ld", &n, &v) == 2) regs[n] = v;
  }
  EXPECT_EQ(regs[3302], 2) << "the dialog did not open twice";
  EXPECT_EQ(regs[3301], 12) << "yes by the click, then no by Esc";
  // Step 58: yes lit under the pointer, no plain.
  EXPECT_EQ(Pixel(dir + "/frame-58.png", 310, 330), "FFD040");
  EXPECT_EQ(Pixel(dir + "/frame-58.png", 430, 330), "607080");
  // Step 74: the pointer over no.
  EXPECT_EQ(Pixel(dir + "/frame-74.png", 310, 330), "607080");
  EXPECT_EQ(Pixel(dir + "/frame-74.png", 430, 330), "FF8060");
  // Step 82: answered and closed.
  EXPECT_NE(Pixel(dir + "/frame-82.png", 430, 330), "FF8060");
  EXPECT_NE(Pixel(dir + "/frame-82.png", 310, 330), "607080");
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
