// Services of the movie subsystem: eight movie channels whose frames land in
// surface slots MovieFrameSlotBase + n (the graphics core numbers the slots).
// Main thread unless said otherwise.
#pragma once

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
