// Ogg Vorbis decoders: a whole file held in memory, decoded through
// libvorbisfile on a thread of its own into a stream sink, or at once into a
// static slot.  Other threads change a playing decoder only through messages
// the thread acknowledges; a stop also cancels a write waiting in the sink,
// so it always ends.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <new>
#include <vector>

#include "files/files.h"
#include "sound/sound_internal.h"

namespace {

// Decodes Ogg Vorbis from a file image in memory, on a thread that feeds a StreamSink or directly
// into a static slot. A decoder is opened, given a sink and a notify function, then played:
// DecodeLoop fills pcm_, hands fixed-size blocks to the sink and handles queued messages in
// between. While it runs, the thread owns vf_, pcm_ and the loop points, so other threads change
// them through Send. It clears the Vorbis state as it leaves, so playing again takes a Close and a
// new Open. Decoders for callers live in a fixed pool.
constexpr uint32_t kPcmCapacity = 0x40000;
// The unit of sink writes. A read adds at most 8192 bytes and a full block is written out at once,
// so the fill stays far below kPcmCapacity.
constexpr uint32_t kBlockBytes = 0x10000;
constexpr int kReadBytes = 8192;
// Reads in a row that decode nothing and move nothing before a stream counts
// as ended (a broken file must not spin for ever).
constexpr int kStuckReadLimit = 256;
constexpr auto kMessageWait = std::chrono::seconds(5);

enum Message { kMsgStop = 0x8000, kMsgPause, kMsgResume, kMsgSeek, kMsgLoopStart, kMsgLoopEnd };

class OggStream final : public StreamDecoder {
 public:
  int poolIndex = -1;

  ~OggStream() override {
    Close();
    std::memset(&vf_, 0, sizeof vf_);
  }

  // The window itself is the application's; the title becomes its caption.
  void SetHostWindow(void*, const char* title) override {
    if (title && TheSoundRestartHooks.setCaption) TheSoundRestartHooks.setCaption(title);
  }
  int FileExists(const char* name) override { return ::FileExists(name); }

  int SetSink(StreamSink* sink) override {
    // Refused until the thread has been joined, so a running decode keeps the sink it started
    // with.
    if (state_ != 0 || thread_.joinable()) return 0;
    sink_ = sink;
    return 1;
  }
  int SetNotify(StreamNotify fn, void* data) override {
    if (state_ != 0 || thread_.joinable()) return 0;
    notify_ = fn;
    notifyData_ = data;
    return 1;
  }

  int Open(const char* fileName) override {
    // An image already held must be closed first, or it would be lost.
    if (image_) return 0;
    uint32_t size = 0;
    auto* image = static_cast<uint8_t*>(LoadFile(fileName, &size, 0, 0, LoadKind::Sound));
    if (!image) return 0;
    return OpenImage(image, size, true);
  }

  // Takes the image (freed on Close when owned).
  int OpenImage(uint8_t* image, uint32_t size, bool owned) {
    if (image_) return 0;
    image_ = image;
    imageSize_ = size;
    ownsImage_ = owned;
    readOffset_ = startOffset_ = 0;
    decodedBytes_ = 0;
    pcm_.assign(kPcmCapacity, 0);
    fill_ = 0;
    ov_callbacks cb{&ReadCb, &SeekCb, &CloseCb, &TellCb};
    std::memset(&vf_, 0, sizeof vf_);
    if (ov_open_callbacks(this, &vf_, nullptr, 0, cb) != 0) {
      // vfOpen_ is still false here, so Close skips ov_clear but still frees an owned image; the
      // caller must not free it after this failure.
      std::memset(&vf_, 0, sizeof vf_);
      Close();
      return 0;
    }
    vfOpen_ = true;
    return 1;
  }

  int Close() override {
    if (!image_) return 0;
    // Stop comes first because the decode thread reads through both vf_ and the image that are
    // torn down below.
    Stop();
    if (vfOpen_) ov_clear(&vf_);
    vfOpen_ = false;
    std::memset(&vf_, 0, sizeof vf_);
    if (ownsImage_) FreeFile(image_);
    image_ = nullptr;
    imageSize_ = 0;
    return 1;
  }

  int GetState() override { return state_; }

  int Play() override {
    // A thread that ended by itself is still joinable and would make the next test refuse.
    Reap();
    if (state_ != 0 || thread_.joinable() || !sink_ || !notify_ || !vfOpen_) return 0;
    vorbis_info* info = ov_info(&vf_, -1);
    if (!info || info->channels < 1 || info->channels > 2) return 0;
    readOffset_ = startOffset_;
    decodedBytes_ = 0;
    pcm_.assign(kPcmCapacity, 0);
    fill_ = 0;
    sinkOpen_ = false;
    stopRequested_ = false;
    // Must be false before the thread starts, or a sender's wait in Post would end at once without
    // an acknowledgement.
    threadEnded_ = false;
    position_ = 0;
    // A negative loop end means the whole length; a value set earlier is kept. It is filled in
    // even without a loop, because DecodeLoop also ends a plain stream there.
    if (loopEnd_ < 0) loopEnd_ = static_cast<int>(Total());
    {
      std::lock_guard<std::mutex> lk(msgLock_);
      // Messages left from before must not act on the new playback.
      queue_.clear();
    }
    // Set before the thread exists, so GetState reports playing as soon as Play returns.
    state_ = 1;
    try {
      thread_ = std::thread([this] { DecodeLoop(); });
    } catch (...) {
      state_ = 0;
      threadEnded_ = true;
      return 0;
    }
    return 1;
  }

  int Stop() override {
    if (!thread_.joinable()) {
      state_ = 0;
      return 1;
    }
    // The flag ends the decode loop, the message wakes a paused thread, and Cancel frees one
    // waiting in a sink write. A call from the decode thread, such as from a notify callback,
    // skips the join, since a thread cannot join itself.
    stopRequested_ = true;
    Post(kMsgStop, 0, false);
    if (sink_) sink_->Cancel();
    if (thread_.get_id() != std::this_thread::get_id()) thread_.join();
    return 1;
  }

  // Pausing what is not playing does nothing and still returns 1; Resume treats what is not paused
  // the same way.
  int Pause() override { return state_ == 1 ? Send(kMsgPause, 0) : 1; }
  int Resume() override { return state_ == 2 ? Send(kMsgResume, 0) : 1; }
  int Tell() override { return (state_ == 1 || state_ == 2) ? static_cast<int>(position_.load()) : -1; }
  int Seek(int frame) override { return (state_ == 1 || state_ == 2) ? Send(kMsgSeek, frame) : 0; }
  int SetSinkVolume(int left, int right) override { return sink_ ? sink_->SetVolume(left, right) : 0; }

  int SetLoopStart(int frame) override {
    // The idle path below reads vf_ through Total, so a thread that is just clearing it has to be
    // finished first.
    Reap();
    if (state_ == 1 || state_ == 2) return Send(kMsgLoopStart, frame);
    ApplyLoopStart(frame);
    return 1;
  }
  int SetLoopEnd(int frame) override {
    Reap();
    if (state_ == 1 || state_ == 2) return Send(kMsgLoopEnd, frame);
    ApplyLoopEnd(frame);
    return 1;
  }

  int DecodeToStatic(int slot) override;
  bool ThreadEnded() override { return threadEnded_.load(); }

  // For the probe: decodes the whole image, returns the frames decoded.
  long long DecodeAll(int* channels, int* rate, long long* total) {
    vorbis_info* info = ov_info(&vf_, -1);
    if (!info) return -1;
    *channels = info->channels;
    *rate = static_cast<int>(info->rate);
    *total = Total();
    long long frames = 0;
    int stuck = 0;
    char buf[kReadBytes];
    // Errors in a row count towards the limit and a good read resets it; the frame cap bounds the
    // whole run. A full 8192-byte read in stereo counts as 2048 frames.
    while (stuck < kStuckReadLimit && frames < 50'000'000) {
      int bs = 0;
      long n = ov_read(&vf_, buf, kReadBytes, 0, 2, 1, &bs);
      if (n == 0) break;
      if (n < 0) {
        ++stuck;
        continue;
      }
      stuck = 0;
      frames += n / (2 * std::max(1, info->channels));
    }
    return frames;
  }

 private:
  struct Msg {
    int message, value;
    bool* done;
  };

  // ov_pcm_total returns a negative code on failure, which becomes 0 here.
  long long Total() { return vfOpen_ ? std::max<ogg_int64_t>(0, ov_pcm_total(&vf_, -1)) : 0; }

  // A negative frame switches looping off; others are clamped to the length. With 1000 frames and
  // an end of 800, a start of 1500 becomes 1000 and pulls the end up to 1000. Call it after Open:
  // with no open stream the length is 0 and a positive frame clamps to 0.
  void ApplyLoopStart(int frame) {
    long long total = Total();
    loopStart_ = frame < 0 ? -1 : static_cast<int>(std::min<long long>(frame, total));
    if (loopStart_ >= 0 && loopEnd_ >= 0 && loopEnd_ < loopStart_) loopEnd_ = loopStart_;
  }
  // A negative frame means the end of the stream. An end before the loop start is raised to it,
  // which makes an empty loop.
  void ApplyLoopEnd(int frame) {
    long long total = Total();
    loopEnd_ = frame < 0 ? static_cast<int>(total) : static_cast<int>(std::min<long long>(frame, total));
    if (loopStart_ >= 0 && loopEnd_ >= 0 && loopEnd_ < loopStart_) loopEnd_ = loopStart_;
  }

  void Post(int message, int value, bool wait) {
    // This flag lives on the sender's stack and the queue holds its address, so a sender that
    // gives up waiting must first remove that pointer under the lock.
    bool done = false;
    {
      std::lock_guard<std::mutex> lk(msgLock_);
      queue_.push_back(Msg{message, value, wait ? &done : nullptr});
    }
    msgCv_.notify_all();
    // The thread may be waiting inside a sink write, where notify_all does not reach it.
    if (sink_) sink_->Interrupt();
    if (!wait) return;
    std::unique_lock<std::mutex> lk(msgLock_);
    msgCv_.wait_for(lk, kMessageWait, [&] { return done || threadEnded_.load(); });
    // Not acknowledged in time: forget the flag it would have set.
    for (auto& m : queue_)
      if (m.done == &done) m.done = nullptr;
  }
  int Send(int message, int value) {
    // A call made on the decode thread, such as from a notify callback, is handled directly;
    // queued, it would wait for itself. Otherwise the result is 1 even when the wait ran out.
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
      Handle(Msg{message, value, nullptr});
      return 1;
    }
    Post(message, value, true);
    return 1;
  }

  // Handles every waiting message; while paused, waits for the next.
  void HandleMessages() {
    for (;;) {
      Msg m{};
      {
        std::unique_lock<std::mutex> lk(msgLock_);
        if (queue_.empty()) {
          // With nothing queued, a playing stream goes straight back to decoding, while a paused
          // one stays here until a message or a stop arrives.
          if (state_ != 2 || stopRequested_) return;
          if (sink_) sink_->SetWriterActive(false);
          msgCv_.wait(lk, [&] { return !queue_.empty() || stopRequested_.load(); });
          if (queue_.empty()) return;
        }
        m = queue_.front();
        queue_.pop_front();
      }
      // Runs without the lock, so a notify callback reached from here can post messages without
      // deadlock.
      Handle(m);
      {
        std::lock_guard<std::mutex> lk(msgLock_);
        if (m.done) *m.done = true;
      }
      msgCv_.notify_all();
      // After a stop, messages still queued are left for the end of DecodeLoop, which releases
      // their senders.
      if (state_ == 0) return;
    }
  }

  void Handle(const Msg& m) {
    switch (m.message) {
      case kMsgStop:
        // The check keeps a second stop from closing the sink and notifying twice.
        if (state_ != 0) Finish(false);
        break;
      case kMsgPause:
        if (sink_) sink_->Pause();
        state_ = 2;
        break;
      case kMsgResume:
        if (sink_) {
          sink_->Resume();
          sink_->SetWriterActive(true);
        }
        state_ = 1;
        break;
      case kMsgSeek: SeekNow(m.value); break;
      case kMsgLoopStart: ApplyLoopStart(m.value); break;
      case kMsgLoopEnd: ApplyLoopEnd(m.value); break;
      default: break;
    }
  }

  void Notify(int code, int value) {
    if (notify_) notify_(code, value, notifyData_);
  }

  // Ends playback on either path. The sink is stopped first only when playback was cut short, and
  // state_ is 0 before the callback runs, so the callback sees an idle decoder.
  void Finish(bool endedNormally) {
    if (sink_) {
      if (!endedNormally) sink_->Stop();
      sink_->Close();
    }
    state_ = 0;
    Notify(2, 0);
  }

  void SeekNow(int frame) {
    if (sink_) sink_->Stop();
    readOffset_ = startOffset_;
    decodedBytes_ = 0;
    if (frame < 0) frame = 0;
    ov_pcm_seek(&vf_, frame);
    position_ = frame;
    Notify(2, frame);
  }

  // Hands n bytes from the PCM buffer's start to the sink; false when the
  // decode must end (stopped, or the sink cannot open).
  bool WriteBlock(uint32_t n, int channels, int rate) {
    // Opened at the first block rather than in Play, when there is something to hear.
    if (!sinkOpen_) {
      StreamFormat f{channels, 16, rate, static_cast<int32_t>(kBlockBytes)};
      if (!sink_->Open(0, f)) {
        sinkFailed_ = true;
        return false;
      }
      sinkOpen_ = true;
      sink_->SetWriterActive(true);
    }
    // A short last block is padded, so every block stays one block long.
    if (n < kBlockBytes) std::memset(pcm_.data() + n, 0, kBlockBytes - n);
    for (;;) {
      // 1 means the block was taken and 0 that the sink will not take it. Other results mean the
      // wait was broken off: messages are handled and the same block is offered again, still
      // unchanged in pcm_.
      int r = sink_->Write(pcm_.data(), kBlockBytes);
      if (r == 1) break;
      if (r == 0 || stopRequested_) {
        HandleMessages();
        return false;
      }
      HandleMessages();
      if (state_ == 0) return false;
    }
    // Moves what lies beyond the block to the front: with 70000 bytes held and 65536 written, 4464
    // remain.
    std::memmove(pcm_.data(), pcm_.data() + n, fill_ - n);
    fill_ -= n;
    return true;
  }

  void DecodeLoop() {
    state_ = 1;
    sinkFailed_ = false;
    vorbis_info* info = ov_info(&vf_, -1);
    const int channels = info->channels;
    const int rate = static_cast<int>(info->rate);
    const long long bytesPerSecond = static_cast<long long>(rate) * channels * 2;
    const int frameBytes = channels * 2;
    bool ended = false;
    long long lastSecond = 0;
    Notify(2, 0);
    // An earlier DecodeToStatic may have left the stream at its end.
    ov_pcm_seek_page(&vf_, 0);
    if (readOffset_ >= imageSize_) readOffset_ = startOffset_;
    long long prev = 0;
    int stuck = 0;
    // Once the input has ended, the loop goes on until the bytes still held in pcm_ are written.
    while ((!ended || fill_ > 0) && state_ != 0 && !stopRequested_) {
      long frames = 0;
      long long pos = prev;
      bool jumped = false;
      if (!ended) {
        int bs = 0;
        const int room = static_cast<int>(std::min<uint32_t>(kReadBytes, kPcmCapacity - fill_));
        long n = room > 0 ? ov_read(&vf_, reinterpret_cast<char*>(pcm_.data() + fill_), room, 0, 2, 1, &bs) : 0;
        // A read error counts as no data, so damaged stretches are skipped until the stuck limit
        // ends the stream.
        if (n < 0) n = 0;
        frames = n / frameBytes;
        pos = ov_pcm_tell(&vf_);
        if (loopStart_ >= 0 && pos >= loopEnd_) {
          ov_pcm_seek(&vf_, loopStart_);
          // Keeps just the frames before the loop end. With prev 9000, loopEnd_ 10000 and pos
          // 10048, 1048 frames were decoded and 1000 are kept; the other 48 lie past fill_ and are
          // overwritten. The maximum covers a loop end moved to before prev.
          frames = std::max<long long>(0, loopEnd_ - prev);
          jumped = true;
          if (frames == 0 && loopEnd_ <= loopStart_) {
            // An empty loop sounds as silence until it is stopped.
            frames = room / frameBytes;
            std::memset(pcm_.data() + fill_, 0, static_cast<size_t>(frames) * frameBytes);
          }
        } else if (pos >= loopEnd_) {
          ended = true;
        }
        // A pass counts as stuck when it gave no frames, left the position alone and did not jump
        // back in a loop.
        if (frames == 0 && pos == prev && !jumped) {
          if (++stuck >= kStuckReadLimit) ended = true;
        } else {
          stuck = 0;
        }
        position_ = jumped ? loopStart_ : pos;
      }
      const uint32_t bytes = static_cast<uint32_t>(frames) * frameBytes;
      fill_ += bytes;
      decodedBytes_ += bytes;
      if (ended || fill_ >= kBlockBytes) {
        const uint32_t n = std::min(fill_, kBlockBytes);
        if (n > 0 && !WriteBlock(n, channels, rate)) break;
        if (ended && n == 0) fill_ = 0;
      }
      // Counts seconds of audio decoded, not heard: at 44100 Hz stereo a second is 176400 bytes.
      // The test is for a difference, because a seek sets the byte count back to 0.
      const long long second = bytesPerSecond ? static_cast<long long>(decodedBytes_ / bytesPerSecond) : 0;
      if (second != lastSecond) {
        Notify(2, 0);
        lastSecond = second;
      }
      // A paused stream waits in here, between blocks.
      HandleMessages();
      prev = jumped ? loopStart_ : pos;
    }
    // Separates a natural end from a stop. If stopRequested_ was seen before its message was
    // handled, the last branch still closes the sink and notifies.
    if (state_ != 0 && !stopRequested_) {
      // Silence only follows real blocks: a stream with no frames never
      // opens its sink, so its player learns that nothing started.
      if (ended && !sinkFailed_ && sinkOpen_) {
        std::memset(pcm_.data(), 0, kBlockBytes);
        fill_ = kBlockBytes;
        // Writes one silent block more than BlockCount(), so a count of 4 gives five. WriteBlock
        // takes off what it wrote, hence fill_ is set again each round.
        for (int i = 0; i < sink_->BlockCount() + 1 && !stopRequested_; ++i) {
          fill_ = kBlockBytes;
          if (!WriteBlock(kBlockBytes, channels, rate)) break;
        }
      }
      if (state_ != 0) {
        Finish(true);
        // Code 1 is sent after a natural end, not after a stop.
        Notify(1, 0);
      }
    } else if (state_ != 0) {
      Finish(false);
    }
    if (sink_) sink_->SetWriterActive(false);
    if (vfOpen_) ov_clear(&vf_);
    vfOpen_ = false;
    std::memset(&vf_, 0, sizeof vf_);
    position_ = -1;
    // Release every sender still waiting.
    {
      // The flags and threadEnded_ change under one lock, so a waiting sender cannot miss them. A
      // message posted later finds threadEnded_ true and returns without waiting.
      std::lock_guard<std::mutex> lk(msgLock_);
      for (auto& m : queue_)
        if (m.done) *m.done = true;
      queue_.clear();
      threadEnded_ = true;
    }
    msgCv_.notify_all();
  }

  static size_t ReadCb(void* ptr, size_t size, size_t count, void* source) {
    auto* s = static_cast<OggStream*>(source);
    // Returning 0 tells libvorbisfile that the data has ended; near the end a read gives what is
    // left.
    if (!s || !s->image_ || s->readOffset_ >= s->imageSize_) return 0;
    size_t want = size * count;
    size_t left = s->imageSize_ - s->readOffset_;
    size_t n = std::min(want, left);
    std::memcpy(ptr, s->image_ + s->readOffset_, n);
    s->readOffset_ += static_cast<uint32_t>(n);
    return size ? n / size : 0;
  }
  static int SeekCb(void* source, ogg_int64_t offset, int origin) {
    auto* s = static_cast<OggStream*>(source);
    if (!s || !s->image_) return -1;
    long long base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? s->readOffset_ : origin == SEEK_END ? s->imageSize_ : -1;
    if (base < 0) return -1;
    long long to = base + offset;
    // A position past the image is accepted as long as it fits 32 bits; ReadCb then reports the
    // end.
    if (to < 0 || to > 0xFFFFFFFFll) return -1;
    s->readOffset_ = static_cast<uint32_t>(to);
    return 0;
  }
  // Frees nothing: the image belongs to OggStream, which drops it in Close.
  static int CloseCb(void* source) { return source ? 0 : -1; }
  static long TellCb(void* source) {
    auto* s = static_cast<OggStream*>(source);
    return s ? static_cast<long>(s->readOffset_) : -1;
  }

  uint8_t* image_ = nullptr;
  uint32_t imageSize_ = 0;
  bool ownsImage_ = true;
  uint32_t readOffset_ = 0, startOffset_ = 0;
  unsigned long long decodedBytes_ = 0;
  std::thread thread_;
  // True while no thread exists, so nobody waits for one.
  std::atomic<bool> threadEnded_{true};
  // 0 is idle, 1 playing and 2 paused.
  std::atomic<int> state_{0};
  StreamNotify notify_ = nullptr;
  void* notifyData_ = nullptr;
  StreamSink* sink_ = nullptr;
  bool sinkOpen_ = false;
  bool sinkFailed_ = false;
  std::vector<uint8_t> pcm_;
  // Bytes at the front of pcm_ that are decoded but not yet written.
  uint32_t fill_ = 0;
  int loopStart_ = -1, loopEnd_ = -1;
  OggVorbis_File vf_{};
  bool vfOpen_ = false;
  std::mutex msgLock_;
  std::condition_variable msgCv_;
  std::deque<Msg> queue_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<long long> position_{-1};

 public:
  // Joins a thread that stopped by itself and is ending or has ended, before
  // the decoder state it clears on its way out is used again.
  void Reap() {
    // Requiring state_ to be 0 means this does not block on a stream that is playing or paused.
    if (thread_.joinable() && state_ == 0 && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }
};

int OggStream::DecodeToStatic(int slot) {
  Reap();
  if (!vfOpen_ || state_ != 0 || thread_.joinable()) return 0;
  if (slot < 0 || slot >= kSoundChannelCount) return 0;
  vorbis_info* info = ov_info(&vf_, -1);
  if (!info || info->channels < 1 || info->channels > 2) return 0;
  // A negative code means slots cannot express this rate.
  const int code = RateCodeFromRate(static_cast<int>(info->rate));
  if (code < 0) return 0;
  const long long total = Total();
  // One second of 44100 Hz mono is 44100 * 1 * 2 = 88200 bytes. The limit below, 1 GiB, keeps the
  // size within the slot's 32 bits.
  const unsigned long long dataBytes = static_cast<unsigned long long>(total) * info->channels * 2;
  if (dataBytes == 0 || dataBytes > (1u << 30)) return 0;
  DSLslot& s = DSLslotTable[slot];
  // DSLcreateStreamBuffer builds the buffer from these fields, so they must be set before it.
  s.bytesPerSampleMinus1 = 1;
  s.channelsMinus1 = info->channels != 1;
  s.rateCode = static_cast<uint8_t>(code);
  s.dataBytes = static_cast<uint32_t>(dataBytes);
  if (!DSLcreateStreamBuffer(slot)) return 0;
  ov_pcm_seek_page(&vf_, 0);
  uint32_t offset = 0;
  while (offset < s.dataBytes) {
    int bs = 0;
    long n = ov_read(&vf_, reinterpret_cast<char*>(pcm_.data()), kReadBytes, 0, 2, 1, &bs);
    if (n <= 0) break;
    // Decoding may yield more than the stated length, so the last piece is cut to fit.
    uint32_t take = std::min<uint32_t>(static_cast<uint32_t>(n), s.dataBytes - offset);
    DSLwrite(slot, offset, pcm_.data(), take);
    offset += take;
  }
  // If decoding stopped short, by an error or an early end, the rest is filled with silence.
  if (offset < s.dataBytes) {
    std::fill(pcm_.begin(), pcm_.end(), 0);
    while (offset < s.dataBytes) {
      uint32_t take = std::min<uint32_t>(kPcmCapacity, s.dataBytes - offset);
      DSLwrite(slot, offset, pcm_.data(), take);
      offset += take;
    }
  }
  return 1;
}

OggStream* g_pool[kStreamDecoderPoolSize];
int g_moduleReady = 0;

}  // namespace

int StreamModuleInit() {
  // Forgets entries without deleting them, so no decoder may be alive when this runs.
  for (auto& p : g_pool) p = nullptr;
  g_moduleReady = 1;
  return 1;
}

StreamDecoder* CreateStreamDecoder() {
  for (int i = 0; i < kStreamDecoderPoolSize; ++i) {
    if (g_pool[i]) {
      // Entries in use are skipped, but a thread that has finished in one of them is joined on the
      // way. Null comes back when the pool is full or memory runs out.
      g_pool[i]->Reap();
      continue;
    }
    auto* d = new (std::nothrow) OggStream();
    if (!d) return nullptr;
    d->poolIndex = i;
    g_pool[i] = d;
    return d;
  }
  return nullptr;
}

void DestroyStreamDecoder(StreamDecoder* decoder) {
  if (!decoder) return;
  // A pointer that is not in the pool is ignored, so a second destroy of the same decoder does
  // nothing as long as its address has not been reused.
  for (auto& p : g_pool) {
    if (p == decoder) {
      p->Stop();
      delete p;
      p = nullptr;
      return;
    }
  }
}

void StreamModuleShutdown() {
  for (auto& p : g_pool) {
    if (!p) continue;
    p->Stop();
    delete p;
    p = nullptr;
  }
  g_moduleReady = 0;
}

int ProbeOggImage(const uint8_t* image, uint32_t size, int* channels, int* rate, long long* frames) {
  OggStream s;
  // Passed as not owned, so Close leaves the caller's image alone; the decoder only reads it,
  // which is why the const cast holds.
  if (!s.OpenImage(const_cast<uint8_t*>(image), size, false)) return 0;
  long long total = 0;
  int ch = 0, r = 0;
  long long decoded = s.DecodeAll(&ch, &r, &total);
  if (channels) *channels = ch;
  if (rate) *rate = r;
  // Reports the length the stream states, not the number of frames DecodeAll produced.
  if (frames) *frames = total;
  s.Close();
  return decoded >= 0 ? 1 : 0;
}
