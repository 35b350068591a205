// The data-table store, its text format and the table commands run as
// script lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "raster/effectframe/effectframe.h"
#include "script/datatable/datatable.h"
#include "script/support/script_fixture.h"

namespace {

class Tables : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    FreeAllDataTables();
    world.files["Script\\_system.qvs"] = ":S\r\n";
    ASSERT_TRUE(StartWith("_system.qvs"));
    CurrentContext = MainContextObject();
    CurrentContextId = kMainContextId;
    std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  }
  void TearDown() override {
    FreeAllDataTables();
    TearDownScriptEngine();
  }
  void Line(const std::string& line) {
    world.files["Script\\one.qvs"] = ":S\r\n" + line + "\r\n";
    FreeScriptSlot(FindScriptSlot("one"));
    const int slot = LoadScript("one.qvs");
    ASSERT_GE(slot, 0);
    CurrentScriptSlot = slot;
    int32_t status = 0;
    ExecCommandLines(ScriptSlotTable[slot].text, &status);
  }
  template <class T>
  static T* Records(int32_t n) {
    return reinterpret_cast<T*>(DataTableStore[n].data);
  }
  static int32_t Count(int32_t n, int32_t size) { return DataTableStore[n].size / size; }
  ScriptTestWorld world;
};

TEST_F(Tables, AllocFreeAndRangeChecks) {
  Line("PalAlloc 3, 10");
  EXPECT_EQ(DataTableStore[3].size, 40);
  Line("RstExAlloc 3, 5");  // any entry holds any kind; the old block goes
  EXPECT_EQ(DataTableStore[3].size, 30);
  Line("PalFree 3");
  EXPECT_EQ(DataTableStore[3].data, nullptr);
  Line("PalAlloc 256, 10");
  Line("PalAlloc -1, 10");
  Line("PalAlloc 4, -10");
  EXPECT_EQ(DataTableStore[4].data, nullptr);
  Line("PDivAlloc 5, 3, 2");
  EXPECT_EQ(DataTableStore[5].size, 4 + 4 * 6);
  EXPECT_EQ(Records<int16_t>(5)[0], 3);
  EXPECT_EQ(Records<int16_t>(5)[1], 2);
  // The effects see the store through their hook.
  InstallDataTableHooks();
  EXPECT_EQ(LookupDataTable(5).data, DataTableStore[5].data);
  EXPECT_EQ(LookupDataTable(300).data, nullptr);
  DataTableLookupHook = nullptr;
}

TEST_F(Tables, PalSetArithmetic) {
  Line("PalAlloc 1, 64");
  struct {
    uint32_t entry, colour;
    int op, alpha;
    uint32_t out;
  } cases[] = {{0x00FF8000, 0x00808080, 2, 255, 0x00FFFF80}, {0x00FF8000, 0x00808080, 3, 255, 0x007F0000},
               {0x00000000, 0x00FF00FF, 1, 51, 0x00330033}, {0x12345678, 0xAABBCCDD, 7, 0, 0xAABBCCDD},
               {0xFF000000, 0x00000010, 2, 128, 0x00000008}};
  for (auto& c : cases) {
    Records<uint32_t>(1)[0] = c.entry;
    SetPalEntry(1, 0, c.colour, c.op, c.alpha);
    EXPECT_EQ(Records<uint32_t>(1)[0], c.out) << std::hex << c.entry << " op " << c.op;
  }
  // Group: mask 0x0F, base 0x10, value 0x13 changes 3, 19, 35, 51.
  Line("PalSetGroup 1, 0x0F, 0x10, 0x13, 0x123, 0, 0");
  for (int i = 0; i < 64; ++i) EXPECT_EQ(Records<uint32_t>(1)[i] == 0x123, i % 16 == 3) << i;
  Line("PalGet 1, 2, 3, 100");
  EXPECT_EQ(GlobalRegisters[101], 0x123);
  Line("PalGet 1, 62, 10, 100");  // only what the table holds
  EXPECT_EQ(GlobalRegisters[102], 0);
  Line("PalSet 1, 64, 5, 0, 0");  // past the end: nothing
}

TEST_F(Tables, RstExCommandsAndGenerators) {
  Line("RstExAlloc 2, 4");
  GlobalRegisters[10] = -5, GlobalRegisters[11] = 70000, GlobalRegisters[12] = 7;
  Line("RstExSet 2, 1, 10, 11, 12");
  Line("RstExGet 2, 1, 20, 21, 22");
  EXPECT_EQ(GlobalRegisters[20], -5);
  EXPECT_EQ(GlobalRegisters[21], 70000 - 65536);
  EXPECT_EQ(GlobalRegisters[22], 7);
  // Force 0 keeps an entry of the same size; another size or force 1 clears.
  Line("RstExAlloc 2, 4, 0");
  EXPECT_EQ(Records<RstExEntry>(2)[1].dx, -5);
  Line("RstExAlloc 2, 4, 1");
  EXPECT_EQ(Records<RstExEntry>(2)[1].dx, 0);
  // Modes 0x00FF10: dx ramps, dy cleared, key untouched.
  for (int r = 0; r < 4; ++r) Records<RstExEntry>(2)[r] = {1, 9, 3};
  Line("RstExAuto 2, 0x00FF10, 0, 4, 0, 40");
  const int16_t ramp[4] = {0, 10, 20, 30};
  for (int r = 0; r < 4; ++r) {
    EXPECT_EQ(Records<RstExEntry>(2)[r].dx, 1 + ramp[r]);
    EXPECT_EQ(Records<RstExEntry>(2)[r].dy, 0);
    EXPECT_EQ(Records<RstExEntry>(2)[r].key, 3);
  }
  // Square wave, then limits: a ramp over no rows and rows past the table do nothing.
  Line("RstExAuto 2, 0xFF0000, 0, 4");
  Line("RstExAuto 2, 0x20, 0, 4, 5, 0x7000, 0x1000");
  EXPECT_EQ(Records<RstExEntry>(2)[0].dx, 1 + 0 + 5);
  EXPECT_EQ(Records<RstExEntry>(2)[1].dx, 1 + 10 - 5);
  Line("RstExAuto 2, 0x10, 2, 2, 0, 40");
  Line("RstExAuto 2, 0x10, 0, 9, 0, 40");
  EXPECT_EQ(Records<RstExEntry>(2)[3].dx, 1 + 30 - 5);
}

TEST_F(Tables, TextFormatFillRules) {
  std::vector<uint32_t> w;
  // A short line is completed with 0; '*' copies the row above; values run on.
  const char* ltbl = "1 2 3\n* 5 // comment\n\n1,2,3,4,5,6,7,8 9 10\r\n";
  ASSERT_EQ(ParseTextTable(ltbl, strlen(ltbl), TextTableKind::LTbl, &w), 4);
  const uint32_t expect[32] = {1, 2, 3, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 0,
                               1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.end()), std::vector<uint32_t>(expect, expect + 32));
  // C literals, unsigned wrap; GLine floats; a short line takes the record before.
  const char* gline = "0x10 1.5 -2 3 0xFFFFFFFF -7\n5 0.25";
  ASSERT_EQ(ParseTextTable(gline, strlen(gline), TextTableKind::GLine, &w), 2);
  float f;
  std::memcpy(&f, &w[1], 4);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(w[0], 0x10u);
  EXPECT_EQ(w[4], 0xFFFFFFFFu);
  EXPECT_EQ(w[5], static_cast<uint32_t>(-7));
  EXPECT_EQ(w[6], 5u);
  std::memcpy(&f, &w[7], 4);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(w[8], w[2]);
  EXPECT_EQ(w[11], w[5]);
  EXPECT_EQ(ParseTextTable("", 0, TextTableKind::GChr, &w), 0);
}

TEST_F(Tables, LoadersReadFilesAndReportFailures) {
  world.files["Dat\\pts.txt"] = "0 10 20 0 0 0\n1 30 40 0 0 0\n";
  Line("GLineLoad 7, \"pts.txt\", 50");
  EXPECT_EQ(GlobalRegisters[50], 2);
  EXPECT_EQ(Records<GLineRecord>(7)[1].x, 30.0f);
  world.files["Graph\\pal.bin"] = std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9);
  Line("PalLoad 8, \"pal.bin\", 51");
  EXPECT_EQ(GlobalRegisters[51], 2);
  EXPECT_EQ(DataTableStore[8].size, 8);
  EXPECT_EQ(Records<uint32_t>(8)[1], 0x08070605u);
  Line("GChrLoad 7, \"missing.txt\", 52");
  ASSERT_FALSE(world.errors.empty());
  EXPECT_NE(world.errors.back().find("GChr Load Error:["), std::string::npos);
  EXPECT_EQ(DataTableStore[7].size, 2 * 24);  // the entry is left as it was
}

TEST_F(Tables, GLineAndGChrScaleConversionsRoundTrip) {
  Line("GChrAlloc 9, 2");
  for (int i = 0; i < 11; ++i) GlobalRegisters[100 + i] = (i + 1) * 1000 * (i % 2 ? -1 : 1);
  Line("GChrSet 9, 1, 100, 3, 2");
  Line("GChrGet 9, 1, 200, 3, 2");
  for (int i = 0; i < 11; ++i) EXPECT_NEAR(GlobalRegisters[200 + i], GlobalRegisters[100 + i], 1) << i;
  Line("GLineAlloc 9, 1");
  for (int i = 0; i < 6; ++i) GlobalRegisters[100 + i] = 100 * (i + 1);
  Line("GLineSet 9, 0, 100, 1, 1, 1");
  EXPECT_NEAR(Records<GLineRecord>(9)[0].y, 300 * 0.0000958738, 1e-6);
  Line("GLineGet 9, 0, 200, 1, 1, 1");
  EXPECT_NEAR(GlobalRegisters[202], 300, 1);
  Line("GLineSet2 9, 0, 5, 1, 7, 2, 1");
  EXPECT_EQ(Records<GLineRecord>(9)[0].x, 14.0f);
  Line("GLineGet 9, 0, 4049, 1, 1");  // the registers would run past the file
  EXPECT_EQ(GlobalRegisters[4049], 0);
}

TEST_F(Tables, GridAndMapBuilders) {
  Line("PDiv16Alloc 3, 4, 4");
  Line("PDiv16Set 3, 1, 2, 16, 0, 0, 16384, 100");
  Line("PDiv16Get 3, 1, 2, 10, 11");
  EXPECT_EQ(GlobalRegisters[10], 0);
  EXPECT_EQ(GlobalRegisters[11], 100);
  Line("PDiv16Set 3, 0, 0, 0, -3, 4, 0, 0");
  Line("PDiv16Get 3, 0, 0, 10, 11");
  EXPECT_EQ(GlobalRegisters[10], -3);
  Line("PDiv16Set 3, 4, 0, 0, 1, 1, 0, 0");  // outside the grid
  Line("PDiv16Auto 3, 19, 24, 24, 1000, 0, 5");  // radius 0: all zero
  Line("PDiv16Get 3, 0, 0, 10, 11");
  EXPECT_EQ(GlobalRegisters[10], 0);
  for (int mode : {0, 1, 16, 17, 19, 128}) Line("PDiv16Auto 3, " + std::to_string(mode) + ", 24, 24, 3000, 40, 8, 0, 30, 1, 65536, 65536, 100, 200");
  Line("PDiv16Auto 3, 16, 0, 0, 0, 10, 0");  // ring width 0 is refused
  // Displacement map: 2^(1+2+1) entries; alpha falls off with k.
  Line("PrmMapCtrl 0, 4, 1, 2, 1, 1");
  ASSERT_EQ(Count(4, 8), 16);
  const PrmMapEntry* e = Records<PrmMapEntry>(4);
  EXPECT_EQ(e[0].alpha, 255);
  EXPECT_EQ(e[1].alpha, 0);
  EXPECT_EQ(e[(1 * 4 + 0) * 2 + 1].dx, 1);  // i = 1, j = 0, k = 1: cos 0
  Line("PrmMapCtrl 0, 4, 9, 0, 0, 1");       // too many bits: unchanged
  EXPECT_EQ(Count(4, 8), 16);
  Line("PrmMapCtrl 255, 4");
  EXPECT_EQ(DataTableStore[4].data, nullptr);
}

}  // namespace
