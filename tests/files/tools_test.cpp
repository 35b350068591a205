// The fpk and fbx programs: what they write the engine reads, and bad input
// ends with a one-line message and a non-zero status.
#include <sys/wait.h>

#include <cstdio>

#include "file_fixture.h"

namespace {

class Tools : public FileLayerTest {
 protected:
  // Runs a tool in the game folder; returns its exit status and first stderr line.
  int Run(const std::string& args, std::string* message = nullptr) {
    // The quote opened before the tools folder is closed inside `args`, which is why callers write
    // `fpk/fpk' list ...`. Each run overwrites both output files, so Stdout has to be read before
    // the next Run.
    std::string cmd = "cd '" + root_ + "' && '" ZV_BINARY_DIR "/tools/" + args + " 2>stderr.txt >stdout.txt";
    int status = std::system(cmd.c_str());
    std::ifstream err(root_ + "/stderr.txt");
    std::string line;
    lines_ = 0;
    while (std::getline(err, line)) {
      if (message && lines_ == 0) *message = line;
      ++lines_;
    }
    // -1 cannot be an exit status, so a shell that did not end normally matches no expected value.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stdout() {
    std::ifstream f(root_ + "/stdout.txt");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  int lines_ = 0;
};

TEST_F(Tools, WhatTheyWriteTheEngineReads) {
  std::string big;
  for (int i = 0; i < 5000; ++i) big += "line " + std::to_string(i % 37) + "\n";
  Write("src/bg01.bmp", big);
  Write("src/start.qvs", "script text");
  Write("src/voice.ogg", "ogg bytes");
  // The order matters: the packed file and the inner archive are inputs of the outer archive and
  // must exist before it is created.
  ASSERT_EQ(Run("fbx/fbx' pack src/bg01.bmp src/bg01.fbx"), 0);
  ASSERT_EQ(Run("fpk/fpk' create src/inner.fpk --prefix Sound src/voice.ogg"), 0);
  ASSERT_EQ(Run("fpk/fpk' create Qz7m_Sys.fpk --prefix Graph --scramble src/start.qvs src/bg01.fbx=BG01.FBX "
                "src/inner.fpk"),
            0);
  ASSERT_EQ(Run("fpk/fpk' list Qz7m_Sys.fpk"), 0);
  std::string listing = Stdout();
  EXPECT_NE(listing.find("0\t"), std::string::npos);
  EXPECT_NE(listing.find("\tBG01.FBX\n"), std::string::npos);
  EXPECT_NE(listing.find("1\t"), std::string::npos) << listing;

  // One file gives two rows, the outer archive and the one nested in it. The nested prefix is
  // joined to the outer one, so the voice file is found under `graph\sound\`.
  ASSERT_EQ(OpenStartupArchives(), 2);
  EXPECT_EQ(Load("Graph\\bg01.fbx"), big);
  // The entry is named .FBX, so BMP can only come from the type stored when the file was packed.
  // It is a global, so it is checked before the next Load.
  EXPECT_STREQ(CurrentFileType, "BMP");
  EXPECT_EQ(Load("Graph\\start.qvs"), "script text");
  EXPECT_EQ(Load("graph\\sound\\voice.ogg"), "ogg bytes");

  ASSERT_EQ(Run("fpk/fpk' extract Qz7m_Sys.fpk out"), 0);
  std::ifstream packed(root_ + "/out/BG01.FBX");
  EXPECT_TRUE(packed.good()) << "without --unpack packed entries stay packed";
  ASSERT_EQ(Run("fpk/fpk' extract Qz7m_Sys.fpk out2 --unpack"), 0);
  // Unpacking also swaps the extension for the stored type: BG01.FBX is written as BG01.BMP.
  std::ifstream a(root_ + "/out2/start.qvs"), b(root_ + "/out2/BG01.BMP");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), "script text");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), big);
  ASSERT_EQ(Run("fbx/fbx' unpack src/bg01.fbx src/back.bmp"), 0);
}

TEST_F(Tools, BadInputFailsWithOneLine) {
  Write("junk.bin", "definitely not an archive");
  Write("src/long-name-here.txt", "x");
  // An archive whose entry name would leave the output folder.
  Write("evil.fpk", BuildArchive("", {{"..", ToBytes("x")}}));
  // Besides missing files and junk, the rows cover an entry name of 18 characters, where the
  // engine's names have room for 12, and junk stored under an .fpk name.
  const char* runs[] = {
      "fpk/fpk' list junk.bin",
      "fpk/fpk' list missing.fpk",
      "fpk/fpk' extract junk.bin out",
      "fpk/fpk' extract evil.fpk out",
      "fpk/fpk' create x.fpk src/long-name-here.txt",
      "fpk/fpk' create x.fpk junk.bin=nested.fpk",
      "fbx/fbx' unpack junk.bin out.bin",
      "fbx/fbx' pack missing.bin out.fbx",
  };
  for (const char* r : runs) {
    // Declared inside the loop because Run leaves it alone when nothing was printed, and an old
    // message would then pass the check.
    std::string message;
    EXPECT_EQ(Run(r, &message), 1) << r;
    EXPECT_EQ(lines_, 1) << r;
    EXPECT_FALSE(message.empty()) << r;
  }
  // An unknown command ends with 2, which keeps it apart from the 1 for bad input.
  EXPECT_EQ(Run("fpk/fpk' frobnicate"), 2);
}

}  // namespace
