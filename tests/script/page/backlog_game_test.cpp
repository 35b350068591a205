// The sample game's back-log window, headless: B opens it on the newest page
// read, the previous button leafs back to the voiced first page, the voice
// button plays that voice again (its look while it plays, and after), a click
// on the bar jumps to the last page and the return button closes the window.
// The captures show each step; the trace the voice asked for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

using game_run::ColourBox;
using game_run::Pixel;
using game_run::ReadCommand;

// Largest channel difference of two frames inside the window's text.  The
// look of a button is read at its left margin, beside its label.
int TextDifference(const std::string& a, const std::string& b) {
  return std::atoi(ReadCommand("convert " + a + " " + b +
                               " -compose difference -composite -crop 640x60+60+60 +repage -format "
                               "'%[fx:int(255*maxima)]' info:")
                       .c_str());
}

TEST(BacklogGame, TheWindowShowsScrollsAndReplaysAVoice) {
  const std::string game = ZV_GAME_DIR;
  if (!fs::exists(game + "/Graph/logparts.png")) GTEST_SKIP() << "the sample game's pictures are not generated yet";
  const std::string dir = std::string(ZV_BINARY_DIR) + "/backlog_game";
  game_run::CopyGame(game, dir);
  // The story and the choice before the pages are left out, so the tape does
  // not depend on how they play.
  {
    const std::string path = dir + "/game/Script/_system.qvs";
    std::ifstream in(path, std::ios::binary);
    std::string start((std::istreambuf_iterator<char>(in)), {});
    for (const char* scene : {"ExtCall \"story01\", \"STORY_START\"\r\n", "ExtCall \"choice\", \"CHOICE_START\"\r\n"}) {
      const size_t at = start.find(scene);
      ASSERT_NE(at, std::string::npos) << scene;
      start.erase(at, std::strlen(scene));
    }
    ASSERT_NE(start.find("ExtCall \"backlog\", \"BACKLOG_SETUP\""), std::string::npos);
    std::ofstream(path, std::ios::binary) << start;
  }
  // Return turns the pages scene's pages 1 and 2; B opens the window on page
  // 3, the first page voiced by a speaker without a voice flag.  The
  // buttons: voice (60, 520), previous (480, 520), next (560, 520), return
  // (680, 520), each 64 x 32; the bar x 740, y 60, 24 x 400.
  std::ofstream(dir + "/tape.txt") << "1 mouse 10 590\n"
                                      "80 key-down 0x1C\n81 key-up 0x1C\n"
                                      "100 key-down 0x1C\n101 key-up 0x1C\n"
                                      "120 key-down 0x30\n121 key-up 0x30\n"
                                      "130 mouse 500 530\n"
                                      "132 button-down 0\n133 button-up 0\n"
                                      "140 button-down 0\n141 button-up 0\n"
                                      "150 mouse 80 530\n"
                                      "152 button-down 0\n153 button-up 0\n"
                                      "205 mouse 750 440\n"
                                      "207 button-down 0\n208 button-up 0\n"
                                      "215 mouse 700 530\n"
                                      "217 button-down 0\n218 button-up 0\n";
  ASSERT_TRUE(game_run::RunTape(game, dir, 225, "110,125,135,145,158,200,212,222"));
  auto frame = [&](int step) { return dir + "/frame-" + std::to_string(step) + ".png"; };
  const char* kThumb = "#FFD040";
  const std::string disabled = "505050", normal = "3060C0", hovered = "60A0FF", playingHovered = "FF6060";

  // Closed before B: no thumb anywhere.
  EXPECT_EQ(ColourBox(frame(110), kThumb), "");
  // Step 125: the newest of three pages, the thumb in the bar's last third;
  // next is off at the last page, and page 3 has no voice.
  EXPECT_EQ(ColourBox(frame(125), kThumb), "24x134+740+326");
  EXPECT_EQ(Pixel(frame(125), 564, 536), disabled);  // next
  EXPECT_EQ(Pixel(frame(125), 484, 536), normal);    // previous
  EXPECT_EQ(Pixel(frame(125), 64, 536), disabled);  // voice
  EXPECT_EQ(Pixel(frame(125), 684, 536), normal);    // return
  // Steps 135 and 145: the previous button leafs back page by page.
  EXPECT_EQ(ColourBox(frame(135), kThumb), "24x133+740+193");
  EXPECT_EQ(Pixel(frame(135), 564, 536), normal);
  EXPECT_EQ(ColourBox(frame(145), kThumb), "24x133+740+60");
  EXPECT_EQ(Pixel(frame(145), 484, 536), disabled);  // at the first page
  EXPECT_EQ(Pixel(frame(145), 64, 536), normal);    // its speaker's voice is on
  EXPECT_GT(TextDifference(frame(125), frame(135)), 64);
  EXPECT_GT(TextDifference(frame(135), frame(145)), 64);
  // Step 158: the voice plays again; step 200: it has ended.
  EXPECT_EQ(Pixel(frame(158), 64, 536), playingHovered);
  EXPECT_EQ(Pixel(frame(200), 64, 536), hovered);
  // Step 212: a click on the bar's last third shows the last page again.
  EXPECT_EQ(ColourBox(frame(212), kThumb), "24x134+740+326");
  // (The scenes behind the window move, so a little differs.)
  EXPECT_LE(TextDifference(frame(125), frame(212)), 32);
  // Step 222: the return button closed it.
  EXPECT_EQ(ColourBox(frame(222), kThumb), "");
  EXPECT_NE(Pixel(frame(222), 684, 536), normal);

  std::map<int, long> regs = game_run::TraceRegisters(dir + "/trace.txt");
  EXPECT_EQ(regs[3096], 1) << "the window opened once";
  // The voice asked for: "02_00001" from register 3097 on.
  EXPECT_EQ(regs[3097], 0x305F3230) << "\"02_0\"";
  EXPECT_EQ(regs[3098], 0x31303030) << "\"0001\"";
  std::ifstream trace(dir + "/trace.txt");
  std::string line;
  int plays = 0;
  while (std::getline(trace, line))
    if (line.find("PcmPlay 20+@[170], R_BL_NAME") != std::string::npos) ++plays;
  EXPECT_EQ(plays, 1);
  if (!HasFailure() && !std::getenv("ZV_KEEP")) fs::remove_all(dir);
}

}  // namespace
