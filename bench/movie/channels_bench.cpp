// What playing movies costs the main thread: every pass of the loop at 60 Hz
// on the real clock, the movie poll (taking what the decoders have finished,
// uploading new frames into the frame surfaces, placing the sound) is timed,
// with one and with eight 800 x 600 channels at 30 frames a second.  The
// decoders run on their own threads meanwhile, and a thread stands in for the
// sound device, mixing 1024 frames at a time.  An iteration is one pass; the
// counters tell how many frames each channel showed a second (30 when the
// decoders keep up), the median and the slowest pass, and how often a pass had the main
// thread give way: waiting (for a lock) or preempted (a busy machine; the
// time is then the machine's, not the poll's).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "graphics/graphics.h"
#include "movie/movie.h"
#include "movie/movie_internal.h"
#include "platform/audio/audio.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "platform/movie/movie_clips.h"
#include "support/test_device.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ten seconds of ffmpeg's test picture with moving grain (closer to filmed
// pictures than the flat pattern) and a tone, as a game ships it.
const std::string& Clip() {
  static const std::string path = clips::Make(
      "bench_800x600.mpg",
      "-f lavfi -i testsrc2=s=800x600:r=30:d=10,noise=alls=24:allf=t -f lavfi -i sine=frequency=440:d=10 "
      "-c:v mpeg1video -q:v 4 -c:a mp2 -b:a 192k -f mpeg");
  return path;
}

struct World {
  std::string root;
  testsupport::TestDevice graphics;
  std::atomic<bool> mixing{true};
  std::thread device;

  bool Open() {
    char tmpl[] = "/tmp/zv-movie-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    root = tmpl;
    mkdir((root + "/Movie").c_str(), 0755);
    if (Clip().empty()) return false;
    clips::Write(root + "/Movie/film.mpg", clips::Read(Clip()));
    host::SetGameFolder(root);
    host::ClearPathCache();
    host::SetVirtualClock(false);
    if (!testsupport::OpenGraphicsDevice(&graphics)) return false;
    BackBufferFormat = FormatX8R8G8B8;
    audio::Open(audio::OpenMode::Manual);
    device = std::thread([this] {
      const auto period = std::chrono::microseconds(1024 * 1000000 / audio::kOutputRate);
      auto next = Clock::now();
      while (mixing) {
        audio::Advance(1024);
        audio::ClearCapturedMix();
        next += period;
        std::this_thread::sleep_until(next);
      }
    });
    InitMovieSystem();
    return true;
  }

  ~World() {
    ExitMovieSystem();
    mixing = false;
    if (device.joinable()) device.join();
    audio::Close();
    testsupport::CloseTestDevice(&graphics);
    if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
  }
};

void MainThreadPerPass(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  World world;
  if (!world.Open()) {
    state.SkipWithError("no clip or no device");
    return;
  }
  for (int c = 0; c < channels; ++c) {
    if (!LoadMovie(c, "film", MovieFrameSlotBase + c, 0, 0, 800, 600, 0, 1, -1, -1)) {
      state.SkipWithError("the movie does not load");
      return;
    }
  }
  std::vector<double> lastFrame(channels, -1);
  long frames = 0, waits = 0, preempted = 0;
  std::vector<double> times;
  double slowest = 0;
  const auto pass = std::chrono::nanoseconds(1000000000 / 60);
  auto next = Clock::now();
  const auto begin = next;
  for (auto _ : state) {
    next += pass;
    std::this_thread::sleep_until(next);
    rusage r0{}, r1{};
    getrusage(RUSAGE_THREAD, &r0);
    const auto t0 = Clock::now();
    PollMovies();
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    getrusage(RUSAGE_THREAD, &r1);
    waits += r1.ru_nvcsw - r0.ru_nvcsw;
    preempted += r1.ru_nivcsw - r0.ru_nivcsw;
    state.SetIterationTime(took);
    slowest = std::max(slowest, took);
    times.push_back(took);
    for (int c = 0; c < channels; ++c) {
      const MovieSourceState* s = MovieChannelTable[c].sources[0];
      if (s && s->player->FrameTime() != lastFrame[c]) {
        lastFrame[c] = s->player->FrameTime();
        ++frames;
      }
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  state.counters["frames/s/channel"] = frames / seconds / channels;
  state.counters["slowest_ms"] = slowest * 1e3;
  std::sort(times.begin(), times.end());
  if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2] * 1e3;
  state.counters["waits/pass"] = static_cast<double>(waits) / state.iterations();
  state.counters["preempted/pass"] = static_cast<double>(preempted) / state.iterations();
}
BENCHMARK(MainThreadPerPass)->Arg(1)->Arg(8)->UseManualTime()->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
