// Where the mix goes: an SDL2 device (falling back to SDL's dummy driver), or
// the headless mix that follows the virtual clock and is written out as
// audio.wav into the capture folder.
#include <SDL.h>
#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/audio/audio.h"
#include "platform/audio/mixer_internal.h"
#include "platform/host/host.h"

namespace audio {
namespace {

enum class Output { None, Sdl, Headless, Manual };

std::mutex g_openLock;
Output g_output = Output::None;
SDL_AudioDeviceID g_device = 0;
long long g_clockFrames = 0;  // frames the virtual clock has asked for so far
bool g_atExitSet = false;

void SdlCallback(void*, Uint8* stream, int len) {
  Mix(reinterpret_cast<int16_t*>(stream), len / 4);
}

long long ClockFrames(long long ns) {
  // 44100 frames a second; rounding makes every 1/60 s pass exactly 735.
  return (ns * 441 + 5000000) / 10000000;
}

void OnClock(long long ns) {
  long long target = ClockFrames(ns);
  long long n = target - g_clockFrames;
  g_clockFrames = target;
  while (n > 0) {
    int part = n > 44100 ? 44100 : static_cast<int>(n);
    Advance(part);
    n -= part;
  }
}

bool Exists(const std::string& path) { return !path.empty() && access(path.c_str(), F_OK) == 0; }

// Whether a sound server or a sound card may be there.  Without any, SDL
// would try its drivers one after another (reading their configuration,
// starting a device watcher whose shutdown waits out its sleep) only to end
// at the silent driver, and the first frame would wait for all of it.
bool SoundOutputMayExist() {
  if (std::getenv("PULSE_SERVER")) return true;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string run = runtime && *runtime ? runtime : "";
  if (!run.empty() && (Exists(run + "/pulse/native") || Exists(run + "/pipewire-0"))) return true;
  if (Exists("/run/pulse/native") || Exists("/var/run/pulse/native") || Exists("/dev/dsp")) return true;
  // A sound server's socket may also live in the per-machine runtime folder
  // under the home folder (used when there is no runtime folder).
  if (const char* home = std::getenv("HOME")) {
    const std::string dir = std::string(home) + "/.config/pulse";
    if (DIR* d = opendir(dir.c_str())) {
      bool found = false;
      while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() > 8 && name.compare(name.size() - 8, 8, "-runtime") == 0 && Exists(dir + "/" + name + "/native"))
          found = true;
      }
      closedir(d);
      if (found) return true;
    }
  }
  // A card's playback device.
  bool card = false;
  if (DIR* d = opendir("/dev/snd")) {
    while (dirent* e = readdir(d))
      if (std::strncmp(e->d_name, "pcmC", 4) == 0 && e->d_name[std::strlen(e->d_name) - 1] == 'p') card = true;
    closedir(d);
  }
  return card;
}

bool OpenSdlDevice() {
  // A driver named by the player (SDL_AUDIODRIVER) is SDL's to honour.
  if (!std::getenv("SDL_AUDIODRIVER") && !SoundOutputMayExist()) SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  SDL_AudioSpec want{};
  want.freq = kOutputRate;
  want.format = AUDIO_S16SYS;
  want.channels = kOutputChannels;
  want.samples = 1024;
  want.callback = SdlCallback;
  SDL_AudioSpec have{};
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      // No usable sound device: SDL's dummy driver keeps the mix running.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (g_device != 0) {
      SDL_PauseAudioDevice(g_device, 0);
      return true;
    }
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

void WriteCapture() {
  const std::string& folder = host::Settings().captureFolder;
  if (folder.empty() || MixedFrames() == 0) return;
  const auto& mix = CapturedMix();
  WriteWaveFile(folder + "/audio.wav", mix.data(), static_cast<long long>(mix.size() / 2), kOutputRate, 2);
}

void AtExit() {
  std::lock_guard<std::mutex> lk(g_openLock);
  if (g_output == Output::Headless || g_output == Output::Sdl) WriteCapture();
}

}  // namespace

bool Open(OpenMode mode) {
  std::lock_guard<std::mutex> lk(g_openLock);
  if (g_output != Output::None) return true;
  const bool capture = !host::Settings().captureFolder.empty();
  if (mode == OpenMode::Manual) {
    detail::ResetAll(true);
    g_output = Output::Manual;
  } else if (host::ActiveBackend() == host::BackendKind::Headless) {
    detail::ResetAll(true);
    g_clockFrames = ClockFrames(std::llround(host::NowSeconds() * 1e9));
    host::SetVirtualClockListener(OnClock);
    g_output = Output::Headless;
  } else {
    detail::ResetAll(capture);
    detail::SetOpen(true);
    if (!OpenSdlDevice()) {
      detail::SetOpen(false);
      return false;
    }
    g_output = Output::Sdl;
  }
  detail::SetOpen(true);
  if (!g_atExitSet) {
    g_atExitSet = true;
    std::atexit(AtExit);
  }
  return true;
}

void Close() {
  std::lock_guard<std::mutex> lk(g_openLock);
  if (g_output == Output::None) return;
  if (g_output == Output::Sdl) {
    SDL_CloseAudioDevice(g_device);
    g_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (g_output == Output::Headless) host::SetVirtualClockListener(nullptr);
  detail::SetOpen(false);
  detail::ResetAll(g_output != Output::Sdl || !host::Settings().captureFolder.empty());
  if (g_output != Output::Manual) WriteCapture();
  g_output = Output::None;
}

bool WriteWaveFile(const std::string& path, const int16_t* samples, long long frames, int rate, int channels) {
  if (frames < 0 || channels < 1 || (frames > 0 && !samples)) return false;
  const unsigned long long dataBytes = static_cast<unsigned long long>(frames) * channels * 2;
  if (dataBytes > 0xFFFFFFFFull - 36) return false;
  std::vector<uint8_t> file(44 + dataBytes);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](size_t at, uint16_t v) {
    file[at] = static_cast<uint8_t>(v);
    file[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(&file[0], "RIFF", 4);
  put32(4, static_cast<uint32_t>(36 + dataBytes));
  std::memcpy(&file[8], "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, static_cast<uint16_t>(channels));
  put32(24, static_cast<uint32_t>(rate));
  put32(28, static_cast<uint32_t>(rate * channels * 2));
  put16(32, static_cast<uint16_t>(channels * 2));
  put16(34, 16);
  std::memcpy(&file[36], "data", 4);
  put32(40, static_cast<uint32_t>(dataBytes));
  for (unsigned long long i = 0; i < dataBytes / 2; ++i) put16(44 + 2 * i, static_cast<uint16_t>(samples[i]));
  return host::WriteFileAtomic(path, file.data(), file.size());
}

}  // namespace audio
