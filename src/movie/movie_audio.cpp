// The movie's sound: one looped ring buffer in the mixer per source, kept on
// the movie clock.  Every block goes where its time stamp puts it: stream
// frame `anchorFrame` of the ring plays timeline sample `anchorSample`, and
// the ring advances one frame per sample.  Where the movie has no sound the
// ring stays silent, sound whose time has passed is dropped, and what the
// mixer has played is zeroed again so the ring never repeats old sound.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "movie/movie_internal.h"
#include "platform/audio/audio.h"

struct MovieAudioStream {
  int id = 0;
  int64_t played = 0;      // stream frames the mixer has played
  uint32_t lastPlay = 0;   // play cursor (bytes) at the last look
  int64_t writtenEnd = 0;  // end of the sound written so far (stream frames)
  int64_t anchorFrame = 0, anchorSample = 0;
  bool running = false;
};

namespace {

constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr int64_t kRingFrames = audio::kOutputRate * 2;
// Sound is written at most this far ahead of the play cursor.
constexpr int64_t kWriteAhead = audio::kOutputRate;
// The mixer and the clock may part by this much (one or two device periods)
// before the cursor is put back on the clock.
constexpr int64_t kDriftFrames = audio::kOutputRate * 6 / 100;

const std::vector<uint8_t>& Zeros() {
  static const std::vector<uint8_t> zeros(kRingFrames * kFrameBytes, 0);
  return zeros;
}

uint32_t RingByte(int64_t frame) {
  const int64_t m = frame % kRingFrames;
  return static_cast<uint32_t>(m < 0 ? m + kRingFrames : m) * kFrameBytes;
}

// Silences stream frames [from, to) of the ring.
void Silence(MovieAudioStream* s, int64_t from, int64_t to) {
  to = std::min(to, from + kRingFrames);
  if (to > from) audio::WriteBuffer(s->id, RingByte(from), Zeros().data(), static_cast<uint32_t>((to - from) * kFrameBytes));
}

// Follows the mixer's play cursor, zeroing what it has played.
void Catch(MovieAudioStream* s) {
  uint32_t play = 0, write = 0;
  if (!audio::GetCursors(s->id, &play, &write)) return;
  const uint32_t size = kRingFrames * kFrameBytes;
  const uint32_t moved = (play + size - s->lastPlay) % size / kFrameBytes;
  if (moved) Silence(s, s->played, s->played + moved);
  s->lastPlay = play;
  s->played += moved;
}

// Where timeline sample `sample` plays in the stream.
int64_t StreamFrame(const MovieAudioStream* s, int64_t sample) { return s->anchorFrame + (sample - s->anchorSample); }

// Puts the play cursor where the clock stands when they have parted by more
// than `tolerance` frames.  Sound the cursor skips is dropped.
void Resync(MovieAudioStream* s, int64_t position, int64_t tolerance) {
  Catch(s);
  const int64_t ideal = StreamFrame(s, position);
  const int64_t d = ideal - s->played;
  if (std::llabs(d) <= tolerance) return;
  if (d > 0) Silence(s, s->played, ideal);
  audio::SetCursor(s->id, RingByte(ideal));
  s->played = ideal;
  s->lastPlay = RingByte(ideal);
}

int Write(void* user, const int16_t* frames, int count, int64_t start) {
  auto* s = static_cast<MovieAudioStream*>(user);
  if (count <= 0) return 0;
  Catch(s);
  const int64_t f0 = StreamFrame(s, start);
  const int64_t from = std::clamp<int64_t>(s->played - f0, 0, count);  // already past: dropped
  const int64_t to = std::clamp<int64_t>(s->played + kWriteAhead - f0, from, count);
  if (to > from) {
    audio::WriteBuffer(s->id, RingByte(f0 + from), frames + from * 2, static_cast<uint32_t>((to - from) * kFrameBytes));
    s->writtenEnd = std::max(s->writtenEnd, f0 + to);
  }
  return static_cast<int>(to);
}

}  // namespace

MovieAudioStream* OpenMovieAudio(movie::Player* player) {
  if (!player || !player->HasAudio() || !audio::IsOpen()) return nullptr;
  audio::BufferFormat format;
  format.rate = movie::kAudioRate;
  format.channels = movie::kAudioChannels;
  format.bytesPerSample = 2;
  const int id = audio::CreateBuffer(format, kRingFrames * kFrameBytes);
  if (id <= 0) return nullptr;
  auto* s = new MovieAudioStream;
  s->id = id;
  player->SetAudioSink({s, Write});
  return s;
}

void SetMovieAudioVolume(MovieAudioStream* s, int volume, int balance) {
  if (!s) return;
  audio::SetVolume(s->id, volume);
  audio::SetPan(s->id, balance);
}

void RunMovieAudio(MovieAudioStream* s, bool run, int64_t position) {
  if (!s || s->running == run) return;
  s->running = run;
  if (run) {
    // Resumed exactly where the clock stands (a device period may have
    // passed between the pause and the mixer's stop).
    Resync(s, position, 0);
    audio::Play(s->id, true);
  } else {
    audio::Stop(s->id);
    Catch(s);
  }
}

void SeekMovieAudio(MovieAudioStream* s, int64_t position) {
  if (!s) return;
  audio::Stop(s->id);
  audio::WriteBuffer(s->id, 0, Zeros().data(), kRingFrames * kFrameBytes);
  audio::SetCursor(s->id, 0);
  s->played = s->writtenEnd = 0;
  s->lastPlay = 0;
  s->anchorFrame = 0;
  s->anchorSample = position;
  if (s->running) audio::Play(s->id, true);
}

void ServiceMovieAudio(MovieAudioStream* s, int64_t position) {
  if (!s) return;
  if (s->running)
    Resync(s, position, kDriftFrames);
  else
    Catch(s);
}

bool MovieAudioFinished(MovieAudioStream* s, int64_t end) {
  if (!s) return true;
  Catch(s);
  const int64_t endFrame = StreamFrame(s, end);
  // Nothing after the end plays (a pass begun ahead of the clock).
  if (s->writtenEnd > endFrame) {
    Silence(s, std::max(endFrame, s->played), s->writtenEnd);
    s->writtenEnd = std::max(endFrame, s->played);
  }
  return !s->running || s->played >= s->writtenEnd;
}

void CloseMovieAudio(MovieAudioStream* s) {
  if (!s) return;
  audio::ReleaseBuffer(s->id);
  delete s;
}
