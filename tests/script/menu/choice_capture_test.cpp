// The engine executable on the sample game, headless: the tape turns the
// story's pages, points at the second answer of the choice and clicks it,
// then closes the window, which asks through pop-up menu 1; a click on its
// "はい" ends the program.  The trace gives the chosen answer at exit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::ReadCommand;

struct Rgb {
  int r = -1, g = -1, b = -1;
};
Rgb Pixel(const fs::path& frame, int x, int y) {
  const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  std::string out = ReadCommand("convert " + frame.string() + " -format '%[fx:int(255*" + at + ".r)] %[fx:int(255*" +
                                at + ".g)] %[fx:int(255*" + at + ".b)]' info:");
  Rgb c;
  std::sscanf(out.c_str(), "%d %d %d", &c.r, &c.g, &c.b);
  return c;
}
bool Yellow(Rgb c) { return c.r > 0xC0 && c.g > 0xA0 && c.b < 0x60; }

// A copy of the sample game run headless on a tape (the story's pages turned
// by Return every 100 steps, the pointer away from the choice), with these
// further lines and captures; the exit code and the chosen answer.
struct ChoiceRun {
  int exitCode = -1;
  int chosen = -99;
};
ChoiceRun RunChoice(const fs::path& dir, const std::string& tapeLines, const std::string& captures, int steps) {
  const fs::path game = ZV_GAME_DIR;
  fs::remove_all(dir);
  fs::create_directories(dir / "game");
  for (const char* part : {"Script", "Graph"}) fs::copy(game / part, dir / "game" / part, fs::copy_options::recursive);
  {
    std::ofstream tape(dir / "tape.txt");
    // During the choice Return decides nothing while no answer is hovered.
    tape << "1 mouse 10 590\n";
    for (int step = 200; step <= 600; step += 100) tape << step << " key-down 0x1C\n" << step + 1 << " key-up 0x1C\n";
    tape << tapeLines;
  }
  const fs::path trace = dir / "trace.txt";
  const std::string cmd = "env -u ZORVELT_INPUT ZORVELT_BACKEND=headless ZORVELT_STEPS=" + std::to_string(steps) +
                          " ZORVELT_MSGBOX=ok ZORVELT_GAME=" + (dir / "game").string() + " ZORVELT_INPUT=" +
                          (dir / "tape.txt").string() + " ZORVELT_CAPTURE=" + dir.string() +
                          " ZORVELT_CAPTURE_STEPS=" + captures + " ZORVELT_TRACE=" + trace.string() + " " +
                          (game / "zorvelt").string() + " 2>/dev/null";
  ChoiceRun r;
  const int status = std::system(cmd.c_str());
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.rfind("reg 3070 ", 0) == 0) r.chosen = std::atoi(l.c_str() + 9);
  return r;
}

TEST(ChoiceCapture, TapeChoosesTheSecondAnswerThenQuitsThroughMenuOne) {
  if (!fs::exists(fs::path(ZV_GAME_DIR) / "Graph" / "choice01.png")) GTEST_SKIP() << "no sample pictures";
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / "choice_capture";
  const ChoiceRun r = RunChoice(dir,
                                "# the second answer, pressed and released over it\n700 mouse 600 90\n"
                                "720 button-down 0\n722 button-up 0\n"
                                "# close: menu 1 asks; its first answer quits\n800 close\n810 mouse 340 325\n"
                                "820 button-down 0\n822 button-up 0\n",
                                "690,710,730,805,815,840", 900);
  EXPECT_EQ(r.exitCode, 1);  // closed by the quit request, not by the step count
  EXPECT_EQ(r.chosen, 1);

  // Before the pointer comes, no answer is lit; over the second it is, and
  // it stays lit once chosen.
  EXPECT_FALSE(Yellow(Pixel(dir / "frame-690.png", 482, 90)));
  EXPECT_TRUE(Yellow(Pixel(dir / "frame-710.png", 482, 90)));
  EXPECT_FALSE(Yellow(Pixel(dir / "frame-710.png", 482, 46)));
  EXPECT_TRUE(Yellow(Pixel(dir / "frame-730.png", 482, 90)));
  // Menu 1's panel after the close; its first answer lit under the pointer.
  const Rgb panel = Pixel(dir / "frame-805.png", 300, 260);
  EXPECT_EQ(panel.r, 0x60);
  EXPECT_EQ(panel.g, 0x30);
  const Rgb normal = Pixel(dir / "frame-805.png", 297, 316), lit = Pixel(dir / "frame-815.png", 297, 316);
  EXPECT_LT(normal.r, 0x60);
  EXPECT_GT(lit.r, 0xB0);
  EXPECT_FALSE(fs::exists(dir / "frame-840.png"));  // the program ended a step after the click
  fs::remove_all(dir);
}

TEST(ChoiceCapture, KeysMoveThePointerOverTheAnswersAndReturnDecides) {
  if (!fs::exists(fs::path(ZV_GAME_DIR) / "Graph" / "choice01.png")) GTEST_SKIP() << "no sample pictures";
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / "choice_keys";
  const ChoiceRun r = RunChoice(dir,
                                "# Down twice: the first answer, then the second; Return decides it\n"
                                "700 key-down 0xD0\n701 key-up 0xD0\n710 key-down 0xD0\n711 key-up 0xD0\n"
                                "720 key-down 0x1C\n722 key-up 0x1C\n",
                                "705,715", 760);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.chosen, 1);
  EXPECT_TRUE(Yellow(Pixel(dir / "frame-705.png", 482, 46)));
  EXPECT_FALSE(Yellow(Pixel(dir / "frame-705.png", 482, 90)));
  EXPECT_TRUE(Yellow(Pixel(dir / "frame-715.png", 482, 90)));
  fs::remove_all(dir);
}

}  // namespace
