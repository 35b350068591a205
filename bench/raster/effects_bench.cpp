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
#include "raster/pixelfx/pixelfx.h"

namespace {

constexpr int32_t W = 800, H = 600;
constexpr int32_t Src = 1, Dst = 2, Mask = 3;

std::vector<uint8_t> Table;
CellDrawParams Cell;
DataTableView TableView(int32_t n) {
  return n == 3 ? DataTableView{static_cast<int32_t>(Table.size()), Table.data()} : DataTableView{0, nullptr};
}
int32_t SmoothingOn() { return 0; }

void Fill(int32_t slot, uint32_t seed) {
  std::mt19937 rng(seed);
  uint32_t* px = reinterpret_cast<uint32_t*>(LockSurfaceSlot(slot, 1));
  const int32_t n = SurfaceSlotTable[slot]->pitch / 4 * SurfaceSlotTable[slot]->height;
  for (int32_t i = 0; i < n; ++i) px[i] = rng();
}

bool Start() {
  d3d::Direct3D* d3 = d3d::Direct3DCreate9(d3d::kSdkVersion);
  d3d::PresentParameters pp;
  pp.backBufferWidth = W;
  pp.backBufferHeight = H;
  pp.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
  pp.windowed = 1;
  d3d::Device* dev = nullptr;
  d3->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, d3d::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
  GraphicsDevice = dev;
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

struct Setup {
  int32_t kind;
  std::vector<int32_t> params;
  std::vector<uint8_t> table;
  int32_t extra = 0;
};

std::vector<uint8_t> Bytes(const std::vector<int16_t>& v) {
  std::vector<uint8_t> b(v.size() * 2);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

Setup For(int32_t kind) {
  Setup s{kind, std::vector<int32_t>(EffectParamCount, 0), {}, 0};
  auto& p = s.params;
  switch (kind) {
    case 0: p[0] = static_cast<int32_t>(0xC0FF8020u); break;
    case 1: p[0] = 12, p[2] = 900, p[3] = 6, p[5] = 500; break;
    case 2: case 35: p[2] = 1; s.extra = Mask; break;
    case 34: p[2] = 1, p[4] = 64, p[5] = 192, p[6] = 256; s.extra = Mask; break;
    case 3: p[0] = 5000, p[1] = 400, p[2] = 300; break;
    case 6: p[0] = -1, p[1] = 0, p[2] = 0, p[3] = 799, p[4] = 599, p[5] = 600; break;
    case 17: break;
    case 18: {
      p[0] = 3, p[1] = 3, p[2] = 3, p[3] = 2;
      s.extra = Mask;
      s.table.resize(256 * 8);
      for (int i = 0; i < 256; ++i) s.table[8 * i + 3] = static_cast<uint8_t>(i), s.table[8 * i + 4] = i % 5;
      break;
    }
    case 19: {
      p[0] = 3, p[1] = 256, p[2] = 0xFF00;
      p[3] = 8;
      s.table.resize(1024);
      for (size_t i = 0; i < s.table.size(); ++i) s.table[i] = static_cast<uint8_t>(i * 7);
      break;
    }
    case 20: p[2] = p[3] = 8, p[8] = p[9] = 4, p[10] = p[11] = 2; s.extra = Src; break;
    case 21: {
      p[0] = 3, p[3] = 50, p[4] = 37;
      std::vector<int16_t> g = {51, 38};
      for (int i = 0; i < 51 * 38; ++i) g.push_back(static_cast<int16_t>(i % 7 - 3)), g.push_back(static_cast<int16_t>(i % 5 - 2));
      s.table = Bytes(g);
      break;
    }
    case 22: {
      p[0] = 3, p[2] = 0, p[3] = 100, p[4] = 0, p[5] = 100;
      std::vector<int16_t> e;
      for (int i = 0; i < H; ++i) e.insert(e.end(), {static_cast<int16_t>(i % 9 - 4), 0, static_cast<int16_t>(i % 100)});
      s.table = Bytes(e);
      break;
    }
    case 23: p[1] = 1800, p[2] = 1800; break;
    case 32: break;
    case 7: {
      // 200 points zigzagging over the frame, a 3-pixel line.
      p[0] = 3, p[2] = 200, p[4] = -1, p[5] = 3;
      s.table.resize(200 * 24);
      for (int i = 0; i < 200; ++i) {
        const float xy[2] = {static_cast<float>(i * 4), static_cast<float>((i % 2) * 590)};
        std::memcpy(s.table.data() + 24 * i + 4, xy, 8);
      }
      break;
    }
    case 15: {
      // 64 stamps of a 100 x 75 picture tiling the frame.
      p[0] = 3, p[2] = 64;
      s.table.resize(64 * 44);
      for (int i = 0; i < 64; ++i) {
        const float rec[6] = {static_cast<float>(i % 8 * 100), static_cast<float>(i / 8 * 75), 0, 0, 1, 1};
        std::memcpy(s.table.data() + 44 * i + 4, rec, 24);
      }
      break;
    }
    case 29: p[0] = 8, p[1] = 0, p[3] = 2, p[4] = 0, p[5] = 100, p[6] = 12345678; break;
  }
  return s;
}

void DrawFrame(benchmark::State& state, int32_t kind, bool scalar) {
  static bool started = Start();
  (void)started;
  const Setup s = For(kind);
  Table = s.table;
  SetCellDrawDefaults(&Cell);
  Cell.srcSurface = Src, Cell.width = W, Cell.height = H;
  Cell.blendMode = 1, Cell.blendAmount = 200;
  Cell.toneColour = 0xC040E0FF;
  RECT d{0, 0, W, H}, sr{0, 0, W, H};
  if (kind == 15 || kind == 29) {
    // A 100 x 75 cell: a stamp picture, or digit cells side by side.
    Cell.width = 100, Cell.height = 75;
    sr = RECT{0, 0, 100, 75}, d = RECT{0, 0, 100, 75};
  }
  if (scalar) SetEffectLaneImpl(LaneImpl::Scalar); else ResetEffectLaneImpl();
  const RECT clip{0, 0, W, H}, bounds{0, 0, W, H};
  int32_t dstW[4] = {55, 55, 55, 55}, srcW[4] = {200, 200, 200, 200}, tone[4] = {0, 0, 0, 0};
  const RasterOp op = SoftwareRasterOpTable[EffectOpBase + kind];
  for (auto _ : state) {
    CurrentDrawCell = &Cell;
    op(Dst, &d, &clip, dstW, Src, &sr, &bounds, srcW, s.extra, 0, 0, s.params.data(), tone, 0, Cell.colourKey);
    CurrentDrawCell = nullptr;
    benchmark::ClobberMemory();
  }
  ResetEffectLaneImpl();
  state.SetItemsProcessed(state.iterations() * W * H);
}

#define ZV_EFFECT_BENCH(name, kind)                                                            \
  void name(benchmark::State& st) { DrawFrame(st, kind, false); }                            \
  BENCHMARK(name)->Unit(benchmark::kMillisecond);
#define ZV_EFFECT_BENCH_SCALAR(name, kind)                                                     \
  ZV_EFFECT_BENCH(name, kind)                                                                  \
  void name##Scalar(benchmark::State& st) { DrawFrame(st, kind, true); }                     \
  BENCHMARK(name##Scalar)->Unit(benchmark::kMillisecond);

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
