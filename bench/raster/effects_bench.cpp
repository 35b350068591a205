// Every software effect drawing one full 800 x 600 frame from an 800 x 600
// source, with the cell alpha-blended at amount 200 (the mode that does the
// most work per pixel), the fastest lanes and, for the effects with rows on
// the kernels, the scalar ones beside them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "raster/effects/effects.h"
#include "raster/effect_scenes.h"
#include "raster/pixelfx/pixelfx.h"
#include "support/test_device.h"

namespace {

constexpr int32_t W = 800, H = 600;
// These have to equal EffectSceneSrc, EffectSceneDst and EffectSceneMask, because a scene's extra
// value names a surface by those numbers.
constexpr int32_t Src = 1, Dst = 2, Mask = 3;

// The current scene's table, which effects reach through TableView. The view points into this
// vector, so it may change only between draws.
std::vector<uint8_t> Table;
CellDrawParams Cell;
// Answers for table 3 only, the number that scenes with a table put in p[0]; any other number gets
// an empty view.
DataTableView TableView(int32_t n) {
  return n == 3 ? DataTableView{static_cast<int32_t>(Table.size()), Table.data()} : DataTableView{0, nullptr};
}
int32_t SmoothingOn() { return 0; }

void Fill(int32_t slot, uint32_t seed) {
  std::mt19937 rng(seed);
  uint32_t* px = reinterpret_cast<uint32_t*>(LockSurfaceSlot(slot, 1));
  // Counts by pitch, so any padding at the row ends is filled too.
  const int32_t n = SurfaceSlotTable[slot]->pitch / 4 * SurfaceSlotTable[slot]->height;
  for (int32_t i = 0; i < n; ++i) px[i] = rng();
}

// Sets up what the effects share: device, three random surfaces, hooks and the effect table. The
// device is static, so it outlives each benchmark. The return value only lets a static initialiser
// run this once.
bool Start() {
  static testsupport::TestDevice device;
  testsupport::OpenGraphicsDevice(&device, testsupport::TestPresentParameters(W, H));
  BackBufferFormat = FormatA8R8G8B8;
  for (int32_t s : {Src, Dst, Mask}) {
    CreateSurfaceSlot(s, W, H, SurfacePlain);
    Fill(s, static_cast<uint32_t>(s));
  }
  DataTableLookupHook = TableView;
  TextSmoothingOffHook = SmoothingOn;
  InstallRasterEffects();
  return true;
}

// Times one effect kind. Table, Cell and the lane choice are globals, so each run sets them afresh
// before the loop.
void DrawFrame(benchmark::State& state, int32_t kind, bool scalar) {
  static bool started = Start();
  (void)started;
  const EffectScene s = EffectSceneFor(kind);
  Table = s.table;
  SetCellDrawDefaults(&Cell);
  Cell.srcSurface = Src;
  Cell.blendMode = 1, Cell.blendAmount = 200;
  Cell.toneColour = 0xC040E0FF;
  RECT d, sr;
  // Fills the cell size and both rectangles: 800 x 600, or 100 x 75 for kinds 15 and 29.
  EffectSceneRects(kind, &Cell.width, &Cell.height, &d, &sr);
  if (scalar) SetEffectLaneImpl(LaneImpl::Scalar); else ResetEffectLaneImpl();
  const RECT clip{0, 0, W, H}, bounds{0, 0, W, H};
  int32_t dstW[4] = {55, 55, 55, 55}, srcW[4] = {200, 200, 200, 200}, tone[4] = {0, 0, 0, 0};
  // Read after Start, which installs the effects.
  const RasterOp op = SoftwareRasterOpTable[EffectOpBase + kind];
  for (auto _ : state) {
    // The cell is current only during the call, and is set again for each iteration.
    CurrentDrawCell = &Cell;
    op(Dst, &d, &clip, dstW, Src, &sr, &bounds, srcW, s.extra, 0, 0, s.params.data(), tone, 0, Cell.colourKey);
    CurrentDrawCell = nullptr;
    benchmark::ClobberMemory();
  }
  // Keeps a scalar run from leaving its lane choice to later code.
  ResetEffectLaneImpl();
  // Counts a full frame, 480000 pixels, for every kind, including those with a small cell.
  state.SetItemsProcessed(state.iterations() * W * H);
}

#define ZV_EFFECT_BENCH(name, kind)                                                            \
  void name(benchmark::State& st) { DrawFrame(st, kind, false); }                            \
  BENCHMARK(name)->Unit(benchmark::kMillisecond);
// Adds a second benchmark with the suffix Scalar, so Wave also yields WaveScalar.
#define ZV_EFFECT_BENCH_SCALAR(name, kind)                                                     \
  ZV_EFFECT_BENCH(name, kind)                                                                  \
  void name##Scalar(benchmark::State& st) { DrawFrame(st, kind, true); }                     \
  BENCHMARK(name##Scalar)->Unit(benchmark::kMillisecond);

// The number selects both the scene in EffectSceneFor and the entry in SoftwareRasterOpTable, so a
// new kind needs a case there unless all-zero parameters suit it.
ZV_EFFECT_BENCH_SCALAR(FillColour, 0)
ZV_EFFECT_BENCH_SCALAR(Wave, 1)
ZV_EFFECT_BENCH(MaskBlend, 2)
ZV_EFFECT_BENCH_SCALAR(Rotation, 3)
ZV_EFFECT_BENCH(ThickLine, 6)
ZV_EFFECT_BENCH(Polyline, 7)
ZV_EFFECT_BENCH(Stamps, 15)
ZV_EFFECT_BENCH(HalfSize, 17)
ZV_EFFECT_BENCH(Displacement, 18)
ZV_EFFECT_BENCH(ColourRemap, 19)
ZV_EFFECT_BENCH(Mosaic, 20)
ZV_EFFECT_BENCH_SCALAR(MeshWarp, 21)
ZV_EFFECT_BENCH_SCALAR(RowShift, 22)
ZV_EFFECT_BENCH(Blur, 23)
ZV_EFFECT_BENCH(Number, 29)
ZV_EFFECT_BENCH(Diamond, 32)
ZV_EFFECT_BENCH(MaskThreshold, 34)
ZV_EFFECT_BENCH(MaskModulate, 35)

}  // namespace

BENCHMARK_MAIN();
