// Mixing 32 playing streams for one second of output: looping buffers of
// eight 64 KiB blocks with a notification at each block, in the formats and
// rates the game uses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/audio/audio.h"

namespace {

void NoteBlock(void*, int) {}

void MixThirtyTwoStreams(benchmark::State& state) {
  audio::Close();
  audio::Open(audio::OpenMode::Manual);
  const audio::BufferFormat formats[4] = {{44100, 2, 2}, {22050, 2, 2}, {22050, 1, 2}, {11025, 1, 1}};
  std::vector<uint8_t> pcm(8 * 0x10000);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(128 + 100 * std::sin(i * 0.01));
  uint32_t offsets[8];
  for (int i = 0; i < 8; ++i) offsets[i] = static_cast<uint32_t>(i) * 0x10000;
  for (int s = 0; s < 32; ++s) {
    int id = audio::CreateBuffer(formats[s % 4], static_cast<uint32_t>(pcm.size()));
    audio::WriteBuffer(id, 0, pcm.data(), static_cast<uint32_t>(pcm.size()));
    audio::SetNotifications(id, offsets, 8, NoteBlock, nullptr);
    audio::SetVolume(id, -(s * 100));
    audio::SetPan(id, (s % 5 - 2) * 1000);
    audio::Play(id, true);
  }
  std::vector<int16_t> out(2 * audio::kOutputRate);
  for (auto _ : state) {
    audio::Mix(out.data(), audio::kOutputRate);
    audio::ClearCapturedMix();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel("one second of 44100 Hz stereo");
  audio::Close();
}
BENCHMARK(MixThirtyTwoStreams)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
