// The present path against one copy of the frame: a device's Present handing
// its 800 x 600 back buffer to the window, which shows it through the window
// surface (shared memory under X; run under an X server to include it, else
// SDL's dummy driver), and the full-screen scaler (SIMD and scalar reference).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "platform/window/frame_scaler.h"
#include "platform/window/window.h"

namespace {

constexpr int kW = 800, kH = 600;

void CopyOneFrame(benchmark::State& state) {
  std::vector<uint8_t> src(kW * kH * 4, 0x5A), dst(kW * kH * 4);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(CopyOneFrame);

void ToWindow(const uint8_t* bgra, int w, int h, int pitch, void*) { window::PresentFrame(bgra, w, h, pitch); }

// Present of a windowed device into a window of the frame's size.
void DevicePresentWindowed(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 0);
  host::HarnessSettings s;
  s.backendForced = true;
  host::OverrideSettings(s);
  if (!window::Open("present bench", kW, kH) || window::IsHeadless()) {
    state.SkipWithError("no SDL video driver");
    return;
  }
  window::Show();
  // The refresh beat is the display's business, not the path's cost.
  host::SetVirtualClock(true);
  d3d::Direct3D* d3d = d3d::Direct3DCreate9(d3d::kSdkVersion);
  d3d::PresentParameters pp;
  pp.backBufferWidth = kW;
  pp.backBufferHeight = kH;
  pp.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
  pp.backBufferCount = 1;
  pp.swapEffect = d3d::D3DSWAPEFFECT_DISCARD;
  pp.windowed = 1;
  d3d::Device* dev = nullptr;
  if (d3d->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, d3d::D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &dev) < 0) {
    state.SkipWithError("no device");
    return;
  }
  dev->Clear(0, nullptr, d3d::D3DCLEAR_TARGET, 0xFF336699, 1.0f, 0);
  d3d::SetPresentSink(ToWindow, nullptr);
  d3d::KeepPresentedFrames(false);  // as on a display: no copy kept for read-back
  for (auto _ : state) dev->Present(nullptr, nullptr, nullptr, nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kW * kH * 4);
  d3d::SetPresentSink(nullptr, nullptr);
  d3d::KeepPresentedFrames(true);
  dev->Release();
  d3d->Release();
  host::SetVirtualClock(false);
  window::Close();
}
BENCHMARK(DevicePresentWindowed)->UseRealTime();

template <bool kSimd>
void ScaleToFullScreen(benchmark::State& state) {
  const int dw = static_cast<int>(state.range(0)), dh = static_cast<int>(state.range(1));
  std::vector<uint8_t> src(kW * kH * 4), dst(static_cast<size_t>(dw) * dh * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 31u);
  window::ScaleAxis xs, ys;
  window::BuildScaleAxis(kW, dw, &xs);
  window::BuildScaleAxis(kH, dh, &ys);
  std::vector<uint32_t> row(kW);
  const window::ScaleJob job{src.data(), kW, kH, kW * 4, dst.data(), dw, dh, dw * 4};
  for (auto _ : state) {
    if (kSimd) window::ScaleBilinear(job, xs, ys, row.data());
    else window::ScaleBilinearReference(job, xs, ys, row.data());
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dst.size()));
}
BENCHMARK(ScaleToFullScreen<true>)->Args({1440, 1080})->Args({1024, 768});
BENCHMARK(ScaleToFullScreen<false>)->Args({1440, 1080})->Args({1024, 768});

}  // namespace

BENCHMARK_MAIN();
