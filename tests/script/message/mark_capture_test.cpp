// Emphasis marks, ruby and character names drawn by the engine executable
// through the glyph renderer, headless, checked in captured frames: each
// scene is run twice, with and without the decoration, and what the
// decoration adds is found by comparing the two frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "script/support/game_run.h"

namespace fs = std::filesystem;

namespace {

// A text window over a black panel; `text` is the message block's text.
std::string SceneScript(const std::string& text) {
  return ":START\r\n"
         "SMake 70, 800, 400\r\n"
         "SFillR 70, 0, 0, -1, -1, 0xFF000000\r\n"
         "CMake 69, 70, 0, 0, 800, 400, 0, 100, 0, 0\r\n"
         "CShow 69, 1\r\n"
         "CMake 71, 70, 0, 0, 800, 400, 0, 100, 0, 0\r\n"
         "CExtDraw 71, 30\r\n"
         "CDrawMode 71, 65540, 1\r\n"
         "CShow 71, 1\r\n"
         "TSet 71, 9, 0, 0, 0, 15, 0, 0\r\n"
         "VoiceChrSet 1, 0x81, -1, \"葵\", \"あおい\"\r\n"
         "RegSetStr 100, 8, \"あいう\"\r\n"
         "{71\\w\\MDR15,4;\\E\\N\\N" + text + "}\r\n"
         ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
}

// Runs the scene and returns the frame of step 90.
std::vector<unsigned char> RunScene(const std::string& name, const std::string& text) {
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / ("marks-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir / "game" / "Script");
  std::ofstream(dir / "game" / "Script" / "_system.qvs", std::ios::binary) << host::Utf8ToCp932(SceneScript(text));
  const std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_TRACE ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok "
                          "ZORVELT_STEPS=91 ZORVELT_GAME=" + (dir / "game").string() + " ZORVELT_CAPTURE=" +
                          dir.string() + " ZORVELT_CAPTURE_STEPS=90 " + ZV_GAME_DIR + "/zorvelt 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return game_run::FrameRgb((dir / "frame-90.png").string());
}

struct Cluster {
  int x0, x1, y0, y1;
  double CentreX() const { return (x0 + x1) * 0.5; }
};

// The pixels where the two frames differ, grouped first into bands of rows
// and then, inside each band, into runs of columns: one cluster a glyph for
// glyphs that stand apart.
std::vector<std::vector<Cluster>> DifferenceBands(const std::vector<unsigned char>& a,
                                                  const std::vector<unsigned char>& b) {
  const int w = 800, h = 600;
  auto differs = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * w + x) * 3;
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[i + c] - b[i + c]) > 48) return true;
    return false;
  };
  std::vector<std::vector<Cluster>> bands;
  for (int y = 0; y < h;) {
    auto rowHas = [&](int yy) {
      for (int x = 0; x < w; ++x)
        if (differs(x, yy)) return true;
      return false;
    };
    if (!rowHas(y)) {
      ++y;
      continue;
    }
    int y1 = y;
    while (y1 + 1 < h && rowHas(y1 + 1)) ++y1;
    std::vector<Cluster> band;
    for (int x = 0; x < w;) {
      auto colHas = [&](int xx) {
        for (int yy = y; yy <= y1; ++yy)
          if (differs(xx, yy)) return true;
        return false;
      };
      if (!colHas(x)) {
        ++x;
        continue;
      }
      int x1 = x;
      while (x1 + 1 < w && colHas(x1 + 1)) ++x1;
      band.push_back({x, x1, y, y1});
      x = x1 + 1;
    }
    bands.push_back(band);
    y = y1 + 1;
  }
  return bands;
}

TEST(MarkCapture, AMarkStandsOverEveryCharacterAndOnceOverARegisterLine) {
  if (!fs::exists(std::string(ZV_GAME_DIR) + "/zorvelt")) GTEST_SKIP() << "no engine executable";
  // Characters of the message are drawn one output call each; a "\$" line
  // is one call, so it gets its mark once.
  const auto marked = RunScene("on", "\\RA(\"・\")あいう\\N\\N\\$100;\\RA(\"\")");
  const auto plain = RunScene("off", "あいう\\N\\N\\$100;");
  ASSERT_FALSE(marked.empty());
  ASSERT_FALSE(plain.empty());
  const auto bands = DifferenceBands(marked, plain);
  ASSERT_EQ(bands.size(), 2u) << "a row of marks over each of the two lines, nothing else changed";
  ASSERT_EQ(bands[0].size(), 3u);
  ASSERT_EQ(bands[1].size(), 1u);
  // Evenly spaced by the text pitch; the register line starts where the
  // first line does, so its one mark stands over its first character.
  const double d1 = bands[0][1].CentreX() - bands[0][0].CentreX();
  const double d2 = bands[0][2].CentreX() - bands[0][1].CentreX();
  EXPECT_GT(d1, 8);
  EXPECT_NEAR(d1, d2, 1.0);
  EXPECT_NEAR(bands[1][0].CentreX(), bands[0][0].CentreX(), 1.0);
  // Marks sit above their line: the plain frame has text just below them.
  EXPECT_LT(bands[0][0].y1, bands[1][0].y0);
}

TEST(MarkCapture, RubyAndACharacterNameAreDrawnAboveAndAtThePen) {
  if (!fs::exists(std::string(ZV_GAME_DIR) + "/zorvelt")) GTEST_SKIP() << "no engine executable";
  // Ruby over its base: the base is drawn in both runs, only the reading
  // differs, in one band above the base spanning about its width.
  const auto ruby = RunScene("ruby", "\\R(\"漢字\",\"かんじ\")");
  const auto base = RunScene("base", "漢字");
  ASSERT_FALSE(ruby.empty());
  ASSERT_FALSE(base.empty());
  const auto rubyBands = DifferenceBands(ruby, base);
  ASSERT_EQ(rubyBands.size(), 1u);
  ASSERT_GE(rubyBands[0].size(), 2u);  // three small kana, apart or touching in pairs
  const auto baseBands = DifferenceBands(base, RunScene("empty", ""));
  ASSERT_EQ(baseBands.size(), 1u);
  EXPECT_LT(rubyBands[0].back().y1, baseBands[0].front().y0);
  EXPECT_GE(rubyBands[0].front().x0, baseBands[0].front().x0 - 2);
  EXPECT_LE(rubyBands[0].back().x1, baseBands[0].back().x1 + 2);
  // A character name (string 0 of character 1) is drawn like text at the pen.
  const auto name = RunScene("name", "\\Name(0,1)");
  const auto written = RunScene("written", "葵");
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(DifferenceBands(name, written).empty()) << "the name tag draws what the text would";
  EXPECT_FALSE(DifferenceBands(name, RunScene("empty", "")).empty());
}

}  // namespace
