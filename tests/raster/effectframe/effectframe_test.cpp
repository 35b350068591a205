// The per-pixel rule forms the effects' loops use, against the lane formulas.
#include <gtest/gtest.h>

#include <random>

#include "raster/effectframe/effectframe.h"

namespace {

// Random pixels from a fixed seed, so a mismatch comes back on the next run; each blend rule is
// checked on the same pixels and alpha.
TEST(PixelRules, PairedBlendEqualsTheLaneFormula) {
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t d = rng(), p = rng();
    // The first 1024 rounds step through alpha 0 to 255 four times, so both ends are always
    // covered; later rounds draw it at random.
    const int32_t a = i < 1024 ? (i & 255) : static_cast<int32_t>(rng() % 256);
    ASSERT_EQ(BlendAt<BlendOpaque>(d, p, a), BlendLanes(d, p, a, BlendOpaque)) << std::hex << d << " " << p << " " << a;
    ASSERT_EQ(BlendAt<BlendAdd>(d, p, a), BlendLanes(d, p, a, BlendAdd)) << std::hex << d << " " << p << " " << a;
    ASSERT_EQ(BlendAt<BlendSubtract>(d, p, a), BlendLanes(d, p, a, BlendSubtract)) << std::hex << d << " " << p;
  }
  // White added to white stays white: each channel stops at 255 instead of wrapping.
  EXPECT_EQ(BlendAt<BlendAdd>(0xFFFFFFFF, 0xFFFFFFFF, 255), 0xFFFFFFFFu);
  EXPECT_EQ(BlendAt<BlendSubtract>(0, 0xFFFFFFFF, 255), 0u);
}

// The loops build 2 x 5 x 7 x 3 x 2 = 420 setups, with 300 pixels drawn for each.
TEST(PixelRules, RuleBForEveryVariantEqualsTheBlitReference) {
  std::mt19937 rng(11);
  const int32_t tone[4] = {12, 40, 3, 0};
  for (uint32_t flags : {0u, CellFlagConstantAlpha})
    for (int32_t mode : {0, 1, 2, 3, 9})
      for (int32_t amount : {0, 1, 128, 254, 255, 256, -5})
        for (int32_t strength : {255, 100, 0})
          for (uint32_t key : {ColourKeyNone, 0x11223344u}) {
            const BlendSetup s = MakeBlendSetup(flags, strength, amount, mode, key, key, tone);
            // The variant arrives as an argument whose type selects the RuleBPixel instantiation.
            DispatchVariant(s, [&](auto v) {
              using V = decltype(v);
              for (int i = 0; i < 300; ++i) {
                // Random pixels would hardly ever equal the key, so the first source is the key
                // itself.
                const uint32_t src = i == 0 ? key : rng(), dst = rng();
                uint32_t out = dst;
                RuleBPixel<V>(&out, src, s);
                ASSERT_EQ(out, BlitPixelReference(s, src, dst)) << std::hex << src << " " << dst;
              }
            });
          }
}

TEST(PixelRules, RuleMUsesTheMaskValueAsAlpha) {
  const BlendSetup opaque = MakeBlendSetup(CellFlagConstantAlpha, 255, 255, 0, ColourKeyNone, ColourKeyNone, nullptr);
  uint32_t d = 0;
  DispatchVariant(opaque, [&](auto v) { RuleMPixel<decltype(v)>(&d, 0xFFFFFFFF, 255, opaque); });
  EXPECT_EQ(d, BlendLanes(0, 0xFFFFFFFF, 254, BlendOpaque));  // 255 gives 254 here
  const BlendSetup perPixel = MakeBlendSetup(0, 255, 255, 0, ColourKeyNone, ColourKeyNone, nullptr);
  // A non-zero destination, so that a pixel left alone differs from one cleared to 0.
  d = 0x12345678;
  DispatchVariant(perPixel, [&](auto v) { RuleMPixel<decltype(v)>(&d, 0x00FFFFFF, 255, perPixel); });
  EXPECT_EQ(d, 0x12345678u);  // source alpha 0: nothing
}

}  // namespace
