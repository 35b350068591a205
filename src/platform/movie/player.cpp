// The caller's side of a player: the clock, and taking over what the worker
// has finished: the pictures due, the sound (handed to the sink, which places
// it by its time stamp), the pass boundaries of a loop and the end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/movie/player_internal.h"

namespace movie {

namespace {

constexpr size_t kMaxLibraryBlock = 256u << 20;

void InitLibraryOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    av::av_log_set_level(AV_LOG_QUIET);
    // No single block of the library may be larger than this: a size field
    // of a crafted file then fails the open instead of taking gigabytes.  (A
    // frame at the largest size allowed needs 64 MiB.)
    av::av_max_alloc(kMaxLibraryBlock);
  });
}

double SampleSeconds(int64_t s) { return static_cast<double>(s) / kAudioRate; }

}  // namespace

void PlayerImpl::TakeFacts() {
  facts.hasVideo = dec.vIndex >= 0;
  facts.hasAudio = dec.aIndex >= 0;
  facts.width = facts.hasVideo ? dec.width : 0;
  facts.height = facts.hasVideo ? dec.height : 0;
  facts.frameDur = dec.frameDur;
  const size_t bytes = static_cast<size_t>(facts.width) * facts.height * 4;
  for (int i = 0; i < kPicturePool; ++i) {
    Picture& p = sh.pool[i];
    p.own.assign(bytes, 0);
    p.data = p.own.data();
    p.pitch = facts.width * 4;
    sh.freePictures.push_back(kPicturePool - 1 - i);
  }
}

// The worker starts with the first Update or Seek, once the picture buffers
// are settled.
bool PlayerImpl::StartWorker() {
  if (started) return true;
  started = true;
  try {
    worker = std::thread([this] {
      dec.Run();
      std::lock_guard<std::mutex> lk(sh.lock);
      exited = true;
      sh.toCaller.notify_all();
    });
  } catch (...) {
    exited = true;
    return false;
  }
  return true;
}

PlayerImpl::~PlayerImpl() {
  {
    std::lock_guard<std::mutex> lk(sh.lock);
    sh.stop = true;
  }
  sh.toWorker.notify_all();
  if (worker.joinable()) worker.join();
  dec.CloseFormat();
  if (dec.src.fd >= 0) close(dec.src.fd);
}

// Everything the position needs is there, or will never come.
bool PlayerImpl::Settled(double pos) const {
  if (sh.seekPending || sh.ackGen != sh.gen) return false;
  const double posSamples = (pos + kDueSlack) * kAudioRate;
  if (facts.hasVideo) {
    const bool beyond = !sh.readyPictures.empty() && sh.pool[sh.readyPictures.back()].time > pos + kDueSlack;
    if (!beyond && !(sh.videoDrained && posSamples < static_cast<double>(sh.passEndBound))) return false;
  }
  if (facts.hasAudio) {
    const int64_t need = std::llround((pos + kAudioLead) * kAudioRate);
    if (sh.soundCovered < need && !(sh.audioDrained && need <= sh.passEndBound)) return false;
  }
  return true;
}

// Pass boundaries the clock has reached: a loop moves into the next pass;
// with looping switched off the movie ends there.
void PlayerImpl::CrossPasses(double pos) {
  while (!sh.passEnds.empty()) {
    passEnds.push_back(sh.passEnds.front());
    sh.passEnds.pop_front();
  }
  while (!ended && !passEnds.empty() && pos + kDueSlack >= SampleSeconds(passEnds.front())) {
    if (loop) {
      passStart = SampleSeconds(passEnds.front());
      passEnds.pop_front();
    } else {
      ended = true;
      endSample = passEnds.front();
      passEnds.clear();
    }
  }
}

bool PlayerImpl::TakeDuePictures(double pos) {
  const double limit = ended ? SampleSeconds(endSample) : INFINITY;
  bool changed = false;
  while (!sh.readyPictures.empty()) {
    const int index = sh.readyPictures.front();
    const Picture& p = sh.pool[index];
    if (p.time > pos + kDueSlack || p.time >= limit) break;
    if (current >= 0) sh.freePictures.push_back(current);
    current = index;
    curT = p.time;
    curPassStart = p.passStart;
    sh.readyPictures.pop_front();
    changed = true;
  }
  if (changed) {
    sh.idle = false;
    sh.toWorker.notify_one();
  }
  return changed;
}

int PlayerImpl::Update(double now) {
  if (!StartWorker()) return kEnded;
  const double pos = Pos(now);
  int result = 0;
  {
    std::unique_lock<std::mutex> lk(sh.lock);
    for (;;) {
      CrossPasses(pos);
      if (TakeDuePictures(pos)) result |= kNewFrame;
      while (!sh.sound.empty()) {
        pending.push_back(std::move(sh.sound.front()));
        sh.sound.pop_front();
      }
      if (!ended && sh.finished && (!loop || !sh.loopable) && pos + kDueSlack >= SampleSeconds(sh.endSample)) {
        ended = true;
        endSample = sh.endSample;
      }
      if (!stepMode || ended || sh.idle || exited || Settled(pos)) break;
      sh.toCaller.wait(lk);
    }
  }
  Deliver();
  return result | (ended ? kEnded : 0);
}

// Hands the sound on in order; a block the sink cannot take yet waits.
void PlayerImpl::Deliver() {
  int64_t done = 0;
  while (!pending.empty()) {
    SoundBlock& b = pending.front();
    const int total = b.Frames();
    int64_t start = b.start + b.taken;
    int n = total - b.taken;
    if (ended) n = static_cast<int>(std::clamp<int64_t>(endSample - start, 0, n));
    int took = n;
    if (sink.write && n > 0) took = std::clamp(sink.write(sink.user, b.pcm.data() + b.taken * kAudioChannels, n, start), 0, n);
    b.taken += took;
    if (took < n) break;
    done += total;
    pending.pop_front();
  }
  if (done > 0) {
    {
      std::lock_guard<std::mutex> lk(sh.lock);
      sh.soundQueued -= done;
      sh.idle = false;
    }
    sh.toWorker.notify_one();
  }
}

void PlayerImpl::Seek(double seconds, double now) {
  StartWorker();
  if (!(seconds >= 0)) seconds = 0;
  seconds = std::min(seconds, kMaxClock);
  if (!std::isfinite(now)) now = baseNow;
  {
    std::lock_guard<std::mutex> lk(sh.lock);
    ++sh.gen;
    sh.seekPending = true;
    sh.seekTarget = seconds;
    for (int index : sh.readyPictures) sh.freePictures.push_back(index);
    sh.readyPictures.clear();
    sh.sound.clear();
    sh.soundQueued = 0;
    sh.soundCovered = std::llround(seconds * kAudioRate);
    sh.passEnds.clear();
    sh.videoDrained = sh.audioDrained = false;
    sh.passEndBound = 0;
    sh.finished = false;
    sh.endSample = kNoEnd;
    sh.idle = false;
  }
  sh.toWorker.notify_one();
  pending.clear();
  passEnds.clear();
  passStart = 0;
  ended = false;
  endSample = kNoEnd;
  basePos = seconds;
  baseNow = now;
}

Player* Player::Launch(PlayerImpl* impl, std::string* error) {
  InitLibraryOnce();
  if (!impl->dec.Open()) {
    if (error) *error = impl->dec.error;
    delete impl;
    return nullptr;
  }
  impl->TakeFacts();
  return new Player(impl);
}

Player* Player::OpenDescriptor(int fd, int64_t offset, int64_t size, std::string* error) {
  if (fd < 0 || offset < 0 || size <= 0) {
    if (fd >= 0) close(fd);
    if (error) *error = size == 0 ? "empty file" : "no file";
    return nullptr;
  }
  // The libraries come in with the first movie; without them the open fails
  // like any other, with the reason.
  if (!av::Load(error)) {
    close(fd);
    return nullptr;
  }
  auto* impl = new PlayerImpl;
  impl->dec.src.fd = fd;
  impl->dec.src.base = offset;
  impl->dec.src.size = size;
  return Launch(impl, error);
}

Player* Player::OpenPath(const std::string& realPath, std::string* error) {
  int fd = open(realPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = "cannot open the file";
    return nullptr;
  }
  off_t end = lseek(fd, 0, SEEK_END);
  return OpenDescriptor(fd, 0, end < 0 ? 0 : static_cast<int64_t>(end), error);
}

Player* Player::OpenMemory(const uint8_t* data, size_t size, std::string* error) {
  if (!data || size == 0 || size > static_cast<size_t>(INT64_MAX)) {
    if (error) *error = "empty file";
    return nullptr;
  }
  if (!av::Load(error)) return nullptr;
  auto* impl = new PlayerImpl;
  impl->dec.src.memory = data;
  impl->dec.src.size = static_cast<int64_t>(size);
  return Launch(impl, error);
}

Player::~Player() { delete impl_; }

bool DecodersAvailable() {
  // Asked at start-up: loading the libraries to ask them would cost every
  // start what only a movie needs.  Once loaded (a movie has opened), they
  // are asked for the decoders themselves.
  std::string unused;
  if (!av::Loaded()) return av::LibrariesPresent();
  return av::Load(&unused) && av::avcodec_find_decoder(AV_CODEC_ID_MPEG1VIDEO) &&
         av::avcodec_find_decoder(AV_CODEC_ID_MPEG4) && av::av_find_input_format("mpeg") &&
         av::av_find_input_format("avi");
}

bool Player::HasVideo() const { return impl_->facts.hasVideo; }
bool Player::HasAudio() const { return impl_->facts.hasAudio; }
int Player::Width() const { return impl_->facts.width; }
int Player::Height() const { return impl_->facts.height; }
double Player::FrameDuration() const { return impl_->facts.frameDur; }
void Player::SetAudioSink(const AudioSink& sink) { impl_->sink = sink; }

bool Player::SetPictureBuffers(uint8_t* const* buffers, int pitch) {
  PlayerImpl& p = *impl_;
  if (p.started || !buffers || !p.facts.hasVideo || pitch < p.facts.width * 4) return false;
  for (int i = 0; i < kPicturePool; ++i)
    if (!buffers[i]) return false;
  for (int i = 0; i < kPicturePool; ++i) {
    Picture& pic = p.sh.pool[i];
    pic.own.clear();
    pic.own.shrink_to_fit();
    pic.data = buffers[i];
    pic.pitch = pitch;
  }
  return true;
}
void Player::SetStepMode(bool on) { impl_->stepMode = on; }

void Player::SetLoop(bool on) {
  PlayerImpl& p = *impl_;
  if (p.loop == on) return;
  p.loop = on;
  {
    std::lock_guard<std::mutex> lk(p.sh.lock);
    p.sh.loop = on;
    // A movie that has finished starts its next pass where it ended.
    if (on && p.sh.finished && p.sh.loopable) p.sh.passEndBound = p.sh.endSample;
    p.sh.idle = false;
  }
  p.sh.toWorker.notify_one();
}

void Player::Play(double now) {
  if (impl_->running || !std::isfinite(now)) return;
  impl_->baseNow = now;
  impl_->running = true;
}
void Player::Pause(double now) {
  if (!impl_->running) return;
  impl_->basePos = impl_->Pos(now);
  impl_->running = false;
}
bool Player::Running() const { return impl_->running; }

double Player::Timeline(double now) const { return impl_->Pos(now); }

double Player::Position(double now) const {
  const PlayerImpl& p = *impl_;
  const double pos = p.Pos(now);
  double start = p.passStart;
  if (p.loop)
    for (int64_t b : p.passEnds)
      if (pos + kDueSlack >= SampleSeconds(b)) start = SampleSeconds(b);
  return std::max(0.0, pos - start);
}

void Player::Seek(double seconds, double now) { impl_->Seek(seconds, now); }
int Player::Update(double now) { return impl_->Update(now); }
bool Player::HasFrame() const { return impl_->current >= 0; }
int Player::CurrentPicture() const { return impl_->current; }
double Player::FrameTime() const { return impl_->curT - impl_->curPassStart; }

bool Player::CopyFrame(uint8_t* dst, int pitch) const {
  const PlayerImpl& p = *impl_;
  if (!dst || p.current < 0 || p.facts.width <= 0 || pitch < p.facts.width * 4) return false;
  // The current picture is the caller's own until the next one replaces it.
  const Picture& pic = p.sh.pool[p.current];
  const size_t row = static_cast<size_t>(p.facts.width) * 4;
  for (int y = 0; y < p.facts.height; ++y)
    std::memcpy(dst + static_cast<ptrdiff_t>(y) * pitch, pic.data + static_cast<ptrdiff_t>(y) * pic.pitch, row);
  return true;
}

int64_t Player::EndSample() const { return impl_->endSample; }

std::string Player::LastError() const {
  std::lock_guard<std::mutex> lk(impl_->sh.lock);
  return impl_->sh.error;
}

void Player::RequestStop() {
  {
    std::lock_guard<std::mutex> lk(impl_->sh.lock);
    impl_->sh.stop = true;
  }
  impl_->sh.toWorker.notify_all();
}

bool Player::Stopped() const { return !impl_->started || impl_->exited.load(); }

}  // namespace movie
