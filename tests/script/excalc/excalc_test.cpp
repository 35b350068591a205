// ExCalc point tables run as script lines: births, emitters, forces, the
// step, fades, bounds and the export into GLine records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>

#include "script/datatable/datatable.h"
#include "script/excalc/excalc.h"
#include "script/support/script_fixture.h"

namespace {

class ExCalc : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeAllDataTables();
    FreeAllExCalcTables();
    ASSERT_TRUE(StartEmptyEngine(&world));
  }
  void TearDown() override {
    FreeAllExCalcTables();
    FreeAllDataTables();
    TearDownScriptEngine();
  }
  // ExCalc 20, 0x10SS0000, args...
  void Ex(int sub, std::initializer_list<long long> args) {
    std::string line = "ExCalc 20, " + std::to_string(0x10000000 | (sub << 16));
    for (long long a : args) line += ", " + std::to_string(a);
    ASSERT_TRUE(RunScriptLine(line));
  }
  static ExCalcPoint& P(int t, int r) { return ExCalcTables[t].points[r]; }
  static void Expect3(const float* v, float x, float y, float z) {
    EXPECT_NEAR(v[0], x, 1e-4f);
    EXPECT_NEAR(v[1], y, 1e-4f);
    EXPECT_NEAR(v[2], z, 1e-4f);
  }
  static constexpr long long kAll = 0xFFFFFFFFll, kZeroFirst = 0x80000000ll;
  ScriptTestWorld world;
};

TEST_F(ExCalc, BirthsFillOnlyFreeRecordsAndCopiesOverlap) {
  Ex(0x00, {1, 6});
  ASSERT_EQ(ExCalcTables[1].count, 6);
  EXPECT_EQ(GlobalRegisters[20], 0);
  P(1, 2).flags = kExCalcInUse | 5;
  P(1, 2).position[0] = 9;
  Ex(0x10, {1, 0, 4, 10});  // k beyond the free records of 0..3
  for (int r : {0, 1, 3}) {
    EXPECT_EQ(P(1, r).flags, 0xC0000000u) << r;
    EXPECT_EQ(P(1, r).colour, 0xFFFFFFFFu) << r;
  }
  EXPECT_EQ(P(1, 2).flags, kExCalcInUse | 5);
  EXPECT_EQ(P(1, 2).position[0], 9);
  EXPECT_EQ(P(1, 4).flags, 0u);
  Ex(0x10, {1, 0, 6, 1});  // one more: the first free one
  EXPECT_EQ(P(1, 4).flags, 0xC0000000u);
  EXPECT_EQ(P(1, 5).flags, 0u);

  Ex(0x11, {1, 3, 2, 3});  // 2..4 onto 3..5
  EXPECT_EQ(P(1, 3).position[0], 9);
  EXPECT_EQ(P(1, 5).flags, 0xC0000000u);
  Ex(0x11, {1, 4, 0, 100});  // clipped to the block
  EXPECT_EQ(P(1, 5).flags, 0xC0000000u);

  // Flags of the selection only: bit 31 set and bit 2 clear.
  Ex(0x20, {1, 0, 6, kExCalcInUse, 4, 0, 0x100, 0x40000000});
  EXPECT_EQ(P(1, 0).flags, kExCalcInUse | 0x100);
  EXPECT_EQ(P(1, 2).flags, kExCalcInUse | 5);  // has bit 2: not selected

  // Out of range: nothing happens, the result is still written.
  GlobalRegisters[20] = 7;
  Ex(0x10, {256, 0, 4, 1});
  Ex(0x00, {1, -1});
  EXPECT_EQ(ExCalcTables[1].points, nullptr);
  EXPECT_EQ(GlobalRegisters[20], 0);
  Ex(0xFF, {1});
}

TEST_F(ExCalc, BoxesAndTheStepUseTheNewVelocity) {
  Ex(0x00, {2, 3});
  Ex(0x10, {2, 0, 2, 2});
  world.randomValue = 3;
  Ex(0x30, {2, 0, 3, kAll, 0, 0, 4, 4, 0, 10, -6, -6, 2});  // x fixed, y R(10) + 0, z fixed
  Expect3(P(2, 0).position, 2, 1.5f, -3);
  Expect3(P(2, 1).position, 2, 1.5f, -3);
  EXPECT_EQ(P(2, 2).position[0], 0);  // free record: not selected
  Ex(0x40, {2, 0, 3, kAll, 0, 0, 1, 1, 0, 0, 0, 0, 1});
  Ex(0x50, {2, 0, 1, kAll, 0, 0, 1, 1, 2, 2, 0, 0, 1});
  Ex(0x40, {2, 1, 1, kAll, 0, kZeroFirst, 5, 5, 0, 0, 0, 0, 1});  // zeroed, then 5
  Expect3(P(2, 1).velocity, 5, 0, 0);
  Ex(0xE0, {2, 0, 3});
  Expect3(P(2, 0).previous, 2, 1.5f, -3);
  Expect3(P(2, 0).velocity, 2, 2, 0);
  Expect3(P(2, 0).position, 4, 3.5f, -3);
  EXPECT_EQ(P(2, 0).flags, kExCalcInUse);
  Expect3(P(2, 1).position, 7, 1.5f, -3);
  // Scaling with the option; without it the vectors end up zero.
  Ex(0x4F, {2, 0, 1, kAll, 0, kZeroFirst, 1, 2});
  Expect3(P(2, 0).velocity, 1, 1, 0);
  Ex(0x5F, {2, 0, 1, kAll, 0, 0, 1, 2});
  Expect3(P(2, 0).acceleration, 0, 0, 0);
  // A zero divisor adds nothing rather than infinities.
  Ex(0x30, {2, 0, 1, kAll, 0, 0, 4, 4, 0, 0, 0, 0, 0});
  Expect3(P(2, 0).position, 4, 3.5f, -3);
}

TEST_F(ExCalc, ForcesPushAlongTheDirectionFromTheCentre) {
  Ex(0x00, {3, 3});
  Ex(0x10, {3, 0, 3, 3});
  P(3, 0).position[0] = 3;
  P(3, 0).position[1] = 4;
  P(3, 2).position[0] = 1;
  // Centre (0,0,0), factor range 1..1 / 1, constant 10 / 1.
  Ex(0x41, {3, 0, 2, kAll, 0, 0, 0, 0, 0, 1, 1, 1, 1, 10, 0, 0, 1});
  Expect3(P(3, 0).velocity, 6, 8, 0);
  Expect3(P(3, 1).velocity, 0, 0, 0);  // at the centre: no direction
  Ex(0x53, {3, 0, 1, kAll, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 2, 0, 1});  // linear 2 * 5 towards the centre
  Expect3(P(3, 0).acceleration, -6, -8, 0);
  // Swirl about z: (1,0,0) x (0,0,1) = (0,-1,0), times the constant 3.
  Ex(0x43, {3, 2, 1, kAll, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 1, 3, 0, 0, 1});
  Expect3(P(3, 2).velocity, 0, -3, 0);

  // Cones along each axis with no spread: the length along the axis.
  struct Axis {
    int x, y, z;
    float ex, ey, ez;
  };
  for (const Axis& a : {Axis{0, 0, 1, 0, 0, 5}, Axis{1, 0, 0, 5, 0, 0}, Axis{0, 1, 0, 0, 5, 0},
                        Axis{0, 0, -2, 0, 0, -5}}) {
    SCOPED_TRACE(a.x * 100 + a.y * 10 + a.z);
    Ex(0x42, {3, 1, 1, kAll, 0, kZeroFirst, 1, 2, 3, 1, a.x, a.y, a.z, 5, 5, 1, 0, 0});
    Expect3(P(3, 1).velocity, a.ex + 1, a.ey + 2, a.ez + 3);
  }

  // A shell with a zero divisor or both weights zero neither hangs nor
  // leaves NaNs.
  Ex(0x31, {3, 0, 3, kAll, 0, kZeroFirst, 2, 4, 0, 1, 1});
  Ex(0x31, {3, 0, 3, kAll, 0, 0, 2, 4, 1, 0, 0});
  for (int r = 0; r < 3; ++r)
    for (float c : P(3, r).position) EXPECT_FALSE(std::isnan(c));
  // Shell sample A alone lies within the radii.
  world.randomValue = 9;  // R(12) = 9: each axis 9 - 6 = 3
  Ex(0x31, {3, 0, 1, kAll, 0, kZeroFirst, 5, 6, 1, 1, 0});
  Expect3(P(3, 0).position, 3, 3, 3);
}

TEST_F(ExCalc, FadesAndValuesStayInRange) {
  Ex(0x00, {4, 2});
  Ex(0x10, {4, 0, 2, 2});
  Ex(0x70, {4, 0, 2, kAll, 0, 0, 0x80123456});
  Ex(0x60, {4, 1, 1, kAll, 0, 0, -77});
  EXPECT_EQ(P(4, 1).value, -77);
  Ex(0x7F, {4, 0, 1, kAll, 0, 0, 300, 1});
  EXPECT_EQ(P(4, 0).colour, 0x00123456u);
  Ex(0x7F, {4, 1, 1, kAll, 0, kZeroFirst, 3, 1});
  EXPECT_EQ(P(4, 1).colour, 0xFF123456u);
  Ex(0x7F, {4, 1, 1, kAll, 0, 0, 1, 2});  // 255 - 0.5, truncated
  EXPECT_EQ(P(4, 1).colour >> 24, 254u);
}

TEST_F(ExCalc, BoundsKillStopAndBounceThenTheExport) {
  Ex(0x00, {5, 4});
  Ex(0x10, {5, 0, 4, 4});
  ASSERT_NE(AllocDataTable(5, 4 * sizeof(GLineRecord)), nullptr);
  auto* lines = reinterpret_cast<GLineRecord*>(DataTableStore[5].data);
  for (int r = 0; r < 4; ++r) {
    P(5, r).position[0] = 12;  // x max is 10
    P(5, r).velocity[0] = 4;
    P(5, r).value = r;
    lines[r].flags = 0x3;
  }
  // Bounce at x max with e = 1/2.
  Ex(0xF0, {5, 0, 1, kAll, 0, 0x80000002ll, -10, 10, -10, 10, -10, 10, 0, 0, 1, 1, 2});
  Expect3(P(5, 0).position, 8, 0, 0);
  Expect3(P(5, 0).velocity, -2, 0, 0);
  EXPECT_FLOAT_EQ(lines[0].x, 8);
  // Stop: the vectors go, the point stays.
  P(5, 1).acceleration[1] = 1;
  Ex(0xF0, {5, 1, 1, kAll, 0, 0x40000002ll, -10, 10, -10, 10, -10, 10, 0, 0, 1, 1, 2});
  Expect3(P(5, 1).velocity, 0, 0, 0);
  Expect3(P(5, 1).acceleration, 0, 0, 0);
  EXPECT_EQ(P(5, 1).flags & kExCalcInUse, kExCalcInUse);
  // Kill outside the outer sphere (radius 5): only bit 31 of the record changes.
  lines[2].x = 99;
  Ex(0xF0, {5, 2, 2, kAll, 0, 0x2000, 0, 0, 0, 0, 0, 0, 0, 5, 1, 1, 1});
  EXPECT_EQ(P(5, 2).flags, 0u);
  EXPECT_EQ(lines[2].flags, 0x80000003u);
  EXPECT_FLOAT_EQ(lines[2].x, 99);
  // A sphere bounce from inside the outer radius heading out.
  P(5, 3).flags = kExCalcInUse;
  Expect3(P(5, 3).position, 12, 0, 0);
  Ex(0xF0, {5, 3, 1, kAll, 0, 0x80002000ll, 0, 0, 0, 0, 0, 0, 0, 10, 1, 1, 1});
  // s = 48, |p|^2 = 144: v = 4 - 96/144*12 = -4; p = 12 * (1 - 96/100).
  Expect3(P(5, 3).velocity, -4, 0, 0);
  Expect3(P(5, 3).position, 0.48f, 0, 0);

  Ex(0xE1, {5, 0, 10});  // clipped to both tables
  EXPECT_EQ(lines[0].flags, 0x3u);
  EXPECT_EQ(lines[2].flags, 0x80000003u);
  EXPECT_FLOAT_EQ(lines[2].x, 12);
  EXPECT_EQ(lines[1].i0, 1);
  EXPECT_EQ(lines[3].i1, -1);

  // Replay: the command returns before doing anything.
  VmFlags |= kReplayFlag;
  ReplayContext = CurrentContext;
  GlobalRegisters[20] = 9;
  Ex(0xFF, {5});
  EXPECT_EQ(GlobalRegisters[20], 9);
  EXPECT_NE(ExCalcTables[5].points, nullptr);
  VmFlags &= ~kReplayFlag;
  ReplayContext = nullptr;
}

}  // namespace
