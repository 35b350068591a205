// The sample game's name entry through the engine executable, headless: the
// tape types "Kem", Backspace takes the m back, "n" follows, then a
// composition of "たろう" is converted to "太郎" and committed; Return takes
// the name.  The captures show the typed text (yellow), the composition
// inline (green), the caret, and Aoi greeting the player by that name on
// page 102; an empty name becomes "ケン".
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

// The name register string (registers 3020..3027) from the trace.
std::string NameOf(const std::map<int, long>& regs) {
  char name[33] = {};
  for (int i = 0; i < 8; ++i) {
    const auto it = regs.find(3020 + i);
    const uint32_t word = it == regs.end() ? 0 : static_cast<uint32_t>(it->second);
    std::memcpy(name + 4 * i, &word, 4);
  }
  return name;
}

// The right end of the text on the first line of page 102's greeting.
int GreetingEnd(const Frame& f) {
  int end = -1;
  for (int y = 486; y < 508; ++y)
    for (int x = 150; x < 760; ++x)
      if (f.At(x, y) == 0xFFFFFF) end = std::max(end, x);
  return end;
}

// The name field's pixels near a colour (the field is 384 x 24 at 208, 276).
int InField(const Frame& f, int colour) { return f.Count(200, 266, 400, 40, colour, 30); }

TEST(NameEntryGame, TypedAndComposedNameIsShownTakenAndGreeted) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/namebox.png")) GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/name_entry_game";
  game_run::CopyGame(game, dir);
  Tape t;
  NewGame(&t);
  t.Text(130, "K").Text(131, "e").Text(132, "m").Key(136, kBackspace).Text(140, "n");
  t.At(144, "compose 1 0 た").At(145, "compose 2 0 たろ").At(146, "compose 3 0 たろう").At(148, "compose 0 2 太郎");
  t.Text(152, "太郎").Key(300, kReturn).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 400, "125,150,156,399"));
  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  const Frame open = frame(125), composing = frame(150), committed = frame(156);
  constexpr int kYellow = 0xFFFF00, kGreen = 0x00F800, kCaret = 0x80C0FF;
  EXPECT_EQ(InField(open, kYellow), 0) << "the field starts empty";
  EXPECT_GT(InField(composing, kYellow), 20) << "\"Ken\" as typed";
  EXPECT_GT(InField(composing, kGreen), 20) << "the composition inline";
  EXPECT_GT(InField(committed, kYellow), InField(composing, kYellow) + 20) << "the commit joins the text";
  EXPECT_EQ(InField(committed, kGreen), 0) << "no composition left";
  // The caret bar, 10 pixels a byte from x 208: after "Ken" while composing,
  // after "Ken太郎" once committed.
  EXPECT_EQ(composing.At(238, 286), kCaret);
  EXPECT_EQ(committed.At(278, 286), kCaret);
  EXPECT_NE(committed.At(238, 286), kCaret);
  std::map<int, long> regs = game_run::TraceRegisters(dir + "/trace.txt");
  EXPECT_EQ(NameOf(regs), "Ken\x91\xBE\x98\x59") << "the name register string (Shift-JIS)";
  EXPECT_EQ(regs[3415], 1) << "the name was taken once";
  const int typedEnd = GreetingEnd(frame(399));

  // The same with nothing typed: the story's own name, a shorter greeting.
  const std::string empty = std::string(ZV_BINARY_DIR) + "/name_entry_empty";
  game_run::CopyGame(game, empty);
  Tape e;
  NewGame(&e);
  e.Key(300, kReturn).Write(empty + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, empty, 400, "399"));
  EXPECT_EQ(NameOf(game_run::TraceRegisters(empty + "/trace.txt")), "\x83\x50\x83\x93") << "ケン";
  const int emptyEnd = GreetingEnd(Frame(empty + "/frame-399.png"));
  // "Ken太郎" is 1.5 characters of 20 pixels longer than "ケン".
  EXPECT_NEAR(typedEnd - emptyEnd, 30, 3);
  if (!HasFailure()) {
    fs::remove_all(dir);
    fs::remove_all(empty);
  }
}

}  // namespace
