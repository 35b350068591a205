// The present step's per-frame work on an 800 × 600 work frame, as the
// framework runs it: into a back buffer of the frame's own format (a copy),
// and into a 16-bit one through the staging slot (a conversion and a copy).
#include <benchmark/benchmark.h>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "support/test_device.h"

namespace {

constexpr int W = 800, H = 600;

d3d::Device* Device() {
  static testsupport::TestDevice device;
  if (!device.device) testsupport::OpenTestDevice(&device, testsupport::TestPresentParameters(W, H));
  return device.device;
}

void RegisterPlain(int32_t n, uint32_t format) {
  d3d::Surface* s = nullptr;
  GraphicsDevice->CreateOffscreenPlainSurface(W, H, static_cast<d3d::Format>(format), d3d::D3DPOOL_SYSTEMMEM, &s);
  RegisterSurfaceSlot(n, s);
  if (s) s->Release();
}

void PresentWork(benchmark::State& state) {
  GraphicsDevice = Device();
  if (!GraphicsDevice) {
    state.SkipWithError("no device");
    return;
  }
  const auto backFormat = static_cast<uint32_t>(state.range(0));
  RegisterPlain(SoftwareFrameSlots, FormatX8R8G8B8);
  RegisterPlain(SoftwareFrameSlots + 1, FormatX8R8G8B8);
  if (backFormat == FormatX8R8G8B8) {
    d3d::Surface* back = nullptr;
    GraphicsDevice->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &back);
    RegisterSurfaceSlot(BackBufferSlot, back);
    if (back) back->Release();
  } else {
    RegisterPlain(BackBufferSlot, backFormat);
    RegisterPlain(StagingSlot, backFormat);
  }
  FrameSurfaceIndex = 0;
  uint32_t* p = reinterpret_cast<uint32_t*>(LockSurfaceSlot(SoftwareFrameSlots, 1));
  for (int i = 0; i < W * H; ++i) p[i] = static_cast<uint32_t>(i) * 2654435761u;
  for (auto _ : state) {
    if (!PresentWorkFrame()) state.SkipWithError("present failed");
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * W * H * 4);
  for (int32_t n : {SoftwareFrameSlots, SoftwareFrameSlots + 1, BackBufferSlot, StagingSlot}) FreeSurfaceSlot(n);
}
BENCHMARK(PresentWork)->Arg(FormatX8R8G8B8)->Arg(FormatR5G6B5);

}  // namespace

BENCHMARK_MAIN();
