/*
 * Checks the span kernels against simpler ways to get the same pixels: values worked out by hand,
 * the per-pixel BlitPixelReference and a stepper written out in the test. Cell values go through
 * MakeBlendSetup, and the resulting setup drives both the reference and the kernel that
 * SelectSpanKernel or BlendSteppedSpan runs. The hand-made table also tests the reference itself,
 * which is what lets the random tests rely on it. The generators have fixed seeds, so a failing
 * round comes back on the next run. The last test calls the alpha and weight rules directly.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "graphics/lanes/lanes.h"

namespace {

// Leaves out the sets this machine cannot run, so the tests cover fewer kernels there instead of
// executing unsupported instructions.
std::vector<LaneImpl> Impls() {
  std::vector<LaneImpl> v;
  for (LaneImpl i : {LaneImpl::Scalar, LaneImpl::Sse2, LaneImpl::Avx2})
    if (LaneImplAvailable(i)) v.push_back(i);
  return v;
}

// One row holds raw cell values, before MakeBlendSetup normalises them, so amounts and modes may
// be out of range.
struct Case {
  const char* what;
  uint32_t flags;
  int32_t tone;
  int32_t amount;
  int32_t mode;
  uint32_t key;
  // Lane order is blue, green, red, alpha: {10, 20, 30, 0} at tone 0 gives 0x1E140A in the colour
  // bytes. The offset is added after the tone has scaled the lane: at tone 128 a red of 0x80
  // becomes 0x40, and offset 127 raises it to 0xBF.
  int32_t offsets[4];
  uint32_t src, dst, expected;
};

// Expected pixels worked out by hand from the lane formulas.
const Case kCases[] = {
    {"constant opaque copies all four bytes", 0x2, 255, 255, 0, ColourKeyNone, {}, 0x12345678, 0xFFFFFFFF, 0x12345678},
    {"default cell, source alpha 0 keeps dst", 0, 255, 255, 0, ColourKeyNone, {}, 0x00AABBCC, 0x80112233, 0x80112233},
    {"default cell, source alpha 255 copies", 0, 255, 255, 0, ColourKeyNone, {}, 0xFFAABBCC, 0x80112233, 0xFFAABBCC},
    {"default cell, alpha 128 blends alpha too", 0, 255, 255, 0, ColourKeyNone, {}, 0x80FF0000, 0x000000FF, 0x407F007F},
    {"constant alpha 128, black over white", 0x2, 255, 128, 1, ColourKeyNone, {}, 0x00000000, 0xFFFFFFFF, 0x7F7F7F7F},
    {"constant alpha 128, two products truncated apart", 0x2, 255, 128, 1, ColourKeyNone, {}, 0xFF000000, 0xFFFFFFFF, 0xFE7F7F7F},
    {"constant add saturates every lane", 0x2, 255, 255, 2, ColourKeyNone, {}, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    {"constant add at amount 100", 0x2, 255, 100, 2, ColourKeyNone, {}, 0x10203040, 0x01010101, 0x070D131A},
    {"constant subtract stops at 0", 0x2, 255, 255, 3, ColourKeyNone, {}, 0xFFFFFFFF, 0x80808080, 0x00000000},
    {"per-pixel add, amount 255 uses e = 254", 0, 255, 255, 2, ColourKeyNone, {}, 0xFF808080, 0x00000000, 0xFD7F7F7F},
    {"per-pixel subtract, alpha lane too", 0, 255, 255, 3, ColourKeyNone, {}, 0xFF404040, 0x80808080, 0x00414141},
    {"per-pixel alpha 254 on opaque white", 0, 255, 254, 1, ColourKeyNone, {}, 0xFFFFFFFF, 0x00000000, 0xFDFDFDFD},
    {"per-pixel alpha 254 keeps 1/128 of dst", 0, 255, 254, 1, ColourKeyNone, {}, 0xFF000000, 0xFFFFFFFF, 0xFE010101},
    {"alpha amount 256 is opaque", 0, 255, 256, 1, ColourKeyNone, {}, 0x80FF0000, 0x000000FF, 0x407F007F},
    {"negative alpha amount changes nothing", 0x2, 255, -5, 1, ColourKeyNone, {}, 0xFFFFFFFF, 0x12345678, 0x12345678},
    {"negative amount, per-pixel", 0, 255, -5, 1, ColourKeyNone, {}, 0xFFFFFFFF, 0x12345678, 0x12345678},
    {"unknown mode is opaque at 255", 0x2, 255, 10, 7, ColourKeyNone, {}, 0x11223344, 0xFFFFFFFF, 0x11223344},
    {"tone 0 to pure red keeps alpha", 0x2, 0, 255, 0, ColourKeyNone, {0, 0, 255, 0}, 0x80123456, 0x00000000, 0x80FF0000},
    {"tone 0 to (10, 20, 30)", 0x2, 0, 255, 0, ColourKeyNone, {10, 20, 30, 0}, 0x40FFFFFF, 0x00000000, 0x401E140A},
    {"tone 128 with red 127", 0x2, 128, 255, 0, ColourKeyNone, {0, 0, 127, 0}, 0xFF808080, 0x00000000, 0xFFBF4040},
    {"tone ignores an alpha offset", 0x2, 0, 255, 0, ColourKeyNone, {0, 0, 0, 99}, 0x80FFFFFF, 0x00000000, 0x80000000},
    {"tone offsets clamp at 255", 0x2, 255 - 1, 255, 0, ColourKeyNone, {300, 0, 0, 0}, 0xFF0000FF, 0x00000000, 0xFF0000FF},
    {"keyed skips the exact key", 0x2, 255, 255, 0, 0x00FF00FF, {}, 0x00FF00FF, 0x11111111, 0x11111111},
    {"keyed draws a pixel differing in alpha", 0x2, 255, 255, 0, 0x00FF00FF, {}, 0xFFFF00FF, 0x11111111, 0xFFFF00FF},
    {"unkeyed draws 0x00FFFFFF", 0x2, 255, 255, 0, ColourKeyNone, {}, 0x00FFFFFF, 0x11111111, 0x00FFFFFF},
    {"key compared before the tone", 0x2, 0, 255, 0, 0x00FF00FF, {1, 2, 3, 0}, 0x00FF00FF, 0x11111111, 0x11111111},
};

class LaneCase : public ::testing::TestWithParam<Case> {};

TEST_P(LaneCase, EveryImplementationGivesTheFormula) {
  const Case& c = GetParam();
  const BlendSetup s = MakeBlendSetup(c.flags, c.tone, c.amount, c.mode, c.key, c.key, c.offsets);
  // The reference is checked before the kernels, so a failure here points to the formula or the
  // setup and not to a SIMD path.
  EXPECT_EQ(BlitPixelReference(s, c.src, c.dst), c.expected) << c.what;
  // Nineteen pixels: whole SIMD steps and a scalar tail.
  for (LaneImpl impl : Impls()) {
    std::vector<uint32_t> src(19, c.src), dst(19, c.dst);
    SelectSpanKernel(s, impl)(dst.data(), src.data(), 19, s);
    for (uint32_t px : dst) EXPECT_EQ(px, c.expected) << c.what << " impl " << int(impl);
  }
}

INSTANTIATE_TEST_SUITE_P(Formulas, LaneCase, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return "case" + std::to_string(i.index); });

TEST(LaneSetup, ModesNormalise) {
  // Alpha with an amount of 255 or more turns into opaque, and so does a mode outside the known
  // ones; opaque carries amount 255 whatever the cell said. A negative amount becomes 0, but the
  // mode stays.
  struct { int32_t mode, amount, wantMode, wantAmount; } rows[] = {
      {1, 255, BlendOpaque, 255}, {1, 300, BlendOpaque, 255}, {1, 128, BlendAlpha, 128},
      {2, 255, BlendAdd, 255},    {3, -4, BlendSubtract, 0},  {0, 17, BlendOpaque, 255},
      {9, 17, BlendOpaque, 255},  {-1, 0, BlendOpaque, 255},
  };
  for (auto& r : rows) {
    const BlendSetup s = MakeBlendSetup(0, 255, r.amount, r.mode, ColourKeyNone, ColourKeyNone, nullptr);
    EXPECT_EQ(s.mode, r.wantMode) << r.mode << "/" << r.amount;
    EXPECT_EQ(s.amount, r.wantAmount) << r.mode << "/" << r.amount;
  }
  const BlendSetup t = MakeBlendSetup(0, 900, 255, 0, ColourKeyNone, ColourKeyNone, nullptr);
  // A tone above 255 counts as no tone at all, while one below 0 acts as tone 0.
  EXPECT_FALSE(t.toned);
  const BlendSetup u = MakeBlendSetup(0, -3, 255, 0, ColourKeyNone, ColourKeyNone, nullptr);
  EXPECT_TRUE(u.toned);
  EXPECT_EQ(u.toneWeight[0], 0);
  // Weights are in 128ths, so 128 leaves a lane unchanged. Alpha keeps that weight even when the
  // tone takes the colour lanes to 0.
  EXPECT_EQ(u.toneWeight[3], 128);
}

// Random pixels through all 32 variants: the SIMD kernels, the scalar kernels
// and the per-pixel oracle agree bit for bit.
TEST(LaneKernels, SimdEqualsScalarOnRandomInput) {
  // Without this check a machine lacking SSE2 would compare the scalar kernel with the reference
  // only and still pass.
  ASSERT_TRUE(LaneImplAvailable(LaneImpl::Sse2));
  std::mt19937 rng(7);
  constexpr int N = 1 << 16;
  std::vector<uint32_t> src(N), dst(N), a(N), b(N);
  for (int round = 0; round < 64; ++round) {
    // Two rounds for each of the 32 variants, with the cell values that lead
    // to it picked at random (unknown modes and out-of-range values included).
    const int v = round % 32;
    // The bits of v choose the variant: bit 0 the key, bit 1 per-pixel alpha, bits 2 and 3 the
    // mode, bit 4 the tone. For example 22 is 16 + 4 + 2: toned, alpha mode, per-pixel, no key.
    const uint32_t flags = (v & 2) ? 0 : 0x2;
    int32_t mode = (v >> 2) & 3;
    int32_t amount = static_cast<int32_t>(rng() % 320) - 20;
    if (mode == BlendOpaque) {
      const int pick = static_cast<int>(rng() % 3);
      // Opaque is reached in three ways: mode 0, the unknown mode 6, or alpha with an amount of
      // 255 to 257.
      mode = pick == 0 ? 0 : (pick == 1 ? 6 : 1);
      if (mode == 1) amount = 255 + static_cast<int32_t>(rng() % 3);
    } else if (mode == BlendAlpha) {
      amount = static_cast<int32_t>(rng() % 270) - 15;
      // At 255 the setup would become opaque and no longer match the variant wanted, so the amount
      // stays between -15 and 254.
      if (amount >= 255) amount = 254;
    }
    // Toned rounds draw -5 to 254, untoned ones 255 or 256, so both sides of the limit and
    // negative tones occur.
    const int32_t tone = (v & 16) ? static_cast<int32_t>(rng() % 260) - 5 : 255 + static_cast<int32_t>(rng() % 2);
    const int32_t offsets[4] = {int32_t(rng() % 256), int32_t(rng() % 256), int32_t(rng() % 256), 0};
    const uint32_t key = (v & 1) ? 0x80FF00FFu : ColourKeyNone;
    const BlendSetup s = MakeBlendSetup(flags, (v & 16) && tone >= 255 ? 254 : tone, amount, mode, key, key, offsets);
    // Proves that the chosen cell values really led to variant v; otherwise a variant could go
    // untested unnoticed.
    ASSERT_EQ(BlendVariantOf(s), v);
    for (int i = 0; i < N; ++i) {
      uint32_t p = rng();
      // Mix in fully transparent, fully opaque and key pixels.
      switch (p % 8) {
        case 0: p &= 0x00FFFFFF; break;
        case 1: p |= 0xFF000000; break;
        // In rounds without a key this stores ColourKeyNone itself as a pixel, and the reference
        // decides what becomes of it.
        case 2: p = key; break;
        default: break;
      }
      src[i] = p;
      dst[i] = rng();
    }
    // Odd lengths and offsets so unaligned loads and tails are covered.
    const int off = round % 3, len = N - 7;
    // Starting from a full copy of dst leaves the pixels outside the span at their old values in
    // the expected result.
    a = dst;
    for (int i = off; i < off + len; ++i) a[i] = BlitPixelReference(s, src[i], dst[i]);
    for (LaneImpl impl : Impls()) {
      b = dst;
      SelectSpanKernel(s, impl)(b.data() + off, src.data() + off, len, s);
      // Compares the whole buffer, not just the span, so a kernel writing before off or past off +
      // len fails too. At least five pixels lie beyond the end.
      for (int i = 0; i < N; ++i) ASSERT_EQ(b[i], a[i]) << "impl " << int(impl) << " round " << round << " at " << i;
    }
  }
}

// StepRangeInside must return the half-open range of steps whose index falls in [0, limit). The
// index moves in one direction only, so the hits are contiguous and the first and last describe
// them fully.
TEST(LaneSteps, RangeInsideMatchesBruteForce) {
  std::mt19937 rng(3);
  for (int round = 0; round < 4000; ++round) {
    StepLine st;
    const int32_t num = static_cast<int32_t>(rng() % 600000) - 300000;
    st.sign = num < 0 ? -1 : (num > 0 ? 1 : 0);
    const int32_t mag = num < 0 ? -num : num;
    // The step is kept as sign and magnitude in 16.16: -98304 becomes whole -1, frac 32768 and
    // sign -1. Taking the fraction from the negative number directly would give a different split.
    st.whole = (mag >> 16) * st.sign;
    st.frac = static_cast<uint32_t>(mag & 0xFFFF);
    const int64_t start = static_cast<int64_t>(rng() % 400) - 200;
    // Both count and limit can be 0, which must give an empty range.
    const int64_t count = rng() % 300;
    const int64_t limit = rng() % 120;
    int64_t f, e;
    StepRangeInside(start, st, count, limit, &f, &e);
    int64_t bf = -1, be = -1;
    for (int64_t k = 0; k < count; ++k) {
      const int64_t i = StepIndex(start, st, k);
      if (i >= 0 && i < limit) {
        if (bf < 0) bf = k;
        be = k + 1;
      }
    }
    if (bf < 0) {
      // An empty range may sit anywhere; only its zero length is checked.
      EXPECT_EQ(f, e) << round;
    } else {
      EXPECT_EQ(f, bf) << round;
      EXPECT_EQ(e, be) << round;
    }
  }
}

TEST(LaneSteps, SteppedSpanGathersLikeTheStepper) {
  std::mt19937 rng(11);
  std::vector<uint32_t> row(1000);
  for (auto& p : row) p = rng();
  const BlendSetup s = MakeBlendSetup(0, 200, 180, 1, ColourKeyNone, ColourKeyNone, nullptr);
  for (int round = 0; round < 200; ++round) {
    // 100 source pixels onto n destination pixels, forwards or mirrored.
    const int32_t n = 1 + static_cast<int32_t>(rng() % 700);
    const bool mirrored = round & 1;
    const int32_t sw = mirrored ? -100 : 100;
    // Source pixels per destination pixel in 16.16. With n = 200 this is 32768, half a pixel per
    // step; with n = 1 it is 100 whole pixels.
    const int32_t num = static_cast<int32_t>((static_cast<int64_t>(sw) << 16) / n);
    StepLine st;
    st.sign = num < 0 ? -1 : 1;
    const int32_t mag = num < 0 ? -num : num;
    st.whole = (mag >> 16) * st.sign;
    st.frac = static_cast<uint32_t>(mag & 0xFFFF);
    // Starting near the middle keeps reads inside the row. The longest reach is n = 1 with k0 = 4:
    // four steps of 100 lead to 900 forwards or 199 mirrored.
    const int64_t start = mirrored ? 599 : 500;
    const int64_t k0 = rng() % 5;
    std::vector<uint32_t> want(n, 0x80402010u);
    // The stepper itself.
    int64_t pos = start;
    uint32_t acc = 0;
    // The skipped first k0 steps are still walked, because their fractions decide when later steps
    // carry into the next pixel.
    for (int64_t k = 0; k < k0 + n; ++k) {
      if (k >= k0) want[k - k0] = BlitPixelReference(s, row[pos], want[k - k0]);
      pos += st.whole;
      acc += st.frac;
      // A full 65536 moves one extra pixel in the step's direction; the remainder is kept, so no
      // drift builds up.
      if (acc >= 65536) { acc -= 65536; pos += st.sign; }
    }
    for (LaneImpl impl : Impls()) {
      std::vector<uint32_t> got(n, 0x80402010u);
      BlendSteppedSpan(got.data(), row.data(), start, st, k0, n, s, impl);
      ASSERT_EQ(got, want) << "impl " << int(impl) << " round " << round;
    }
  }
}

}  // namespace

namespace {

TEST(LaneRules, MaskColourAndWeightRules) {
  const BlendSetup perPixel = MakeBlendSetup(0, 255, 200, BlendAlpha, ColourKeyNone, ColourKeyNone, nullptr);
  const BlendSetup constant = MakeBlendSetup(0x2, 255, 200, BlendAlpha, ColourKeyNone, ColourKeyNone, nullptr);
  const BlendSetup opaque = MakeBlendSetup(0x2, 255, 17, 0, ColourKeyNone, ColourKeyNone, nullptr);
  // Rule M: v' = v, or (A * v - 1) >> 8; then times the amount.
  EXPECT_EQ(MaskRuleAlpha(constant, 128, 0), (128 * 201 - 1) >> 8);
  EXPECT_EQ(MaskRuleAlpha(perPixel, 128, 255), (((255 * 128 - 1) >> 8) * 201 - 1) >> 8);
  // (1 * 128 - 1) >> 8 is 0, and the second product then gives -1, so the rule has to stop at 0.
  EXPECT_EQ(MaskRuleAlpha(perPixel, 128, 1), 0);
  EXPECT_EQ(MaskRuleAlpha(perPixel, 0, 255), 0);
  // (255 * 256 - 1) >> 8 is 254, so even a full mask under an opaque cell stays one short of 255.
  // The 17 given above plays no part, since opaque sets the amount to 255.
  EXPECT_EQ(MaskRuleAlpha(opaque, 255, 0), 254);
  // Rule C: an opaque colour in the opaque mode is written unchanged.
  EXPECT_EQ(ColourRuleAlpha(opaque, 255), 255);
  EXPECT_EQ(ColourRuleAlpha(constant, 255), (255 * 201) >> 8);
  const BlendSetup half = MakeBlendSetup(0, 255, 128, BlendAlpha, ColourKeyNone, ColourKeyNone, nullptr);
  EXPECT_EQ(ColourRuleAlpha(half, 255), 128);
  EXPECT_EQ(BlendLanes(0x00000000, 0xFFFFFFFF, ColourRuleAlpha(opaque, 255), BlendOpaque), 0xFFFFFFFFu);
  // Rule W with the weights DrawCell hands over.
  const int32_t none[4] = {0, 0, 0, 0};
  // A weight w acts as (w + 1) >> 1 in 128ths: 255 gives 128, which is exactly one, and 0 gives 0.
  // The first weight array scales the colour, the second the destination. With both alpha weights
  // at 0, the result has alpha 0.
  const int32_t opaqueW[4] = {255, 255, 255, 0};
  EXPECT_EQ(WeightsRuleLanes(0xFF000000, 0x80102030, opaqueW, none, none), 0x00102030u);
  const int32_t m100[4] = {100, 100, 100, 100}, inv100[4] = {155, 155, 155, 155};
  EXPECT_EQ(WeightsRuleLanes(0xFFFFFFFF, 0x00000000, m100, inv100, none), 0x9B9B9B9Bu);  // 255 * 78 >> 7
  const int32_t sub[4] = {-100, -100, -100, -100}, full[4] = {255, 255, 255, 255};
  // d + ((c * ((1 - m) >> 1)) >> 7): 200 + ((255 * -50) >> 7) = 200 - 100 = 100.
  EXPECT_EQ(WeightsRuleLanes(0xC8C8C8C8, 0xFFFFFFFF, sub, full, none), 0x64646464u);
  const int32_t tone[4] = {10, 20, 30, 0};
  EXPECT_EQ(WeightsRuleLanes(0xFF000000, 0x00000000, opaqueW, none, tone), 0x001E140Au);
}

}  // namespace
