// The present path's per-frame work on an 800 × 600 work frame: the copy into
// a back buffer of the same format and the conversion into 16-bit formats.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "shell/app/frame_surface.h"

namespace {

void PresentConvert(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const int w = 800, h = 600;
  std::vector<uint8_t> src(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 131u);
  FrameSurface dst;
  MakeFrameSurface(&dst, w, h, format);
  for (auto _ : state) {
    ConvertFrameRows(src.data(), w * 4, dst.pixels.data(), dst.pitch, w, h, format);
    benchmark::DoNotOptimize(dst.pixels.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(PresentConvert)->Arg(kFmtX8R8G8B8)->Arg(kFmtR5G6B5)->Arg(kFmtX1R5G5B5)->Arg(kFmtR8G8B8);

}  // namespace

BENCHMARK_MAIN();
