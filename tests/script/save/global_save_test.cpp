#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/files.h"
#include "platform/host/host.h"
#include "script/save/save.h"
#include "save_folder.h"

namespace {

class GlobalSave : public SaveFolderTest {
 protected:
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
  ASSERT_EQ(f.size(), 11324u);
  auto u32 = [&](size_t at) { return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24; };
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

TEST_F(GlobalSave, RejectedFileChangesNothingAndIsNotOverwritten) {
  GlobalSaveEnabled = 1;
  SetGlobalValue(50, 777);
  ASSERT_EQ(SaveGlobalData(), 1);
  const std::vector<uint8_t> good = ReadFile("Qz7m_gbl.dat");

  std::vector<std::vector<uint8_t>> bad;
  bad.push_back(std::vector<uint8_t>(good.begin(), good.end() - 1));  // short
  bad.push_back(good);
  bad.back().push_back(0);  // long
  bad.push_back(good);
  bad.back()[14] ^= 0x01;  // tampered header
  bad.push_back(good);
  bad.back()[24] ^= 0x80;  // tampered trailer
  for (size_t i = 0; i < bad.size(); ++i) {
    ResetGlobalSaveState();
    SetGlobalValue(9, 1);  // a start-up default
    WriteFile("Qz7m_gbl.dat", bad[i]);
    EXPECT_EQ(LoadGlobalData(), 0) << i;
    EXPECT_EQ(GetGlobalValue(50), 0) << i;
    EXPECT_EQ(GetGlobalValue(9), 1) << i;
    // Loading again keeps saving off, so a change cannot overwrite the file.
    LoadGlobalDataAndEnable();
    EXPECT_EQ(GlobalSaveEnabled, 0) << i;
    SetGlobalValue(9, 3);
    EXPECT_EQ(FlushGlobalSave(), 0) << i;
    EXPECT_EQ(ReadFile("Qz7m_gbl.dat"), bad[i]) << i;
  }
  // The player's explicit save takes over.
  SaveGlobalDataAndEnable();
  SetGlobalValue(9, 4);
  EXPECT_EQ(FlushGlobalSave(), 1);
  ResetGlobalSaveState();
  ASSERT_EQ(LoadGlobalData(), 1);
  EXPECT_EQ(GetGlobalValue(9), 4);

  // A missing file is not a rejection.
  std::remove((dir_ + "/Qz7m_gbl.dat").c_str());
  host::ClearPathCache();
  ResetGlobalSaveState();
  LoadGlobalDataAndEnable();
  EXPECT_EQ(GlobalSaveEnabled, 1);
}

}  // namespace
