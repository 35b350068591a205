// The engine executable on the first day's story, headless: the speaker's
// face shows in the face cell at the message window's left, the face the
// page names (smiling on page 102, worried on page 103), and her name with
// its ruby above the text, in the layout's yellow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "script/support/sample_game.h"

namespace fs = std::filesystem;
using namespace sample_game;

namespace {

TEST(FaceCapture, EachPageShowsTheSpeakersFaceAndName) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/face01.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/face_capture";
  game_run::CopyGame(game, dir);
  // The name left empty; page 101 (narration) ends at 300, page 102 is told
  // whole by 380, page 103 by 519.
  Tape t;
  NewGame(&t);
  t.Key(300, kReturn).Key(420, kReturn).Write(dir + "/tape.txt");
  ASSERT_TRUE(game_run::RunTape(game, dir, 520, "290,380,519"));
  const Frame narration(dir + "/frame-290.png"), smiling(dir + "/frame-380.png"), worried(dir + "/frame-519.png");
  ASSERT_TRUE(narration.Loaded() && smiling.Loaded() && worried.Loaded());
  // The face cell (96 x 96 at 34, 467): the hair on top, the skin below the
  // eyes; the right eye a dot when she smiles, a bar when she worries.
  for (const Frame* f : {&smiling, &worried}) {
    EXPECT_EQ(f->At(82, 470), 0x6A3A18);
    EXPECT_EQ(f->At(82, 552), 0xF4D0B0);
  }
  EXPECT_EQ(smiling.At(104, 511), 0xF4D0B0);
  EXPECT_EQ(worried.At(104, 511), 0x202020);
  // A page without a speaker shows no face.
  EXPECT_EQ(narration.Count(34, 467, 96, 96, 0xF4D0B0, 0), 0);
  // Her name "葵" beside the face, yellow, with its ruby above it.
  const int kYellow = 0xFFFF00;
  EXPECT_GT(smiling.Count(155, 456, 24, 20, kYellow, 40), 40) << "the name";
  EXPECT_GT(smiling.Count(150, 446, 34, 10, kYellow, 60), 4) << "its ruby";
  EXPECT_EQ(smiling.Count(190, 446, 40, 30, kYellow, 40), 0) << "nothing after it";
  EXPECT_EQ(narration.Count(150, 446, 80, 30, kYellow, 40), 0) << "no name without a speaker";
  if (!HasFailure()) fs::remove_all(dir);
}

}  // namespace
