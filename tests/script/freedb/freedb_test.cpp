// FreeDB record tables through FreeDBCtrl lines: creation and lookup, word
// copies, the text loader and the float-pair profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "script/datatable/datatable.h"
#include "script/freedb/freedb.h"
#include "script/support/script_fixture.h"

namespace {

class FreeDb : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeAllDataTables();
    ASSERT_TRUE(StartEmptyEngine(&world));
  }
  void TearDown() override {
    FreeAllDataTables();
    TearDownScriptEngine();
  }
  void Line(const std::string& line) {
    ASSERT_TRUE(RunScriptLine(line));
    ClearScriptFatalError();
  }
  static const int32_t* Words(int32_t n) { return reinterpret_cast<const int32_t*>(DataTableStore[n].data); }
  static float Float(const uint8_t* p, int word) {
    float f;
    std::memcpy(&f, p + 4 * word, 4);
    return f;
  }
  ScriptTestWorld world;
};

TEST_F(FreeDb, CreateLaysOutTheHeaderAndIndexesFirstFastest) {
  Line("FreeDBCtrl 10, 3, 0, 77, 6, 2, 3, 4");
  EXPECT_EQ(GlobalRegisters[10], 12);
  ASSERT_NE(Words(3), nullptr);
  EXPECT_EQ(DataTableStore[3].size, 12 + 8 + 12 * 8);
  const int32_t head[5] = {77, 8, 2, 3, 4};
  EXPECT_EQ(std::memcmp(Words(3), head, sizeof head), 0);
  const int32_t last[2] = {2, 3}, second[2] = {1, 0}, nextRow[2] = {0, 1};
  EXPECT_EQ(GetFreeDbElement(3, last, 2), DataTableStore[3].data + 20 + 11 * 8);
  EXPECT_EQ(GetFreeDbElement(3, second, 2), DataTableStore[3].data + 20 + 8);
  EXPECT_EQ(GetFreeDbElement(3, nextRow, 2), DataTableStore[3].data + 20 + 3 * 8);
  const int32_t outside[][2] = {{3, 0}, {-1, 0}, {0, 4}, {0, -1}};
  for (const auto& i : outside) EXPECT_EQ(GetFreeDbElement(3, i, 2), nullptr) << i[0] << "," << i[1];
  EXPECT_EQ(GetFreeDbElement(3, last, 1), nullptr);  // wrong index count
  EXPECT_EQ(GetFreeDbElement(4, last, 2), nullptr);  // empty entry

  // Refused: too many dimensions, negative or overflowing sizes, entry 256.
  for (const char* bad : {"FreeDBCtrl 11, 5, 0, 0, 4, 17, 1", "FreeDBCtrl 11, 5, 0, 0, 4, 2, 3, -1",
                          "FreeDBCtrl 11, 5, 0, 0, 4, 3, 65536, 65536, 65536", "FreeDBCtrl 11, 256, 0, 0, 4, 1, 1",
                          "FreeDBCtrl 11, 5, 0, 0, -4, 1, 1"}) {
    GlobalRegisters[11] = 99;
    Line(bad);
    EXPECT_EQ(GlobalRegisters[11], 0) << bad;
    EXPECT_EQ(DataTableStore[5].data, nullptr) << bad;
  }

  // Another kind of table in the entry is no FreeDB table.
  Line("PalAlloc 6, 2");
  const int32_t zero[1] = {0};
  EXPECT_EQ(GetFreeDbElement(6, zero, 1), nullptr);

  Line("FreeDBCtrl 12, 3, 65535");
  EXPECT_EQ(GlobalRegisters[12], -1);
  EXPECT_EQ(DataTableStore[3].data, nullptr);
}

TEST_F(FreeDb, WordCopiesStopAtTheRegisterFileAndTheElement) {
  Line("FreeDBCtrl 10, 3, 0, 0, 32, 2, 3, 4");
  for (int i = 0; i < 8; ++i) GlobalRegisters[100 + i] = 1000 + i;
  Line("FreeDBCtrl 10, 3, 257, 100, 0, 20, 2, 3");  // 8 words, then the element ends
  EXPECT_EQ(GlobalRegisters[10], 8);
  const int32_t last[2] = {2, 3};
  const int32_t* e = reinterpret_cast<const int32_t*>(GetFreeDbElement(3, last, 2));
  EXPECT_EQ(e[0], 1000);
  EXPECT_EQ(e[7], 1007);
  Line("FreeDBCtrl 10, 3, 256, 4048, 0, 5, 2, 3");
  EXPECT_EQ(GlobalRegisters[10], 2);
  EXPECT_EQ(GlobalRegisters[4048], 1000);
  EXPECT_EQ(GlobalRegisters[4049], 1001);
  // Negative registers and words are passed over, not counted.
  Line("FreeDBCtrl 10, 3, 256, 198, -2, 4, 2, 3");
  EXPECT_EQ(GlobalRegisters[10], 2);
  EXPECT_EQ(GlobalRegisters[200], 1000);
  EXPECT_EQ(GlobalRegisters[201], 1001);
  Line("FreeDBCtrl 10, 3, 256, 300, 0, 4, 3, 3");  // no such element
  EXPECT_EQ(GlobalRegisters[10], 0);
  EXPECT_EQ(GlobalRegisters[300], 0);
  Line("FreeDBCtrl 4050, 3, 256, 300, 0, 4, 2, 3");  // result register outside: only the copy
  EXPECT_NE(GlobalRegisters[300], 0);
}

TEST_F(FreeDb, FormatsGiveRecordLayouts) {
  struct Case {
    const char* format;
    int32_t words;
    size_t fields;
  };
  const Case cases[] = {
      {"%d%f%8s", 4, 3},          {"%d, %D %F %S", 3, 4},  // %S without digits: a field of no words
      {"%5s%1s%12s", 2 + 1 + 3, 3}, {"x%%y%q%d", 1, 1},
      {"\x82\x25\x64%d", 1, 1},     // the second byte of a double-byte character is no '%'
      {"%3d", 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<FreeDbField> f;
    ASSERT_TRUE(ScanFreeDbFormat(c.format, &f)) << c.format;
    EXPECT_EQ(FreeDbRecordWords(f), c.words) << c.format;
    EXPECT_EQ(f.size(), c.fields) << c.format;
  }
  std::vector<FreeDbField> f;
  EXPECT_FALSE(ScanFreeDbFormat("%99999999999s", &f));
  EXPECT_FALSE(ScanFreeDbFormat("%40000s%40000s", &f));
}

TEST_F(FreeDb, TextRecordsAndTheirRules) {
  std::vector<FreeDbField> f;
  ASSERT_TRUE(ScanFreeDbFormat("%d%f%6s", &f));
  const std::string text =
      "// header comment\r\n"
      "1 2.5 \"ab\\\"c\"\r\n"   // quoted text with an escaped quote
      "\r\n"
      "0x10, -1.0, bare text, // a bare text runs to ','\r\n"
      "* * *\r\n"                // the record before, whole
      "0xFFFFFFFF\r\n"          // the line ends inside a record: the rest from the record before
      "7 8 \"toolongtext\"\n";  // cut to 6 bytes
  std::vector<uint32_t> w;
  ASSERT_EQ(ParseFreeDbText(text.data(), text.size(), f, &w), 5);
  ASSERT_EQ(w.size(), 5u * 4);
  const auto fl = [&](size_t i) {
    float v;
    std::memcpy(&v, &w[i], 4);
    return v;
  };
  const auto str = [&](size_t i) {
    const char* c = reinterpret_cast<const char*>(&w[i]);
    return std::string(c, strnlen(c, 8));
  };
  EXPECT_EQ(w[0], 1u);
  EXPECT_FLOAT_EQ(fl(1), 2.5f);
  EXPECT_EQ(std::string(str(2)), "ab\"c");
  EXPECT_EQ(w[4], 16u);
  EXPECT_FLOAT_EQ(fl(5), -1.0f);
  EXPECT_EQ(std::string(str(6)), "bare t");
  EXPECT_EQ(w[8], 16u);
  EXPECT_EQ(std::string(str(10)), "bare t");
  EXPECT_EQ(w[12], 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(fl(13), -1.0f);
  EXPECT_EQ(std::string(str(14)), "bare t");
  EXPECT_EQ(w[16], 7u);
  EXPECT_EQ(std::string(str(18)), "toolon");

  // The first record runs on across lines; the end of the text completes the last.
  const std::string runOn = "1\n2.0\nx\n3";
  ASSERT_EQ(ParseFreeDbText(runOn.data(), runOn.size(), f, &w), 2);
  EXPECT_EQ(w[0], 1u);
  EXPECT_FLOAT_EQ(fl(1), 2.0f);
  EXPECT_EQ(w[4], 3u);
  EXPECT_FLOAT_EQ(fl(5), 2.0f);
  EXPECT_EQ(std::string(str(6)), "x");
}

TEST_F(FreeDb, LoadRoundsUpToWholeStepsOfTheLastIndex) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += std::to_string(i) + " " + std::to_string(i) + ".5\r\n";
  world.files["Dat\\ten.txt"] = text;
  Line("FreeDBCtrl 10, 7, 1, \"ten.txt\", 5, \"%d%f\", 2, 4, 999");
  EXPECT_EQ(GlobalRegisters[10], 12);
  const int32_t head[5] = {5, 8, 2, 4, 3};
  ASSERT_NE(Words(7), nullptr);
  EXPECT_EQ(std::memcmp(Words(7), head, sizeof head), 0);
  for (int32_t r : {9, 10, 11}) {
    const int32_t idx[2] = {r % 4, r / 4};
    const uint8_t* e = GetFreeDbElement(7, idx, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Words(7)[5 + 2 * r], 9) << r;
    EXPECT_FLOAT_EQ(Float(e, 1), 9.5f) << r;
  }
  // A missing file is reported with the loader's text and leaves the entry.
  Line("FreeDBCtrl 10, 7, 1, \"none.txt\", 5, \"%d\", 1, 0");
  EXPECT_EQ(GlobalRegisters[10], 0);
  ASSERT_FALSE(world.errors.empty());
  EXPECT_NE(world.errors.back().find("GLine Load Error:["), std::string::npos);
  EXPECT_EQ(Words(7)[0], 5);
  // No dimensions, or a zero inner size: refused, entry left.
  Line("FreeDBCtrl 10, 7, 1, \"ten.txt\", 5, \"%d\", 0");
  EXPECT_EQ(GlobalRegisters[10], 0);
  Line("FreeDBCtrl 10, 7, 1, \"ten.txt\", 5, \"%d\", 2, 0, 1");
  EXPECT_EQ(GlobalRegisters[10], 0);
  EXPECT_EQ(Words(7)[0], 5);
}

TEST_F(FreeDb, ProfilesFillFourBlocksInsideTheTable) {
  Line("FreeDBCtrl 10, 3, 0, 0, 8, 1, 20");  // 20 pairs
  ASSERT_NE(AllocSpriteObject(5), nullptr);
  const uint8_t* e = DataTableStore[3].data + 16;
  const auto pair = [&](int i) { return Float(e, 2 * i); };

  // Mode 0x10: a sine ramp over the first and last b pairs of each block.
  Line("FreeDBCtrl 10, 3, 32768, 16, 0, 20, 5, 100, 2");
  const float k = 1 / (1.0f + 1.4142135f);
  for (int block = 0; block < 4; ++block) {
    SCOPED_TRACE(block);
    EXPECT_FLOAT_EQ(pair(block * 5 + 0), k);
    EXPECT_FLOAT_EQ(pair(block * 5 + 1), (1 - k) * std::sin(1.5707964f / 2) + k);
    EXPECT_FLOAT_EQ(pair(block * 5 + 2), 1.0f);
    EXPECT_FLOAT_EQ(pair(block * 5 + 3), (1 - k) * std::sin(2 * 1.5707964f / 2) + k);
    EXPECT_FLOAT_EQ(pair(block * 5 + 4), (1 - k) * std::sin(1.5707964f / 2) + k);
    EXPECT_EQ(Float(e, 2 * (block * 5) + 1), 0.0f);
  }
  // Mode 0x20 at i = 0: cos(-pi/4) * sqrt 2 * (a + 1) - 1.
  Line("FreeDBCtrl 10, 3, 32768, 32, 0, 4, 5, 100, 50");
  EXPECT_NEAR(pair(0), 1.0f, 1e-5f);

  // Other modes: a percent of the cell's extents kept within minimum..maximum.
  SpriteObjectTable[5]->draw.width = 40;
  SpriteObjectTable[5]->draw.height = 10;
  SpriteObjectTable[5]->draw.originX = 20;
  SpriteObjectTable[5]->draw.originY = 5;  // extents 20, 5, 20, 5
  Line("FreeDBCtrl 10, 3, 32768, 0, 0, 4, 5, 100, 0, 10");  // 100% of 20 > 10: 10 / 20
  EXPECT_FLOAT_EQ(pair(0), 0.5f);
  Line("FreeDBCtrl 10, 3, 32768, 0, 0, 4, 5, 10, 2, 1000");  // 10% of 5 < 2: 2 / 5
  EXPECT_FLOAT_EQ(pair(0), 0.4f);
  EXPECT_FLOAT_EQ(pair(3), 0.4f);
  EXPECT_EQ(GlobalRegisters[10], -1);

  // Pairs before the area or past it are dropped; no cell writes nothing.
  Line("FreeDBCtrl 10, 3, 32768, 0, -3, 40, 5, 300, 0, 100000");
  EXPECT_FLOAT_EQ(pair(0), 3.0f);
  EXPECT_FLOAT_EQ(pair(19), 3.0f);
  Line("FreeDBCtrl 10, 3, 32768, 0, 0, 40, 6, 100, 0, 100000");
  EXPECT_FLOAT_EQ(pair(0), 3.0f);
  FreeSpriteObject(5, 1);
}

}  // namespace
