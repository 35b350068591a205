// Decoding and converting an 800 x 600 movie on the player's worker thread.
// In step mode Update waits until the next frame is there, so the time of an
// iteration is the worker's time per frame (demux, decode, BGRA conversion);
// the CPU time is what the calling thread spent (taking the frame over and
// copying it out, which the frame sink does not need).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/movie_clips.h"
#include "platform/movie/movie.h"

namespace {

// Four seconds at 30 fps of ffmpeg's test picture; `grain` adds moving noise,
// which is closer to filmed pictures than the flat test pattern.
const std::vector<uint8_t>& Clip(const std::string& codec, bool grain) {
  static std::map<std::string, std::vector<uint8_t>> made;
  std::vector<uint8_t>& bytes = made[codec + (grain ? "g" : "")];
  if (bytes.empty()) {
    std::string source = std::string("testsrc2=s=800x600:r=30:d=4") + (grain ? ",noise=alls=24:allf=t" : "");
    std::string path = clips::Make("bench_" + codec + (grain ? "_grain" : "") + ".mkv",
                                   "-f lavfi -i " + source + " -c:v " + codec + " -q:v 4");
    bytes = clips::Read(path);
  }
  return bytes;
}

void DecodeAndConvert(benchmark::State& state, const char* codec, bool grain) {
  const std::vector<uint8_t>& bytes = Clip(codec, grain);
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

void BM_Mpeg1_800x600(benchmark::State& state) { DecodeAndConvert(state, "mpeg1video", false); }
void BM_Mpeg1_800x600_Grain(benchmark::State& state) { DecodeAndConvert(state, "mpeg1video", true); }
void BM_Mpeg4_800x600_Grain(benchmark::State& state) { DecodeAndConvert(state, "mpeg4", true); }
BENCHMARK(BM_Mpeg1_800x600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpeg1_800x600_Grain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpeg4_800x600_Grain)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
