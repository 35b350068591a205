#include <climits>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "core/core.h"

namespace {

TEST(CosFixed, QuarterTableValues) {
  struct { int angle, value; } cases[] = {
      {0, 65536}, {0x4000, 0}, {0x8000, -65536}, {0xC000, 0}, {0x10000, 65536}, {-0x8000, -65536},
      // Entries that depend on the exact constant of the table.
      {1 << 2, 65535}, {1024 << 2, 60547}, {2048 << 2, 46340}, {3072 << 2, 25079}, {4095 << 2, 25},
      {2369 << 2, 40299}, {3208 << 2, 21888}, {3867 << 2, 5747}, {3984 << 2, 2813},
      // The two low bits are dropped.
      {3, 65536}, {0x4000 + 3, 0},
  };
  for (auto c : cases) EXPECT_EQ(CosFixed(c.angle), c.value) << c.angle;
  EXPECT_EQ(SinFixed(0x4000), 65536);
  EXPECT_EQ(SinFixed(0), 0);
  EXPECT_EQ(SinFixed(0xC000), -65536);
  for (int a = 0; a < 0x10000; a += 97) EXPECT_EQ(CosFixed(a), CosFixed(a + 0x10000 * 3));
}

TEST(Atan2LenFixed, ReferencePoints) {
  struct { int x, y, angle, length; } cases[] = {
      {1, 0, 0, 256},        {0, 1, 16384, 256},   {-1, 0, 32768, 256}, {0, -1, 49152, 256},
      {3, 4, -1, 1280},      {1000, 0, 0, 256000}, {1, 1, 8192, -1},    {256, 256, 8192, 92682},
      {0, 255, 16384, -1},   {255, 1, 41, -1},
  };
  for (auto c : cases) {
    int angle = -2, length = -2;
    Atan2LenFixed(&angle, &length, c.x, c.y);
    if (c.angle >= 0) {
      EXPECT_EQ(angle, c.angle) << c.x << "," << c.y;
    }
    if (c.length >= 0) {
      EXPECT_EQ(length, c.length) << c.x << "," << c.y;
    }
  }
  int only = 0;
  Atan2LenFixed(nullptr, &only, 3, 4);
  EXPECT_EQ(only, 1280);
  Atan2LenFixed(&only, nullptr, 0, 5);
  EXPECT_EQ(only, 16384);
}

TEST(Atan2LenFixed, SweepAgreesWithAtan2AndHypot) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    int range = (i % 3 == 0) ? 200 : (i % 3 == 1) ? 60000 : 2000000;
    int x = static_cast<int>(rng() % (2 * range + 1)) - range;
    int y = static_cast<int>(rng() % (2 * range + 1)) - range;
    if (x == 0 && y == 0) continue;
    int angle, length;
    Atan2LenFixed(&angle, &length, x, y);
    double want = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 65536.0 / (2 * M_PI);
    if (want < 0) want += 65536.0;
    double d = std::fabs(angle - want);
    d = std::min(d, 65536.0 - d);
    // A table cell spans about 256 angle units near the axes at radius 1 and
    // far less further out; interpolation keeps large vectors close.
    double r = std::hypot(static_cast<double>(x), static_cast<double>(y));
    double tolerance = r < 16 ? 700 : r < 256 ? 60 : 40;
    EXPECT_LE(d, tolerance) << x << "," << y;
    EXPECT_NEAR(length, r * 256.0, r * 256.0 * 0.002 + 256) << x << "," << y;
  }
}

TEST(Atan2LenFixed, ExtremeComponentsStayDefined) {
  int angle, length;
  Atan2LenFixed(&angle, &length, INT_MIN, 0);
  EXPECT_EQ(angle, 32768);
  EXPECT_EQ(length, INT_MAX);  // 2^31 × 256 does not fit: saturated
  Atan2LenFixed(&angle, &length, INT_MAX, INT_MAX);
  EXPECT_EQ(angle, 8192);
  Atan2LenFixed(&angle, &length, 0, INT_MIN);
  EXPECT_EQ(angle, 49152);
}

TEST(Random, LcgWithTemperingFromStateZero) {
  RandomState = 0;
  Random(0);
  EXPECT_EQ(RandomState, 55453292u);
  Random(1);
  EXPECT_EQ(RandomState, 3754702632u);
  EXPECT_EQ(Random(1), 0u);  // still advances
  EXPECT_EQ(RandomState, 29081108u);
  RandomState = 12345;
  for (int i = 0; i < 1000; ++i) {
    EXPECT_LT(Random(10), 10u);
    EXPECT_LT(Random(100000), 100000u);
  }
  EXPECT_EQ(Random(0), 0u);
}

TEST(Random, StepIsTheCongruenceAndFourTemperingStages) {
  // The step as the generator is defined, one stage after another, against
  // the expanded form the engine computes, over states from every corner.
  const auto stages = [](uint32_t s) {
    uint32_t t = s * 1103515245u + 12345u;
    t ^= t >> 11;
    t ^= (t << 7) & 0x9D2C5680u;
    t ^= (t << 15) & 0xEFC60000u;
    t ^= t >> 18;
    return t;
  };
  uint32_t walk = 0x2545F491u;
  for (int i = 0; i < 200000; ++i) {
    walk = walk * 747796405u + 2891336453u;
    for (const uint32_t s : {walk, uint32_t(i), ~uint32_t(i), uint32_t(1) << (i & 31), 0x80000000u | uint32_t(i)}) {
      uint32_t state = s;
      const uint32_t t = RandomStep(state);
      ASSERT_EQ(t, stages(s)) << s;
      ASSERT_EQ(state, t);
    }
  }
}

TEST(Random, StepsDrawnAheadReduceToTheGameGeneratorsNumbers) {
  // A loop may keep the state itself, draw the steps and reduce them later:
  // the numbers and the state it ends with are the game generator's.
  for (const uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 0x80000000u})
    for (const uint32_t n : {1u, 2u, 255u, 256u, 0x10000u}) {
      RandomState = seed;
      uint32_t state = seed;
      for (int i = 0; i < 2000; ++i) {
        const uint32_t t = RandomStep(state);
        ASSERT_EQ(RandomBelow(t, n), Random(n)) << seed << " " << n << " " << i;
        ASSERT_EQ(state, RandomState);
      }
    }
}

TEST(Random2, IsStandardMt19937FromSeed5489) {
  std::mt19937 reference;  // default seed 5489
  EXPECT_EQ(Random2(0), 0u);  // draws nothing
  uint32_t first = Random2(0xFFFFFFFFu);
  uint32_t ref = reference();
  EXPECT_EQ(ref, 3499211612u);
  EXPECT_EQ(first, ref % 0xFFFFFFFFu);
  uint32_t last = 0;
  for (int i = 2; i <= 10000; ++i) {
    last = NextMt();
    ASSERT_EQ(last, reference()) << i;
  }
  EXPECT_EQ(last, 4123659995u);
}

}  // namespace
