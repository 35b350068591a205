// The colour fill and the three mask blends.
#include "raster/pixelfx/pixelfx.h"
#include "raster/support/effect_fixture.h"

namespace {

// Checks solid fills and mask-driven blends pixel by pixel against small surfaces with known
// contents. A test sets the cell's blend fields and the parameters in p, runs an operation through
// Call, then reads the destination back; a result of 1 includes the case where nothing had to be
// drawn, while 0 reports a missing surface. The fill takes its colour from p[0]. The mask
// operations turn each mask pixel into one value from 0 to 255 using the weights in p[0] to p[3],
// and p[4] onwards means something different to each operation. The last tests compare the lane
// implementations with one another, down to the bare row functions.
struct Fill : EffectWorld {};

TEST_F(Fill, ColourRuleByMode) {
  struct {
    int32_t mode, amount;
    uint32_t colour, dst, expect;
  } cases[] = {
      {0, 255, 0xFF102030, 0x80808080, 0xFF102030},  // opaque colour written exactly
      {0, 255, 0x00102030, 0x80808080, 0x80808080},  // colour alpha 0: unchanged
      {2, 255, 0x00FFFFFF, 0x80808080, 0x80808080},
      {3, 255, 0x00FFFFFF, 0x80808080, 0x80808080},
      // alpha, amount 128, colour alpha 255: a = 128, weights 64 / 64
      {1, 128, 0xFFC86432, 0x00000000, 0x7F643219},
      {2, 255, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
      {3, 255, 0xFFFFFFFF, 0x00000000, 0x00000000},
  };
  for (auto& c : cases) {
    MakeSolid(1, 4, 4, c.dst);
    cell->blendMode = c.mode;
    cell->blendAmount = c.amount;
    p[0] = static_cast<int32_t>(c.colour);
    EXPECT_EQ(Call(FillColourRect, 1, {0, 0, 0, 0}, nullptr, -1, {0, 0, 2, 2}, nullptr), 1);
    EXPECT_EQ(Pixel(1, 1, 1), c.expect) << std::hex << c.colour << " mode " << c.mode;
    FreeSurfaceSlot(1);
  }
}

TEST_F(Fill, FillsTheSourceSizeAtTheDestinationCorner) {
  MakeSolid(1, 8, 8, 0);
  p[0] = static_cast<int32_t>(0xFF0000FFu);
  // The destination's right and bottom do not count: a scaled cell fills its unscaled size.
  EXPECT_EQ(Call(FillColourRect, 1, {2, 3, 8, 8}, nullptr, -1, {0, 0, 3, 2}, nullptr), 1);
  // A 3 x 2 source placed at (2, 3) covers columns 2 to 4 and rows 3 to 4, so these probes are its
  // first and last pixels and the next two lie just past its right and bottom edges.
  EXPECT_EQ(Pixel(1, 2, 3), 0xFF0000FFu);
  EXPECT_EQ(Pixel(1, 4, 4), 0xFF0000FFu);
  EXPECT_EQ(Pixel(1, 5, 4), 0u);
  EXPECT_EQ(Pixel(1, 4, 5), 0u);
  // Mirrored source: nothing drawn.
  EXPECT_EQ(Call(FillColourRect, 1, {0, 0, 0, 0}, nullptr, -1, {3, 0, 0, 2}, nullptr), 1);
  EXPECT_EQ(Pixel(1, 0, 0), 0u);
}

TEST_F(Fill, ClipsBeforeTestingTheSurface) {
  const RECT clip{100, 100, 200, 200};
  // Slot 7 has no surface here. The clip removes the whole rectangle, so the call succeeds before
  // the slot matters; the same call without a clip reaches the missing surface and returns 0.
  EXPECT_EQ(Call(FillColourRect, 7, {0, 0, 0, 0}, &clip, -1, {0, 0, 4, 4}, nullptr), 1);
  EXPECT_EQ(Call(FillColourRect, 7, {0, 0, 0, 0}, nullptr, -1, {0, 0, 4, 4}, nullptr), 0);
  // A rectangle reaching past the surface fills only what exists.
  MakeSolid(1, 4, 4, 0);
  p[0] = -1;
  EXPECT_EQ(Call(FillColourRect, 1, {-2, -2, 0, 0}, nullptr, -1, {0, 0, 100, 100}, nullptr), 1);
  EXPECT_EQ(Pixel(1, 3, 3), 0xFFFFFFFFu);
}

TEST_F(Fill, ToneAndLanesAgree) {
  for (const auto& v : kVariantCases) {
    ApplyVariant(cell, v);
    FillTone(cell, tone);
    MakeSlot(1, 37, 5, Noise);
    p[0] = static_cast<int32_t>(0xA0C08040u);
    // The fill spans columns 1 to 35 of 37, so it starts off the row's edge and its width of 35
    // leaves a rest after groups of four or eight.
    ExpectSameBitsAcrossLanes(1, [&] { Call(FillColourRect, 1, {1, 0, 0, 0}, nullptr, -1, {0, 0, 35, 5}, nullptr); });
    FreeSurfaceSlot(1);
  }
  // Strength 0 with tone colour (10, 20, 30) fills with that colour.
  cell->toneStrength = 0;
  cell->toneColour = 0x001E140A;
  cell->blendMode = 0;
  // The tone array is derived from the cell, so it must be refilled after the strength and colour
  // change; otherwise the fill would still use the last variant's tone.
  FillTone(cell, tone);
  MakeSolid(1, 2, 2, 0x12345678);
  p[0] = static_cast<int32_t>(0xFFFFFFFFu);
  Call(FillColourRect, 1, {0, 0, 0, 0}, nullptr, -1, {0, 0, 2, 2}, nullptr);
  EXPECT_EQ(Pixel(1, 0, 0), 0xFF1E140Au);
}

// The first three weights apply to B, G and R, and the fourth is added once as a constant. The sum
// is taken as a signed 16-bit number before it is clamped to 0..255, which is why 255 * 200 =
// 51000 becomes 51000 - 65536 = -14536 and ends at 0 instead of 255.
TEST(MaskValue, WeightsWrapAndSaturate) {
  struct {
    uint32_t mask;
    int32_t w[4];
    int32_t v;
  } cases[] = {
      {0x00123456, {0, 0, 1, 0}, 0x12},
      {0x00FFFFFF, {1, 1, 1, 0}, 255},
      {0x00800000, {0, 0, 1, -128}, 0},
      {0x00810000, {0, 0, 1, -128}, 1},
      {0x000000FF, {200, 0, 0, 0}, 0},  // 51000 counts as -14536
      {0x00000000, {0, 0, 0, 255}, 255},
      {0x00000000, {0, 0, 0, 0x10000 + 7}, 7},  // only the low 16 bits of a weight
  };
  for (auto& c : cases) EXPECT_EQ(MaskValue(c.mask, c.w), c.v) << std::hex << c.mask;
}

struct Masks : EffectWorld {
  void SetUp() override {
    EffectWorld::SetUp();
    // Every source pixel is non-zero, so on a zeroed destination a non-zero result shows that a
    // pixel was drawn.
    MakeSlot(1, 16, 16, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16 + y); });  // source
    MakeSolid(2, 16, 16, 0x00000000);                                                           // destination
    MakeSlot(3, 16, 16, [](int32_t x, int32_t) { return uint32_t(x * 16) << 16; });               // mask: R = 16x
    cell->flags |= CellFlagConstAlpha;
  }
};

TEST_F(Masks, ThresholdWindows) {
  p[2] = 1;  // v = R = 16x
  struct {
    int32_t lo, hi, above;
    int32_t firstDrawn, lastDrawn;  // columns, -1 none
  } cases[] = {{0, 256, 256, 0, 15}, {0, 0, 256, -1, -1}, {0, 0, 0, 0, 15}, {100, 200, 256, 7, 12}};
  // The cases fit a rule of lo <= v < hi, or v >= above. For 100 to 200, column 6 has v = 96 and
  // stays out, columns 7 to 12 run from 112 to 192, and column 13 has 208. Column 0 is drawn in
  // the first case although its mask value is 0, so the value selects pixels here and does not
  // weight them.
  for (auto& c : cases) {
    MakeSolid(2, 16, 16, 0);
    p[4] = c.lo, p[5] = c.hi, p[6] = c.above;
    EXPECT_EQ(Call(DrawMaskThreshold, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 16, 4}, nullptr, 3), 1);
    for (int32_t x = 0; x < 16; ++x) {
      const bool drawn = c.firstDrawn >= 0 && x >= c.firstDrawn && x <= c.lastDrawn;
      EXPECT_EQ(Pixel(2, x, 1) != 0, drawn) << x << " window " << c.lo << "," << c.hi << "," << c.above;
    }
    EXPECT_EQ(Pixel(2, 3, 4), 0u);  // the row below the rectangle
  }
}

TEST_F(Masks, BlendUsesTheMaskAsAlphaAndModulateReadsItElsewhere) {
  p[3] = 255;  // every mask value 255: opaque draws at 254
  EXPECT_EQ(Call(DrawMaskBlend, 2, {0, 0, 0, 0}, nullptr, 1, {2, 2, 6, 6}, nullptr, 3), 1);
  const uint32_t s = Pixel(1, 3, 3);
  EXPECT_EQ(Pixel(2, 1, 1), BlendLanes(0, s, 254, BlendOpaque));
  // Modulate with its mask window at the source rectangle's corner is the blend.
  p[3] = 0, p[2] = 1;
  MakeSolid(2, 16, 16, 0x40404040);
  Call(DrawMaskBlend, 2, {0, 0, 0, 0}, nullptr, 1, {2, 2, 10, 10}, nullptr, 3);
  const auto blended = Row(2, 3, 0, 8);
  MakeSolid(2, 16, 16, 0x40404040);
  // Modulate takes the top left of its mask window from p[4] and p[5], while the blend reads the
  // mask at the source coordinates. Setting both to the source corner (2, 2) makes the two read
  // the same mask pixels.
  p[4] = 2, p[5] = 2;
  Call(DrawMaskModulate, 2, {0, 0, 0, 0}, nullptr, 1, {2, 2, 10, 10}, nullptr, 3);
  EXPECT_EQ(Row(2, 3, 0, 8), blended);
  // Per-pixel alpha 0 draws nothing whatever the mask.
  cell->flags &= ~CellFlagConstAlpha;
  MakeSolid(1, 16, 16, 0x00FFFFFF);
  MakeSolid(2, 16, 16, 0x11111111);
  p[3] = 255;
  Call(DrawMaskBlend, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 16, 16}, nullptr, 3);
  EXPECT_EQ(Pixel(2, 5, 5), 0x11111111u);
}

TEST_F(Masks, MaskIsNeverReadOutsideItsSurface) {
  MakeSolid(3, 4, 4, 0x00FF0000);
  p[2] = 1;
  // Modulate with its window far outside the mask: nothing drawn.
  p[4] = -1000, p[5] = 5000;
  EXPECT_EQ(Call(DrawMaskModulate, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 16, 16}, nullptr, 3), 1);
  EXPECT_EQ(Pixel(2, 0, 0), 0u);
  // A mask smaller than the source: only its part is drawn.
  EXPECT_EQ(Call(DrawMaskBlend, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 16, 16}, nullptr, 3), 1);
  // p[4] and p[5] still hold the far-off window from the modulate call, and the blend draws
  // regardless because it does not use them.
  EXPECT_NE(Pixel(2, 3, 3), 0u);
  EXPECT_EQ(Pixel(2, 4, 3), 0u);
  // Missing mask slot: 0.
  EXPECT_EQ(Call(DrawMaskBlend, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 16, 16}, nullptr, 9), 0);
}

TEST_F(Masks, AllThreeAgreeAcrossLanes) {
  MakeSlot(1, 40, 30, Noise);
  MakeSlot(3, 40, 30, [](int32_t x, int32_t y) { return Noise(x + 7, y * 3); });
  // One parameter set serves all three operations. The value is B + G + R - 200, which can clamp
  // at both ends. Threshold sees an empty window (3 up to 2) and draws only from 200 up; modulate
  // sees a mask origin of (3, 2), whose 37 columns end exactly at the mask's width of 40.
  p[0] = 1, p[1] = 1, p[2] = 1, p[3] = -200, p[4] = 3, p[5] = 2, p[6] = 200;
  for (const auto& v : kVariantCases) {
    ApplyVariant(cell, v);
    FillTone(cell, tone);
    for (RasterOp op : {DrawMaskBlend, DrawMaskThreshold, DrawMaskModulate}) {
      // Each operation draws over the destination, so it is rebuilt to give every one the same
      // starting picture.
      MakeSlot(2, 40, 30, [](int32_t x, int32_t y) { return Noise(y, x); });
      ExpectSameBitsAcrossLanes(2, [&] { Call(op, 2, {1, 2, 0, 0}, nullptr, 1, {0, 0, 37, 27}, nullptr, 3); });
    }
  }
}

TEST(AlphaRows, Sse2EqualsScalar) {
  std::vector<uint32_t> d(67), s(67), a(67), d2;
  std::vector<uint8_t> w(67);
  for (int32_t mode : {0, 1, 2, 3})
    for (int round = 0; round < 50; ++round) {
      for (int k = 0; k < 67; ++k) d[k] = Noise(k, round + 99 * mode), s[k] = Noise(round, k), w[k] = uint8_t(Noise(k, k + round));
      // The two extreme weights are forced in so that every round covers them, whatever the noise
      // yields.
      w[0] = 0, w[1] = 255;
      // Both functions blend in place, so the second needs its own copy of the row taken before
      // the first one runs.
      d2 = d;
      BlendAlphaRowScalar(d.data(), s.data(), w.data(), 67, mode);
      BlendAlphaRowSse2(d2.data(), s.data(), w.data(), 67, mode);
      ASSERT_EQ(d, d2) << mode;
    }
}

}  // namespace
