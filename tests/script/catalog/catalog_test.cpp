/*
 * Feeds the catalogue commands their argument strings as a script would and checks the global
 * tables and registers they change. Entries made by CmdIFileSet are counted and read back by the
 * query commands, which put their answers in GlobalRegisters. The same entries give pictures their
 * keys when the Record functions note what happened to a surface, so a test fills the catalogue
 * and registers the surface before it records anything. The last test also reads the script trace,
 * where pictures without an entry are named.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "script/catalog/catalog.h"
#include "script/vm/vm.h"

namespace {

class Catalog : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFileCatalog();
    // Zeroed registers let a test read a zero as "nothing was written", as the check of register
    // 4049 does.
    std::memset(GlobalRegisters, 0, sizeof(GlobalRegisters));
  }
};

TEST_F(Catalog, EntriesAndMaskQueries) {
  CmdIFileSet("0, \"Graph\\bg01.bmp\", 1, 10, 0, 0, 0, 0, 0, 0, \"First\", \"A\"");
  CmdIFileSet("1, \"Graph\\bg02.bmp\", 1, 20, 0, 0, 0, 0, 0, 5");
  CmdIFileSet("2, \"Sound\\bgm01.ogg\", 2, 30");
  EXPECT_EQ(FileCatalogCount, 3);
  // Keys are the entry number plus one: key 2 is the entry set as 1. That leaves 0 free to mean no
  // entry.
  EXPECT_STREQ(GetCatalogFileName(2), "Graph\\bg02.bmp");
  EXPECT_EQ(GetCatalogFileName(99), nullptr);

  // In these masks each byte is one kind of test (equal, not equal, at least, common bits) and the
  // bit within the byte picks the attribute. 0x20000 is bit 1 of the third byte, so attribute 1 is
  // compared with the second operand, 20; the entries with 20 and 30 pass.
  struct { const char* args; int count; } cases[] = {
      {"100, 0", 3},                                   // mask 0: every used entry
      {"100, 0x1, 1", 2},                              // attribute 0 == 1
      {"100, 0x100, 1", 1},                            // attribute 0 != 1
      {"100, 0x20000, 0, 20", 2},                      // attribute 1 >= 20
      {"100, 0x80000000, 0, 0, 0, 0, 0, 0, 0, 4", 1},  // attribute 7 & 4
      {"100, 0x3, 1, 20", 1},                          // both tests must hold
  };
  for (auto& c : cases) {
    // No count is negative, so a command that writes nothing cannot pass on the previous case's
    // result.
    GlobalRegisters[100] = -1;
    CmdIFileNum(c.args);
    EXPECT_EQ(GlobalRegisters[100], c.count) << c.args;
  }
  // Index 1 among the entries whose attribute 0 is 1 is bg02. Its attributes go to the registers
  // from 200 on, so 201 holds attribute 1.
  CmdIFileVal("200, 1, 0x1, 1");
  EXPECT_EQ(GlobalRegisters[201], 20);
  GlobalRegisters[300] = 77;
  CmdIFileVal("300, 5, 0");  // beyond the passing entries: nothing written
  EXPECT_EQ(GlobalRegisters[300], 77);
  CmdIFileStr("400, 0, 0, 0");
  char text[32];
  ReadRegisterString(400, text, sizeof(text));
  EXPECT_STREQ(text, "First");
  CmdIFileStr("4049, 0, 0, 0");  // does not fit: nothing
  EXPECT_EQ(GlobalRegisters[4049], 0);
}

TEST_F(Catalog, ResetKeepsAttributesForTheNextEntry) {
  CmdIFileSet("7, \"a.bmp\", 11, 12, 13, 14, 15, 16, 17, 18, \"s0\", \"s1\", \"s2\", \"s3\"");
  CmdIFileReset("7");
  EXPECT_EQ(FileCatalogCount, 0);
  EXPECT_EQ(GetCatalogFileName(8), nullptr);
  // Only a name is given, so the freed place shows what it still holds: attribute 7 is the 18 from
  // the entry before.
  CmdIFileSet("9, \"b.bmp\"");
  EXPECT_EQ(FileCatalog[0].key, 10);
  EXPECT_EQ(FileCatalog[0].attributes[7], 18);
  EXPECT_STREQ(FileCatalog[0].strings[3], "s3");
  CmdIFileSet("10, \"c.bmp\"");
  CmdIFileReset("-1");
  EXPECT_EQ(FileCatalogCount, 0);
}

TEST_F(Catalog, ImageRecordsOfRegisteredSlots) {
  CmdIFileSet("4, \"title.bmp\"");
  CmdISurfSet("12");
  RecordPictureLoaded(12, "title.png", 640, 480, 0x100);  // same name before the dot
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 1);
  // The first index is the order of registration, not the surface number: surface 12 is row 0.
  EXPECT_EQ(SnapshotSurfaceKeys[0][0], 5);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].a, 640);
  RecordPicturePasted(12, "title.bmp", 64, 32, -3, 7, 0);
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 2);
  // Width sits in the high half and x in the low 16 bits, so -3 becomes 0xFFFD without spilling
  // into the width.
  EXPECT_EQ(static_cast<uint32_t>(SnapshotSurfaceRecords[0][1].a), (64u << 16) | 0xFFFDu);
  EXPECT_EQ(static_cast<uint32_t>(SnapshotSurfaceRecords[0][1].b), (32u << 16) | 7u);
  // An uncatalogued picture leaves record 0 zero and nothing counted.
  RecordPictureLoaded(12, "other.png", 8, 8, 0);
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 0);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].a, 0);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].p0, 0);
  // Unregistered slots record nothing; freeing clears.
  RecordSurfaceCreated(13, 100, 100, 0);
  EXPECT_EQ(SnapshotSurfaceRecords[1][0].a, 0);
  RecordSurfaceCreated(12, 100, 50, 0x20);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].b, 50);
  RecordSurfaceFreed(12);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].b, 0);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].p0, 0x00FFFFFF);
  const uint8_t filter[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  RecordColourFilter(12, 128, 2, filter);
  EXPECT_EQ(SnapshotSurfaceKeys[0][0], -1);
  // 0x280 is 2 << 8 | 128, from the two numbers passed.
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].flags, 0x280);
  // Filter bytes 4 to 7 (5, 6, 7, 8) read as one little-endian word.
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].p1, 0x08070605);
  CmdISurfReset("-1");
  EXPECT_EQ(SnapshotSurfaceCount, 0);
  // Clearing the surfaces leaves the file catalogue alone, and the name matches whatever its case.
  EXPECT_EQ(FindCatalogKeyForRecordedName("TITLE.bmp"), 5);
  CmdIChrSet("3");
  CmdIChrSet("3");
  // Registering a sprite twice takes two places; one reset removes both.
  EXPECT_EQ(SnapshotSpriteCount, 2);
  CmdIChrReset("3");
  EXPECT_EQ(SnapshotSpriteCount, 0);
}

// A created surface is the record a load builds first, so pictures pasted on
// it follow it instead of taking its place; a picture the catalogue misses
// is named in the trace.
TEST_F(Catalog, ACreatedSurfaceCountsAndPastesFollowIt) {
  CmdIFileSet("0, \"Graph\\chr01.png\"");
  CmdIFileSet("1, \"bg01.png\"");  // catalogued without its folder
  CmdISurfSet("20");
  RecordSurfaceCreated(20, 320, 200, 0x21);
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 1);
  // Key 0: a created surface has no picture behind it, yet it counts as a record.
  EXPECT_EQ(SnapshotSurfaceKeys[0][0], 0);
  RecordPicturePasted(20, "Graph\\chr01.png", 96, 96, 10, 20, 0);
  ASSERT_EQ(SnapshotSurfaceRecordCounts[0], 2);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].a, 320);  // the created surface stays first
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].flags, 0x21);
  EXPECT_EQ(SnapshotSurfaceKeys[0][1], 1);
  EXPECT_EQ(static_cast<uint32_t>(SnapshotSurfaceRecords[0][1].a), (96u << 16) | 10u);
  // A third record has no room and changes nothing.
  RecordPicturePasted(20, "Graph\\chr01.png", 8, 8, 0, 0, 0);
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 2);
  // A record written past the surface's own two would show up in the next row.
  EXPECT_EQ(SnapshotSurfaceRecords[1][0].a, 0);

  const std::string trace = testing::TempDir() + "catalog_trace.txt";
  OpenScriptTrace(trace);
  // The folder is part of the compared name, so "bg01.png" does not match here.
  RecordPictureLoaded(20, "Graph\\bg01.png", 800, 600, 0);
  RecordPicturePasted(20, "Graph\\bg01.png", 8, 8, 0, 0, 0);
  RecordPictureLoaded(21, "Graph\\bg01.png", 800, 600, 0);  // not registered: no word
  // Closed before reading, so that all the notes are in the file.
  CloseScriptTrace();
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 0);
  std::FILE* f = std::fopen(trace.c_str(), "r");
  ASSERT_NE(f, nullptr);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  std::remove(trace.c_str());
  const std::string note = "\t! surface 20: \"Graph\\bg01.png\" has no catalogue entry";
  const size_t first = text.find(note);
  ASSERT_NE(first, std::string::npos) << text;
  // The search goes on after the first note, so the load and the paste must each have left one.
  EXPECT_NE(text.find(note, first + 1), std::string::npos) << "the paste is named too: " << text;
  EXPECT_EQ(text.find("surface 21"), std::string::npos) << text;
}

}  // namespace
