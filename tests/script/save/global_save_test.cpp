#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.h"
#include "platform/host/host.h"
#include "script/save/save.h"
#include "script/vm/vm.h"
#include "save_folder.h"

namespace {

class GlobalSave : public SaveFolderTest {
 protected:
  // What the engine reports to the player.
  static std::vector<std::string>& Reports() {
    static std::vector<std::string> r;
    return r;
  }
  void SetUp() override {
    SaveFolderTest::SetUp();
    saved_ = TheScriptOutside;
    Reports().clear();
    TheScriptOutside.reportError = [](int quit, unsigned, const char* text) {
      Reports().push_back(std::string(quit ? "quit:" : "") + text);
    };
  }
  void TearDown() override {
    TheScriptOutside = saved_;
    SaveFolderTest::TearDown();
  }
  ScriptOutside saved_{};
  std::vector<uint8_t> ReadFile(const std::string& rel) {
    std::vector<uint8_t> bytes;
    host::ReadWholeFile(dir_ + "/" + rel, &bytes);
    return bytes;
  }
  void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ + "/" + rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    host::ClearPathCache();
  }
};

TEST_F(GlobalSave, FileNamesFollowTheNameSettings) {
  char path[260];
  uint8_t magic[8];
  BuildSaveFilePath(path, magic, -1, 0);
  EXPECT_STREQ(path, "Qz7m_gbl.dat");
  EXPECT_EQ(std::memcmp(magic, "QZ7MG100", 8), 0);
  BuildSaveFilePath(path, magic, 10, 0);
  EXPECT_STREQ(path, "Save\\Qz7m_s0A.dat");
  EXPECT_EQ(std::memcmp(magic, "QZ7MS100", 8), 0);
  BuildSaveFilePath(path, nullptr, 0x1A5, 0);
  EXPECT_STREQ(path, "Save\\Qz7m_sA5.dat");

  ASSERT_EQ(SetSaveFileNames(1, "", "slot", "sav", "AB3"), 1);
  BuildSaveFilePath(path, magic, 10, 0);
  EXPECT_STREQ(path, "slot0A.sav");
  const uint8_t padded[8] = {'A', 'B', '3', 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(magic, padded, 8), 0);
  ASSERT_EQ(SetSaveFileNames(1, "Data\\Saves\\", "s", "toolong", "M"), 1);
  BuildSaveFilePath(path, nullptr, 1, 1);
  EXPECT_STREQ(path, "Data\\Saves\\s01.too");
  std::string made;
  EXPECT_EQ(host::ResolveExisting(dir_, "data\\saves", &made), host::ResolveResult::Found);

  // Names that would leave the game folder are refused and change nothing.
  for (const char* folder : {"..\\up", "C:\\x", "\\abs", "a\\..\\..\\b"})
    EXPECT_EQ(SetSaveFileNames(1, folder, "s", "dat", "M"), 0) << folder;
  EXPECT_EQ(SetSaveFileNames(0, "", "sub\\name", "dat", "M"), 0);
  EXPECT_EQ(SetSaveFileNames(3, "", "x", "dat", "M"), 0);
  BuildSaveFilePath(path, nullptr, 1, 0);
  EXPECT_STREQ(path, "Data\\Saves\\s01.too");
}

TEST_F(GlobalSave, WritesOnlyOnceEnabledAndOnlyOnChange) {
  SetGlobalFlag(11);
  SetGlobalValue(9, 1);
  EXPECT_EQ(FlushGlobalSave(), 0);  // saving is off at start
  EXPECT_TRUE(ReadFile("Qz7m_gbl.dat").empty());

  SaveGlobalDataAndEnable();  // before saving was enabled: enables, writes nothing
  EXPECT_TRUE(ReadFile("Qz7m_gbl.dat").empty());
  SetGlobalFlag(11);  // already set
  SetGlobalValue(9, 1);  // unchanged
  EXPECT_EQ(FlushGlobalSave(), 0);

  SetGlobalValue(9, 2);
  SetGlobalFlag(40);
  MarkPageRead(31999);
  EXPECT_EQ(FlushGlobalSave(), 1);  // three changes, one write
  EXPECT_EQ(FlushGlobalSave(), 0);
  EXPECT_EQ(ReadFile("Qz7m_gbl.dat").size(), kGlobalSaveFileSize);

  // Out-of-range numbers read as 0 and write nothing.
  SetGlobalFlag(1024);
  SetGlobalValue(-1, 5);
  MarkPageRead(32000);
  EXPECT_EQ(IsGlobalFlagSet(-3), 0);
  EXPECT_EQ(GetGlobalValue(1280), 0);
  EXPECT_EQ(FlushGlobalSave(), 0);
}

TEST_F(GlobalSave, LayoutAndRoundTrip) {
  GlobalSaveEnabled = 1;
  SetGlobalFlag(0);
  SetGlobalFlag(33);
  SetGlobalValue(13, 0x10000 + 120);
  SetGlobalValue(1279, -7);
  MarkPageRead(5);
  GlobalChoiceTable[3] = {1234, 0x5};
  ASSERT_EQ(SaveGlobalData(), 1);
  std::vector<uint8_t> f = ReadFile("Qz7m_gbl.dat");
  ASSERT_EQ(f.size(), 11328u);
  auto u32 = [&](size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24; };
  // The last word sums the 2824 words of the four blocks.
  uint32_t sum = 0;
  for (size_t at = 28; at < 11324; at += 4) sum += u32(at);
  EXPECT_EQ(u32(11324), sum);
  EXPECT_EQ(u32(28), 1u << 5);                        // read marks
  EXPECT_EQ(u32(4028), 1u);                           // flags word 0
  EXPECT_EQ(u32(4032), 2u);                           // flag 33
  EXPECT_EQ(u32(4156 + 13 * 4), 0x10000u + 120);      // value 13
  EXPECT_EQ(static_cast<int32_t>(u32(4156 + 1279 * 4)), -7);
  EXPECT_EQ(u32(9276 + 3 * 8), 1234u);
  EXPECT_EQ(u32(9276 + 3 * 8 + 4), 5u);
  // The header is scrambled: its plain time and magic do not show.
  EXPECT_NE(std::memcmp(f.data() + 12, "QZ7MG100", 8), 0);
  uint8_t header[64] = {};
  std::memcpy(header, f.data(), 28);
  uint32_t size = 28;
  ASSERT_EQ(UnscrambleBuffer(header, &size), 1);
  EXPECT_EQ(size, 20u);
  EXPECT_EQ(std::memcmp(header + 12, "QZ7MG100", 8), 0);

  ResetGlobalSaveState();
  ASSERT_EQ(LoadGlobalData(), 1);
  EXPECT_EQ(IsGlobalFlagSet(33), 1);
  EXPECT_EQ(GetGlobalValue(13), 0x10000 + 120);
  EXPECT_EQ(IsPageRead(5), 1);
  EXPECT_EQ(GlobalChoiceTable[3].page, 1234u);
}

// A damaged file is moved aside whole, the player hears of it once, and
// progress is saved as usual from then on.
TEST_F(GlobalSave, DamagedFileIsKeptAsideAndSavingGoesOn) {
  std::vector<std::string>& reports = Reports();
  GlobalSaveEnabled = 1;
  SetGlobalValue(50, 777);
  ASSERT_EQ(SaveGlobalData(), 1);
  const std::vector<uint8_t> good = ReadFile("Qz7m_gbl.dat");

  struct Damage {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Damage> bad = {{"short", {good.begin(), good.end() - 1}}, {"long", good}, {"header", good},
                             {"trailer", good}, {"a read mark", good},  {"a value", good},
                             {"the checksum", good}, {"empty", {}}};
  bad[1].bytes.push_back(0);
  bad[2].bytes[14] ^= 0x01;
  bad[3].bytes[24] ^= 0x80;
  bad[4].bytes[28 + 100] ^= 0x04;
  bad[5].bytes[4156 + 50 * 4] ^= 0x01;
  bad[6].bytes[11327] ^= 0x40;
  for (size_t i = 0; i < bad.size(); ++i) {
    const char* what = bad[i].what;
    ResetGlobalSaveState();
    reports.clear();
    SetGlobalValue(9, 1);  // a start-up default
    WriteFile("Qz7m_gbl.dat", bad[i].bytes);
    EXPECT_EQ(LoadGlobalData(), 0) << what;
    EXPECT_EQ(GetGlobalValue(50), 0) << what;
    EXPECT_EQ(GetGlobalValue(9), 1) << what;
    EXPECT_EQ(ReadFile("Qz7m_gbl.dat.bad"), bad[i].bytes) << what;
    ASSERT_EQ(reports.size(), 1u) << what;
    EXPECT_EQ(reports[0].rfind("Save Data Error:[Qz7m_gbl.dat]", 0), 0u) << reports[0];
    EXPECT_NE(reports[0].find("Qz7m_gbl.dat.bad"), std::string::npos) << reports[0];
    // The script's load turns saving on, and the run's progress is written.
    LoadGlobalDataAndEnable();
    EXPECT_EQ(GlobalSaveEnabled, 1) << what;
    SetGlobalValue(9, 3);
    MarkPageRead(7);
    EXPECT_EQ(FlushGlobalSave(), 1) << what;
    EXPECT_EQ(reports.size(), 1u) << "told once: " << what;
    ResetGlobalSaveState();
    ASSERT_EQ(LoadGlobalData(), 1) << what;
    EXPECT_EQ(GetGlobalValue(9), 3) << what;
    EXPECT_EQ(IsPageRead(7), 1) << what;
    std::remove((dir_ + "/Qz7m_gbl.dat.bad").c_str());
    host::ClearPathCache();
  }

  // A second damaged file does not take the first one's place.
  WriteFile("Qz7m_gbl.dat.bad", {1, 2, 3});
  WriteFile("Qz7m_gbl.dat", bad[0].bytes);
  ResetGlobalSaveState();
  EXPECT_EQ(LoadGlobalData(), 0);
  EXPECT_EQ(ReadFile("Qz7m_gbl.dat.bad"), std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(ReadFile("Qz7m_gbl.dat.bad2"), bad[0].bytes);

  // A file of the layout before the checksum still loads.
  std::vector<uint8_t> older(good.begin(), good.begin() + 11324);
  WriteFile("Qz7m_gbl.dat", older);
  ResetGlobalSaveState();
  ASSERT_EQ(LoadGlobalData(), 1);
  EXPECT_EQ(GetGlobalValue(50), 777);

  // A missing file is not damage: nothing to tell.
  std::remove((dir_ + "/Qz7m_gbl.dat").c_str());
  host::ClearPathCache();
  ResetGlobalSaveState();
  reports.clear();
  LoadGlobalDataAndEnable();
  EXPECT_EQ(GlobalSaveEnabled, 1);
  EXPECT_TRUE(reports.empty());
}

// When the damaged file cannot be moved, saving waits for the player's own
// save rather than overwrite it.
TEST_F(GlobalSave, AFileThatCannotBeMovedIsNotOverwritten) {
  GlobalSaveEnabled = 1;
  SetGlobalValue(50, 777);
  ASSERT_EQ(SaveGlobalData(), 1);
  std::vector<uint8_t> bad = ReadFile("Qz7m_gbl.dat");
  bad[5000] ^= 1;
  WriteFile("Qz7m_gbl.dat", bad);
  // Every ".bad" name is taken.
  WriteFile("Qz7m_gbl.dat.bad", {0});
  for (int n = 2; n <= 99; ++n) WriteFile("Qz7m_gbl.dat.bad" + std::to_string(n), {0});
  ResetGlobalSaveState();
  LoadGlobalDataAndEnable();
  EXPECT_EQ(GlobalSaveEnabled, 0);
  LoadGlobalDataAndEnable();
  ASSERT_EQ(Reports().size(), 1u) << "told once";
  EXPECT_NE(Reports()[0].find("not saved"), std::string::npos) << Reports()[0];
  SetGlobalValue(9, 3);
  EXPECT_EQ(FlushGlobalSave(), 0);
  EXPECT_EQ(ReadFile("Qz7m_gbl.dat"), bad);
  // The player's explicit save takes over.
  SaveGlobalDataAndEnable();
  SetGlobalValue(9, 4);
  EXPECT_EQ(FlushGlobalSave(), 1);
  ResetGlobalSaveState();
  ASSERT_EQ(LoadGlobalData(), 1);
  EXPECT_EQ(GetGlobalValue(9), 4);
}

}  // namespace
