// The movie's sound: one looped ring buffer in the mixer per source.  The
// decoder writes behind the play cursor and never over sound not yet played;
// what has been played is zeroed again, so a decoder that falls behind leaves
// a gap of silence instead of repeating old sound.
#include "movie/movie_internal.h"
#include "platform/audio/audio.h"

#include <algorithm>
#include <vector>

struct MovieAudioStream {
  int id = 0;
  uint32_t frames = 0;       // ring size in frames
  uint64_t written = 0;      // frames written since the last flush
  uint64_t consumed = 0;     // frames the mixer has played since then
  uint32_t lastPlay = 0;     // play cursor (bytes) at the last look
  bool running = false;
};

namespace {

constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr uint32_t kRingFrames = audio::kOutputRate * 2;

void Catch(MovieAudioStream* s) {
  uint32_t play = 0, write = 0;
  if (!audio::GetCursors(s->id, &play, &write)) return;
  const uint32_t size = s->frames * kFrameBytes;
  const uint32_t moved = (play + size - s->lastPlay) % size / kFrameBytes;
  // Zero what was played, so it is silence if the mixer comes round again.
  static const std::vector<uint8_t> zeros(kRingFrames * kFrameBytes, 0);
  if (moved) audio::WriteBuffer(s->id, s->lastPlay, zeros.data(), moved * kFrameBytes);
  s->lastPlay = play;
  s->consumed += moved;
  // Past the end of what was written the ring plays the zeros: count those
  // frames as a gap, so new sound goes right at the cursor.
  if (s->consumed > s->written) s->written = s->consumed;
}

void Write(void* user, const int16_t* frames, int count) {
  auto* s = static_cast<MovieAudioStream*>(user);
  if (count <= 0) return;
  Catch(s);
  const uint64_t queued = s->written - s->consumed;
  // The last frame before the cursor stays free; excess sound is dropped.
  const uint64_t room = s->frames - 1 - std::min<uint64_t>(queued, s->frames - 1);
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, static_cast<uint64_t>(count)));
  if (n == 0) return;
  const uint32_t offset = static_cast<uint32_t>(s->written % s->frames) * kFrameBytes;
  audio::WriteBuffer(s->id, offset, frames, n * kFrameBytes);
  s->written += n;
}

void Flush(void* user) {
  auto* s = static_cast<MovieAudioStream*>(user);
  audio::Stop(s->id);
  static const std::vector<uint8_t> zeros(kRingFrames * kFrameBytes, 0);
  audio::WriteBuffer(s->id, 0, zeros.data(), s->frames * kFrameBytes);
  audio::SetCursor(s->id, 0);
  s->written = s->consumed = 0;
  s->lastPlay = 0;
  if (s->running) audio::Play(s->id, true);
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
  s->frames = kRingFrames;
  player->SetAudioSink({s, Write, Flush});
  return s;
}

void SetMovieAudioVolume(MovieAudioStream* s, int volume, int balance) {
  if (!s) return;
  audio::SetVolume(s->id, volume);
  audio::SetPan(s->id, balance);
}

void PauseMovieAudio(MovieAudioStream* s, bool pause) {
  if (!s) return;
  s->running = !pause;
  if (pause)
    audio::Stop(s->id);
  else
    audio::Play(s->id, true);
}

void ServiceMovieAudio(MovieAudioStream* s) {
  if (s) Catch(s);
}

void CloseMovieAudio(MovieAudioStream* s) {
  if (!s) return;
  audio::ReleaseBuffer(s->id);
  delete s;
}
