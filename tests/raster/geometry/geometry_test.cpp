// Wave, row shift, rotation and mesh warp.
#include "raster/geometry/geometry.h"
#include "raster/support/effect_fixture.h"

namespace {

constexpr uint32_t kBack = 0xEEEEEEEE;
uint32_t Index(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(y * 256 + x); }

// A grid table of cols x rows vectors.
std::vector<int16_t> Grid(int16_t cols, int16_t rows, std::vector<std::array<int16_t, 2>> v = {}) {
  std::vector<int16_t> g = {cols, rows};
  v.resize(size_t(cols) * rows, {0, 0});
  for (auto& e : v) g.insert(g.end(), {e[0], e[1]});
  return g;
}

struct Geometry : EffectWorld {
  void SetUp() override {
    EffectWorld::SetUp();
    cell->flags |= CellFlagConstAlpha;
    MakeSlot(1, 64, 64, Index);
    MakeSolid(2, 96, 96, kBack);
  }
  static std::vector<uint32_t> SourceRow(int32_t y, int32_t x0, int32_t x1) {
    std::vector<uint32_t> r;
    for (int32_t x = x0; x < x1; ++x) r.push_back(Index(x, y));
    return r;
  }
};

TEST_F(Geometry, WaveShiftsRowsAndClampsSourceRows) {
  const RECT clip{0, 0, 96, 96}, bounds{0, 0, 64, 64};
  p[0] = 10, p[1] = 16384;
  EXPECT_EQ(Call(DrawWaveDistortion, 2, {20, 20, 0, 0}, &clip, 1, {0, 0, 8, 4}, &bounds), 1);
  EXPECT_EQ(Row(2, 21, 30, 38), SourceRow(1, 0, 8));
  EXPECT_EQ(Pixel(2, 29, 21), kBack);
  MakeSolid(2, 96, 96, kBack);
  p[1] = 49152;
  Call(DrawWaveDistortion, 2, {20, 20, 0, 0}, &clip, 1, {0, 0, 8, 4}, &bounds);
  EXPECT_EQ(Row(2, 21, 10, 18), SourceRow(1, 0, 8));
  // A large vertical amplitude shows the bounds' top row everywhere.
  MakeSolid(2, 96, 96, kBack);
  p[0] = 0, p[3] = 1000, p[4] = 16384;
  const RECT tight{0, 2, 64, 64};
  Call(DrawWaveDistortion, 2, {20, 20, 0, 0}, &clip, 1, {0, 4, 8, 8}, &tight);
  EXPECT_EQ(Row(2, 23, 20, 28), SourceRow(2, 0, 8));
}

TEST_F(Geometry, WaveRoundsDownAndKeepsPhaseAboveTheClip) {
  const RECT clip{0, 24, 96, 96};
  // Rows above the clip advance the phase: the first drawn row, 4 below the
  // top, is at phase 4 x 4096 = 16384, a full shift of 10.
  p[0] = 10, p[1] = 0, p[2] = 4096;
  Call(DrawWaveDistortion, 2, {20, 20, 0, 0}, &clip, 1, {0, 0, 8, 8}, nullptr);
  EXPECT_EQ(Pixel(2, 30, 24), Index(0, 4));
  EXPECT_EQ(Pixel(2, 20, 23), kBack);
  // sin x p0 = -1 rounds to -1, not 0.
  MakeSolid(2, 96, 96, kBack);
  p[0] = -1, p[1] = 16384, p[2] = 0;
  const RECT all{0, 0, 96, 96};
  Call(DrawWaveDistortion, 2, {20, 20, 0, 0}, &all, 1, {0, 0, 8, 1}, nullptr);
  EXPECT_EQ(Pixel(2, 19, 20), Index(0, 0));
}

TEST_F(Geometry, RowShiftByTableEntries) {
  const RECT clip{0, 0, 96, 96}, bounds{0, 0, 64, 64};
  // Keys 1..8 on rows 0..7; entry 2 shifted 10 right, entry 0 3 down.
  SetTable(3, std::vector<int16_t>{0, 3, 1, 0, 0, 2, 10, 0, 3, 0, 0, 4, 0, 0, 9});
  p[0] = 3, p[1] = 0, p[2] = 1, p[3] = 4, p[4] = 1, p[5] = 3;
  EXPECT_EQ(Call(DrawRowShift, 2, {20, 20, 0, 0}, &clip, 1, {8, 8, 16, 13}, &bounds), 1);
  EXPECT_EQ(Row(2, 20, 20, 28), SourceRow(5, 8, 16));  // dy 3 shows the row 3 above
  EXPECT_EQ(Row(2, 21, 20, 28), SourceRow(9, 8, 16));
  EXPECT_EQ(Row(2, 22, 30, 38), SourceRow(10, 8, 16));  // dx 10
  EXPECT_EQ(Pixel(2, 29, 22), kBack);
  EXPECT_EQ(Row(2, 23, 20, 28), SourceRow(11, 8, 16));  // key 4 inside the draw window, outside the shift one
  EXPECT_EQ(Pixel(2, 20, 24), kBack);                    // key 9 outside the draw window: not drawn
  EXPECT_EQ(Pixel(2, 20, 25), kBack);  // beyond the table: not drawn
  // Rows above the clip use up their entries.
  MakeSolid(2, 96, 96, kBack);
  const RECT lower{0, 22, 96, 96};
  Call(DrawRowShift, 2, {20, 20, 0, 0}, &lower, 1, {8, 8, 16, 13}, &bounds);
  EXPECT_EQ(Row(2, 22, 30, 38), SourceRow(10, 8, 16));
  // A dy above the bounds repeats their top row.
  MakeSolid(2, 96, 96, kBack);
  const RECT top{0, 1, 64, 64};
  Call(DrawRowShift, 2, {20, 20, 0, 0}, &clip, 1, {8, 2, 16, 4}, &top);
  EXPECT_EQ(Row(2, 20, 20, 28), SourceRow(1, 8, 16));
}

TEST_F(Geometry, RotationZeroAngleCopiesAndFullTurnsRepeat) {
  const RECT clip{0, 0, 96, 96};
  p[0] = 0, p[1] = 3, p[2] = 5;
  EXPECT_EQ(Call(DrawRotated, 2, {10, 10, 26, 22}, &clip, 1, {4, 4, 20, 16}, nullptr), 1);
  for (int32_t y = 10; y < 22; ++y) EXPECT_EQ(Row(2, y, 10, 26), SourceRow(y - 6, 4, 20)) << y;
  EXPECT_EQ(Pixel(2, 26, 12), kBack);
  EXPECT_EQ(Pixel(2, 12, 22), kBack);
  const auto once = Row(2, 15, 0, 96);
  MakeSolid(2, 96, 96, kBack);
  p[0] = 65536;
  Call(DrawRotated, 2, {10, 10, 26, 22}, &clip, 1, {4, 4, 20, 16}, nullptr);
  EXPECT_EQ(Row(2, 15, 0, 96), once);
}

TEST_F(Geometry, RotationQuarterTurnWorkedExample) {
  const RECT clip{0, 0, 96, 96};
  p[0] = 16384;
  EXPECT_EQ(Call(DrawRotated, 2, {10, 10, 14, 12}, &clip, 1, {0, 0, 4, 2}, nullptr), 1);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Pixel(2, 8, 10 + i), Index(i, 1));
    EXPECT_EQ(Pixel(2, 9, 10 + i), Index(i, 0));
  }
  EXPECT_EQ(Pixel(2, 10, 10), kBack);
  EXPECT_EQ(Pixel(2, 8, 14), kBack);
  // Half turn about the centre: upside down and mirrored on the same place.
  MakeSolid(2, 96, 96, kBack);
  p[0] = 32768, p[1] = 4, p[2] = 2;
  Call(DrawRotated, 2, {10, 10, 18, 14}, &clip, 1, {0, 0, 8, 4}, nullptr);
  EXPECT_EQ(Pixel(2, 10, 10), Index(7, 3));
  EXPECT_EQ(Pixel(2, 17, 13), Index(0, 0));
}

TEST_F(Geometry, RotationLimits) {
  const RECT clip{0, 0, 96, 96};
  const auto untouched = [&] {
    for (int32_t y = 0; y < 96; ++y)
      for (int32_t x = 0; x < 96; ++x)
        if (Pixel(2, x, y) != kBack) return false;
    return true;
  };
  // An empty destination returns 1 before the surfaces are looked at; a
  // missing source surface returns 0; neither draws.
  EXPECT_EQ(Call(DrawRotated, 2, {10, 10, 10, 20}, &clip, 9, {0, 0, 4, 4}, nullptr), 1);
  EXPECT_EQ(Call(DrawRotated, 2, {10, 10, 20, 20}, &clip, 9, {0, 0, 4, 4}, nullptr), 0);
  EXPECT_TRUE(untouched());
  // Turned by 0 at the same size, a source rectangle reaching 30 pixels past
  // the surface's top left lands one to one: destination (x, y) shows source
  // (x - 30, y - 30), and where that lies outside the surface nothing is drawn.
  p[0] = 0, p[1] = 0, p[2] = 0;
  EXPECT_EQ(Call(DrawRotated, 2, {0, 0, 130, 130}, &clip, 1, {-30, -30, 100, 100}, nullptr), 1);
  for (int32_t y = 0; y < 96; y += 5)
    for (int32_t x = 0; x < 96; x += 3) {
      const bool inside = x >= 30 && y >= 30 && x < 94 && y < 94;  // the surface is 64 square
      EXPECT_EQ(Pixel(2, x, y), inside ? Index(x - 30, y - 30) : kBack) << x << "," << y;
    }
  // Turned, the same rectangle still reads nothing outside the surface (the
  // address sanitizer watches), and a pivot far away draws nothing instead
  // of overflowing.
  p[0] = 5000;
  EXPECT_EQ(Call(DrawRotated, 2, {0, 0, 90, 90}, &clip, 1, {-30, -30, 100, 100}, nullptr), 1);
  MakeSolid(2, 96, 96, kBack);
  for (int32_t pivot : {1 << 30, INT32_MAX, INT32_MIN}) {
    p[1] = pivot;
    EXPECT_EQ(Call(DrawRotated, 2, {0, 0, 90, 90}, &clip, 1, {0, 0, 60, 60}, nullptr), 1) << pivot;
    EXPECT_TRUE(untouched()) << pivot;
  }
}

TEST_F(Geometry, RotationAndRowsAgreeAcrossLanes) {
  const RECT clip{3, 2, 90, 93};
  for (const auto& v : kVariantCases) {
    ApplyVariant(cell, v);
    FillTone(cell, tone);
    MakeSlot(1, 64, 64, Noise);
    MakeSlot(2, 96, 96, [](int32_t x, int32_t y) { return Noise(y, x); });
    p[0] = 7000, p[1] = 20, p[2] = 11, p[3] = 0, p[4] = 0, p[5] = 0;
    ExpectSameBitsAcrossLanes(2, [&] { Call(DrawRotated, 2, {5, 7, 80, 70}, &clip, 1, {2, 3, 60, 55}, nullptr); });
    p[0] = 7, p[1] = 100, p[2] = 3000, p[3] = 2, p[4] = 0, p[5] = 900;
    ExpectSameBitsAcrossLanes(2, [&] { Call(DrawWaveDistortion, 2, {5, 7, 0, 0}, &clip, 1, {2, 3, 60, 55}, nullptr); });
  }
}

TEST_F(Geometry, RowShiftAndMeshWarpAgreeAcrossLanes) {
  const RECT clip{3, 2, 90, 93};
  std::vector<int16_t> rows;
  for (int16_t i = 0; i < 60; ++i) rows.insert(rows.end(), {int16_t(i % 7 - 3), int16_t(i % 3), int16_t(i % 5)});
  SetTable(3, rows);
  std::vector<std::array<int16_t, 2>> vectors;
  for (int16_t i = 0; i < 25; ++i) vectors.push_back({int16_t(i % 5 - 2), int16_t(i % 3 - 1)});
  SetTable(5, Grid(5, 5, vectors));
  cell->srcX = 2, cell->srcY = 3, cell->width = 58, cell->height = 52;
  for (const auto& v : kVariantCases) {
    ApplyVariant(cell, v);
    FillTone(cell, tone);
    MakeSlot(1, 64, 64, Noise);
    MakeSlot(2, 96, 96, [](int32_t x, int32_t y) { return Noise(y, x); });
    p[0] = 3, p[1] = 0, p[2] = 0, p[3] = 3, p[4] = 1, p[5] = 2;
    ExpectSameBitsAcrossLanes(2, [&] { Call(DrawRowShift, 2, {5, 7, 0, 0}, &clip, 1, {2, 3, 60, 55}, nullptr); });
    p[0] = 5, p[1] = 0, p[2] = 0, p[3] = 4, p[4] = 4, p[5] = 1, p[6] = -1;
    ExpectSameBitsAcrossLanes(2, [&] { Call(DrawMeshWarp, 2, {5, 7, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr); });
  }
}

TEST_F(Geometry, MeshWarpZeroGridCopiesAndOffsetsMove) {
  const RECT clip{0, 0, 96, 96};
  cell->srcX = 0, cell->srcY = 0, cell->width = 64, cell->height = 64;
  SetTable(5, Grid(4, 4));
  p[0] = 5, p[1] = 0, p[2] = 0, p[3] = 2, p[4] = 1;
  EXPECT_EQ(Call(DrawMeshWarp, 2, {10, 20, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr), 1);
  EXPECT_EQ(Row(2, 20, 10, 42), SourceRow(0, 0, 32));
  EXPECT_EQ(Row(2, 35, 10, 42), SourceRow(15, 0, 32));
  EXPECT_EQ(Pixel(2, 42, 20), kBack);
  EXPECT_EQ(Pixel(2, 10, 36), kBack);
  // Moved by (p5, p6); what falls outside the cell's source is left alone.
  MakeSolid(2, 96, 96, kBack);
  p[5] = 40, p[6] = 3;
  Call(DrawMeshWarp, 2, {10, 20, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr);
  EXPECT_EQ(Row(2, 20, 10, 34), SourceRow(3, 40, 64));
  EXPECT_EQ(Pixel(2, 34, 20), kBack);
}

TEST_F(Geometry, MeshWarpInterpolatesInSixteenths) {
  const RECT clip{0, 0, 96, 96};
  cell->srcX = 0, cell->srcY = 0, cell->width = 64, cell->height = 64;
  SetTable(5, Grid(2, 2, {{0, 0}, {0, 0}, {0, 0}, {8, 0}}));
  p[0] = 5, p[3] = 1, p[4] = 1;
  Call(DrawMeshWarp, 2, {0, 0, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr);
  const int32_t xs[16] = {0, 1, 2, 4, 5, 7, 8, 10, 11, 12, 14, 15, 17, 18, 20, 21};
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(Pixel(2, i, 15), Index(xs[i], 15)) << i;
  // Clipped: the drawn part equals the unclipped draw.
  const auto full = Row(2, 9, 0, 16);
  MakeSolid(2, 96, 96, kBack);
  const RECT part{5, 9, 96, 96};
  Call(DrawMeshWarp, 2, {0, 0, 0, 0}, &part, 1, {0, 0, 0, 0}, nullptr);
  EXPECT_EQ(Row(2, 9, 5, 16), std::vector<uint32_t>(full.begin() + 5, full.end()));
  // A whole tile row above the clip is stepped over to the same result.
  SetTable(5, Grid(2, 3, {{0, 0}, {0, 0}, {3, 2}, {-5, 1}, {0, 4}, {6, -2}}));
  p[4] = 2;
  MakeSolid(2, 96, 96, kBack);
  Call(DrawMeshWarp, 2, {0, 0, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr);
  const auto lower = Row(2, 21, 0, 16);
  MakeSolid(2, 96, 96, kBack);
  const RECT below{0, 20, 96, 96};
  Call(DrawMeshWarp, 2, {0, 0, 0, 0}, &below, 1, {0, 0, 0, 0}, nullptr);
  EXPECT_EQ(Row(2, 21, 0, 16), lower);
  EXPECT_EQ(Pixel(2, 3, 19), kBack);
}

TEST_F(Geometry, MeshWarpWindowMustLieInTheGrid) {
  const RECT clip{0, 0, 96, 96};
  cell->srcX = 0, cell->srcY = 0, cell->width = 64, cell->height = 64;
  SetTable(5, Grid(3, 3));
  p[0] = 5;
  struct {
    int32_t c0, r0, across, down;
  } bad[] = {{1, 0, 2, 1}, {0, 1, 1, 2}, {-1, 0, 1, 1}, {0, 0, 0, 1}, {0, 0, 300, 1}};
  for (auto& b : bad) {
    p[1] = b.c0, p[2] = b.r0, p[3] = b.across, p[4] = b.down;
    EXPECT_EQ(Call(DrawMeshWarp, 2, {0, 0, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr), 1);
    EXPECT_EQ(Pixel(2, 1, 1), kBack);
  }
  // A header promising more vectors than the table holds.
  tables[5].resize(4 + 4 * 3);
  p[1] = 0, p[2] = 0, p[3] = 1, p[4] = 1;
  EXPECT_EQ(Call(DrawMeshWarp, 2, {0, 0, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr), 1);
  EXPECT_EQ(Pixel(2, 1, 1), kBack);
}

TEST_F(Geometry, ZoomedRotationAndWideMeshWarpAgreeAcrossLanes) {
  // A picture zoomed far past the clip and turned, and a mesh grid starting
  // far left of and above it: the rows that start at their first visible
  // pixel draw what the reference draws stepping from the far edge.
  const RECT clip{3, 2, 90, 93};
  std::vector<std::array<int16_t, 2>> vectors;
  for (int16_t i = 0; i < 40 * 40; ++i) vectors.push_back({int16_t(i % 9 - 4), int16_t(i % 7 - 3)});
  SetTable(5, Grid(40, 40, vectors));
  for (const auto& v : kVariantCases) {
    ApplyVariant(cell, v);
    FillTone(cell, tone);
    MakeSlot(1, 64, 64, Noise);
    MakeSlot(2, 96, 96, [](int32_t x, int32_t y) { return Noise(y, x); });
    // Turned either way and nearly upright: the corners where the walkers
    // change sides fall above, inside and below the clip.
    for (int32_t angle : {5461, 60000, 16000})
      for (int32_t zoom : {1, 10, 40, 400}) {
        p[0] = angle, p[1] = 30, p[2] = 25;
        const RECT d{48 - 30 * zoom, 48 - 25 * zoom, 48 + 30 * zoom, 48 + 25 * zoom};
        ExpectSameBitsAcrossLanes(2, [&] { Call(DrawRotated, 2, d, &clip, 1, {2, 3, 62, 53}, nullptr); });
      }
    cell->srcX = 0, cell->srcY = 0, cell->width = 64, cell->height = 64;
    p[0] = 5, p[1] = 0, p[2] = 0, p[3] = 39, p[4] = 39, p[5] = 300, p[6] = 250;
    ExpectSameBitsAcrossLanes(2, [&] { Call(DrawMeshWarp, 2, {-300, -250, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr); });
  }
}

TEST_F(Geometry, MeshWarpFarVectorsAndLongRowsAgreeAcrossLanes) {
  // The widest grid over a wide picture: tiles stretched, squeezed and
  // mirrored by far vectors (the farthest a vector reaches among them),
  // partly or wholly outside the cell's source, the first tile cut by the
  // clip, and rows of neighbouring tiles longer than the lanes gather at once.
  MakeSlot(1, 4096, 48, Noise);
  std::vector<std::array<int16_t, 2>> vectors;
  for (int32_t i = 0; i < 256 * 3; ++i) {
    const uint32_t n = Noise(i, 7);
    const bool far = i % 17 == 0;
    vectors.push_back({int16_t(far ? int32_t(n % 97) - 48 : int32_t(n % 7) - 3),
                       int16_t(far ? int32_t((n >> 8) % 41) - 20 : int32_t((n >> 8) % 3) - 1)});
  }
  vectors[100] = {32767, -32768}, vectors[101] = {-32768, 32767}, vectors[400] = {-32768, -32768};
  SetTable(5, Grid(256, 3, vectors));
  cell->srcX = 5, cell->srcY = 2, cell->width = 4000, cell->height = 40;
  const RECT clip{1, 1, 4099, 39};
  for (const auto& v : kVariantCases) {
    ApplyVariant(cell, v);
    FillTone(cell, tone);
    MakeSlot(2, 4100, 40, [](int32_t x, int32_t y) { return Noise(y, x); });
    p[0] = 5, p[1] = 0, p[2] = 0, p[3] = 255, p[4] = 2, p[5] = 0, p[6] = 0;
    ExpectSameBitsAcrossLanes(2, [&] { Call(DrawMeshWarp, 2, {-7, -3, 0, 0}, &clip, 1, {0, 0, 0, 0}, nullptr); });
  }
}

}  // namespace
