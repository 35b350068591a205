// The cost of a page start at its worst (a full history whose pages are all
// looked up, a full quick-save ring that drops its oldest entry) and of the
// colour filter over a full-screen surface.
#include <benchmark/benchmark.h>

#include <cstring>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "script/page/page.h"
#include "script/save/snapshot.h"
#include "script/thumb/thumb.h"
#include "script/vm/vm.h"
#include "support/test_device.h"

namespace {

void PageStartWorstCase(benchmark::State& state) {
  ResetPageState();
  InstallPages();
  for (int p = 0; p < kPageCount; ++p) PageIndexKeys[p] = 1;
  for (int i = 0; i < kPageHistorySize; ++i) PageHistoryEntries[i] = static_cast<uint32_t>(100 + i);
  PageHistoryCount = kPageHistorySize;
  CurrentPageSnapshotValid = 1;
  QuickSaveRing.count = QuickSaveRing.position = kQuickSaveRingSize;
  uint32_t page = 20000;
  for (auto _ : state) {
    EnterPageInHistory(page++ % 30000, 1);
    CapturePageSnapshot(0);
    QuickSaveRing.pushed = 0;
    benchmark::DoNotOptimize(StoreSnapshotInRing(0));
  }
}
BENCHMARK(PageStartWorstCase)->Unit(benchmark::kMicrosecond);

// A device with an 800 x 600 picture in surface 10, for the screen-wide passes.
struct ScreenSurface {
  testsupport::TestDevice device;
  ScreenSurface() {
    testsupport::OpenGraphicsDevice(&device);
    BackBufferFormat = FormatA8R8G8B8;
    CreateSurfaceSlot(10, 800, 600, SurfacePlain | SurfaceSystemMem);
  }
  ~ScreenSurface() {
    FreeSurfaceSlot(10);
    testsupport::CloseTestDevice(&device);
  }
};

void ColourFilterFullScreen(benchmark::State& state) {
  ScreenSurface screen;
  const int32_t sepia[12] = {255, 0, 255, 255, 128, 0, 105, 255, 128, 0, 90, 255};
  for (auto _ : state) benchmark::DoNotOptimize(ApplyColorFilter(10, nullptr, 10, nullptr, 200, 1, sepia));
  state.SetItemsProcessed(state.iterations() * 800 * 600);
}
BENCHMARK(ColourFilterFullScreen)->Unit(benchmark::kMillisecond);

void ThumbnailOfTheScreen(benchmark::State& state) {
  ScreenSurface screen;
  for (auto _ : state)
    benchmark::DoNotOptimize(ScaleSurfaceToRgb24(SaveThumbnail, 10, kThumbnailWidth, kThumbnailHeight, 2, 2));
}
BENCHMARK(ThumbnailOfTheScreen)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
