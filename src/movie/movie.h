// Services of the movie subsystem: eight movie channels whose frames land in
// surface slots MovieFrameSlotBase + n (the graphics core numbers the slots).
// Main thread unless said otherwise.
#pragma once

#include <cstdint>

constexpr int kMovieChannelCount = 8;

// Closes all channels and creates the list of temporary movie files.
void InitMovieSystem();
// Closes all channels, clears the table and the suspend stack, deletes the
// temporary movie files.
void ExitMovieSystem();
// Non-zero when a movie can be played at all (a test graph is built and torn
// down in channel 0).
int TestMovieSupport();
// Stops and releases a channel (-1 = all) with its sources and temporary files.
void CloseMovie(int channel);
// Closes the 8 channels and clears the table, leaving the suspend stack.
void CloseAllMovies();
// The movie layer's device hook: returns 1.
int MovieDeviceHook();
// Saves each playing channel's position on the suspend stack (4 levels) and
// pauses it / pops the stack and resumes what was playing.
void SuspendMovies();
void ResumeMovies();
// Non-zero when a channel is open and not stopped; drains the channels' events.
int PollMovies();
// Runs the application's render-and-present inside RenderLock; returns 1.
// The application installs the render call.
using MovieRenderHook = int (*)();
void SetMovieRenderHook(MovieRenderHook hook);
int RenderFrameLocked();
// The open, playing channel showing the surface, else -1.
int FindMovieBySurface(int surface);
// The channel's frame lock, held around drawing its frame surface.
void LockMovieFrame(int channel);
void UnlockMovieFrame(int channel);
// Set while the movies are being closed (the focus-loss switch waits for it).
extern int MovieClosingFlag;

// Script command MovieS (argument text in; reports through VmStatus and NextPc).
void CmdMovieS(const char* args);

// ---------------------------------------------------------------------------
// The channels themselves (the script command and the sound commands use
// these; channel numbers outside 0..7 do nothing and return 0).

constexpr int kMovieSourceCount = 4;
constexpr int kMoviePathSize = 260;
// Load flags: keep an archived movie in memory / copy it to a temporary file;
// the low 16 bits are the display mode.  Open flags are these >> 16.
constexpr int32_t kMovieLoadMemory = 0x10000;
constexpr int32_t kMovieLoadTempFile = 0x20000;
constexpr int32_t kMovieOpenMemory = 0x1;
constexpr int32_t kMovieOpenTempFile = 0x2;

struct MovieSourceState;  // the decoder of one source (inside the movie layer)

struct MovieChannel {
  int32_t number;
  char foundPaths[kMovieSourceCount][kMoviePathSize];   // as the locator found them
  char openedPaths[kMovieSourceCount][kMoviePathSize];  // what was opened (a temporary copy or the found path)
  int32_t openFlags[kMovieSourceCount];
  void* memoryImages[kMovieSourceCount];
  uint32_t memorySizes[kMovieSourceCount];
  int32_t displayMode;
  int32_t displaySurface, displayX, displayY, displayWidth, displayHeight;
  int32_t loop, playing, paused;
  int32_t cellA, cellB;  // -1 = none
  int32_t suspended, wasPaused;
  int32_t volume, balance;  // hundredths of a decibel, as set by PlayMovie
  MovieSourceState* sources[kMovieSourceCount];
  int32_t sourceCount;
  int32_t open;             // the channel holds a movie
  int64_t savedPosition;    // 100 ns units, saved by SuspendMovies
};
extern MovieChannel MovieChannelTable[kMovieChannelCount];

// Set when the start-up test found no movie support: every open, play and load
// then does nothing and returns 0.
extern int MoviesUnavailable;

int LoadMovie(int channel, const char* name, int surface, int x, int y, int width, int height, int32_t loadFlags,
              int loop, int cellA, int cellB);
int LoadMovieSource(int channel, const char* name, int surface, int x, int y, int width, int height,
                    int32_t loadFlags, int loop);
int OpenMovie(int channel, const char* path, int32_t openFlags);
int AddMovieSource(int channel, const char* path, int32_t openFlags, int x, int y, int width, int height);
int SetMovieDisplay(int channel, int surface, int x, int y, int width, int height, int mode);
int SetMovieLoop(int channel, int flag);
int PlayMovie(int channel, int cellA, int cellB);
int StopMovie(int channel);
int PauseMovie(int channel, int pause);
// Shows cells a and b of the channel (called for every new frame).
int OnMovieFrame(int channel);
// Play position of a channel in seconds (0 without a movie).
double MoviePosition(int channel);

// What the movie layer asks of the layers around it; all may stay null.
// The master volume pair of a sound class (1 sound effects, 2 music), 0..100.
extern void (*MovieMasterVolumeHook)(int soundClass, int* left, int* right);
// The forced cursor refresh after the channels' events were drained.
extern void (*MovieCursorRefreshHook)();
// 1 while the main window is active and not minimised; with it installed,
// CloseMovie brings the window back (a bounded number of tries).
extern int (*MovieWindowActiveHook)();
extern void (*MovieRaiseWindowHook)();
