// The output of one streamed channel: a looping buffer of 8 blocks in the
// channel's slot, refilled block by block by the decode thread.  The mixer's
// notification at the start of each block frees the block before it; when the
// cursor enters a block that was never refilled the buffer stops and rewinds
// at once, and the next write starts it again from offset 0.
#include <chrono>

#include "platform/audio/audio.h"
#include "platform/host/host.h"
#include "sound/sound_internal.h"

namespace {
constexpr int kBlocks = 8;
constexpr int kInitialFree = 6;
// A headless mix waits this long at most for a producing writer.
constexpr auto kHeadlessWriterWait = std::chrono::seconds(2);
}  // namespace

StreamSink::StreamSink(int channel) : channel_(channel) {}

StreamSink::~StreamSink() {
  Stop();
  Close();
}

int StreamSink::Open(int, const StreamFormat& format) {
  {
    std::lock_guard<std::mutex> lk(lock_);
    if (state_ != -1) return 0;
  }
  if (channel_ < 0 || channel_ >= kSoundChannelCount) return 0;
  const int code = RateCodeFromRate(format.rate);
  if (code < 0 || format.channels < 1 || format.channels > 2 || format.blockBytes <= 0 ||
      (format.bitsPerSample != 8 && format.bitsPerSample != 16))
    return 0;
  DSLslot& s = DSLslotTable[channel_];
  s.bytesPerSampleMinus1 = format.bitsPerSample == 8 ? 0 : 1;
  s.channelsMinus1 = format.channels == 1 ? 0 : 1;
  s.rateCode = static_cast<uint8_t>(code);
  s.dataBytes = static_cast<uint32_t>(format.blockBytes) * kBlocks;
  if (!DSLcreateStreamBuffer(channel_)) {
    DSLstop(channel_);
    return 0;
  }
  {
    std::lock_guard<std::mutex> lk(lock_);
    state_ = 0;
    freeBlocks_ = kInitialFree;
    queued_ = 0;
    blockIndex_ = 0;
    writeOffset_ = 0;
    blockBytes_ = static_cast<uint32_t>(format.blockBytes);
    skipFirstEvent_ = true;
    interrupted_ = false;
    cancelled_ = false;
    started_ = false;
  }
  uint32_t offsets[kBlocks];
  for (int i = 0; i < kBlocks; ++i) offsets[i] = static_cast<uint32_t>(i) * blockBytes_;
  if (!audio::SetNotifications(s.buffer, offsets, kBlocks, &StreamSink::OnNotify, this)) {
    DSLstop(channel_);
    std::lock_guard<std::mutex> lk(lock_);
    state_ = -1;
    return 0;
  }
  return 1;
}

int StreamSink::Close() {
  {
    std::lock_guard<std::mutex> lk(lock_);
    if (state_ == -1) return 0;
    state_ = -1;
    started_ = false;
    writerActive_ = false;
  }
  cv_.notify_all();
  DSLstop(channel_);
  // Waits for a notification in flight, so none arrives after this.
  if (DSLready && DSLslotTable[channel_].buffer)
    audio::SetNotifications(DSLslotTable[channel_].buffer, nullptr, 0, nullptr, nullptr);
  return 1;
}

int StreamSink::Write(const void* data, uint32_t bytes) {
  int slotBuffer = 0;
  uint32_t offset = 0;
  {
    std::unique_lock<std::mutex> lk(lock_);
    if (state_ == -1) return 0;
    cv_.wait(lk, [&] { return freeBlocks_ > 0 || interrupted_ || cancelled_ || state_ == -1; });
    if (state_ == -1 || cancelled_) return 0;
    if (freeBlocks_ == 0) {
      interrupted_ = false;
      return 2;
    }
    interrupted_ = false;
    --freeBlocks_;
    pendingWrite_ = true;
    offset = writeOffset_;
    blockIndex_ = (blockIndex_ + 1) % kBlocks;
    const uint32_t size = DSLslotTable[channel_].dataBytes;
    writeOffset_ = size ? (writeOffset_ + bytes) % size : 0;
    slotBuffer = DSLslotTable[channel_].buffer;
  }
  (void)slotBuffer;
  DSLwrite(channel_, offset, data, bytes);
  {
    std::lock_guard<std::mutex> lk(lock_);
    pendingWrite_ = false;
    ++queued_;
  }
  cv_.notify_all();
  if (!started_) {
    DSLplay(channel_, 2);
    started_ = true;
    SetVolume(volumeLeft_, volumeRight_);
  }
  return 1;
}

int StreamSink::Stop() {
  {
    std::lock_guard<std::mutex> lk(lock_);
    if (state_ == -1) return 0;
    started_ = false;
  }
  return DSLstop(channel_);
}

int StreamSink::SetVolume(int left, int right) {
  volumeLeft_ = left;
  volumeRight_ = right;
  bool open;
  {
    std::lock_guard<std::mutex> lk(lock_);
    open = state_ != -1;
  }
  if (open) {
    DSLsetVolume(channel_, left > right ? left : right);
    const long long pan = static_cast<long long>(right) - left;
    DSLsetPan(channel_, pan > 100 ? 100 : pan < -100 ? -100 : static_cast<int>(pan));
  }
  return 0;
}

void StreamSink::Interrupt() {
  {
    std::lock_guard<std::mutex> lk(lock_);
    interrupted_ = true;
  }
  cv_.notify_all();
}

void StreamSink::Cancel() {
  {
    std::lock_guard<std::mutex> lk(lock_);
    cancelled_ = true;
  }
  cv_.notify_all();
}

void StreamSink::SetWriterActive(bool active) {
  {
    std::lock_guard<std::mutex> lk(lock_);
    writerActive_ = active;
  }
  cv_.notify_all();
}

int StreamSink::FreeBlocks() {
  std::lock_guard<std::mutex> lk(lock_);
  return freeBlocks_;
}

void StreamSink::OnNotify(void* user, int index) { static_cast<StreamSink*>(user)->Notified(index); }

void StreamSink::Notified(int) {
  std::unique_lock<std::mutex> lk(lock_);
  if (state_ == -1) return;
  if (skipFirstEvent_) {
    // The cursor passing offset 0 as playback starts frees nothing.
    skipFirstEvent_ = false;
    return;
  }
  if (queued_ > 0) {
    --queued_;
    if (freeBlocks_ < kBlocks) ++freeBlocks_;
  }
  cv_.notify_all();
  if (queued_ > 0 || pendingWrite_) {
    if (queued_ > 0 || host::ActiveBackend() != host::BackendKind::Headless) return;
  }
  if (host::ActiveBackend() == host::BackendKind::Headless && writerActive_) {
    // The headless mix runs as fast as the loop: give a producing writer the
    // time it would have had in real time instead of running dry.
    cv_.wait_for(lk, kHeadlessWriterWait, [&] { return queued_ > 0 || !writerActive_ || state_ == -1; });
    if (queued_ > 0 || state_ == -1) return;
  }
  // The cursor entered a block that was never refilled: stop, rewind and let
  // the next write start again from the top.
  const int buffer = DSLslotTable[channel_].buffer;
  audio::Stop(buffer);
  audio::SetCursor(buffer, 0);
  blockIndex_ = 0;
  writeOffset_ = 0;
  started_ = false;
  skipFirstEvent_ = true;
}
