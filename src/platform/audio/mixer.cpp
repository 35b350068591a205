// The software mixer: buffers, controls, resampling, gains and the play
// cursors with their notifications.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/audio.h"
#include "platform/audio/mixer_internal.h"

namespace audio {
namespace {

// Keeps a fixed table of voices under one lock and sums them into 44100 Hz stereo. The control
// calls only change a voice's fields; playback advances in Mix, which cuts each request into
// segments ending at the next notification, adds every playing voice into a float accumulator and
// clamps the sum to 16 bits. Notifications met on the way are gathered as events and called with
// the lock released. Each voice counts its pending events, so that other threads can wait for them
// before they change or free it.
constexpr uint64_t kOne = 1ull << 32;  // positions are 32.32 fixed-point frames
constexpr int kChunk = 512;            // output frames mixed in one go
// The captured mix stops growing after ten minutes of audio (about 100 MB).
constexpr long long kCaptureLimitFrames = 44100LL * 60 * 10;

// Slot i serves id i + 1. While a voice is in use, the whole-frame part of pos stays below frames:
// the mix wraps or resets it at the end, and SetCursor refuses anything beyond.
struct Voice {
  bool used = false;
  BufferFormat format;
  std::vector<uint8_t> data;
  uint32_t frames = 0;
  int blockAlign = 0;
  uint64_t pos = 0;
  uint64_t step = kOne;
  bool playing = false;
  bool looped = false;
  bool fireAtStart = false;  // notifications at the start position fire on the next mix
  int volume = 0, pan = 0, frequency = 0;
  float gainL = 1.0f, gainR = 1.0f;
  std::vector<uint32_t> notifyFrames;
  NotifyFn notifyFn = nullptr;
  void* notifyUser = nullptr;
  // Events collected for this voice whose callbacks have not been accounted for yet. Changed only
  // under g_lock, and the slot must not be overwritten while it is above zero.
  int inFlight = 0;
};

std::mutex g_lock;
std::condition_variable g_callbacksDone;
Voice g_voices[kMaxBuffers];
bool g_open = false;
// The thread inside Mix, or the default id when none is. It lets a call made from a callback skip
// the wait for callbacks, which would otherwise wait for itself.
std::thread::id g_mixThread;
std::vector<int16_t> g_capture;
long long g_mixedFrames = 0;
bool g_captureOn = false;

// Call with g_lock held. Id 0, which CreateBuffer returns on failure, is out of range and gives
// null.
Voice* Find(int id) {
  if (id < 1 || id > kMaxBuffers) return nullptr;
  Voice* v = &g_voices[id - 1];
  return v->used ? v : nullptr;
}

float DbToAmplitude(int hundredths) {
  if (hundredths <= kVolumeMin) return 0.0f;
  if (hundredths >= 0) return 1.0f;
  // 2000 hundredths are 20 dB, a factor of ten in amplitude: -2000 gives 0.1 and -600 about 0.5.
  return static_cast<float>(std::pow(10.0, hundredths / 2000.0));
}

// Run whenever volume or pan changes, so the mixing loops only multiply and never call pow.
void UpdateGains(Voice& v) {
  v.gainL = SideGain(v.volume, v.pan, false);
  v.gainR = SideGain(v.volume, v.pan, true);
}

void UpdateStep(Voice& v) {
  uint64_t rate = static_cast<uint64_t>(v.frequency > 0 ? v.frequency : v.format.rate);
  // Shifting before the division keeps the fraction: 22050 Hz gives 0x80000000, half a source
  // frame for each output frame.
  v.step = (rate << 32) / kOutputRate;
  if (v.step == 0) v.step = 1;
}

// One sample of frame i, channel c, in s16 units.
template <int Bytes>
inline float SampleAt(const uint8_t* d, uint32_t i, int channels, int c) {
  if constexpr (Bytes == 1) {
    // Unsigned 8-bit rests at 128, so 0..255 becomes -32768..32512 and both sample widths share
    // one scale.
    return (static_cast<float>(d[i * channels + c]) - 128.0f) * 256.0f;
  } else {
    const uint8_t* p = d + (static_cast<size_t>(i) * channels + c) * 2;
    return static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))));
  }
}

// Mixes n frames of one voice into acc (interleaved stereo); returns false
// when a one-shot voice reached its end (it is then stopped at 0).
template <int Channels, int Bytes>
bool MixVoice(Voice& v, float* acc, int n) {
  const uint8_t* d = v.data.data();
  const uint32_t frames = v.frames;
  const float gl = v.gainL, gr = v.gainR;
  uint64_t pos = v.pos;
  const uint64_t step = v.step;
  const uint64_t end = static_cast<uint64_t>(frames) << 32;
  // The fraction must be zero as well: after a change of frequency the cursor can sit between two
  // frames although the step is back to one.
  if (step == kOne && (pos & 0xFFFFFFFFu) == 0) {
    // Same rate as the output: a plain copy with gains.
    uint32_t i = static_cast<uint32_t>(pos >> 32);
    for (int k = 0; k < n; ++k) {
      float l = SampleAt<Bytes>(d, i, Channels, 0);
      float r = Channels == 2 ? SampleAt<Bytes>(d, i, Channels, 1) : l;
      acc[2 * k] += l * gl;
      acc[2 * k + 1] += r * gr;
      if (++i >= frames) {
        if (!v.looped) {
          // The rest of the segment gets nothing from this voice, as acc is only ever added to.
          v.pos = 0;
          v.playing = false;
          return false;
        }
        i = 0;
      }
    }
    v.pos = static_cast<uint64_t>(i) << 32;
    return true;
  }
  for (int k = 0; k < n; ++k) {
    uint32_t i = static_cast<uint32_t>(pos >> 32);
    uint32_t j = i + 1;
    // The last frame has no right-hand neighbour. A looped voice blends towards frame 0, a
    // one-shot with itself, so nothing past the data is read.
    if (j >= frames) j = v.looped ? 0 : i;
    // The cast drops the frame number and leaves the fraction: 0x80000000 becomes 0.5.
    float t = static_cast<float>(static_cast<uint32_t>(pos)) * (1.0f / 4294967296.0f);
    float l0 = SampleAt<Bytes>(d, i, Channels, 0), l1 = SampleAt<Bytes>(d, j, Channels, 0);
    float l = l0 + (l1 - l0) * t;
    float r = l;
    if constexpr (Channels == 2) {
      float r0 = SampleAt<Bytes>(d, i, Channels, 1), r1 = SampleAt<Bytes>(d, j, Channels, 1);
      r = r0 + (r1 - r0) * t;
    }
    acc[2 * k] += l * gl;
    acc[2 * k + 1] += r * gr;
    pos += step;
    if (pos >= end) {
      if (!v.looped) {
        v.pos = 0;
        v.playing = false;
        return false;
      }
      // One step can span a very short buffer more than once: with 2 frames and a step of 4.5,
      // position 1 goes to 5.5 and wraps to 1.5.
      pos %= end;
    }
  }
  v.pos = pos;
  return true;
}

void MixOne(Voice& v, float* acc, int n) {
  const bool stereo = v.format.channels == 2;
  if (v.format.bytesPerSample == 2) {
    stereo ? MixVoice<2, 2>(v, acc, n) : MixVoice<1, 2>(v, acc, n);
  } else {
    stereo ? MixVoice<2, 1>(v, acc, n) : MixVoice<1, 1>(v, acc, n);
  }
}

// Output frames until the cursor of v next enters a notification offset;
// 0 when one fires right now, -1 when none lies ahead.
long long FramesToNextNotification(const Voice& v) {
  if (v.notifyFrames.empty() || !v.playing) return -1;
  const uint64_t cur = v.pos >> 32;
  long long best = -1;
  for (uint32_t o : v.notifyFrames) {
    if (v.fireAtStart && o == cur) return 0;
    uint64_t target;
    if (o > cur) {
      target = static_cast<uint64_t>(o) << 32;
    } else if (v.looped) {
      // An offset at or behind the cursor is met on the next lap: with 1000 frames, cursor 900 and
      // offset 100, the target is 1100, 200 frames ahead.
      target = (static_cast<uint64_t>(o) + v.frames) << 32;
    } else {
      continue;
    }
    uint64_t dist = target - v.pos;
    // Rounds up, so the segment ends at the first cursor position on or past the offset: 3 frames
    // away at a step of 2 takes 2 output frames.
    long long n = static_cast<long long>((dist + v.step - 1) / v.step);
    if (n < 1) n = 1;
    if (best < 0 || n < best) best = n;
  }
  return best;
}

// Holds copies of the callback and its user pointer, so Mix need not read the voice after it
// unlocks.
struct Event {
  int voice, index;
  NotifyFn fn;
  void* user;
};

// Notifications entered while the cursor went from frame `before` (absolute,
// counting `wraps` passes over the end) to the voice's cursor now.
void CollectEvents(int vi, Voice& v, uint64_t before, bool startInclusive, bool wrapped, Event* out, int* count) {
  // Places the cursor on an unrolled line. With 1000 frames, a move from 950 over the end to 50
  // gives 1050, and offset 20 is found as its second candidate, 1020.
  const uint64_t now = (v.pos >> 32) + (wrapped ? v.frames : 0);
  for (size_t k = 0; k < v.notifyFrames.size() && *count < 64; ++k) {
    uint64_t o = v.notifyFrames[k];
    bool hit = false;
    for (uint64_t cand : {o, o + v.frames}) {
      if ((startInclusive ? cand >= before : cand > before) && cand <= now) hit = true;
    }
    if (hit) {
      out[(*count)++] = Event{vi, static_cast<int>(k), v.notifyFn, v.notifyUser};
      // Counted while the lock is still held, so a waiting thread cannot miss a callback that is
      // about to run.
      ++v.inFlight;
    }
  }
}

}  // namespace

// Pan only lowers a side: volume -1000 with pan -600 leaves the left at -1000 and puts the right
// at -1600.
float SideGain(int hundredthsDb, int pan, bool rightSide) {
  int vol = std::clamp(hundredthsDb, kVolumeMin, kVolumeMax);
  int p = std::clamp(pan, kPanLeft, kPanRight);
  int cut = rightSide ? std::max(0, -p) : std::max(0, p);
  return DbToAmplitude(vol - cut);
}

namespace detail {

void ResetAll(bool captureOn) {
  std::unique_lock<std::mutex> lk(g_lock);
  for (auto& v : g_voices) {
    // The wait gives up g_lock, so Mix can take it back and lower the count. Clearing the voice
    // first would wipe the count Mix still has to decrement.
    g_callbacksDone.wait(lk, [&] { return v.inFlight == 0; });
    v = Voice{};
  }
  g_captureOn = captureOn;
}

void SetOpen(bool open) {
  std::lock_guard<std::mutex> lk(g_lock);
  g_open = open;
}

}  // namespace detail

bool IsOpen() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_open;
}

int CreateBuffer(const BufferFormat& f, uint32_t bytes) {
  if (f.channels < 1 || f.channels > 2 || f.bytesPerSample < 1 || f.bytesPerSample > 2) return 0;
  if (f.rate < 1000 || f.rate > 192000) return 0;
  const uint32_t align = static_cast<uint32_t>(f.channels * f.bytesPerSample);
  // Demanding at least one whole frame keeps frames above zero, which the modulo in GetCursors and
  // in the mix relies on.
  if (bytes == 0 || bytes % align != 0 || bytes > (1u << 30)) return 0;
  std::vector<uint8_t> data;
  // Silence is 0x80 in unsigned 8-bit. The fill is done before locking, so a large buffer does not
  // hold up the mix.
  data.assign(bytes, f.bytesPerSample == 1 ? 0x80 : 0);
  std::lock_guard<std::mutex> lk(g_lock);
  if (!g_open) return 0;
  for (int i = 0; i < kMaxBuffers; ++i) {
    Voice& v = g_voices[i];
    if (v.used || v.inFlight) continue;
    v = Voice{};
    v.used = true;
    v.format = f;
    v.data = std::move(data);
    v.frames = bytes / align;
    v.blockAlign = static_cast<int>(align);
    UpdateStep(v);
    UpdateGains(v);
    return i + 1;
  }
  return 0;
}

void ReleaseBuffer(int id) {
  std::unique_lock<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return;
  // Playback and notifications end before the wait, which gives up the lock; otherwise Mix could
  // collect new events for this voice meanwhile.
  v->playing = false;
  v->notifyFn = nullptr;
  v->notifyFrames.clear();
  if (std::this_thread::get_id() != g_mixThread)
    g_callbacksDone.wait(lk, [&] { return v->inFlight == 0; });
  // The swap gives the memory back, where clear would keep the capacity. The slot is marked free
  // last, so CreateBuffer cannot take it during the wait.
  std::vector<uint8_t>().swap(v->data);
  v->used = false;
}

bool WriteBuffer(int id, uint32_t offset, const void* src, uint32_t bytes) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v || !src) return false;
  const uint32_t size = static_cast<uint32_t>(v->data.size());
  if (offset >= size || bytes > size) return false;
  const uint8_t* s = static_cast<const uint8_t*>(src);
  // Since bytes never exceeds size, one wrap is enough: 300 bytes at offset 900 of 1000 go 100 to
  // the end and 200 to the start.
  uint32_t first = std::min(bytes, size - offset);
  std::memcpy(v->data.data() + offset, s, first);
  if (bytes > first) std::memcpy(v->data.data(), s + first, bytes - first);
  return true;
}

bool Play(int id, bool looped) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  // Only a fresh start arms this; Play on a running voice must not fire the notification under the
  // cursor again.
  if (!v->playing) v->fireAtStart = true;
  v->playing = true;
  v->looped = looped;
  return true;
}

bool Stop(int id) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  v->playing = false;
  return true;
}

bool GetStatus(int id, bool* playing, bool* looped) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  if (playing) *playing = v->playing;
  if (looped) *looped = v->looped;
  return true;
}

bool GetCursors(int id, uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  uint32_t frame = static_cast<uint32_t>(v->pos >> 32);
  uint32_t ahead = static_cast<uint32_t>(v->format.rate / 100);  // 10 ms being mixed
  if (play) *play = frame * static_cast<uint32_t>(v->blockAlign);
  // The modulo keeps the write cursor in the ring: at 44100 Hz it runs 441 frames ahead, so frame
  // 900 of 1000 gives 341.
  if (write) *write = ((frame + ahead) % v->frames) * static_cast<uint32_t>(v->blockAlign);
  return true;
}

bool SetCursor(int id, uint32_t playByte) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  uint32_t frame = playByte / static_cast<uint32_t>(v->blockAlign);
  if (frame >= v->frames) return false;
  v->pos = static_cast<uint64_t>(frame) << 32;
  // A stopped voice needs no arming here, because Play does it.
  if (v->playing) v->fireAtStart = true;
  return true;
}

bool SetVolume(int id, int hundredthsDb) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  v->volume = std::clamp(hundredthsDb, kVolumeMin, kVolumeMax);
  UpdateGains(*v);
  return true;
}

bool SetPan(int id, int pan) {
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  v->pan = std::clamp(pan, kPanLeft, kPanRight);
  UpdateGains(*v);
  return true;
}

bool SetFrequency(int id, int hz) {
  if (hz != 0 && (hz < 100 || hz > 200000)) return false;
  std::lock_guard<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  v->frequency = hz;
  UpdateStep(*v);
  return true;
}

bool SetNotifications(int id, const uint32_t* offsets, int count, NotifyFn fn, void* user) {
  if (count < 0 || count > 64 || (count > 0 && (!offsets || !fn))) return false;
  std::unique_lock<std::mutex> lk(g_lock);
  Voice* v = Find(id);
  if (!v) return false;
  // All offsets are checked before anything changes, so a refusal leaves the old notifications in
  // place.
  for (int i = 0; i < count; ++i)
    if (offsets[i] >= v->data.size()) return false;
  if (std::this_thread::get_id() != g_mixThread)
    g_callbacksDone.wait(lk, [&] { return v->inFlight == 0; });
  v->notifyFrames.clear();
  // Offsets round down to frames: with 4-byte frames, bytes 4 to 7 all mean frame 1.
  for (int i = 0; i < count; ++i) v->notifyFrames.push_back(offsets[i] / static_cast<uint32_t>(v->blockAlign));
  v->notifyFn = count > 0 ? fn : nullptr;
  v->notifyUser = count > 0 ? user : nullptr;
  return true;
}

void Mix(int16_t* out, int frames) {
  float acc[2 * kChunk];
  Event events[64];
  std::unique_lock<std::mutex> lk(g_lock);
  g_mixThread = std::this_thread::get_id();
  while (frames > 0) {
    long long seg = std::min(frames, kChunk);
    for (auto& v : g_voices) {
      if (!v.used) continue;
      long long n = FramesToNextNotification(v);
      // Stops the segment at the nearest notification of any voice. If one is 200 frames off, 200
      // are mixed, its callback runs, and only then does the rest follow, so data written by the
      // callback can still be heard.
      if (n >= 0 && n < seg) seg = n;
    }
    int count = 0;
    if (seg == 0) {
      // A notification sits right at a start position: deliver it first.
      for (int i = 0; i < kMaxBuffers; ++i) {
        Voice& v = g_voices[i];
        if (!v.used || !v.fireAtStart || !v.playing) continue;
        uint64_t cur = v.pos >> 32;
        // Clearing the flag lets the next pass get a segment above zero; this pass uses up no
        // output frames.
        v.fireAtStart = false;
        CollectEvents(i, v, cur, true, false, events, &count);
      }
    } else {
      std::fill(acc, acc + 2 * seg, 0.0f);
      for (int i = 0; i < kMaxBuffers; ++i) {
        Voice& v = g_voices[i];
        if (!v.used || !v.playing) continue;
        const uint64_t before = v.pos >> 32;
        const bool inclusive = v.fireAtStart;
        v.fireAtStart = false;
        MixOne(v, acc, static_cast<int>(seg));
        if (v.playing && v.notifyFn) {
          const bool wrapped = (v.pos >> 32) < before;
          CollectEvents(i, v, before, inclusive, wrapped, events, &count);
        }
      }
      int16_t tmp[2 * kChunk];
      // Without an output the samples go to tmp, so the capture below still has something to copy.
      int16_t* dst = out ? out : tmp;
      for (long long k = 0; k < 2 * seg; ++k) {
        float s = std::nearbyint(acc[k]);
        // Clamping only the finished sum makes loud mixes saturate instead of wrapping: 40000
        // becomes 32767.
        dst[k] = static_cast<int16_t>(std::clamp(s, -32768.0f, 32767.0f));
      }
      if (g_captureOn && g_mixedFrames < kCaptureLimitFrames) g_capture.insert(g_capture.end(), dst, dst + 2 * seg);
      g_mixedFrames += seg;
      if (out) out += 2 * seg;
      frames -= static_cast<int>(seg);
    }
    if (count > 0) {
      // Callbacks may call into this module, and g_lock is not recursive, so it must be free here.
      lk.unlock();
      for (int e = 0; e < count; ++e) events[e].fn(events[e].user, events[e].index);
      lk.lock();
      // Lowered once the whole batch has returned, then the threads waiting to release or change a
      // voice are woken.
      for (int e = 0; e < count; ++e) --g_voices[events[e].voice].inFlight;
      g_callbacksDone.notify_all();
    }
  }
  g_mixThread = std::thread::id();
}

void Advance(int frames) {
  if (frames > 0) Mix(nullptr, frames);
}

// No lock covers the returned reference, so read it while nothing mixes or clears.
const std::vector<int16_t>& CapturedMix() { return g_capture; }

long long MixedFrames() {
  std::lock_guard<std::mutex> lk(g_lock);
  return g_mixedFrames;
}

void ClearCapturedMix() {
  std::lock_guard<std::mutex> lk(g_lock);
  g_capture.clear();
  // Mix compares this count with the capture limit, so resetting it allows another ten minutes.
  g_mixedFrames = 0;
}

}  // namespace audio
