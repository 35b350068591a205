// Blur and the displacement map.
#include "raster/pixelfx/pixelfx.h"
#include "raster/support/effect_fixture.h"

namespace {

TEST(BlurTable, LeadRows) {
  const int32_t* T = BlurWeightTable();
  struct {
    int32_t t, lead;
  } rows[] = {{0, 0}, {1672, 0}, {1673, 1}, {1850, 1}, {1851, 2}, {1915, 3}, {1947, 4}, {1967, 5},
              {1997, 8}, {2007, 10}, {2023, 16}, {2044, 103}, {2046, 207}, {2047, 415}};
  for (auto& r : rows) EXPECT_EQ(T[r.t], r.lead) << r.t;
}

struct Blur : EffectWorld {
  void SetUp() override {
    EffectWorld::SetUp();
    cell->flags |= CellFlagConstAlpha;
  }
  std::vector<uint32_t> BlurRow(const std::vector<uint32_t>& row) {
    const int32_t w = static_cast<int32_t>(row.size());
    MakeSlot(1, w, 1, [&](int32_t x, int32_t) { return row[x]; });
    MakeSolid(2, w, 1, 0);
    EXPECT_EQ(Call(DrawBlur, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, w, 1}, nullptr), 1);
    return Row(2, 0, 0, w);
  }
};

TEST_F(Blur, ForwardTrailAndUniformRows) {
  p[1] = 1024;
  std::vector<uint32_t> row(10, 0xFF000000);
  row[5] = 0xFFFFFFFF;
  const auto out = BlurRow(row);
  EXPECT_EQ(out[4] & 0xFF, 0u);
  EXPECT_EQ(out[5] & 0xFF, 127u);
  EXPECT_EQ(out[6] & 0xFF, 63u);
  EXPECT_EQ(out[7] & 0xFF, 31u);
  for (int32_t f1 : {0, 700, 2047})
    for (int32_t f2 : {0, 1500, 2040}) {
      if (f1 == 0 && f2 == 0) continue;
      p[1] = f1, p[2] = f2;
      EXPECT_EQ(BlurRow(std::vector<uint32_t>(40, 0xFF4080C0)), std::vector<uint32_t>(40, 0xFF4080C0));
      EXPECT_EQ(BlurRow({0xFF123456}), std::vector<uint32_t>{0xFF123456});
    }
  // Factors beyond the table are held at its end instead of running past it.
  p[1] = 5000, p[2] = 1 << 30;
  EXPECT_EQ(BlurRow(std::vector<uint32_t>(8, 0xFF4080C0)), std::vector<uint32_t>(8, 0xFF4080C0));
}

TEST_F(Blur, NoFilterIsThePlainBlitWithoutTheKey) {
  cell->colourKey = 0x000000FF;
  const std::vector<uint32_t> row = {0x000000FF, 0x00FFFFFF, 0x11223344};
  MakeSlot(1, 3, 1, [&](int32_t x, int32_t) { return row[x]; });
  MakeSolid(2, 3, 1, 0x99999999);
  Call(DrawBlur, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 3, 1}, nullptr);
  EXPECT_EQ(Row(2, 0, 0, 3), (std::vector<uint32_t>{0x000000FF, 0x99999999, 0x11223344}));
}

TEST_F(Blur, ConstantAlphaWritesOpaqueColour) {
  p[1] = 1000, p[2] = 1000;
  EXPECT_EQ(BlurRow({0x10404040, 0x10404040})[0], 0xFF404040u);
  cell->flags &= ~CellFlagConstAlpha;
  // The blurred alpha decides the blend: alpha 0 leaves the destination.
  EXPECT_EQ(BlurRow({0x00404040, 0x00404040})[0], 0u);
}

// The colour rule written out on its own: the tone on B, G, R, the alpha
// from the toned A and the amount (255 when opaque), the lane scale by
// (a + 1) >> 1 over 128 (none at 0 and 255), the mode's blend, clamped lanes.
uint32_t ColourRuleReference(uint32_t dst, uint32_t colour, int32_t mode, int32_t amount, int32_t strength,
                             const int32_t offsets[4]) {
  const bool opaque = mode != 1 && mode != 2 && mode != 3;
  const int32_t m = opaque ? 255 : amount;
  int32_t c[4], d[4];
  for (int i = 0; i < 4; ++i) c[i] = (colour >> (8 * i)) & 0xFF, d[i] = (dst >> (8 * i)) & 0xFF;
  if (strength < 255)
    for (int i = 0; i < 3; ++i) c[i] = ((c[i] * ((strength + 1) >> 1)) >> 7) + offsets[i];
  const int32_t a = (c[3] * (m + 1)) >> 8;
  const auto scale = [](int32_t x, int32_t w) { return w == 0 ? 0 : w == 255 ? x : (x * ((w + 1) >> 1)) >> 7; };
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    int32_t v = mode == 2   ? d[i] + scale(c[i], a)
                : mode == 3 ? d[i] - scale(c[i], a)
                            : scale(d[i], 255 - a) + scale(c[i], a);
    out |= static_cast<uint32_t>(v < 0 ? 0 : v > 255 ? 255 : v) << (8 * i);
  }
  return out;
}

TEST_F(Blur, ColourRuleInEveryMode) {
  // A uniform row blurs to itself; the colour rule then blends it.
  p[1] = 1500, p[2] = 900;
  for (int32_t mode : {0, 1, 2, 3})
    for (int32_t strength : {255, 90}) {
      cell->blendMode = mode, cell->blendAmount = 128, cell->toneStrength = strength, cell->toneColour = 0x00336699;
      FillTone(cell, tone);
      MakeSolid(1, 5, 1, 0xFF8040C0);
      MakeSolid(2, 5, 1, 0x30609000);
      Call(DrawBlur, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 5, 1}, nullptr);
      EXPECT_EQ(Pixel(2, 2, 0), ColourRuleReference(0x30609000, 0xFF8040C0, mode, 128, strength, tone))
          << mode << " " << strength;
    }
  // Two values worked by hand: opaque untoned writes the colour; alpha at
  // 128 is (d * 64 + c * 64) >> 7 per lane, A included.
  EXPECT_EQ(ColourRuleReference(0x30609000, 0xFF8040C0, 0, 128, 255, tone), 0xFF8040C0u);
  EXPECT_EQ(ColourRuleReference(0x30609000, 0xFF8040C0, 1, 128, 255, tone), 0x97706860u);
}

struct Displace : EffectWorld {
  void SetUp() override {
    EffectWorld::SetUp();
    cell->flags |= CellFlagConstAlpha;
    MakeSlot(1, 8, 8, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y * 8 + x + 1); });
    MakeSolid(2, 16, 16, 0);
    MakeSolid(3, 8, 8, 0);  // mask: index 0 everywhere
    p[0] = 6;
  }
  static std::vector<uint8_t> Map(std::initializer_list<std::array<int32_t, 3>> entries) {
    std::vector<uint8_t> bytes;
    for (auto& e : entries) {
      const int16_t d[2] = {static_cast<int16_t>(e[1]), static_cast<int16_t>(e[2])};
      bytes.insert(bytes.end(), {0, 0, 0, static_cast<uint8_t>(e[0])});
      bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(d), reinterpret_cast<const uint8_t*>(d) + 4);
    }
    return bytes;
  }
  int32_t Draw(const RECT& clip) { return Call(DrawDisplacement, 2, {4, 4, 0, 0}, &clip, 1, {0, 0, 8, 8}, nullptr, 3); }
};

TEST_F(Displace, StrengthOffsetAndTargetClip) {
  const RECT all{0, 0, 16, 16};
  tables[6] = Map({{0, 0, 0}});
  EXPECT_EQ(Draw(all), 1);
  EXPECT_EQ(Pixel(2, 5, 5), 0u);
  tables[6] = Map({{255, 0, 0}});
  Draw(all);
  EXPECT_EQ(Pixel(2, 5, 5), BlendLanes(0, Pixel(1, 1, 1), 254, BlendOpaque));  // 254, not a copy
  MakeSolid(2, 16, 16, 0);
  tables[6] = Map({{255, -4, 0}});
  const RECT left{0, 0, 6, 16};
  Draw(left);
  // Pixels inside the clip whose targets fall outside are not drawn, and
  // pixels outside it whose targets fall inside are.
  EXPECT_NE(Pixel(2, 5, 4), 0u);   // from source x 5 (destination 9)
  EXPECT_EQ(Pixel(2, 6, 4), 0u);
  // Two pixels on one target: the later one on top.
  MakeSolid(2, 16, 16, 0);
  MakeSlot(3, 8, 8, [](int32_t x, int32_t) { return x == 1 ? 0x00000080u : 0u; });
  p[1] = 1;
  tables[6] = Map({{255, 0, 0}, {255, -1, 0}});
  Draw(all);
  const uint32_t first = BlendLanes(0, Pixel(1, 0, 0), 254, BlendOpaque);
  EXPECT_EQ(Pixel(2, 4, 4), BlendLanes(first, Pixel(1, 1, 0), 254, BlendOpaque));
}

TEST_F(Displace, IndexBitsAndLimits) {
  // p1 = 3, p2 = 3, p3 = 2: blue bits 7..5, green 7..5, red 7..6.
  std::vector<uint8_t> map(256 * 8, 0);
  const int32_t index = 0b10'011'101;
  map[8 * index + 3] = 255;
  tables[6] = map;
  p[1] = 3, p[2] = 3, p[3] = 2;
  MakeSolid(3, 8, 8, 0x00A070A0 | 0x001F1F1F);  // R 0xBF -> 10, G 0x7F -> 011, B 0xBF -> 101
  Draw({0, 0, 16, 16});
  EXPECT_NE(Pixel(2, 4, 4), 0u);
  // p4 = -255 makes every blue byte 0: index 0b10'011'000, strength 0.
  MakeSolid(2, 16, 16, 0);
  p[4] = -255;
  Draw({0, 0, 16, 16});
  EXPECT_EQ(Pixel(2, 4, 4), 0u);
  // Indexes the table does not hold, bit counts beyond 8, a missing mask.
  p[4] = 0;
  tables[6].resize(8 * 16);
  EXPECT_EQ(Draw({0, 0, 16, 16}), 1);
  EXPECT_EQ(Pixel(2, 4, 4), 0u);
  // Bit counts outside 0..8 draw nothing at all.
  tables[6] = map;
  for (int32_t bits : {9, -1, INT32_MAX, INT32_MIN}) {
    p[1] = 3, p[2] = 3, p[3] = 2;
    p[1 + (bits & 1)] = bits;
    MakeSolid(2, 16, 16, 0x12345678);
    EXPECT_EQ(Draw({0, 0, 16, 16}), 1) << bits;
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(Pixel(2, x, y), 0x12345678u) << bits << " at " << x << "," << y;
  }
  EXPECT_EQ(Call(DrawDisplacement, 2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 8, 8}, nullptr, 99), 0);
}

}  // namespace

namespace {

TEST_F(Blur, RowsAgreeAcrossLanes) {
  // Every filter branch in every variant: rows in groups of four and a rest
  // of three, a width that is no multiple of eight, leads up to the width.
  const RECT clip{2, 1, 60, 40};
  const int32_t factors[][2] = {{1500, 0}, {0, 1900}, {1800, 2040}, {2047, 2047}, {1, 1}};
  for (const auto& v : kVariantCases)
    for (const auto& f : factors) {
      ApplyVariant(cell, v);
      FillTone(cell, tone);
      p[1] = f[0], p[2] = f[1];
      MakeSlot(1, 50, 30, Noise);
      MakeSlot(2, 64, 40, [](int32_t x, int32_t y) { return Noise(y, x); });
      ExpectSameBitsAcrossLanes(2, [&] { Call(DrawBlur, 2, {3, 2, 0, 0}, &clip, 1, {1, 0, 46, 23}, nullptr); });
    }
  // On one surface the rows drawn so far are what later rows read: the
  // destination above, on, and one to four rows below the source.
  p[1] = 1800, p[2] = 2040;
  for (int32_t down : {-1, 0, 1, 2, 3, 4}) {
    MakeSlot(1, 50, 30, Noise);
    ExpectSameBitsAcrossLanes(1, [&] { Call(DrawBlur, 1, {2, 2 + down, 0, 0}, nullptr, 1, {0, 2, 45, 27}, nullptr); });
  }
}

TEST_F(Displace, RowsAgreeAcrossLanes) {
  // Strengths from 0, offsets that leave the clip, a mask indexing every
  // entry; the rows are drawn in order, later pixels over earlier ones.
  std::vector<uint8_t> map;
  for (int32_t i = 0; i < 256; ++i) {
    const int16_t d[2] = {static_cast<int16_t>(i % 7 - 3), static_cast<int16_t>(i % 5 - 2)};
    map.insert(map.end(), {0, 0, 0, static_cast<uint8_t>(i % 4 == 0 ? 0 : i)});
    map.insert(map.end(), reinterpret_cast<const uint8_t*>(d), reinterpret_cast<const uint8_t*>(d) + 4);
  }
  tables[6] = map;
  p[0] = 6, p[1] = 3, p[2] = 3, p[3] = 2, p[4] = -20, p[5] = 300, p[6] = 7;
  const RECT clip{1, 2, 30, 29};
  for (const auto& v : kVariantCases) {
    ApplyVariant(cell, v);
    FillTone(cell, tone);
    MakeSlot(1, 28, 27, Noise);
    MakeSlot(3, 28, 27, [](int32_t x, int32_t y) { return Noise(x + 5, y * 3); });
    MakeSlot(2, 32, 32, [](int32_t x, int32_t y) { return Noise(y, x); });
    ExpectSameBitsAcrossLanes(2, [&] {
      Call(DrawDisplacement, 2, {2, 1, 0, 0}, &clip, 1, {0, 0, 27, 27}, nullptr, 3);
    });
  }
}

TEST_F(Displace, PilesOnOneTargetAndFarMovesAgreeAcrossLanes) {
  // The mask's blue bits pick entry x % 8 for source column x.  Eight
  // neighbours piled on one target, each blended over the one before; the
  // farthest moves an entry holds, from placements just as far off the
  // surface; a placement whose moves would leave 32 bits.
  struct Case {
    int32_t left, top;
    std::array<int16_t, 8> dx, dy;
  } cases[] = {
      {2, 1, {0, -1, -2, -3, -4, -5, -6, -7}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {2, 1, {0, -1, 0, -1, -4, -5, -6, -5}, {0, 0, 1, 1, 0, 0, 0, 0}},
      {-32760, 1, {32767, 32767, 32766, 32767, 32767, 32765, 32767, 32760}, {0, 1, 0, -1, 0, 2, 0, 0}},
      {32800, 32770, {-32768, -32768, -32767, -32768, -32000, -32768, -32768, -32768},
       {-32768, -32767, -32768, -32768, -32768, -32768, -32766, -32768}},
      {INT32_MAX - 20, INT32_MIN, {-32768, 0, 1, 2, 3, 4, 5, 6}, {32767, 0, 0, 0, 0, 0, 0, 0}},
  };
  MakeSlot(3, 43, 9, [](int32_t x, int32_t) { return uint32_t(x % 8) << 5; });
  p[0] = 6, p[1] = 3, p[2] = 0, p[3] = 0, p[4] = 0, p[5] = 0, p[6] = 0;
  const RECT clip{0, 0, 48, 20};
  for (const auto& c : cases)
    for (const auto& v : kVariantCases) {
      std::vector<uint8_t> map;
      for (int32_t i = 0; i < 8; ++i) {
        const int16_t d[2] = {c.dx[i], c.dy[i]};
        map.insert(map.end(), {0, 0, 0, static_cast<uint8_t>(255 - 9 * i)});
        map.insert(map.end(), reinterpret_cast<const uint8_t*>(d), reinterpret_cast<const uint8_t*>(d) + 4);
      }
      tables[6] = map;
      ApplyVariant(cell, v);
      FillTone(cell, tone);
      MakeSlot(1, 43, 9, Noise);
      MakeSlot(2, 48, 20, [](int32_t x, int32_t y) { return Noise(y, x); });
      ExpectSameBitsAcrossLanes(2, [&] {
        Call(DrawDisplacement, 2, {c.left, c.top, 0, 0}, &clip, 1, {0, 0, 43, 9}, nullptr, 3);
      });
    }
  // The piles land on every eighth column and nowhere else.
  tables[6].clear();
  for (int32_t i = 0; i < 8; ++i)
    tables[6].insert(tables[6].end(), {0, 0, 0, 255, static_cast<uint8_t>(-i), 0xFF, 0, 0});
  tables[6][4] = 0, tables[6][5] = 0;
  ApplyVariant(cell, kVariantCases[0]);
  FillTone(cell, tone);
  MakeSlot(2, 48, 20, [](int32_t x, int32_t y) { return Noise(y, x); });
  Call(DrawDisplacement, 2, {2, 1, 0, 0}, &clip, 1, {0, 0, 43, 9}, nullptr, 3);
  for (int32_t x = 0; x < 48; ++x) EXPECT_EQ(Pixel(2, x, 1) != Noise(1, x), x >= 2 && x <= 42 && (x - 2) % 8 == 0) << x;
}

}  // namespace
