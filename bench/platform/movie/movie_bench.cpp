// Decoding and converting an 800 x 600 movie: the work of one new frame on
// the main thread (demux, decode, BGRA conversion into the frame surface).
// The time of one iteration is the cost of one frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "movie_clips.h"
#include "platform/movie/movie.h"

namespace {

const std::vector<uint8_t>& Clip(const char* codec) {
  static std::vector<uint8_t> mpeg1, mpeg4;
  std::vector<uint8_t>& bytes = std::string(codec) == "mpeg1video" ? mpeg1 : mpeg4;
  if (bytes.empty()) {
    std::string path = clips::Make(std::string("bench_") + codec + ".mkv",
                                   std::string("-f lavfi -i testsrc2=s=800x600:r=30:d=4 -c:v ") + codec + " -q:v 4");
    bytes = clips::Read(path);
  }
  return bytes;
}

void DecodeAndConvert(benchmark::State& state, const char* codec) {
  const std::vector<uint8_t>& bytes = Clip(codec);
  std::string err;
  std::unique_ptr<movie::Player> p(movie::Player::OpenMemory(bytes.data(), bytes.size(), &err));
  if (!p) {
    state.SkipWithError(err.c_str());
    return;
  }
  std::vector<uint8_t> surface(800 * 600 * 4);
  double now = 0;
  p->Play(now);
  for (auto _ : state) {
    now += p->FrameDuration();
    int r = p->Update(now);
    if (r & movie::kEnded) {
      p->Seek(0.0, now);
      r = p->Update(now);
    }
    p->CopyFrame(surface.data(), 800 * 4);
    benchmark::DoNotOptimize(surface.data());
  }
}

void BM_Mpeg1_800x600(benchmark::State& state) { DecodeAndConvert(state, "mpeg1video"); }
void BM_Mpeg4_800x600(benchmark::State& state) { DecodeAndConvert(state, "mpeg4"); }
BENCHMARK(BM_Mpeg1_800x600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpeg4_800x600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
