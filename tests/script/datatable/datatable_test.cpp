// The data-table store, its text format and the table commands run as
// script lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <cstring>
#include <string>

#include "raster/effectframe/effectframe.h"
#include "script/datatable/datatable.h"
#include "script/support/script_fixture.h"
#include "core/core.h"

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
  // The group is every index the rule picks, whatever the mask, base and
  // value: the table against the rule itself.
  const int32_t bits[] = {0, 1, -1, 2, 3, 0x0F, 0x10, 0x13, 0x20, 0x3F, 0x40, INT32_MIN, INT32_MAX, INT32_MIN + 1};
  for (int32_t mask : bits)
    for (int32_t base : bits)
      for (int32_t value : bits) {
        std::memset(Records<uint32_t>(1), 0, 64 * 4);
        SetPalGroup(1, mask, base, value, 7, 0, 0);
        for (int32_t i = 0; i < 64; ++i)
          ASSERT_EQ(Records<uint32_t>(1)[i] == 7, (base | (i & mask)) == value)
              << "mask " << mask << " base " << base << " value " << value << " index " << i;
      }
  std::memset(Records<uint32_t>(1), 0, 64 * 4);
  Line("PalSetGroup 1, 0x0F, 0x10, 0x13, 0x123, 0, 0");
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
  Line("PDiv16Auto 3, 16, 0, 0, 0, 10, 0");  // ring width 0 is refused
  // Displacement map: 2^(1+2+1) entries; alpha falls off with k.
  Line("PrmMapCtrl 0, 4, 1, 2, 1, 1");
  ASSERT_EQ(Count(4, 8), 16);
  const PrmMapEntry* e = Records<PrmMapEntry>(4);
  EXPECT_EQ(e[0].alpha, 255);
  EXPECT_EQ(e[1].alpha, 0);
  EXPECT_EQ(e[(1 * 4 + 0) * 2 + 1].dx, 1);  // i = 1, j = 0, k = 1: cos 0
  // No exponent has a limit of its own: 2^9 angles' worth of rows is a map.
  Line("PrmMapCtrl 0, 4, 9, 0, 0, 1");
  ASSERT_EQ(Count(4, 8), 512);
  EXPECT_EQ(Records<PrmMapEntry>(4)[511].alpha, 255);  // C = 1: no fall-off
  // Only the map's size is bounded (2^20 entries): larger ones and negative
  // exponents leave the table as it was.
  for (const char* args : {"10, 10, 1", "21, 0, 0", "2147483647, 1, 1", "-1, 2, 2", "0, -2147483648, 0"}) {
    Line(std::string("PrmMapCtrl 0, 4, ") + args + ", 1");
    EXPECT_EQ(Count(4, 8), 512) << args;
  }
  Line("PrmMapCtrl 255, 4");
  EXPECT_EQ(DataTableStore[4].data, nullptr);
}


// The grid generators, each vector against the rule written out on its own
// here: fixed-point cosine and sine, the point's angle and distance, 64-bit
// products and arithmetic shifts, 16-bit components.
struct Vec {
  int32_t x, y;
  bool operator==(const Vec& o) const { return x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& os, const Vec& v) { return os << "(" << v.x << ", " << v.y << ")"; }

int64_t C(int64_t a) { return CosFixed(static_cast<int>(a)); }
int64_t S(int64_t a) { return SinFixed(static_cast<int>(a)); }
Vec Polar(int64_t a, int64_t l) { return {int16_t((C(a) * l) >> 16), int16_t((S(a) * l) >> 16)}; }
Vec Minus(int64_t vx, int64_t vy) { return {int16_t(vx), int16_t(vy)}; }

// p[1..12] as the command takes them.  Mode 1 draws from the game's
// generator, an angle and then a length for each vector in row order; those
// draws are made here from the same state the command starts from.
Vec ExpectedVector(int mode, int i, int j, const int64_t* p) {
  const int64_t x = 16 * i - p[1], y = 16 * j - p[2];
  int theta = 0, len = 0;
  Atan2LenFixed(&theta, &len, static_cast<int>(x), static_cast<int>(y));
  const int64_t D = len >> 8;
  switch (mode) {
    case 0: {
      const int64_t t = p[3] + j * p[6] + i * p[5], v = p[7] + j * p[8];
      return Polar(t, (C(v) + 0x10000) * p[4] / 0x20000);
    }
    case 1: {
      const int64_t a = Random(0x10000);
      return Polar(a, (C(Random(0x4000)) * p[4]) >> 16);
    }
    case 16: {
      int64_t w = p[4];
      if (p[6] > 0 && D > p[7]) w = 0;
      else if (p[6] > 0 && p[6] < p[7] && p[6] < D) w = w * C(((D - p[6]) << 14) / (p[7] - p[6])) >> 16;
      const int64_t amplitude = C(((D % p[5]) << 16) / p[5] + p[3]) * w >> 16;
      return Polar(p[8] < 0 ? theta : p[8], amplitude);
    }
    case 17: {
      const int64_t phi = p[4] < D ? theta + p[5] : theta + (C(((p[4] - D) << 14) / p[4]) * p[5] >> 16);
      return Minus((C(phi + p[3]) * D >> 16) - x, (S(phi + p[3]) * D >> 16) - y);
    }
    case 19: {
      if (p[4] <= 0 || D >= p[4]) return {0, 0};
      if (p[4] < p[5]) {
        const int64_t g = (p[4] - D) * p[3] / p[4];
        return Minus((C(theta - g) * D >> 16) - x, (S(theta - g) * D >> 16) - y);
      }
      const int64_t k = 2 * p[5] - p[4];
      if (k < 1) return {-4096, -4096};
      const int64_t r = std::min(2 * k, D) * p[5] / k, g = (p[4] - r) * p[3] / p[4];
      const int64_t l = std::min<int64_t>(r, 2048);
      return Minus((C(theta - g) * l >> 16) - x, (S(theta - g) * l >> 16) - y);
    }
    default: {  // 128
      const auto c = [](int64_t a) { return C(a) / 65536.0; };
      const auto s = [](int64_t a) { return S(a) / 65536.0; };
      const double c10 = c(p[10]), s10 = s(p[10]), c11 = c(p[11]), s11 = s(p[11]), c12 = c(p[12]), s12 = s(p[12]);
      const double E = double(p[4]), ay = p[8] / 65536.0, ax = p[9] / 65536.0;
      const double k1 = E * ay * (c12 * c11 + s12 * s11 * s10), k2 = E * ax * (c12 * s11 * s10 - s12 * c11);
      const double k3 = E * ay * s12 * c10, k4 = E * ax * c12 * c10;
      const double k5 = ay * (s12 * s10 * c11 - c12 * s11), k6 = ax * (s12 * s11 + c12 * s10 * c11);
      const double Y = double(y), X = double(x);
      const double W = Y * (E + p[7]) - E * p[6], L = k4 - Y * k6, M = k3 - Y * k5;
      const double O = X * (E + p[7]) - E * p[5], P = k2 - k6 * X, N = k1 - k5 * X;
      const double d1 = L * N - M * P, d2 = M * P - L * N;
      double u = d1 == 0 ? 16384 : (L * O - P * W) / d1, v = d2 == 0 ? 16384 : (M * O - N * W) / d2;
      if (v * k6 + u * k5 + p[7] + E < 0) u = u >= 0 ? -16384 : 16384, v = v >= 0 ? -16384 : 16384;
      const auto clamp = [](double d) { return int32_t(std::trunc(std::fmax(-16384.0, std::fmin(16384.0, d)))); };
      return {clamp(u - X), clamp(v - Y)};
    }
  }
}

TEST_F(Tables, GridGeneratorsWriteEveryVectorByTheirRule) {
  struct Case {
    int mode;
    int64_t p[13];  // p[0] unused
  } cases[] = {
      {0, {0, 24, 24, 3000, 40, 8, 700, 30, 1000}},
      {1, {0, 24, 24, 0, 40}},
      {16, {0, 24, 24, 3000, 40, 8, 0, 30, 1}},           // no fade, a fixed direction
      {16, {0, 20, 4, 500, 90, 7, 5, 30, -1}},            // fading between rings 5 and 30, radial
      {16, {0, 20, 4, 500, 90, 7, 40, 30, -1}},           // p6 >= p7: only the cut at 30
      {17, {0, 24, 24, 3000, 20, 9000}},
      {19, {0, 24, 24, 3000, 40, 8}},                     // k < 1: every vector (-4096, -4096)
      {19, {0, 24, 24, 3000, 40, 100}},                   // a swirl inside radius 40
      {19, {0, 24, 24, 3000, 40, 30}},                    // k = 20: the bent length
      {128, {0, 24, 24, 0, 300, 0, 0, 50, 65536, 65536, 100, 3000, 200}},
  };
  Line("PDiv16Alloc 3, 4, 4");
  for (const Case& c : cases) {
    std::string line = "PDiv16Auto 3, " + std::to_string(c.mode);
    for (int k = 1; k <= 12; ++k) line += ", " + std::to_string(c.p[k]);
    RandomState = 0x2468ACE1u;
    Vec expected[4][4];
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) expected[j][i] = ExpectedVector(c.mode, i, j, c.p);
    RandomState = 0x2468ACE1u;
    Line(line);
    int moved = 0;
    for (const auto& row : expected)
      for (const Vec& v : row) moved += v.x != 0 || v.y != 0;
    EXPECT_GT(moved, 0) << line << ": a case that moves nothing shows nothing";
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        Line("PDiv16Get 3, " + std::to_string(i) + ", " + std::to_string(j) + ", 10, 11");
        EXPECT_EQ((Vec{GlobalRegisters[10], GlobalRegisters[11]}), expected[j][i]) << line << " at " << i << ", " << j;
      }
  }
}

}  // namespace
