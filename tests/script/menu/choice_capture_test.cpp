// The first day's choice through the engine executable, headless: the
// answer under the pointer lights, a click takes it and the story goes on
// that way (the book: the room at home); the arrow keys move the pointer
// from answer to answer and Return takes the lit one.  Then the window's
// close button asks through pop-up menu 1, and its "はい" ends the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

// The way to the choice: the name left empty, Return on pages 101..103; the
// choice waits from step 583.
Tape ToTheChoice() {
  Tape t;
  NewGame(&t);
  t.Key(300, kReturn).Key(420, kReturn).Key(540, kReturn);
  return t;
}

// Whether each answer's frame is lit (its left edge).
bool ParkLit(const Frame& f) { return f.At(187, kAnswerPark.y) == 0xFFD040; }
bool BookLit(const Frame& f) { return f.At(187, kAnswerBook.y) == 0xFFD040; }

bool TraceHas(const std::string& trace, const std::string& text) {
  std::ifstream t(trace);
  for (std::string l; std::getline(t, l);)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

TEST(ChoiceCapture, AClickTakesTheLitAnswerAndTheCloseButtonAsksBeforeTheEnd) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/choice01.png")) GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/choice_capture";
  game_run::CopyGame(game, dir);
  Tape t = ToTheChoice();
  t.Move(620, kAnswerBook).At(640, "button-down 0").At(642, "button-up 0");
  t.At(800, "close").Move(810, kQuitYes).At(820, "button-down 0").At(822, "button-up 0");
  t.Write(dir + "/tape.txt");
  EXPECT_EQ(game_run::RunTapeStatus(game, dir, 900, "600,630,650,780,805,815,850"), 1) << "ended by the quit";
  auto frame = [&](int step) { return Frame(dir + "/frame-" + std::to_string(step) + ".png"); };
  // Nothing lit before the pointer comes; the book's answer under it, and
  // still when taken; then the room at home.
  EXPECT_FALSE(ParkLit(frame(600)) || BookLit(frame(600)));
  EXPECT_TRUE(BookLit(frame(630)));
  EXPECT_FALSE(ParkLit(frame(630)));
  EXPECT_TRUE(BookLit(frame(650)));
  EXPECT_EQ(frame(780).At(565, 125), 0x704A30) << "the bookshelf at home";
  EXPECT_TRUE(TraceHas(dir + "/trace.txt", "\tstory03\t"));
  EXPECT_EQ(game_run::TraceRegisters(dir + "/trace.txt")[3005], 1) << "the book's way";
  // Menu 1's panel after the close; its first answer lit under the pointer.
  EXPECT_EQ(frame(805).At(300, 260), 0x603030);
  EXPECT_LT((frame(805).At(297, 316) >> 16) & 255, 0x60);
  EXPECT_GT((frame(815).At(297, 316) >> 16) & 255, 0xB0);
  EXPECT_FALSE(fs::exists(dir + "/frame-850.png")) << "the program ended a step after the click";
  if (!HasFailure()) fs::remove_all(dir);
}

TEST(ChoiceCapture, KeysMoveThePointerOverTheAnswersAndReturnTakesOne) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/choice01.png")) GTEST_SKIP() << "the sample game is not built";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/choice_keys";
  game_run::CopyGame(game, dir);
  Tape t = ToTheChoice();
  t.Key(600, 0xD0).Key(620, 0xD0).Key(640, kReturn).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 660, "610,630"));
  EXPECT_TRUE(ParkLit(Frame(dir + "/frame-610.png")));
  EXPECT_FALSE(BookLit(Frame(dir + "/frame-610.png")));
  EXPECT_TRUE(BookLit(Frame(dir + "/frame-630.png")));
  EXPECT_FALSE(ParkLit(Frame(dir + "/frame-630.png")));
  EXPECT_EQ(game_run::TraceRegisters(dir + "/trace.txt")[3005], 1);
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
