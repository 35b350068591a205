// No movie: nothing ever plays; the locked render still renders.
#include "movie/movie.h"

// Satisfies the movie interface with empty bodies and fixed results; the installed render hook is
// its only working state.
int MovieClosingFlag = 0;

namespace {
MovieRenderHook g_render = nullptr;
}

void InitMovieSystem() {}
void ExitMovieSystem() {}
int TestMovieSupport() { return 1; }
void CloseMovie(int) {}
void CloseAllMovies() {}
int MovieDeviceHook() { return 1; }
void SuspendMovies() {}
void ResumeMovies() {}
int PollMovies() { return 0; }
void SetMovieRenderHook(MovieRenderHook hook) { g_render = hook; }
// The hook's own result is dropped, so callers get 1 even before one is installed.
int RenderFrameLocked() {
  if (g_render) g_render();
  return 1;
}
// Channel 0 is valid, so no match must be -1.
int FindMovieBySurface(int) { return -1; }
void LockMovieFrame(int) {}
void UnlockMovieFrame(int) {}
void CmdMovieS(const char*) {}
