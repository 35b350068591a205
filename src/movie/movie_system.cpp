// The movie layer's life: start-up and shutdown, the support test, the
// suspend stack around display changes, and the locked render.
#include <algorithm>
#include <cstring>

#include "graphics/graphics.h"
#include "movie/movie_internal.h"

namespace {

MovieRenderHook g_render = nullptr;

constexpr int kSuspendDepth = 4;
// A saved copy of the table, with shared hold of the memory images and
// temporary copies of the channels it suspended, so they outlive a close of
// the live channel until the copy is resumed or dropped.
struct SavedTable {
  MovieChannel channels[kMovieChannelCount];
  MovieResourceRef resources[kMovieChannelCount][kMovieSourceCount];
};
SavedTable g_stack[kSuspendDepth];
int g_depth = 0;

void ClearSaved(SavedTable& t) {
  std::memset(t.channels, 0, sizeof t.channels);
  for (auto& row : t.resources)
    for (MovieResourceRef& r : row) r.reset();
}

void ClearSuspendStack() {
  for (SavedTable& t : g_stack) ClearSaved(t);
  g_depth = 0;
}

int32_t FindBySurface(int32_t surface) { return FindMovieBySurface(surface); }
void FrameLock(int32_t channel, bool lock) {
  if (lock)
    LockMovieFrame(channel);
  else
    UnlockMovieFrame(channel);
}

int64_t ToHundredNs(double seconds) { return static_cast<int64_t>(std::clamp(seconds, 0.0, 1e9) * 1e7 + 0.5); }

// Reopens a suspended channel from its saved copy (the channel was closed).
void ReopenSaved(int c, const MovieChannel& saved, const MovieResourceRef* resources) {
  MovieChannel& live = MovieChannelTable[c];
  for (int i = 0; i < kMovieSourceCount; ++i) {
    std::memcpy(live.foundPaths[i], saved.foundPaths[i], kMoviePathSize);
    std::memcpy(live.openedPaths[i], saved.openedPaths[i], kMoviePathSize);
    live.memoryImages[i] = saved.memoryImages[i];
    live.memorySizes[i] = saved.memorySizes[i];
    MovieChannelResources[c][i] = resources[i];
  }
  if (!OpenMovie(c, saved.openedPaths[0], saved.openFlags[0])) return;
  SetMovieDisplay(c, saved.displaySurface, saved.displayX, saved.displayY, saved.displayWidth, saved.displayHeight,
                  saved.displayMode);
  SetMovieLoop(c, saved.loop);
  for (int i = 1; i < saved.sourceCount; ++i)
    AddMovieSource(c, saved.openedPaths[i], saved.openFlags[i], saved.displayX, saved.displayY,
                   saved.displayWidth, saved.displayHeight);
  // Found paths of the further sources were put back above; OpenMovie and
  // AddMovieSource keep them.
  PlayMovie(c, saved.cellA, saved.cellB);
  const double now = MovieNow();
  const double position = static_cast<double>(saved.savedPosition) / 1e7;
  for (int i = 0; i < live.sourceCount; ++i)
    if (MovieSourceState* s = live.sources[i]) SeekMovieSource(s, position, now);
  if (saved.wasPaused) PauseMovie(c, 1);
}

}  // namespace

void InitMovieSystem() {
  ExitMovieSystem();
  CreateTempFileList();
  FindMovieBySurfaceHook = FindBySurface;
  MovieFrameLockHook = FrameLock;
}

void ExitMovieSystem() {
  for (int c = 0; c < kMovieChannelCount; ++c) CloseMovie(c);
  CloseAllMovies();
  ClearSuspendStack();
  ReapRetiredMovies(true);
  DestroyTempFileList();
}

int TestMovieSupport() {
  CloseMovie(0);
  const int ok = movie::DecodersAvailable() ? 1 : 0;
  MoviesUnavailable = ok ? 0 : 1;
  return ok;
}

int MovieDeviceHook() { return 1; }

void SuspendMovies() {
  if (g_depth >= kSuspendDepth) return;
  SavedTable& t = g_stack[g_depth];
  ClearSaved(t);
  for (int c = 0; c < kMovieChannelCount; ++c) {
    MovieChannel& ch = MovieChannelTable[c];
    if (!ch.open || !ch.playing) continue;
    if (!ch.suspended) {
      ch.savedPosition = ToHundredNs(MoviePosition(c));
      ch.wasPaused = ch.paused;
      PauseMovie(c, 1);
      ch.suspended = 1;
    }
    for (int i = 0; i < kMovieSourceCount; ++i) t.resources[c][i] = MovieChannelResources[c][i];
  }
  std::memcpy(t.channels, MovieChannelTable, sizeof t.channels);
  for (MovieChannel& saved : t.channels)
    for (MovieSourceState*& s : saved.sources) s = nullptr;  // the copy owns no decoder
  ++g_depth;
}

void ResumeMovies() {
  if (g_depth <= 0) return;
  SavedTable& t = g_stack[--g_depth];
  for (int c = 0; c < kMovieChannelCount; ++c) {
    const MovieChannel& saved = t.channels[c];
    if (!saved.open || !saved.playing || !saved.suspended) continue;
    MovieChannel& live = MovieChannelTable[c];
    const bool sameResources = [&] {
      for (int i = 0; i < kMovieSourceCount; ++i)
        if (MovieChannelResources[c][i] != t.resources[c][i]) return false;
      return true;
    }();
    if (live.open && live.suspended && live.sourceCount == saved.sourceCount && sameResources &&
        std::memcmp(live.openedPaths, saved.openedPaths, sizeof live.openedPaths) == 0) {
      // Still open where it was paused: it goes on without being rebuilt.
      PlayMovie(c, saved.cellA, saved.cellB);
      if (saved.wasPaused) PauseMovie(c, 1);
    } else {
      CloseMovie(c);
      ReopenSaved(c, saved, t.resources[c]);
    }
    live.suspended = 0;
  }
  ClearSaved(t);
}

void SetMovieRenderHook(MovieRenderHook hook) { g_render = hook; }

int RenderFrameLocked() {
  std::lock_guard<std::recursive_mutex> lock(RenderLock);
  if (g_render) g_render();
  return 1;
}

int MovieSuspendDepth() { return g_depth; }
