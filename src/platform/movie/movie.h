// The movie module: demuxes and decodes a movie file, from a file descriptor
// or from bytes held in memory, into BGRA frames at the movie's own size and
// 44100 Hz 16-bit stereo audio.  Time is handed in by the caller (seconds of
// whatever clock it runs on), so a run on the virtual clock repeats exactly.
//
// Each player decodes on one worker thread of its own: the worker reads the
// file ahead of the picture into bounded queues per stream, decodes and
// converts a few pictures ahead, and hands finished pictures and sound to the
// thread that calls Update, which only copies them out.  A Player object is
// used by one thread at a time (the worker is its own business).
//
// The timeline: seconds (or 44100 Hz samples) from the movie's start.  A
// looping player plays on past the end into the next pass without a seam, so
// its timeline keeps growing; Position tells the place inside the pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace movie {

constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;
// Frames larger than this (either side) are refused as broken input.
constexpr int kMaxFrameSide = 4096;
// Pictures are converted ahead into this many buffers: one holds the current
// frame, the others wait for their time (at 30 frames a second, 100 ms of
// slack for the worker).
constexpr int kPictureBuffers = 4;

// Where decoded sound goes.  `write` is offered `count` interleaved stereo
// frames whose first one belongs at sample `start` of the timeline, and
// answers how many of them it took (sound already past counts as taken).
// What it does not take is offered again on the next Update.  Called from
// Update only.
struct AudioSink {
  void* user = nullptr;
  int (*write)(void* user, const int16_t* frames, int count, int64_t start) = nullptr;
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
  // Plays bytes the caller keeps alive (and unchanged) until the player is
  // gone (or Stopped(), after RequestStop).
  static Player* OpenMemory(const uint8_t* data, size_t size, std::string* error);
  // Stops the worker and waits for it.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  bool HasVideo() const;
  bool HasAudio() const;
  int Width() const;   // 0 without video
  int Height() const;
  double FrameDuration() const;  // seconds; 1/25 when the file does not say

  void SetAudioSink(const AudioSink& sink);
  // Hands the player kPictureBuffers buffers of the caller's to convert the
  // pictures into (BGRA, Height() rows of Width() pixels, `pitch` bytes
  // apart), so a frame never needs copying; they must stay valid until the
  // player is gone or Stopped().  Only before the first Update or Seek (the
  // worker starts with that); false then.  Without them the player keeps
  // buffers of its own.
  bool SetPictureBuffers(uint8_t* const* buffers, int pitch);
  // Step mode (the default): Update waits for the worker until it has all the
  // position needs (the frame due and the sound just after it), so the same
  // clock gives the same frames and sound however fast the worker runs.
  // Off, Update takes what is ready and never waits (the real clock).
  void SetStepMode(bool on);
  // Looping: at the end the movie goes on with its start, on the same
  // timeline.  May change at any time; a pass that has begun ahead of the
  // clock is dropped when looping is switched off before it is reached.
  void SetLoop(bool on);

  // The clock: Play starts (or resumes) the position running from `now`,
  // Pause freezes it.  A new player stands paused at 0.
  void Play(double now);
  void Pause(double now);
  bool Running() const;
  // Seconds into the current pass.
  double Position(double now) const;
  // The place on the timeline.
  double Timeline(double now) const;
  // Moves the position (seconds from the start; the timeline starts again
  // there).  The worker catches up; a file that cannot be positioned is
  // read again from its start.
  void Seek(double seconds, double now);

  // Takes what is due at `now`: kNewFrame and kEnded bits.
  int Update(double now);
  bool HasFrame() const;
  double FrameTime() const;  // the current frame's time inside its pass
  // The buffer the current frame is in: 0..kPictureBuffers-1, -1 for none.
  int CurrentPicture() const;
  // Copies the current frame (BGRA, alpha 255, Width() x Height() pixels)
  // to rows `pitch` bytes apart.  False without a frame.
  bool CopyFrame(uint8_t* dst, int pitch) const;
  // After kEnded: the timeline sample where the movie ended.
  int64_t EndSample() const;
  // The last decoding problem seen (empty when none).
  std::string LastError() const;

  // Asks the worker to end without waiting for it; once Stopped(), deleting
  // the player does not wait.
  void RequestStop();
  bool Stopped() const;

 private:
  explicit Player(PlayerImpl* impl) : impl_(impl) {}
  static Player* Launch(PlayerImpl* impl, std::string* error);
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
