// One software pass over a typical scene and over a stress scene: the render
// list, its sort, the copy of the shown work frame and every cell drawn.
#include <benchmark/benchmark.h>

#include <random>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "support/test_device.h"

namespace {

// A device as the framework makes it, for the slots.
d3d::Device* MakeGraphicsDevice() {
  // Static, so the device outlives this call: Setup asks for it only while GraphicsDevice is null,
  // and later runs go on using it.
  static testsupport::TestDevice device;
  testsupport::OpenTestDevice(&device);
  return device.device;
}

CellDrawParams cells[CellCount];
bool exists[CellCount];
CellDrawParams* Lookup(int32_t id) { return id < CellCount && exists[id] ? &cells[id] : nullptr; }

void FillSlot(int32_t n, int32_t w, int32_t h, uint32_t seed, bool opaque) {
  CreateSurfaceSlot(n, w, h, 0);
  uint32_t* p = reinterpret_cast<uint32_t*>(LockSurfaceSlot(n, 1));
  std::mt19937 rng(seed);
  // The pitch is in bytes and may exceed w * 4, so rows are stepped by the pitch in pixels, not by
  // w.
  const int32_t pw = SurfaceSlotTable[n]->pitch / 4;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = rng();
      if (opaque) v |= 0xFF000000u;
      else {
        // A character picture: transparent around, opaque inside, soft edges.
        const int32_t dx = x - w / 2, dy = y - h / 2;
        // An ellipse h / 2 high and w / 4 wide from the centre. For 300 x 600, dx = 75 and dy = 0
        // give 90000, which equals R; from 72000 up to there alpha is half. The products pass 32
        // bits at this size, hence int64_t.
        const int64_t r2 = int64_t{dx} * dx * 4 * h * h / (int64_t{w} * w) + int64_t{dy} * dy;
        const int64_t R = int64_t{h} * h / 4;
        v = (v & 0x00FFFFFF) | (r2 > R ? 0u : r2 > R * 8 / 10 ? 0x80000000u : 0xFF000000u);
      }
      p[y * pw + x] = v;
    }
}

CellDrawParams& AddCell(int32_t id, int32_t src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t z) {
  CellDrawParams& c = cells[id];
  SetCellDrawDefaults(&c);
  exists[id] = true;
  c.srcSurface = src;
  c.x = x;
  c.y = y;
  c.width = w;
  c.height = h;
  c.z = z;
  c.visibleCount = 1;
  return c;
}

void Setup(bool stress) {
  if (!GraphicsDevice) GraphicsDevice = MakeGraphicsDevice();
  // Cells and slots outlast a run, so both are emptied first; a small scene after the stress one
  // would otherwise keep its cells.
  for (bool& e : exists) e = false;
  CellLookupHook = &Lookup;
  for (int32_t n = 0; n < SurfaceSlotCount; ++n) FreeSurfaceSlot(n);
  CreateSurfaceSlot(BackBufferSlot, 800, 600, SurfacePlain);
  CreateSurfaceSlot(SoftwareFrameSlots, 800, 600, SurfacePlain | SurfaceSystemMem);
  CreateSurfaceSlot(SoftwareFrameSlots + 1, 800, 600, SurfacePlain | SurfaceSystemMem);
  FillSlot(1, 800, 600, 1, true);
  FillSlot(2, 300, 600, 2, false);
  FillSlot(3, 800, 160, 3, true);
  FillSlot(4, 64, 64, 4, false);
  AddCell(0, 1, 0, 0, 800, 600, 0).flags |= CellFlagConstAlpha;  // opaque background
  // At x = 40, 290 and 540, so neighbours overlap by 50 pixels and the last runs 40 past the right
  // edge.
  for (int i = 0; i < 3; ++i) AddCell(1 + i, 2, 40 + 250 * i, 0, 300, 600, 1);
  CellDrawParams& window = AddCell(4, 3, 0, 440, 800, 160, 2);
  window.flags |= CellFlagConstAlpha;
  window.blendMode = 1;
  window.blendAmount = 192;
  std::mt19937 rng(9);
  // Ids 0 to 4 are taken above, so the scenes hold 1500 or 65 cells.
  const int32_t small = stress ? 1500 - 5 : 60;
  for (int32_t i = 0; i < small; ++i) {
    // The moduli keep each 32 x 32 cell inside the frame: at most 759 + 32 = 791 across and 559 +
    // 32 = 591 down.
    CellDrawParams& c = AddCell(5 + i, 4, static_cast<int32_t>(rng() % 760), static_cast<int32_t>(rng() % 560),
                                32, 32, 3);
    if (i % 3 == 1) c.colourKey = 0x00000000;
    if (i % 3 == 2) c.blendMode = 2, c.blendAmount = 128;
  }
}

void RunPass(benchmark::State& state) {
  Setup(state.range(0) != 0);
  for (auto _ : state) {
    // Set anew on each pass, since the flags are cleared at the end of the one before.
    cells[0].changed = 1;
    BuildRenderList();
    SortRenderList();
    RunSoftwarePass();
    ClearCellChangedFlags();
    benchmark::ClobberMemory();
  }
  state.counters["cells"] = RenderList.count;
}

BENCHMARK(RunPass)->ArgName("stress")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
