// SndInit through the engine executable: restarting the stream module makes
// the game's title the window caption again, as the captions of the message
// boxes shown before and after it tell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

TEST(SoundCaption, SndInitPutsTheGameTitleBackInTheCaption) {
  const fs::path dir = fs::path(ZV_BINARY_DIR) / "test-output" / "sound-caption";
  fs::remove_all(dir);
  fs::create_directories(dir / "game" / "Script");
  std::ofstream(dir / "game" / "Script" / "_system.qvs", std::ios::binary)
      << ":START\r\n"
         "RegSetStr 100, 8, \"Changed\"\r\n"
         "SetAppInfo 0, 100\r\n"
         "RegSetStr 110, 8, \"before\"\r\n"
         "MsgBox 0, 110, 120\r\n"
         "SndInit\r\n"
         "RegSetStr 110, 8, \"after\"\r\n"
         "MsgBox 0, 110, 120\r\n"
         ":IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  const std::string err = (dir / "err.txt").string();
  const std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_CAPTURE ZORVELT_BACKEND=headless ZORVELT_MSGBOX=ok "
                          "ZORVELT_STEPS=10 ZORVELT_GAME=" + (dir / "game").string() + " " + ZV_GAME_DIR +
                          "/zorvelt 2>" + err;
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::stringstream text;
  text << std::ifstream(err).rdbuf();
  const std::string boxes = text.str();
  EXPECT_NE(boxes.find("[Changed] (type 0x0): before"), std::string::npos) << boxes;
  EXPECT_NE(boxes.find("[Zorvelt] (type 0x0): after"), std::string::npos) << boxes;
}
