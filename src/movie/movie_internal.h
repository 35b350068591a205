// Inside the movie layer: the decoders behind each source, the shared
// ownership of memory images and temporary copies, the frame surfaces, the
// temporary-file list and the audio seam.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "movie/movie.h"
#include "platform/movie/movie.h"

// A memory image or a temporary copy a source was opened from.  It lives as
// long as a channel or a suspended copy of one still needs it, and frees the
// image / deletes the file when the last holder lets go.
struct MovieFileResource {
  void* image = nullptr;   // from LoadFile
  uint32_t size = 0;
  std::string tempPath;    // real path of a temporary copy
  ~MovieFileResource();
};
using MovieResourceRef = std::shared_ptr<MovieFileResource>;

struct MovieAudioStream;  // the movie's voice in the mixer

struct MovieSourceState {
  movie::Player* player = nullptr;
  MovieResourceRef resource;
  MovieAudioStream* audio = nullptr;
  ~MovieSourceState();
};

// The resources of each channel's sources (the channel record keeps the raw
// pointers the scripts' view of it needs).
extern MovieResourceRef MovieChannelResources[kMovieChannelCount][kMovieSourceCount];

// Every device and surface access of the frame sink, and the application's
// locked render, run under this lock.
extern std::recursive_mutex RenderLock;
extern std::mutex MovieFrameLocks[kMovieChannelCount];

// CloseMovie with its result: 1, or 0 for a channel without a movie.
int CloseMovieChannel(int channel);

// Closed sources whose decoders are still winding down; `wait` joins them
// all (shutdown), otherwise only those already done are let go.
void ReapRetiredMovies(bool wait);

// Source control that keeps the sound with the picture: run or stop the
// clock, or move it (seconds into the movie).
void RunMovieSource(MovieSourceState* s, bool run, double now);
void SeekMovieSource(MovieSourceState* s, double seconds, double now);

// Copies on the suspend stack (0..4).
int MovieSuspendDepth();

// Seconds on the engine's clock (the virtual clock in the headless backend).
double MovieNow();

// ---- Frame sink ----------------------------------------------------------
// Makes the channel's frame surface MovieFrameSlotBase + channel at the
// player's video size (a power-of-two texture when the device asks for one),
// with a texture for each of the player's picture buffers, lent to the
// player to convert into.  1/0.
int CreateMovieFrameSurface(int channel, movie::Player* player);
// Shows the player's current frame in the surface, under the frame lock.
int ShowMovieFrame(int channel, movie::Player* player);
void FreeMovieFrameSurface(int channel);
// The textures lent to `player`, held for a decoder that is still winding
// down after its channel closed (null when it has none).
struct MovieFrameTextures;
MovieFrameTextures* HoldMovieFrameTextures(int channel, movie::Player* player);
void DropMovieFrameTextures(MovieFrameTextures* hold);

// ---- Temporary files -------------------------------------------------------
constexpr int kTempFileListSize = 256;
void CreateTempFileList();
void DestroyTempFileList();  // deletes every listed file
// Writes a new temporary copy named after the movie's extension; its real
// path, empty on failure (also when the list is full: no file is left behind).
std::string AddTempMovieFile(const char* extension, const void* data, uint32_t size);
// Deletes a listed file (case-insensitive match) and frees its entry.
int RemoveTempMovieFile(const char* path);
int TempMovieFileCount();

// ---- Audio ------------------------------------------------------------------
// A stream buffer in the mixer for one source (none while the mixer is not
// open, or the source has no sound): the player's sink places the sound in
// it on the movie clock.  Positions are samples of the player's timeline.
// Volume and balance in hundredths of a decibel (-10000..0, -10000..10000).
MovieAudioStream* OpenMovieAudio(movie::Player* player);
void SetMovieAudioVolume(MovieAudioStream* s, int volume, int balance);
// Starts or stops the sound with the movie, the clock standing at `position`.
void RunMovieAudio(MovieAudioStream* s, bool run, int64_t position);
// The movie jumped to `position`: whatever was queued goes.
void SeekMovieAudio(MovieAudioStream* s, int64_t position);
// Called every pass: clears what the mixer has played and keeps the sound on
// the clock.
void ServiceMovieAudio(MovieAudioStream* s, int64_t position);
// The movie ends at `end`: nothing after it plays.  True once the sound up to
// there has been played (and for no stream).
bool MovieAudioFinished(MovieAudioStream* s, int64_t end);
void CloseMovieAudio(MovieAudioStream* s);
