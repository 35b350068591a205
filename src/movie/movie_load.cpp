// Loading a movie by name: the resource search, and for a movie inside an
// archive its bytes kept in memory or copied to a private temporary file.
#include <algorithm>
#include <cstring>
#include <memory>

#include "files/files.h"
#include "movie/movie_internal.h"

namespace {

constexpr uint32_t kReportMovie = 0x10000000;

bool ValidChannel(int c) { return c >= 0 && c < kMovieChannelCount; }

// Steps 2 to 4 of a load for source `index`: finds the file and prepares what
// OpenMovie opens.  `path` receives the path to open.  1/0.
int PrepareSource(int channel, int index, const char* name, int32_t loadFlags, char* path) {
  MovieChannel& ch = MovieChannelTable[channel];
  char found[kMoviePathSize] = {};
  uint32_t where = 0;
  if (!name || !*name || !LocateResourceFile(found, kMoviePathSize, &where, name, "Movie", kLocateDefault)) {
    ReportError(0, kReportMovie, "Movie Load Error:[%s]", name ? name : "");
    return 0;
  }
  std::memcpy(ch.foundPaths[index], found, kMoviePathSize);
  std::memcpy(path, found, kMoviePathSize);
  MovieChannelResources[channel][index].reset();
  ch.memoryImages[index] = nullptr;
  ch.memorySizes[index] = 0;
  if (!(where & kFoundInArchive)) return 1;
  uint32_t size = 0;
  void* data = LoadFile(found, &size, 0, 0, LoadKind::Movie);
  if (!data) {
    ReportError(0, kReportMovie, "Movie Load Error:[%s]", found);
    return 0;
  }
  auto res = std::make_shared<MovieFileResource>();
  if (loadFlags & kMovieLoadTempFile) {
    res->tempPath = AddTempMovieFile(GetPathExtension(found), data, size);
    FreeFile(data);
    if (res->tempPath.empty()) {
      ReportError(0, kReportMovie, "Movie Load Error:[%s]", found);
      return 0;
    }
    size_t n = std::min(res->tempPath.size(), static_cast<size_t>(kMoviePathSize - 1));
    std::memcpy(path, res->tempPath.data(), n);
    path[n] = 0;
  } else {
    // Without either flag an archived movie could not be opened at all; it is
    // kept in memory as with the memory flag.
    res->image = data;
    res->size = size;
    ch.memoryImages[index] = data;
    ch.memorySizes[index] = size;
  }
  MovieChannelResources[channel][index] = std::move(res);
  return 1;
}

int32_t OpenFlagsFor(int channel, int index, int32_t loadFlags) {
  const MovieResourceRef& r = MovieChannelResources[channel][index];
  int32_t flags = loadFlags >> 16;
  if (r && r->image) flags = (flags & ~kMovieOpenTempFile) | kMovieOpenMemory;
  if (r && !r->tempPath.empty()) flags = (flags & ~kMovieOpenMemory) | kMovieOpenTempFile;
  return flags;
}

}  // namespace

int LoadMovie(int channel, const char* name, int surface, int x, int y, int width, int height, int32_t loadFlags,
              int loop, int cellA, int cellB) {
  if (MoviesUnavailable || !ValidChannel(channel)) return 0;
  CloseMovie(channel);
  char path[kMoviePathSize];
  if (!PrepareSource(channel, 0, name, loadFlags, path)) return 0;
  // A movie that cannot be opened is reported as a failed load.
  if (!OpenMovie(channel, path, OpenFlagsFor(channel, 0, loadFlags))) return 0;
  SetMovieDisplay(channel, surface, x, y, width, height, loadFlags & 0xFFFF);
  SetMovieLoop(channel, loop);
  PlayMovie(channel, cellA, cellB);
  return 1;
}

int LoadMovieSource(int channel, const char* name, int surface, int x, int y, int width, int height,
                    int32_t loadFlags, int loop) {
  if (MoviesUnavailable || !ValidChannel(channel)) return 0;
  MovieChannel& ch = MovieChannelTable[channel];
  const int index = ch.open ? ch.sourceCount : 0;
  if (index >= kMovieSourceCount) return 0;
  char path[kMoviePathSize];
  if (!PrepareSource(channel, index, name, loadFlags, path)) return 0;
  if (ch.open) return AddMovieSource(channel, path, OpenFlagsFor(channel, index, loadFlags), x, y, width, height);
  if (!OpenMovie(channel, path, OpenFlagsFor(channel, 0, loadFlags))) return 0;
  SetMovieDisplay(channel, surface, x, y, width, height, loadFlags & 0xFFFF);
  SetMovieLoop(channel, loop);
  return 1;
}
