// The audio module: our own software mixer behind a small buffer interface.
//
// Output is always 44100 Hz, stereo, signed 16-bit.  Secondary buffers hold
// PCM in their own format (8-bit unsigned or 16-bit signed little-endian,
// mono or stereo, any rate); the mixer resamples each one linearly, applies
// its gains and saturates the sum.
//
// Backends (host::ActiveBackend()):
//  - sdl: an SDL2 audio device pulls the mix from its own thread; with no
//    sound device SDL's dummy driver stands in, so the program runs the same.
//  - headless: nothing plays.  The mix advances exactly with the virtual
//    clock, 735 frames per 1/60 s loop pass, is kept in memory and written as
//    audio.wav into ZORVELT_CAPTURE when the module closes and at exit.
//  Tests drive the mix themselves with Advance() (any backend is fine for
//  that after Open(OpenMode::Manual)).
//
// Thread safety: every function may be called from any thread.  One mixer
// lock guards all buffers and is held only briefly; notification callbacks
// run without it, on the thread that mixes (the SDL audio thread, or the
// caller of Advance / the virtual clock), so they may call back into this
// module.  A callback must be quick and must not release its own buffer.
//
// Cursors are byte offsets into a buffer, always whole frames.  A buffer that
// plays once and reaches its end stops by itself and is back at position 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace audio {

constexpr int kOutputRate = 44100;
constexpr int kOutputChannels = 2;
constexpr int kFramesPerPass = 735;  // one 1/60 s headless loop pass
constexpr int kMaxBuffers = 96;

// Volume in hundredths of a decibel: 0 full, -10000 (and below) silent.
constexpr int kVolumeMax = 0;
constexpr int kVolumeMin = -10000;
// Pan in hundredths of a decibel: negative cuts the right side by |pan|,
// positive cuts the left side; the other side keeps its level.
constexpr int kPanLeft = -10000;
constexpr int kPanRight = 10000;

struct BufferFormat {
  int rate = kOutputRate;  // frames a second, 1000..192000
  int channels = 2;        // 1 or 2
  int bytesPerSample = 2;  // 1 (unsigned 8-bit) or 2 (signed 16-bit LE)
};

enum class OpenMode {
  Auto,    // by backend: SDL device, or the virtual-clock headless mix
  Manual,  // no device and no clock: only Advance() moves the mix (tests)
};

// Starts the mixer; true when it runs.  A second Open without Close is a no-op
// that returns true.  Buffers made before a Close are gone after it.
bool Open(OpenMode mode = OpenMode::Auto);
void Close();
bool IsOpen();

// A zero-filled buffer of `bytes` (a whole number of frames, > 0); its id
// (> 0), or 0 when the format or size is refused, the mixer is closed or all
// buffers are in use.
int CreateBuffer(const BufferFormat& format, uint32_t bytes);
void ReleaseBuffer(int id);

// Copies `bytes` into the buffer from byte `offset`, wrapping at its end.
// False for an unknown buffer, offset outside the buffer or bytes > size.
bool WriteBuffer(int id, uint32_t offset, const void* data, uint32_t bytes);

// Plays from the current position, once or looped; playing again only takes
// the new looping flag.
bool Play(int id, bool looped);
// Stops where it is (the position stays).
bool Stop(int id);
bool GetStatus(int id, bool* playing, bool* looped = nullptr);
// Play cursor and write cursor (where it is safe to write), bytes.
bool GetCursors(int id, uint32_t* play, uint32_t* write);
// Moves the play cursor (rounded down to a frame; beyond the end: refused).
bool SetCursor(int id, uint32_t playByte);
bool SetVolume(int id, int hundredthsDb);  // clamped to -10000..0
bool SetPan(int id, int pan);              // clamped to -10000..10000
// Playback rate in Hz (100..200000), or 0 for the buffer's own rate.
bool SetFrequency(int id, int hz);

// Notification positions: `fn(user, i)` is called each time the play cursor
// enters byte offsets[i] (also when playback starts right at it).  count 0
// clears them.  Replacing or clearing waits for a callback in flight on
// another thread to return.
using NotifyFn = void (*)(void* user, int index);
bool SetNotifications(int id, const uint32_t* offsets, int count, NotifyFn fn, void* user);

// Mixes `frames` output frames now (interleaved stereo s16 into `out`, which
// may be null) and moves every playing buffer on.  Headless modes also append
// them to the captured mix.  The SDL device calls this from its thread.
void Mix(int16_t* out, int frames);
// Mixes `frames` frames into the captured mix (headless and manual modes).
void Advance(int frames);

// The captured mix of this process (interleaved stereo s16; its first ten
// minutes) and the frames mixed.
const std::vector<int16_t>& CapturedMix();
long long MixedFrames();
void ClearCapturedMix();

// Writes interleaved s16 PCM as a RIFF WAVE file.  False when it cannot.
bool WriteWaveFile(const std::string& path, const int16_t* samples, long long frames, int rate, int channels);

// Gain of one side (0..1) for a volume and pan, as the mixer applies it.
float SideGain(int hundredthsDb, int pan, bool rightSide);

}  // namespace audio
