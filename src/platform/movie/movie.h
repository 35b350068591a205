// The movie module: demuxes and decodes a movie file, from a file descriptor
// or from bytes held in memory, into BGRA frames at the movie's own size and
// 44100 Hz 16-bit stereo audio.  Time is handed in by the caller (seconds of
// whatever clock it runs on), so a run on the virtual clock repeats exactly.
//
// One Player is used by one thread at a time; nothing here is shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace movie {

constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;
// Frames larger than this (either side) are refused as broken input.
constexpr int kMaxFrameSide = 4096;

// Where decoded audio goes: interleaved stereo frames at kAudioRate.  flush is
// called after a seek, so queued audio of the old position can be dropped.
struct AudioSink {
  void* user = nullptr;
  void (*write)(void* user, const int16_t* frames, int count) = nullptr;
  void (*flush)(void* user) = nullptr;
};

// Update result bits.
constexpr int kNewFrame = 1;  // the current frame changed
constexpr int kEnded = 2;     // every stream is drained and the clock is past the end

struct PlayerImpl;

// True when the demuxers and decoders movies need are present.
bool DecodersAvailable();

class Player {
 public:
  // Takes over `fd` (closed with the player, also on failure) and plays the
  // bytes [offset, offset + size) of it.  Null with a one-line reason on failure.
  static Player* OpenDescriptor(int fd, int64_t offset, int64_t size, std::string* error);
  // Opens a disk file by its real path.
  static Player* OpenPath(const std::string& realPath, std::string* error);
  // Plays bytes the caller keeps alive (and unchanged) until the player is gone.
  static Player* OpenMemory(const uint8_t* data, size_t size, std::string* error);
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool HasVideo() const;
  bool HasAudio() const;
  int Width() const;   // 0 without video
  int Height() const;
  double FrameDuration() const;  // seconds; 1/25 when the file does not say

  void SetAudioSink(const AudioSink& sink);

  // The clock: Play starts (or resumes) the position running from `now`,
  // Pause freezes it.  A new player stands paused at 0.
  void Play(double now);
  void Pause(double now);
  bool Running() const;
  double Position(double now) const;
  // Moves the position (seconds from the start).  False when the file cannot
  // be positioned; the player then stays where it was.
  bool Seek(double seconds, double now);

  // Decodes up to the position at `now`; kNewFrame and kEnded bits.
  int Update(double now);
  bool HasFrame() const;
  double FrameTime() const;  // time of the current frame
  // Converts the current frame to BGRA, alpha 255, Width() x Height() pixels,
  // rows `pitch` bytes apart.  False without a frame.
  bool CopyFrame(uint8_t* dst, int pitch);
  // The last decoding problem seen (empty when none).
  const std::string& LastError() const;

 private:
  explicit Player(PlayerImpl* impl) : impl_(impl) {}
  PlayerImpl* impl_;
};

// ---------------------------------------------------------------------------
// Private temporary files: one folder of the process (mode 0700) below the
// system temporary folder, and files in it that only this user can read.

// Makes the folder (once) and returns it; empty when it cannot be made.
const std::string& PrivateTempFolder();
// Creates `name` in the private folder exclusively (an existing file or link
// is never followed or overwritten) and writes all bytes.  Returns the real
// path, or empty on failure (nothing is left behind then).
std::string WriteTempFile(const std::string& name, const void* data, size_t size);
// Deletes a file inside the private folder; false for any other path.
bool RemoveTempFile(const std::string& realPath);
// Removes the folder with whatever it still holds.
void RemovePrivateTempFolder();

}  // namespace movie
