// Half-size reduction, colour remap and mosaic.
#include "raster/pixelfx/pixelfx.h"
#include "raster/support/effect_fixture.h"
#include "core/core.h"

namespace {

struct HalfSize : EffectWorld {};

TEST_F(HalfSize, MeansBlocksAndCountsKeyPixelsAsTheDestination) {
  const uint32_t K = 0x00FFFFFF;
  // Block 0: four key pixels.  Block 1: one key pixel.  Block 2: B = 1, 1, 1, 2.
  const uint32_t src[2][6] = {{K, K, 0x04040404, K, 1, 1}, {K, K, 0x08080808, 0x0C0C0C0C, 1, 2}};
  MakeSlot(1, 7, 3, [&](int32_t x, int32_t y) { return y < 2 && x < 6 ? src[y][x] : 0xEEEEEEEEu; });
  MakeSolid(2, 8, 8, 0x10101010);
  EXPECT_EQ(Call(DrawHalfSize, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 7, 3}, nullptr), 1);
  EXPECT_EQ(Pixel(2, 0, 0), 0x10101010u);
  EXPECT_EQ(Pixel(2, 1, 0), uint32_t((4 + 8 + 12 + 16) >> 2) * 0x01010101u);
  EXPECT_EQ(Pixel(2, 2, 0), 1u);
  // 7 x 3 gives 3 x 1: the last column and row are not read.
  EXPECT_EQ(Pixel(2, 3, 0), 0x10101010u);
  EXPECT_EQ(Pixel(2, 0, 1), 0x10101010u);
  // One pixel wide: nothing.
  EXPECT_EQ(Call(DrawHalfSize, 2, {4, 4, 0, 0}, nullptr, 1, {0, 0, 1, 3}, nullptr), 1);
  EXPECT_EQ(Pixel(2, 4, 4), 0x10101010u);
}

TEST_F(HalfSize, SmoothingOffBlitsTheTopLeftQuarter) {
  smoothingOff = 1;
  MakeSlot(1, 20, 12, [](int32_t x, int32_t y) { return uint32_t(y * 100 + x); });
  MakeSolid(2, 30, 30, 0xEEEEEEEE);
  cell->flags |= CellFlagConstAlpha;
  EXPECT_EQ(Call(DrawHalfSize, 2, {3, 3, 0, 0}, nullptr, 1, {2, 2, 12, 8}, nullptr), 1);
  EXPECT_EQ(Pixel(2, 3, 3), 202u);
  EXPECT_EQ(Pixel(2, 7, 5), 406u);
  EXPECT_EQ(Pixel(2, 8, 5), 0xEEEEEEEEu);
  EXPECT_EQ(Pixel(2, 7, 6), 0xEEEEEEEEu);
}

TEST_F(HalfSize, BlocksOutsideTheSurfaceAreNotRead) {
  MakeSolid(1, 4, 4, 0x20202020);
  MakeSolid(2, 4, 4, 0);
  EXPECT_EQ(Call(DrawHalfSize, 2, {-1, -1, 0, 0}, nullptr, 1, {-2, -2, 40, 40}, nullptr), 1);
  EXPECT_EQ(Pixel(2, 0, 0), 0x20202020u);
  EXPECT_EQ(Pixel(2, 1, 1), 0x20202020u);
  EXPECT_EQ(Pixel(2, 2, 2), 0u);  // block 3 lies past the 4 x 4 source
}

// Cells near the int range, with and without source bounds and a clip: each
// is clipped away whole (or draws only what lies on the surface) without
// overflowing the block arithmetic.
TEST_F(HalfSize, ExtremePlacementsDrawNothingOffTheSurface) {
  struct Case {
    RECT d, s;
    bool bounds, clip;
  } cases[] = {
      {{INT32_MAX - 3, INT32_MAX - 3, 0, 0}, {0, 0, 8, 8}, false, false},
      {{INT32_MAX - 3, 0, 0, 0}, {0, 0, 8, 8}, true, true},
      {{INT32_MIN, INT32_MIN, 0, 0}, {0, 0, 8, 8}, true, false},
      // Bounds that start far right of a far-left source move a cell near
      // INT_MAX past it: the row pointer's offset must not wrap.
      {{INT32_MAX - 3, 0, 0, 0}, {-1509949440, 0, 8, 8}, true, false},
      {{INT32_MAX - 3, 0, 0, 0}, {-1509949440, 0, 8, 8}, true, true},
      {{0, 0, 0, 0}, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, true, true},
      {{2, 2, 0, 0}, {INT32_MAX - 1, 0, INT32_MAX, 8}, false, true},
  };
  MakeSolid(1, 8, 8, 0x20202020);
  const RECT bounds{0, 0, 8, 8}, clip{0, 0, 8, 8};
  for (const Case& c : cases) {
    MakeSolid(2, 8, 8, 0);
    EXPECT_EQ(Call(DrawHalfSize, 2, c.d, c.clip ? &clip : nullptr, 1, c.s, c.bounds ? &bounds : nullptr), 1);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) ASSERT_EQ(Pixel(2, x, y), 0u) << c.d.left << "," << c.d.top << " at " << x;
  }
}

struct Remap : EffectWorld {
  void SetUp() override {
    EffectWorld::SetUp();
    std::vector<uint32_t> pal;
    for (uint32_t i = 0; i < 32; ++i) pal.push_back(0xFF000000u | (i << 16) | 0x55);
    SetTable(4, pal);
    p[0] = 4;
    cell->colourKey = ColourKeyNone;
  }
  uint32_t Draw(uint32_t srcPixel) {
    MakeSolid(1, 1, 1, srcPixel);
    MakeSolid(2, 1, 1, 0x99999999);
    EXPECT_EQ(Call(DrawColourRemap, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 1, 1}, nullptr), 1);
    return Pixel(2, 0, 0);
  }
};

TEST_F(Remap, IndexFromMaskShiftAndBaseClamped) {
  struct {
    int32_t count, mask, shift, base;
    uint32_t src;
    uint32_t entry;
  } cases[] = {
      {16, 0xFF, 0, 0, 0x00000005, 5},      {16, 0xFF, 0, 0, 0x000000F0, 15},
      {32, 0xFF00, 8, 0, 0x00000700, 7},    {32, 0xFF00, 40, 0, 0x00000700, 7},
      {32, 0xFF, 0, -300, 0x000000FF, 0},   {1000, 0xFF, 0, 0, 0x000000FF, 31},  // only what the table holds
  };
  for (auto& c : cases) {
    p[1] = c.count, p[2] = c.mask, p[3] = c.shift, p[4] = c.base;
    // Opaque weights: B, G, R copied and alpha 0.
    EXPECT_EQ(Draw(c.src), (c.entry << 16) | 0x55) << c.src;
  }
  p[1] = 0;
  EXPECT_EQ(Draw(0), 0x99999999u);  // no entry may be indexed
  tables[4].clear();
  p[1] = 16;
  EXPECT_EQ(Draw(0), 0x99999999u);  // empty table
}

TEST_F(Remap, WeightsRuleOnAllLanesAndTheKeyComparesTheEntry) {
  p[1] = 32, p[2] = 0xFF;
  for (int i = 0; i < 4; ++i) srcW[i] = 128, dstW[i] = 127;
  const uint32_t c = 0xFF000055u | (3u << 16), d = 0x99999999;
  uint32_t expect = 0;
  for (int l = 0; l < 4; ++l) {
    const int32_t cl = (c >> (8 * l)) & 0xFF, dl = (d >> (8 * l)) & 0xFF;
    expect |= uint32_t(((cl * 64) >> 7) + ((dl * 64) >> 7)) << (8 * l);
  }
  EXPECT_EQ(Draw(3), expect);
  cell->colourKey = c;
  EXPECT_EQ(Draw(3), 0x99999999u);
}

TEST(WeightRows, Sse2EqualsScalar) {
  std::vector<uint32_t> d(37), c(37), d2;
  std::vector<uint8_t> skip(37);
  const int32_t weights[][2][4] = {{{128, 128, 128, 0}, {0, 0, 0, 0}},   {{64, 64, 64, 64}, {64, 64, 64, 64}},
                                   {{100, 90, 80, 70}, {128, 128, 128, 128}}, {{-100, -128, -1, 0}, {128, 128, 128, 128}}};
  const int32_t off[4] = {3, 40, 0, 0};
  for (auto& w : weights)
    for (int round = 0; round < 40; ++round) {
      for (int k = 0; k < 37; ++k) d[k] = Noise(k, round), c[k] = Noise(round, k), skip[k] = Noise(k, k * round) % 5 == 0;
      d2 = d;
      WeightRowScalar(d.data(), c.data(), skip.data(), 37, w[0], w[1], off);
      WeightRowSse2(d2.data(), c.data(), skip.data(), 37, w[0], w[1], off);
      ASSERT_EQ(d, d2) << w[0][0];
    }
}

TEST_F(Remap, RowsAgreeAcrossLanes) {
  p[1] = 32, p[2] = 0x1F00, p[3] = 8;
  cell->colourKey = 0xFF000000u | (3u << 16) | 0x55;
  for (int i = 0; i < 4; ++i) srcW[i] = 200, dstW[i] = 55;
  tone[0] = 7;
  MakeSlot(1, 45, 9, Noise);
  MakeSlot(2, 45, 9, [](int32_t x, int32_t y) { return Noise(y, x); });
  ExpectSameBitsAcrossLanes(2, [&] { Call(DrawColourRemap, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 45, 9}, nullptr); });
}

struct Mosaic : EffectWorld {
  void SetUp() override {
    EffectWorld::SetUp();
    MakeSlot(5, 64, 64, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y << 8 | x); });  // samples
    MakeSolid(2, 64, 64, 0);
    cell->x = 0, cell->y = 0, cell->srcX = 16, cell->srcY = 16, cell->width = 32, cell->height = 32;
    p[2] = p[3] = 8;
    p[8] = p[9] = 1;
    p[10] = p[11] = 1;
    p[5] = -1;
  }
  int32_t Draw() {
    const RECT clip{0, 0, 64, 64};
    return Call(DrawMosaic, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr, 5);
  }
  // Draws into destination 2 (size x size, made afresh by paint) with every
  // lane, into a destination the pass holds locked (filled through its
  // pixels) and one it does not (through FillSurfaceRect), and expects the
  // scalar reference's picture and random state from each; returns the
  // reference picture.
  template <class Paint>
  std::vector<uint32_t> EveryLaneDrawsTheReference(int32_t gate, const RECT& clip, int32_t size, Paint paint) {
    std::vector<uint32_t> reference;
    uint32_t referenceAfter = 0;
    for (const LaneImpl lane : {LaneImpl::Scalar, LaneImpl::Sse2, LaneImpl::Avx2}) {
      if (!LaneImplAvailable(lane)) continue;
      for (const bool locked : {false, true}) {
        SetEffectLaneImpl(lane);
        paint();
        RandomState = 777;
        if (locked) LockSurfaceSlot(2, 1);
        EXPECT_EQ(Call(DrawMosaic, 2, {0, 0, 0, 0}, &clip, gate, {0, 0, 0, 0}, nullptr, 5), 1);
        if (locked) LockSurfaceSlot(2, 0);
        std::vector<uint32_t> drawn;
        for (int32_t y = 0; y < size; ++y) {
          const auto row = Row(2, y, 0, size);
          drawn.insert(drawn.end(), row.begin(), row.end());
        }
        if (reference.empty()) {
          reference = drawn, referenceAfter = RandomState;
          EXPECT_NE(referenceAfter, 777u);
          continue;
        }
        EXPECT_EQ(drawn, reference) << "lane " << static_cast<int>(lane) << (locked ? " locked" : "");
        EXPECT_EQ(RandomState, referenceAfter) << "lane " << static_cast<int>(lane) << (locked ? " locked" : "");
      }
    }
    ResetEffectLaneImpl();
    return reference;
  }
};

TEST_F(Mosaic, GridPhaseAndCentreSamples) {
  // With one sample at the centre, a grid cell's colour names the centre.
  struct {
    int32_t phase, firstCentre;
  } cases[] = {{0, 16}, {5, 13}, {4, 20}, {12, 20}};
  for (auto& c : cases) {
    MakeSolid(2, 64, 64, 0);
    p[0] = p[1] = c.phase;
    ASSERT_EQ(Draw(), 1);
    // The first grid cell lies at centre - 4 - srcX on the destination.
    const int32_t at = c.firstCentre - 4 - 16;
    const int32_t probe = at < 0 ? at + 8 : at;
    const int32_t centre = at < 0 ? c.firstCentre + 8 : c.firstCentre;
    EXPECT_EQ(Pixel(2, probe, probe), 0xFF000000u | uint32_t(centre << 8 | centre)) << "phase " << c.phase;
  }
}

TEST_F(Mosaic, OddWidthPhasesAgree) {
  p[2] = p[3] = 5;
  std::vector<uint32_t> runs[2];
  for (int i = 0; i < 2; ++i) {
    MakeSolid(2, 64, 64, 0);
    p[0] = p[1] = i == 0 ? 0 : 4;
    Draw();
    runs[i] = Row(2, 10, 0, 64);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(Mosaic, SkippedSamplesAndLimits) {
  p[5] = static_cast<int32_t>(Pixel(5, 16, 16));
  EXPECT_EQ(Draw(), 1);
  EXPECT_EQ(Pixel(2, 0, 0), 0u);        // the only sample equals p5: not filled
  EXPECT_NE(Pixel(2, 8, 8), 0u);
  p[10] = 0;                            // a step of 0 would never end
  MakeSolid(2, 64, 64, 0);
  EXPECT_EQ(Draw(), 1);
  EXPECT_EQ(Pixel(2, 8, 8), 0u);
  // A window far larger than the sample surface: each grid cell still picks
  // one of the surface's samples, none of them the skipped colour, so every
  // cell of the drawn area is filled with a pixel of the sample surface.
  p[10] = 1, p[8] = p[9] = 1000;
  MakeSolid(2, 64, 64, 0);
  EXPECT_EQ(Draw(), 1);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const uint32_t v = Pixel(2, x, y);
      EXPECT_EQ(v >> 24, 0xFFu) << x << "," << y;
      EXPECT_LT(v & 0xFF, 64u) << x << "," << y;
      EXPECT_LT((v >> 8) & 0xFF, 64u) << x << "," << y;
      EXPECT_NE(v, static_cast<uint32_t>(p[5])) << x << "," << y;
    }
  EXPECT_EQ(Call(DrawMosaic, 2, {0, 0, 0, 0}, nullptr, -1, {0, 0, 0, 0}, nullptr, 77), 0);
}

TEST_F(Mosaic, TheScreenAsSampleSurfaceIsTheFrameBeingDrawn) {
  // Drawing into work frame 1005 (frame 1004 shown last): extra value 1001
  // samples the destination itself, in destination coordinates.
  MakeSolid(SoftwareFrameSlots, 64, 64, 0xFF111111);
  MakeSlot(SoftwareFrameSlots + 1, 64, 64, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y << 8 | x); });
  FrameSurfaceIndex = 0;
  cell->x = 16, cell->y = 16;
  p[0] = p[1] = 4;
  const RECT clip{0, 0, 64, 64};
  EXPECT_EQ(Call(DrawMosaic, SoftwareFrameSlots + 1, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr, BackBufferSlot), 1);
  // First grid cell: centre (20, 20) in source coordinates, drawn at (16, 16)..(24, 24).
  EXPECT_EQ(Pixel(SoftwareFrameSlots + 1, 17, 17), 0xFF000000u | uint32_t(20 << 8 | 20));
}

TEST_F(Mosaic, GateSurfaceDecidesOuterCells) {
  MakeSolid(1, 64, 64, 0x01010101);  // gate: no key pixel
  cell->colourKey = 0x00FFFFFF;
  const RECT clip{0, 0, 64, 64};
  for (int32_t outer : {1, 0}) {
    MakeSolid(2, 64, 64, 0);
    p[0] = p[1] = 0, p[4] = outer;
    Call(DrawMosaic, 2, {0, 0, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr, 5);
    // The last grid centre (srcX + 32) lies beyond the source rectangle.
    EXPECT_EQ(Pixel(2, 33, 33) != 0, outer == 1);
    EXPECT_NE(Pixel(2, 20, 20), 0u);
  }
}

TEST_F(Mosaic, LargeFineGridsDrawEveryCellAsTheReference) {
  // One grid cell a pixel over a 300 x 300 cell, windows of up to 256
  // samples (the most the list holds), some reaching past the source
  // rectangle, over a picture with holes of the colour never sampled.  The
  // counted searches of every lane and the reference draw the same picture
  // and leave the random sequence in the same place; the cap that used to
  // leave such a mosaic undrawn is gone (a third of the picture is holes, so
  // a quarter at least is filled).
  MakeSlot(5, 320, 320, [](int32_t x, int32_t y) {
    return ((x / 23 + y / 17) % 3 == 0) ? 0xFF0000FFu : 0xFF000000u | Noise(x, y) >> 8;
  });
  MakeSlot(6, 320, 320, [](int32_t x, int32_t y) {
    return ((x / 13 + y / 29) % 4 == 0) ? 0xFF0000FFu : 0xFF000000u | Noise(y, x) >> 8;
  });
  cell->srcX = 10, cell->srcY = 5, cell->width = 300, cell->height = 300;
  p[0] = p[1] = 0, p[5] = static_cast<int32_t>(0xFF0000FFu);
  const RECT clip{0, 0, 320, 320};
  // Grid, window, steps and the window's offset from the centre (-1: the
  // window centred).  Windows wholly beyond the source rectangle (offsets
  // of a thousand), one position wide or high, more than 64 across, steps
  // beyond the window, all clamp to the rectangle's edges; the coarse grids
  // near the end sample too little for the widened counts and take the
  // plain summed counts; the last window is one wide with a step down.
  const struct {
    int32_t grid, w, h, sx, sy, offX, offY;
  } windows[] = {{1, 16, 16, 1, 1, -1, -1},   {1, 256, 1, 1, 1, -1, -1},    {1, 1, 256, 1, 1, -1, -1},
                 {1, 16, 16, 3, 2, -1, -1},   {1, 5, 7, 2, 3, -1, -1},      {2, 100, 2, 1, 5, -1, -1},
                 {1, 2, 128, 7, 1, -1, -1},   {3, 8, 8, 1, 1, -1000, 1000}, {1, 65, 3, 1, 1, 2000, -7},
                 {1, 1, 1, 1, 1, -1, -1},     {1, 3, 3, 400, 400, -1, -1},  {6, 8, 8, 1, 1, -1, -1},
                 {5, 5, 7, 2, 3, -1, -1},     {1, 1, 64, 1, 3, -1, -1}};
  for (const auto& win : windows) {
    SCOPED_TRACE(testing::Message() << "grid " << win.grid << ", " << win.w << "x" << win.h << " step " << win.sx
                                    << "," << win.sy << " at " << win.offX << "," << win.offY);
    p[2] = p[3] = win.grid;
    p[6] = win.offX == -1 ? -win.w / 2 * win.sx : win.offX, p[7] = win.offY == -1 ? -win.h / 2 * win.sy : win.offY;
    p[8] = win.w * win.sx, p[9] = win.h * win.sy, p[10] = win.sx, p[11] = win.sy;
    std::vector<uint32_t> drawn[3];
    uint32_t after[3] = {};
    const LaneImpl lanes[3] = {LaneImpl::Scalar, LaneImpl::Sse2, LaneImpl::Avx2};
    for (int k = 0; k < 3; ++k) {
      if (!LaneImplAvailable(lanes[k])) {
        drawn[k] = drawn[0], after[k] = after[0];
        continue;
      }
      // First the same mosaic of another picture through the SSE2 lane,
      // whose tables are built by the plain loops: tables kept from an
      // earlier draw cannot then stand in for any a lane fails to write.
      SetEffectLaneImpl(LaneImpl::Sse2);
      MakeSolid(3, 320, 320, 0);
      ASSERT_EQ(Call(DrawMosaic, 3, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr, 6), 1);
      SetEffectLaneImpl(lanes[k]);
      MakeSolid(2, 320, 320, 0);
      RandomState = 12345;
      ASSERT_EQ(Call(DrawMosaic, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr, 5), 1);
      after[k] = RandomState;
      for (int32_t y = 0; y < 320; ++y) {
        const auto row = Row(2, y, 0, 320);
        drawn[k].insert(drawn[k].end(), row.begin(), row.end());
      }
    }
    ResetEffectLaneImpl();
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_EQ(drawn[0], drawn[2]);
    EXPECT_EQ(after[0], after[1]);
    EXPECT_EQ(after[0], after[2]);
    EXPECT_NE(after[0], 12345u);
    int32_t filled = 0;
    for (int32_t y = 40; y < 260; ++y)
      for (int32_t x = 40; x < 260; ++x) filled += drawn[2][size_t(y) * 320 + x] != 0;
    EXPECT_GT(filled, 220 * 220 / 4);
  }
}

TEST_F(Mosaic, GatedClippedFineGridsDrawAsTheReference) {
  // Fine grids over a gate with key holes, smaller than the grid (centres
  // off it count as key pixels), each rule for centres beyond the source
  // rectangle, a clip cutting into the grid, into a destination the pass
  // holds locked (filled through its pixels) and one it does not (through
  // FillSurfaceRect): every lane draws the reference's picture and leaves
  // the random sequence where it does.
  const uint32_t key = 0x00FFFFFF;
  MakeSlot(5, 320, 320, [](int32_t x, int32_t y) {
    return ((x / 19 + y / 13) % 4 == 0) ? 0xFF0000FFu : 0xFF000000u | Noise(x, y) >> 8;
  });
  MakeSlot(1, 290, 300, [key](int32_t x, int32_t y) { return (x / 7 + y / 11) % 5 == 0 ? key : Noise(y, x); });
  cell->srcX = 10, cell->srcY = 5, cell->width = 300, cell->height = 300, cell->colourKey = key;
  p[0] = p[1] = 0, p[5] = static_cast<int32_t>(0xFF0000FFu);
  const RECT clip{7, 3, 290, 301};
  const struct {
    int32_t grid, w, h, sx, sy, outer;
  } cases[] = {{1, 16, 16, 1, 1, -1}, {1, 16, 16, 1, 1, 1}, {2, 16, 16, 3, 3, 0},
               {2, 8, 8, 1, 1, 1},    {1, 256, 1, 1, 1, -1}, {1, 1, 256, 1, 1, 1}, {3, 5, 7, 2, 3, -1}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(testing::Message() << "grid " << cs.grid << ", " << cs.w << "x" << cs.h << " step " << cs.sx << ","
                                    << cs.sy << " p4 " << cs.outer);
    p[2] = p[3] = cs.grid, p[4] = cs.outer;
    p[6] = -cs.w / 2 * cs.sx, p[7] = -cs.h / 2 * cs.sy;
    p[8] = cs.w * cs.sx, p[9] = cs.h * cs.sy, p[10] = cs.sx, p[11] = cs.sy;
    const std::vector<uint32_t> reference = EveryLaneDrawsTheReference(1, clip, 320, [] { MakeSolid(2, 320, 320, 0); });
    // Nothing drawn outside the clip.
    for (int32_t y = 0; y < 320; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) {
          ASSERT_EQ(reference[size_t(y) * 320 + x], 0u) << x << "," << y;
        }
      }
  }
}

TEST_F(Mosaic, AGateThatIsTheDestinationSeesEachFillBeforeTheNextCell) {
  // The gate is the destination, and the samples hold the key colour: a
  // cell filled with it closes the gate of every later cell whose centre it
  // covers.  The counted draws must not test the gate ahead of the fills.
  const uint32_t key = 0x00FFFFFF;
  MakeSlot(5, 64, 64, [key](int32_t x, int32_t y) { return (x * 7 + y * 3) % 5 == 0 ? key : Noise(x, y); });
  cell->srcX = 4, cell->srcY = 4, cell->width = 48, cell->height = 48, cell->colourKey = key;
  cell->x = 6, cell->y = 5;  // the fills land beside and below the centres they come from
  p[0] = p[1] = 0, p[2] = p[3] = 1, p[4] = -1, p[5] = 1;
  p[6] = p[7] = -8, p[8] = p[9] = 16, p[10] = p[11] = 1;
  EveryLaneDrawsTheReference(2, RECT{0, 0, 64, 64}, 64, [key] {
    MakeSlot(2, 64, 64, [key](int32_t x, int32_t y) { return (x + y) % 9 == 0 ? key : 0xFF000000u; });
  });
}

}  // namespace
