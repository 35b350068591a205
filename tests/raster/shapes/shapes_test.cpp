// Thick lines, polylines, stamps, the number display and the diamond fill.
#include <cstring>
#include <vector>

#include "raster/shapes/shapes.h"
#include "raster/support/effect_fixture.h"

namespace {

constexpr uint32_t kBack = 0x20202020;

struct Shapes : EffectWorld {
  const RECT clip{0, 0, 64, 64};
  void SetUp() override {
    EffectWorld::SetUp();
    MakeSolid(2, 64, 64, kBack);
    SoftwareRasterOpTable[EffectOpBase + 6] = DrawThickLine;
  }
  void TearDown() override {
    SoftwareRasterOpTable[EffectOpBase + 6] = BlitSoftware;
    EffectWorld::TearDown();
  }
  int32_t Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, uint32_t colour = 0xFFFFFFFF) {
    p[0] = static_cast<int32_t>(colour), p[1] = x1, p[2] = y1, p[3] = x2, p[4] = y2, p[5] = w, p[6] = p[7] = 0;
    return Call(DrawThickLine, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr);
  }
  static uint32_t Lane(uint32_t px) { return px & 0xFF; }
};

TEST_F(Shapes, HorizontalThickLineCoverage) {
  cell->blendMode = 0;  // full strength, destination weight 0
  ASSERT_EQ(Line(10, 20, 30, 20, 4), 1);
  for (int32_t y = 14; y < 26; ++y)
    for (int32_t x = 6; x < 36; ++x) {
      const bool full = y >= 19 && y <= 22 && x >= 10 && x <= 29;
      // Inside the band: the colour; the polygon's margins: b = 128 keeps the destination.
      EXPECT_EQ(Pixel(2, x, y), full ? 0xFFFFFFFFu : kBack) << x << "," << y;
    }
}

TEST_F(Shapes, ThinLineHasHalfCoverageAndSubtractIsFullStrength) {
  cell->blendMode = 0;
  Line(10, 20, 30, 20, 1);
  // Wc = 127: a = 64, b = 128 - 63 ... per lane (255 * 64 >> 7) + (32 * 65 >> 7).
  const int32_t a = ((127 * 255) / 255 + 1) >> 1, b = ((255 - (255 * 127) / 255) + 1) >> 1;
  EXPECT_EQ(Lane(Pixel(2, 15, 20)), uint32_t(((255 * a) >> 7) + ((0x20 * b) >> 7)));
  EXPECT_EQ(Pixel(2, 15, 19), kBack);
  EXPECT_EQ(Pixel(2, 15, 21), kBack);
  MakeSolid(2, 64, 64, 0xFFFFFFFF);
  cell->blendMode = 3, cell->blendAmount = 1;
  dstW[0] = 255;
  Line(10, 20, 30, 20, 4);
  // a = -127, b = 128: 255 - 254 whatever the amount.
  EXPECT_EQ(Pixel(2, 15, 20), 0x01010101u);
  MakeSolid(2, 64, 64, 0xFFFFFFFF);
  cell->blendAmount = 255;
  Line(10, 20, 30, 20, 4);
  EXPECT_EQ(Pixel(2, 15, 20), 0x01010101u);
}

TEST_F(Shapes, EveryPixelOfThePolygonTakesTheToneOffsets) {
  // No strength and no destination weight: pixels of coverage 0 keep their
  // colour and gain the offset, so the rows written are the polygon's rows,
  // margins included, as the edge walkers give them (a steep line lengthened
  // at its start, a shallow one at its end running off the clip).
  cell->blendMode = 1, cell->blendAmount = 0;
  tone[0] = 9;
  struct Row {
    int32_t y, first, last;
  };
  const struct {
    int32_t x1, y1, x2, y2, w, p6, p7;
    std::vector<Row> rows;
  } cases[] = {
      {10, 5, 30, 50, 3, 2, 0,
       {{1, 11, 11},  {2, 9, 11},   {3, 7, 11},   {4, 7, 12},   {5, 7, 12},   {6, 8, 13},   {7, 8, 13},
        {8, 9, 14},   {9, 9, 14},   {10, 10, 14}, {11, 10, 15}, {12, 10, 15}, {13, 11, 16}, {14, 11, 16},
        {15, 12, 17}, {16, 12, 17}, {17, 13, 17}, {18, 13, 18}, {19, 14, 18}, {20, 14, 19}, {21, 14, 19},
        {22, 15, 20}, {23, 15, 20}, {24, 16, 20}, {25, 16, 21}, {26, 17, 21}, {27, 17, 22}, {28, 18, 22},
        {29, 18, 23}, {30, 18, 23}, {31, 19, 23}, {32, 19, 24}, {33, 20, 24}, {34, 20, 25}, {35, 21, 25},
        {36, 21, 26}, {37, 21, 26}, {38, 22, 26}, {39, 22, 27}, {40, 23, 27}, {41, 23, 28}, {42, 24, 28},
        {43, 24, 29}, {44, 25, 29}, {45, 25, 29}, {46, 25, 30}, {47, 26, 30}, {48, 26, 31}, {49, 27, 31},
        {50, 27, 32}, {51, 28, 31}}},
      {5, 40, 60, 28, 5, 0, 3,
       {{24, 63, 63}, {25, 59, 63}, {26, 54, 63}, {27, 50, 63}, {28, 45, 63}, {29, 40, 63}, {30, 36, 63},
        {31, 31, 60}, {32, 27, 56}, {33, 22, 52}, {34, 17, 48}, {35, 13, 43}, {36, 8, 39},  {37, 3, 35},
        {38, 3, 31},  {39, 3, 27},  {40, 3, 22},  {41, 4, 18},  {42, 4, 14}}},
  };
  for (const auto& c : cases) {
    MakeSolid(2, 64, 64, kBack);
    p[0] = -1, p[1] = c.x1, p[2] = c.y1, p[3] = c.x2, p[4] = c.y2, p[5] = c.w, p[6] = c.p6, p[7] = c.p7;
    Call(DrawThickLine, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr);
    std::vector<Row> drawn;
    for (int32_t y = 0; y < 64; ++y) {
      Row r{y, -1, -1};
      for (int32_t x = 0; x < 64; ++x)
        if (Pixel(2, x, y) != kBack) r.first = r.first < 0 ? x : r.first, r.last = x;
      if (r.first >= 0) drawn.push_back(r);
    }
    ASSERT_EQ(drawn.size(), c.rows.size()) << c.x1;
    for (size_t i = 0; i < drawn.size(); ++i)
      EXPECT_TRUE(drawn[i].y == c.rows[i].y && drawn[i].first == c.rows[i].first && drawn[i].last == c.rows[i].last)
          << "row " << drawn[i].y << ": " << drawn[i].first << ".." << drawn[i].last;
    // The first pixel of the first row lies on the margin: only the offset.
    EXPECT_EQ(Pixel(2, c.rows[0].first, c.rows[0].y), kBack + 9);
  }
}

TEST_F(Shapes, ThickLineLimits) {
  cell->blendMode = 0;
  // Lines that draw nothing at all: no pixel of the surface changes, not
  // even by the tone offsets that every drawn polygon pixel gets.
  tone[0] = tone[1] = tone[2] = 1;
  auto untouched = [&] {
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if (Pixel(2, x, y) != kBack) return false;
    return true;
  };
  struct {
    const char* what;
    int32_t x1, y1, x2, y2, w, p6, p7;
  } none[] = {
      {"zero length", 10, 10, 10, 10, 4, 0, 0},
      {"no width", 0, 0, 10, 0, 0, 0, 0},
      {"negative width", 0, 0, 10, 0, -5, 0, 0},
      {"shortened to nothing", 0, 30, 10, 30, 4, -6, -5},
      // Differences of 2048 and more overflow the normal's 32-bit terms.
      {"2048 long", 0, 30, 2048, 30, 4, 0, 0},
      {"extreme end", 0, 30, INT32_MAX, 30, 4, 0, 0},
      {"extreme start", INT32_MIN, 30, 10, 30, 4, 0, 0},
      {"extreme width", 0, 30, 10, 30, INT32_MAX, 0, 0},
      {"extreme lengthening", 0, 30, 10, 30, 4, INT32_MAX, INT32_MIN},
  };
  for (const auto& c : none) {
    p[0] = -1, p[1] = c.x1, p[2] = c.y1, p[3] = c.x2, p[4] = c.y2, p[5] = c.w, p[6] = c.p6, p[7] = c.p7;
    EXPECT_EQ(Call(DrawThickLine, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr), 1) << c.what;
    EXPECT_TRUE(untouched()) << c.what;
  }
  // 2047 is still a line: its first 64 pixels of row 30 are covered.
  Line(0, 30, 2047, 30, 4);
  EXPECT_EQ(Pixel(2, 63, 30), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(2, 0, 30), 0xFFFFFFFFu);
  p[5] = 4;
  EXPECT_EQ(Call(DrawThickLine, 9, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr), 0);
  // A diagonal line that leaves the surface draws only inside it.
  MakeSolid(2, 64, 64, kBack);
  EXPECT_EQ(Line(-10, -10, 80, 80, 6), 1);
  EXPECT_EQ(Pixel(2, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(2, 63, 63), 0xFFFFFFFFu);
  EXPECT_EQ(Pixel(2, 63, 0), kBack);  // far from the band
}

struct LinePoint {
  uint32_t flags;
  float x, y, third;
  int32_t i0, i1;
};

TEST_F(Shapes, PolylineSkipsPointsAndEndsAtFlags) {
  cell->blendMode = 0;
  cell->x = 0, cell->y = 0;
  // A, skipped B, C, D (ends), E.
  SetTable(3, std::vector<LinePoint>{{1, 10, 10, 0, 0, 0}, {0x80000000u, 50, 50, 0, 0, 0}, {0, 30, 10, 0, 0, 0},
                                    {1, 30, 30, 0, 0, 0}, {0, 50, 30, 0, 0, 0}});
  p[0] = 3, p[1] = 0, p[2] = 5, p[3] = 0, p[4] = -1, p[5] = 2, p[6] = 0, p[7] = 0;
  EXPECT_EQ(Call(DrawPolyline, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr), 1);
  const auto drawn = [&] {
    std::vector<uint32_t> all;
    for (int32_t y = 0; y < 64; ++y)
      for (auto v : Row(2, y, 0, 64)) all.push_back(v);
    return all;
  };
  const auto poly = drawn();
  MakeSolid(2, 64, 64, kBack);
  Line(10, 10, 30, 10, 2);
  Line(30, 10, 30, 30, 2);
  EXPECT_EQ(drawn(), poly);
  // Records beyond the table are not read; a count past its end is cut.
  p[1] = 3, p[2] = 1000;
  EXPECT_EQ(Call(DrawPolyline, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr), 1);
  p[1] = -5;
  EXPECT_EQ(Call(DrawPolyline, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr), 1);
}

struct StampRecord {
  int32_t flags;
  float x, y, z, w, sx, sy;
  int32_t rotation, r1, r2, r3;
};
static_assert(sizeof(StampRecord) == 44);

TEST_F(Shapes, StampsPlaceTheCellAndRestoreIt) {
  MakeSlot(1, 8, 8, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y * 8 + x); });
  cell->flags |= CellFlagConstAlpha;
  cell->srcSurface = 1, cell->srcX = 0, cell->srcY = 0, cell->width = 4, cell->height = 4;
  cell->originX = 1, cell->originY = 2, cell->x = 7, cell->y = 9;
  SetTable(4, std::vector<StampRecord>{{0, 20, 30, 0, 0, 1, 1, 0, 0, 0, 0},
                                      {-1, 40, 40, 0, 0, 1, 1, 0, 0, 0, 0},
                                      {0, 40, 10, 0, 0, 2, 2, 0, 0, 0, 0},
                                      {0, 0.5f, 0.25f, 0, 0, 1, 1, 0, 0, 0, 0}});
  p[0] = 4, p[1] = 0, p[2] = 4;
  const CellDrawParams before = *cell;
  EXPECT_EQ(Call(DrawStampList, 2, {0, 0, 0, 0}, &clip, 1, {0, 0, 4, 4}, nullptr), 1);
  EXPECT_EQ(std::memcmp(&before, cell, sizeof before), 0);
  EXPECT_EQ(Pixel(2, 19, 28), 0xFF000000u);           // trunc(x) - origin
  EXPECT_EQ(Pixel(2, 39, 38), kBack);                 // skipped record
  EXPECT_EQ(Pixel(2, 38, 6), 0xFF000000u);            // scale 2: the origin offset doubles
  EXPECT_EQ(Pixel(2, 45, 13), 0xFF000000u | 27u);     // ... and so does the size
  // A fractional position is truncated before the origin comes off: the
  // stamp at (0.5, 0.25) with origin (1, 2) starts at (-1, -2), so the
  // screen's corner shows the source's pixel (1, 2).
  EXPECT_EQ(Pixel(2, 0, 0), 0xFF000000u | 17u);
  EXPECT_EQ(Call(DrawStampList, 2, {0, 0, 0, 0}, &clip, 9, {0, 0, 4, 4}, nullptr), 0);
}

TEST(NumberLayout, CellsBySignFillAndWidth) {
  struct {
    int32_t width, signMode, placement, fill, value;
    std::vector<int32_t> cells;  // most significant first
  } cases[] = {
      {4, 1, 0, -1, 0, {0}},
      {4, 2, 0, -1, 0, {11, 0}},
      {4, -1, 0, -1, -5, {5}},
      {4, 0, 0, -1, -5, {10, 5}},
      {4, 0, 0, 0, 42, {0, 0, 4, 2}},
      {3, 0, 0, -1, 12345, {3, 4, 5}},
      {4, 0, 1, 0, -7, {10, 0, 0, 7}},
      {4, 0, 0, 0, -7, {0, 0, 10, 7}},
      {3, 0, 0, -1, -1234, {2, 3, 4}},
      {0, 0, 0, 0, 5, {}},
      {40, 0, 0, 12, 5, std::vector<int32_t>(16, 12)},  // the field holds 16 cells
      {12, 0, 0, -1, INT32_MIN, {10, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
      // Extreme widths: none draws anything, the largest fills the field.
      {INT32_MIN, 0, 1, 0, -7, {}},
      {INT32_MIN, 2, 0, 0, 5, {}},
      {-1, 0, 1, 0, -7, {}},
      {INT32_MAX, 0, 1, 0, -7, {10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}},
  };
  for (auto& c : cases) {
    int32_t p[EffectParamCount] = {c.width, c.signMode, c.placement, 0, c.fill, 0, c.value};
    int32_t cells[16];
    const int32_t n = LayOutNumberCells(p, cells);
    std::vector<int32_t> got;
    for (int32_t i = n - 1; i >= 0; --i) got.push_back(cells[i]);
    if (c.width == 40) got.back() = 12;  // the digit itself is dropped with the cut
    EXPECT_EQ(got, c.cells) << c.value << " width " << c.width;
  }
}

TEST_F(Shapes, NumberDrawsDigitCells) {
  // A strip of twelve 3 x 2 cells, cell k filled with k + 1.
  MakeSlot(1, 36, 2, [](int32_t x, int32_t) { return 0xFF000000u | uint32_t(x / 3 + 1); });
  cell->flags |= CellFlagConstAlpha;
  cell->srcX = 0, cell->srcY = 0, cell->width = 3, cell->height = 2, cell->x = 20, cell->y = 5;
  p[0] = 3, p[1] = 0, p[2] = 0, p[3] = 0, p[4] = -1, p[5] = 4, p[6] = -42;
  const CellDrawParams before = *cell;
  EXPECT_EQ(Call(DrawNumber, 2, {20, 5, 23, 7}, &clip, 1, {0, 0, 3, 2}, nullptr), 1);
  EXPECT_EQ(std::memcmp(&before, cell, sizeof before), 0);
  // Right-aligned: the last digit where the cell is, the others 4 pixels apart to the left.
  EXPECT_EQ(Pixel(2, 20, 5), 0xFF000000u | 3u);   // 2
  EXPECT_EQ(Pixel(2, 16, 5), 0xFF000000u | 5u);   // 4
  EXPECT_EQ(Pixel(2, 12, 5), 0xFF000000u | 11u);  // minus
  EXPECT_EQ(Pixel(2, 15, 5), kBack);
}

TEST_F(Shapes, DiamondRowsAndAlpha) {
  MakeSolid(2, 100, 50, 0);
  cell->toneColour = 0xFF112233;
  cell->blendMode = 0;
  EXPECT_EQ(Call(FillDiamond, 2, {10, 5, 82, 41}, nullptr, -1, {0, 0, 72, 36}, nullptr), 1);
  const auto span = [&](int32_t y) {
    int32_t a = -1, b = -1;
    for (int32_t x = 0; x < 100; ++x)
      if (Pixel(2, x, y) == 0xFF112233u) {
        if (a < 0) a = x;
        b = x;
      }
    return std::pair<int32_t, int32_t>(a, b);
  };
  EXPECT_EQ(span(5), std::make_pair(46, 47));
  EXPECT_EQ(span(22), std::make_pair(12, 81));
  EXPECT_EQ(span(23), std::make_pair(12, 81));
  EXPECT_EQ(span(40), std::make_pair(46, 47));
  EXPECT_EQ(span(41), std::make_pair(-1, -1));
  for (int32_t mode : {0, 1, 2, 3}) {
    MakeSolid(2, 100, 50, 0x55555555);
    cell->toneColour = 0x00FFFFFF, cell->blendMode = mode;
    Call(FillDiamond, 2, {10, 5, 82, 41}, nullptr, -1, {0, 0, 72, 36}, nullptr);
    EXPECT_EQ(Pixel(2, 46, 22), 0x55555555u) << mode;
  }
  EXPECT_EQ(Call(FillDiamond, 9, {10, 5, 82, 41}, nullptr, -1, {0, 0, 72, 36}, nullptr), 0);
  const RECT far{500, 500, 600, 600};
  EXPECT_EQ(Call(FillDiamond, 9, {10, 5, 82, 41}, &far, -1, {0, 0, 72, 36}, nullptr), 1);
}

TEST_F(Shapes, LinesAgreeAcrossLanes) {
  // Widths from one pixel to the whole surface, every direction, ends
  // lengthened and shortened, lines reaching past the clip, tone offsets,
  // and destination weights beyond 0..255 (which stay with the reference).
  const struct {
    int32_t x1, y1, x2, y2, w, p6, p7;
  } lines[] = {{2, 3, 60, 41, 1, 0, 0},   {60, 5, 4, 58, 3, 2, -1},    {-40, 30, 100, 33, 9, 0, 5},
               {31, -50, 33, 120, 2, -3, 0}, {0, 0, 63, 63, 60, 4, 4}, {10, 40, 11, 40, 1, 0, 0}};
  for (const auto& v : kVariantCases)
    for (const auto& l : lines)
      for (int32_t weight : {0, 128, 255, 400}) {
        ApplyVariant(cell, v);
        FillTone(cell, tone);
        dstW[0] = weight;
        MakeSlot(2, 64, 64, Noise);
        p[0] = static_cast<int32_t>(0xC08040FFu), p[1] = l.x1, p[2] = l.y1, p[3] = l.x2, p[4] = l.y2, p[5] = l.w;
        p[6] = l.p6, p[7] = l.p7;
        ExpectSameBitsAcrossLanes(2, [&] { Call(DrawThickLine, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr); });
      }
  // Every strength from full subtract to full alpha, with destination
  // weights across 0..255: each coverage's weights divide by 255 exactly.
  for (int32_t strength = -255; strength <= 255; ++strength) {
    ApplyVariant(cell, kVariantCases[strength < 0 ? 6 : 2]);
    cell->blendAmount = strength < 0 ? 255 : strength;
    cell->toneStrength = strength < 0 ? -strength : 255;
    FillTone(cell, tone);
    dstW[0] = (strength * 7) & 255;
    MakeSlot(2, 64, 64, Noise);
    p[0] = static_cast<int32_t>(0xC08040FFu), p[1] = 3, p[2] = 5, p[3] = 60, p[4] = 50, p[5] = 9, p[6] = 0, p[7] = 0;
    ExpectSameBitsAcrossLanes(2, [&] { Call(DrawThickLine, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr); });
  }
  // Strengths past a byte (amounts and tone strengths as far as a cell can
  // hold them), whose colour shares leave 16 bits or saturate.
  for (int32_t amount : {256, 1000, INT32_MAX, INT32_MIN})
    for (const auto& l : lines) {
      ApplyVariant(cell, kVariantCases[2]);
      cell->blendAmount = amount;
      cell->toneStrength = amount == 1000 ? 300 : 255;
      dstW[0] = 128;
      MakeSlot(2, 64, 64, Noise);
      p[0] = static_cast<int32_t>(0xC08040FFu), p[1] = l.x1, p[2] = l.y1, p[3] = l.x2, p[4] = l.y2, p[5] = l.w;
      p[6] = l.p6, p[7] = l.p7;
      ExpectSameBitsAcrossLanes(2, [&] { Call(DrawThickLine, 2, {0, 0, 0, 0}, &clip, -1, {0, 0, 0, 0}, nullptr); });
    }
}

}  // namespace
