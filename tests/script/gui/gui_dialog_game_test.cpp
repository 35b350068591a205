// The sample game's GUI dialog, headless: G opens it, the pointer lights the
// "yes" button, a left click answers it; G opens it again and Esc answers
// "no".  The captures show the lit look and the closed dialog; the trace's
// registers the answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::Pixel;

TEST(GuiDialogGame, ThePointerLightsAButtonAndAClickOrEscAnswers) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/guibtn01.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/gui_dialog_game";
  game_run::CopyGame(game, dir);
  // Yes lies at (300, 305) and no at (420, 305), 60 x 32 each.
  std::ofstream(dir + "/tape.txt") << "1 mouse 10 590\n"
                                      "50 key-down 0x22\n51 key-up 0x22\n"
                                      "54 mouse 310 330\n"
                                      "60 button-down 0\n61 button-up 0\n"
                                      "66 key-down 0x22\n67 key-up 0x22\n"
                                      "70 mouse 430 330\n"
                                      "76 key-down 0x01\n77 key-up 0x01\n";
  ASSERT_TRUE(game_run::RunTape(game, dir, 86, "58,74,82"));
  std::map<int, long> regs = game_run::TraceRegisters(dir + "/trace.txt");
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
