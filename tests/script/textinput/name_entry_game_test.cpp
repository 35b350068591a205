// The sample game's name entry, headless: N opens the field, Return on the
// empty field is refused, the tape types "Kem", Backspace takes the m back,
// "n" follows, then a composition of "たろう" is converted to "太郎" and
// committed; Return takes the name and the window greets the player.  The
// captures show the typed text (yellow), the composition inline (green), the
// caret and the greeting (white); the trace's registers hold the name as
// Shift-JIS.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::Pixel;
using game_run::ReadCommand;

// Pixels near `colour` inside the name window (400 x 72 at 200, 24).
long CountInWindow(const std::string& png, const char* colour) {
  std::string s = ReadCommand("convert " + png + " -crop 400x72+200+24 +repage -fuzz 12% -fill black +opaque '" +
                              colour + "' -fill white -opaque '" + colour +
                              "' -colorspace gray -format '%[fx:round(mean*w*h)]' info:");
  return s.empty() ? -1 : std::atol(s.c_str());
}

TEST(NameEntryGame, TypedAndComposedNameIsShownTakenAndGreeted) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Script/name.qvs")) GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/name_entry_game";
  game_run::CopyGame(game, dir);
  std::ofstream(dir + "/tape.txt") << "1 mouse 10 590\n"
                                      "60 key-down 0x31\n61 key-up 0x31\n"
                                      "64 key-down 0x1C\n65 key-up 0x1C\n"
                                      "66 text K\n67 text e\n68 text m\n"
                                      "72 key-down 0x0E\n73 key-up 0x0E\n"
                                      "76 text n\n"
                                      "80 compose 1 0 た\n81 compose 2 0 たろ\n82 compose 3 0 たろう\n"
                                      "84 compose 0 2 太郎\n"
                                      "88 text 太郎\n"
                                      "96 key-down 0x1C\n97 key-up 0x1C\n";
  const std::string trace = dir + "/trace.txt";
  ASSERT_TRUE(game_run::RunTape(game, dir, 112, "62,86,92,110"));
  std::map<int, long> regs = game_run::TraceRegisters(trace);
  char name[33] = {};
  for (int i = 0; i < 8; ++i) {
    const uint32_t word = static_cast<uint32_t>(regs[3400 + i]);
    std::memcpy(name + 4 * i, &word, 4);
  }
  EXPECT_STREQ(name, "Ken\x91\xBE\x98\x59") << "the name register string (Shift-JIS)";
  EXPECT_EQ(regs[3415], 1) << "the name was taken once";
  // Return on the empty field at step 64 was seen and refused.
  bool refused = false;
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    refused = refused || (l.rfind("64\t", 0) == 0 && l.find("\tname\t") != std::string::npos &&
                          l.find("If @[R_NAME]==0") != std::string::npos);
  EXPECT_TRUE(refused) << "an empty name is not taken";
  EXPECT_EQ(regs[3411], 2) << "the entry ended in the greeting";

  const long yellowOpen = CountInWindow(dir + "/frame-62.png", "#FFFF00");
  const long yellowTyped = CountInWindow(dir + "/frame-86.png", "#FFFF00");
  const long greenComposing = CountInWindow(dir + "/frame-86.png", "#00F800");
  const long yellowCommitted = CountInWindow(dir + "/frame-92.png", "#FFFF00");
  const long greenCommitted = CountInWindow(dir + "/frame-92.png", "#00F800");
  const long yellowGreeted = CountInWindow(dir + "/frame-110.png", "#FFFF00");
  const long whiteGreeted = CountInWindow(dir + "/frame-110.png", "#FFFFFF");
  EXPECT_EQ(yellowOpen, 0) << "the field starts empty";
  EXPECT_GT(yellowTyped, 20) << "\"Ken\" is drawn as typed";
  EXPECT_GT(greenComposing, 20) << "the composition is drawn inline";
  EXPECT_GT(yellowCommitted, yellowTyped + 20) << "the committed text joins the field's";
  EXPECT_EQ(greenCommitted, 0) << "no composition is left after the commit";
  EXPECT_EQ(yellowGreeted, 0) << "the field is gone once the name is taken";
  EXPECT_GT(whiteGreeted, 100) << "the greeting is drawn";
  // The caret bar (10 pixels a byte from x 200): before the composition's
  // converted clause, then after the committed text.
  EXPECT_EQ(Pixel(dir + "/frame-86.png", 230, 34), "80C0FF");
  EXPECT_EQ(Pixel(dir + "/frame-92.png", 270, 34), "80C0FF");
  EXPECT_NE(Pixel(dir + "/frame-110.png", 270, 34), "80C0FF") << "the caret is hidden with the field";
  if (!HasFailure() && !std::getenv("KEEP")) fs::remove_all(dir);
}

}  // namespace
