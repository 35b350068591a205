// The eight movie channels: opening sources, play, stop, pause, the per-pass
// poll that shows new frames and acts on the end of a movie, and closing.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "files/files.h"
#include "graphics/graphics.h"
#include "movie/movie_internal.h"
#include "platform/host/host.h"

MovieChannel MovieChannelTable[kMovieChannelCount];
MovieResourceRef MovieChannelResources[kMovieChannelCount][kMovieSourceCount];
std::recursive_mutex RenderLock;
std::mutex MovieFrameLocks[kMovieChannelCount];
int MovieClosingFlag = 0;
int MoviesUnavailable = 0;

void (*MovieMasterVolumeHook)(int soundClass, int* left, int* right) = nullptr;
void (*MovieCursorRefreshHook)() = nullptr;
int (*MovieWindowActiveHook)() = nullptr;
void (*MovieRaiseWindowHook)() = nullptr;

namespace {

constexpr uint32_t kReportMovie = 0x10000000;
constexpr int kSoundClassSe = 1, kSoundClassBgm = 2;
// A closed movie brings the main window back in at most this many tries, one
// a pass (the main thread never sleeps for it).
constexpr int kForegroundTries = 20;
int g_foregroundTries = 0;
// After the picture's end the channel waits at most this long for its queued
// sound to be played.
constexpr double kSoundGrace = 0.5;

// Sources closed while their decoder was still busy: the decoder is let go
// once it has stopped, with the memory image it reads from.
struct RetiredSource {
  movie::Player* player;
  MovieResourceRef image;
  MovieFrameTextures* textures;
};
std::vector<RetiredSource> g_retired;

bool ValidChannel(int c) { return c >= 0 && c < kMovieChannelCount; }

void CopyPath(char* dst, const char* src) {
  size_t n = 0;
  if (src)
    for (; n + 1 < kMoviePathSize && src[n]; ++n) dst[n] = src[n];
  dst[n] = 0;
}

// The source whose pictures the channel shows: the first one with video.
MovieSourceState* VideoSource(const MovieChannel& ch) {
  for (int i = 0; i < ch.sourceCount; ++i)
    if (ch.sources[i] && ch.sources[i]->player->HasVideo()) return ch.sources[i];
  return nullptr;
}

void SetCellShown(int id, bool shown) {
  if (id < 0) return;
  CellDrawParams* c = LookupCell(id);
  if (!c) return;
  if (shown && c->visibleCount <= 0) c->visibleCount = 1;
  if (!shown) c->visibleCount = 0;
  c->changed = 1;
}

// Opens the player of source `index` from its memory image, its temporary
// copy or the file found on disk.
movie::Player* OpenSourcePlayer(int channel, int index, const char* path, int32_t openFlags, std::string* error) {
  const MovieResourceRef& res = MovieChannelResources[channel][index];
  if ((openFlags & kMovieOpenMemory) && res && res->image)
    return movie::Player::OpenMemory(static_cast<const uint8_t*>(res->image), res->size, error);
  if ((openFlags & kMovieOpenTempFile) && res && !res->tempPath.empty())
    return movie::Player::OpenPath(res->tempPath, error);
  uint32_t size = 0;
  int fd = OpenGameFile(path, &size);
  if (fd < 0) {
    *error = "not found";
    return nullptr;
  }
  if (LastOpenFromArchive) {
    // An archived movie is played from its bytes (unscrambled on the way).
    CloseGameFile(fd);
    *error = "archived movie without a memory image";
    return nullptr;
  }
  const off_t base = lseek(fd, 0, SEEK_CUR);
  return movie::Player::OpenDescriptor(fd, base < 0 ? 0 : base, size, error);
}

// Builds source `index` of an open channel; null when it cannot be played.
MovieSourceState* MakeSource(int channel, int index, const char* path, int32_t openFlags) {
  std::string error;
  movie::Player* player = OpenSourcePlayer(channel, index, path, openFlags, &error);
  if (!player) {
    ReportError(0, kReportMovie, "Movie Load Error:[%s]", path);
    return nullptr;
  }
  // On the virtual clock every pass waits for the frames and sound it needs,
  // so a headless run repeats exactly; on the real clock nothing waits.
  player->SetStepMode(host::IsVirtualClock());
  auto* s = new MovieSourceState;
  s->player = player;
  s->resource = MovieChannelResources[channel][index];
  s->audio = OpenMovieAudio(player);
  return s;
}

// Lets a source go without waiting for its decoder: the sound stops at once,
// the decoder is asked to end and is collected by a later pass.
void RetireSource(int channel, MovieSourceState* s) {
  CloseMovieAudio(s->audio);
  s->audio = nullptr;
  s->player->RequestStop();
  // A temporary copy may go now (the decoder holds the file open); a memory
  // image and the frame textures stay until the decoder is done with them.
  g_retired.push_back({s->player, s->resource && s->resource->image ? s->resource : nullptr,
                       HoldMovieFrameTextures(channel, s->player)});
  s->player = nullptr;
  delete s;
}

int64_t TimelineSample(movie::Player* p, double now) { return std::llround(p->Timeline(now) * movie::kAudioRate); }

// Tears a channel down whether or not it holds a movie, and zeroes it.
void ReleaseChannel(int channel) {
  MovieChannel& ch = MovieChannelTable[channel];
  for (MovieSourceState*& s : ch.sources) {
    if (s) RetireSource(channel, s);
    s = nullptr;
  }
  for (MovieResourceRef& r : MovieChannelResources[channel]) r.reset();
  FreeMovieFrameSurface(channel);
  std::memset(&ch, 0, sizeof ch);
}

void ShowCurrentFrame(int channel) {
  MovieSourceState* v = VideoSource(MovieChannelTable[channel]);
  if (v && v->player->HasFrame()) ShowMovieFrame(channel, v->player);
}

void RunSources(MovieChannel& ch, bool run) {
  const double now = MovieNow();
  for (int i = 0; i < ch.sourceCount; ++i)
    if (ch.sources[i]) RunMovieSource(ch.sources[i], run, now);
}

// One try a pass at bringing the main window back after a close.
void ServiceForeground() {
  if (g_foregroundTries <= 0) return;
  if (!MovieWindowActiveHook || !MovieRaiseWindowHook || MovieWindowActiveHook()) {
    g_foregroundTries = 0;
  } else {
    MovieRaiseWindowHook();
    --g_foregroundTries;
  }
  if (g_foregroundTries == 0) MovieClosingFlag = 0;
}

}  // namespace

void RunMovieSource(MovieSourceState* s, bool run, double now) {
  if (run)
    s->player->Play(now);
  else
    s->player->Pause(now);
  RunMovieAudio(s->audio, run, TimelineSample(s->player, now));
}

void SeekMovieSource(MovieSourceState* s, double seconds, double now) {
  s->player->Seek(seconds, now);
  SeekMovieAudio(s->audio, TimelineSample(s->player, now));
}

void ReapRetiredMovies(bool wait) {
  size_t kept = 0;
  for (RetiredSource& r : g_retired) {
    if (wait || r.player->Stopped()) {
      delete r.player;  // joins a decoder that has already ended: no wait
      r.image.reset();
      DropMovieFrameTextures(r.textures);
    } else {
      g_retired[kept++] = std::move(r);
    }
  }
  g_retired.resize(kept);
}

MovieFileResource::~MovieFileResource() {
  FreeFile(image);
  if (!tempPath.empty()) RemoveTempMovieFile(tempPath.c_str());
}

MovieSourceState::~MovieSourceState() {
  CloseMovieAudio(audio);
  delete player;
}

double MovieNow() { return host::NowSeconds(); }

int OpenMovie(int channel, const char* path, int32_t openFlags) {
  if (MoviesUnavailable || !ValidChannel(channel) || !path) return 0;
  CloseMovie(channel);
  MovieChannel& ch = MovieChannelTable[channel];
  ch.number = channel;
  const int index = ch.sourceCount;
  MovieSourceState* s = MakeSource(channel, index, path, openFlags);
  if (!s) {
    ReleaseChannel(channel);
    return 0;
  }
  ch.sources[index] = s;
  ch.sourceCount = index + 1;
  ch.displayX = ch.displayY = 0;
  ch.loop = ch.playing = ch.paused = 0;
  CopyPath(ch.openedPaths[index], path);
  ch.openFlags[index] = openFlags;
  ch.displayMode = 1;
  ch.cellA = ch.cellB = -1;
  ch.open = 1;
  movie::Player* p = s->player;
  if (p->HasVideo()) {
    CreateMovieFrameSurface(channel, p);
    // The first picture is there before the movie runs.
    p->Update(MovieNow());
    ShowCurrentFrame(channel);
  }
  return 1;
}

int AddMovieSource(int channel, const char* path, int32_t openFlags, int, int, int, int) {
  if (MoviesUnavailable || !ValidChannel(channel) || !path) return 0;
  MovieChannel& ch = MovieChannelTable[channel];
  if (!ch.open) return 0;
  const int index = ch.sourceCount;
  if (index >= kMovieSourceCount) return 1;
  CopyPath(ch.openedPaths[index], path);
  ch.openFlags[index] = openFlags;
  const bool hadVideo = VideoSource(ch) != nullptr;
  MovieSourceState* s = MakeSource(channel, index, path, openFlags);
  if (!s) {
    MovieChannelResources[channel][index].reset();
    ch.memoryImages[index] = nullptr;
    ch.memorySizes[index] = 0;
    return 1;
  }
  // The first source with a picture gets the frame surface (before its
  // decoder starts, so it converts into the surface's textures).
  const bool shows = !hadVideo && s->player->HasVideo();
  if (shows) CreateMovieFrameSurface(channel, s->player);
  const double now = MovieNow();
  SeekMovieSource(s, MoviePosition(channel), now);
  if (ch.playing && !ch.paused) RunMovieSource(s, true, now);
  SetMovieAudioVolume(s->audio, ch.volume, ch.balance);
  ch.sources[index] = s;
  ch.sourceCount = index + 1;
  if (shows) {
    s->player->Update(now);
    ShowCurrentFrame(channel);
  }
  return 1;
}

void CloseMovie(int channel) { CloseMovieChannel(channel); }

int CloseMovieChannel(int channel) {
  if (channel == -1) {
    int any = 0;
    for (int c = 0; c < kMovieChannelCount; ++c) any |= CloseMovieChannel(c);
    return any;
  }
  if (!ValidChannel(channel) || !MovieChannelTable[channel].open) return 0;
  MovieClosingFlag = 1;
  StopMovie(channel);
  ReleaseChannel(channel);
  // The main window comes back: a try now, the rest on the following passes
  // (the flag stays up meanwhile, so the focus this takes is not mistaken
  // for the player leaving the game).
  g_foregroundTries = kForegroundTries;
  ServiceForeground();
  NoDrawValue = 0;
  return 1;
}

void CloseAllMovies() {
  for (int c = 0; c < kMovieChannelCount; ++c) {
    CloseMovie(c);
    ReleaseChannel(c);
  }
  // The device is about to be reset or deleted: no frame texture may be left
  // with a decoder (each has been asked to stop, so this is one step at most).
  ReapRetiredMovies(true);
}

int SetMovieDisplay(int channel, int surface, int x, int y, int width, int height, int mode) {
  if (!ValidChannel(channel) || !MovieChannelTable[channel].open) return 0;
  MovieChannel& ch = MovieChannelTable[channel];
  ch.displaySurface = surface;
  ch.displayX = x;
  ch.displayY = y;
  ch.displayWidth = width;
  ch.displayHeight = height;
  ch.displayMode = mode;
  return 1;
}

int SetMovieLoop(int channel, int flag) {
  if (!ValidChannel(channel) || !MovieChannelTable[channel].open) return 0;
  MovieChannelTable[channel].loop = flag;
  return 1;
}

int PlayMovie(int channel, int cellA, int cellB) {
  if (MoviesUnavailable || !ValidChannel(channel) || !MovieChannelTable[channel].open) return 0;
  MovieChannel& ch = MovieChannelTable[channel];
  // Movies named "ef..." are sound effects; the rest play at the music level.
  const char* file = GetPathFileName(ch.foundPaths[0]);
  const int soundClass = strncasecmp(file, "ef", 2) == 0 ? kSoundClassSe : kSoundClassBgm;
  int left = 100, right = 100;
  if (MovieMasterVolumeHook) MovieMasterVolumeHook(soundClass, &left, &right);
  const int l = left * 100 - 10000, r = right * 100 - 10000;
  ch.volume = std::max(l, r);
  ch.balance = r - l;
  for (int i = 0; i < ch.sourceCount; ++i)
    if (ch.sources[i]) SetMovieAudioVolume(ch.sources[i]->audio, ch.volume, ch.balance);
  ch.playing = 1;
  ch.paused = 0;
  ch.cellA = cellA;
  ch.cellB = cellB;
  RunSources(ch, true);
  return 1;
}

int StopMovie(int channel) {
  if (channel == -1) {
    int any = 0;
    for (int c = 0; c < kMovieChannelCount; ++c) any |= StopMovie(c);
    return any;
  }
  if (!ValidChannel(channel) || !MovieChannelTable[channel].open) return 0;
  MovieChannel& ch = MovieChannelTable[channel];
  SetCellShown(ch.cellA, false);
  SetCellShown(ch.cellB, false);
  RunSources(ch, false);
  ch.playing = 0;
  return 1;
}

int PauseMovie(int channel, int pause) {
  if (channel == -1) {
    int any = 0;
    for (int c = 0; c < kMovieChannelCount; ++c) any |= PauseMovie(c, pause);
    return any;
  }
  if (!ValidChannel(channel) || !MovieChannelTable[channel].open) return 0;
  MovieChannel& ch = MovieChannelTable[channel];
  if (pause && ch.playing && !ch.paused) {
    RunSources(ch, false);
    ch.paused = 1;
  } else if (!pause && ch.playing && ch.paused) {
    RunSources(ch, true);
    ch.paused = 0;
  }
  return 1;
}

int OnMovieFrame(int channel) {
  if (!ValidChannel(channel)) return 0;
  const MovieChannel& ch = MovieChannelTable[channel];
  SetCellShown(ch.cellA, true);
  SetCellShown(ch.cellB, true);
  // Every other cell showing the movie is drawn again as well.
  if (ch.displaySurface >= 0)
    for (int id = 0; id < CellCount; ++id)
      if (CellDrawParams* c = LookupCell(id); c && c->visibleCount > 0 && c->srcSurface == ch.displaySurface)
        c->changed = 1;
  return 1;
}

double MoviePosition(int channel) {
  if (!ValidChannel(channel)) return 0;
  const MovieChannel& ch = MovieChannelTable[channel];
  MovieSourceState* s = VideoSource(ch);
  if (!s && ch.sourceCount > 0) s = ch.sources[0];
  return s ? s->player->Position(MovieNow()) : 0;
}

int PollMovies() {
  ReapRetiredMovies(false);
  ServiceForeground();
  int found = 0;
  const double now = MovieNow();
  for (int c = 0; c < kMovieChannelCount; ++c) {
    MovieChannel& ch = MovieChannelTable[c];
    if (!ch.open) continue;
    const bool running = ch.playing && !ch.paused;
    if (running) found = 1;
    MovieSourceState* video = VideoSource(ch);
    // One source loops by itself, without a seam; a channel of several
    // starts them all again once every one has ended.
    const bool loopInPlayer = ch.loop && ch.sourceCount == 1;
    bool newFrame = false, complete = true;
    for (int i = 0; i < ch.sourceCount; ++i) {
      MovieSourceState* s = ch.sources[i];
      if (!s) continue;
      movie::Player* p = s->player;
      p->SetLoop(loopInPlayer);
      const int r = p->Update(now);
      ServiceMovieAudio(s->audio, TimelineSample(p, now));
      if (s == video && (r & movie::kNewFrame)) newFrame = true;
      // The end is there once the sound queued up to it has been played too.
      if (!(r & movie::kEnded) ||
          (!MovieAudioFinished(s->audio, p->EndSample()) &&
           p->Timeline(now) < static_cast<double>(p->EndSample()) / movie::kAudioRate + kSoundGrace))
        complete = false;
    }
    if (newFrame) {
      ShowMovieFrame(c, video->player);
      if (ch.playing) OnMovieFrame(c);
    }
    if (!running || !complete) continue;
    if (ch.loop) {
      for (int i = 0; i < ch.sourceCount; ++i)
        if (MovieSourceState* s = ch.sources[i]) SeekMovieSource(s, 0.0, now);
      if (video && (video->player->Update(now) & movie::kNewFrame)) {
        ShowMovieFrame(c, video->player);
        OnMovieFrame(c);
      }
    } else {
      StopMovie(c);
      CloseMovie(c);
    }
  }
  if (MovieCursorRefreshHook) MovieCursorRefreshHook();
  return found;
}

int FindMovieBySurface(int surface) {
  for (int c = 0; c < kMovieChannelCount; ++c) {
    const MovieChannel& ch = MovieChannelTable[c];
    if (ch.open && ch.playing && ch.displaySurface == surface) return c;
  }
  return -1;
}

void LockMovieFrame(int channel) {
  if (ValidChannel(channel)) MovieFrameLocks[channel].lock();
}
void UnlockMovieFrame(int channel) {
  if (ValidChannel(channel)) MovieFrameLocks[channel].unlock();
}
