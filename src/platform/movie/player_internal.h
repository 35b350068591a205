// Inside the player: the worker that reads and decodes (decoder.cpp) and the
// hand-over to the caller's thread (player.cpp).
//
// Ownership: everything FFmpeg touches belongs to the worker once it runs.
// The picture pool, the sound queue and the control words live in Shared,
// under its lock; a picture buffer belongs to whoever holds its index (the
// free list and the worker's conversion: the worker; the ready queue: the
// lock; the current frame: the caller), so its bytes are handed over by the
// lock like everything else.
#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/movie/av_library.h"
#include "platform/movie/movie.h"

namespace movie {

constexpr int kPicturePool = kPictureBuffers;
// Decoded sound waiting for the caller (beyond what the caller's sink
// already holds), in frames: half a second.
constexpr int64_t kAudioQueueFrames = kAudioRate / 2;
// In step mode the sound is ready this far past the position before Update
// returns: more than one pass of the loop.
constexpr double kAudioLead = 0.05;
// A frame counts as due a little before its time, so a 1/60 s clock shows a
// 30 fps movie on every second pass without drift.
constexpr double kDueSlack = 1e-6;
constexpr int64_t kNoEnd = INT64_MAX;
constexpr double kMaxClock = 1e9;  // seconds

// The bytes a player reads: a descriptor range or a memory image.
struct ByteSource {
  int fd = -1;
  int64_t base = 0;
  const uint8_t* memory = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
};

struct Picture {
  uint8_t* data = nullptr;  // BGRA, height rows `pitch` bytes apart
  int pitch = 0;
  std::vector<uint8_t> own;  // the memory, unless the caller lent some
  double time = 0;           // on the timeline
  double passStart = 0;      // where its pass began on the timeline
};

struct SoundBlock {
  std::vector<int16_t> pcm;  // interleaved stereo
  int64_t start = 0;         // timeline sample of the first frame
  int taken = 0;             // frames handed on so far (caller's side)
  int Frames() const { return static_cast<int>(pcm.size() / kAudioChannels); }
};

// What the worker and the caller share, under `lock`.
struct Shared {
  std::mutex lock;
  std::condition_variable toWorker, toCaller;
  bool stop = false;
  bool loop = false;
  // Seeks: the caller bumps `gen` and asks; the worker answers with `ackGen`
  // once it stands at the new place.  Work of an older generation is dropped.
  uint64_t gen = 0, ackGen = 0;
  bool seekPending = false;
  double seekTarget = 0;

  Picture pool[kPicturePool];
  std::vector<int> freePictures;
  std::deque<int> readyPictures;

  std::deque<SoundBlock> sound;
  int64_t soundQueued = 0;   // frames in `sound` plus those the caller still holds
  int64_t soundCovered = 0;  // timeline sample up to which sound was decoded

  // Timeline samples where a pass ended and the next one began (looping).
  std::deque<int64_t> passEnds;
  // Per pass: a stream has given everything it has; no pass begins before
  // `passEndBound` (the end of what the pass has shown or sounded so far).
  bool videoDrained = false, audioDrained = false;
  int64_t passEndBound = 0;
  // The movie ended at `endSample` (looping was off at its end, or the pass
  // held nothing to loop: then `loopable` is false).
  bool finished = false, loopable = true;
  int64_t endSample = kNoEnd;

  bool idle = false;  // the worker can do nothing until the caller acts
  std::string error;
};

// A stream's packets between the demuxer and its decoder.
struct PacketQueue {
  std::deque<AVPacket*> packets;
  int64_t bytes = 0;
  double firstStamp = 0, lastStamp = 0;  // seconds of the oldest and newest stamped packet
  bool stamped = false;
  void Push(AVPacket* p, double stamp);
  AVPacket* Pop();
  void Clear();
  bool Empty() const { return packets.empty(); }
  bool Full(bool hard) const;
};

// The worker: owns the format, the decoders and the converters.
struct Decoder {
  explicit Decoder(Shared& s) : sh(s) {}
  ~Decoder();
  Shared& sh;
  ByteSource src;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  int vIndex = -1, aIndex = -1;
  AVCodecContext* vdec = nullptr;
  AVCodecContext* adec = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  int swrFormat = -1, swrRate = 0, swrChannels = 0;  // what it was made for
  AVPacket* pkt = nullptr;
  AVFrame* afr = nullptr;
  std::vector<int16_t> abuf;

  // Facts of the file, found by Open (the caller keeps its own copy).
  int width = 0, height = 0;
  double frameDur = 1.0 / 25.0;
  double origin = 0;  // file seconds of the timeline's 0
  int64_t videoCap = kNoEnd, audioCap = kNoEnd;  // declared stream ends, samples of the pass
  std::string error;  // why Open failed

  // Reading.
  PacketQueue vq, aq;
  bool demuxEof = false;
  int64_t firstPacketPos = -1;  // byte of the file's first packet
  // Pictures decoded but not yet converted, with their times in the pass; up
  // to a target only the last picture at or before it is held back.
  std::deque<AVFrame*> decoded;
  std::deque<double> decodedT;
  AVFrame* held = nullptr;
  double heldT = 0;
  bool vNeedsInput = false, vFlushed = false, vDone = false;
  int vStall = 0;
  bool videoStarted = false;
  double lastVideoT = 0;  // inside the pass
  // Sound.
  bool aNeedsInput = false, aFlushed = false, aDone = false;
  int aStall = 0;
  bool audioStarted = false;
  int64_t audioNext = 0;  // inside the pass, samples
  // The pass: its place on the timeline, where it starts (a seek's target,
  // or 0) and how it ended.
  int64_t passOffset = 0;
  double skipUntil = 0;
  bool skipping = true;
  bool passFinished = false, canLoopLater = false;
  int64_t finishedAt = 0;
  uint64_t workGen = 0;

  bool Open();
  void CloseFormat();
  void Run();

 private:
  bool Fail(const std::string& why);
  void Note(const std::string& why);
  AVCodecContext* OpenCodec(int index);
  bool OpenResampler(int format, int rate, const AVChannelLayout& layout);
  bool ResamplerFits(const AVFrame* f);
  void ChooseOrigin();
  bool Reopen();
  double StampSeconds(int index, int64_t ts) const;
  void ResetPass();
  bool Reposition(double target);
  bool ByteSeekable() const;
  void Restart(double target);
  void DoSeek(double target);
  void EndPass(std::unique_lock<std::mutex>& lk);
  void StartNextPass(std::unique_lock<std::mutex>& lk, int64_t boundary);
  void DemuxOne();
  void VideoStep();
  void TakeVideoFrame(AVFrame* f);
  void FlushHeld();
  void ConvertAndPublish();
  void AudioStep();
  void EmitSound(int produced, double stamp);
  void PublishSound(std::vector<int16_t>&& pcm, int64_t start);
  void FinishAudio();
  int64_t StreamEnd(int64_t decodedEnd, int64_t cap) const;
  // Taken under the lock.
  void RaiseBound();
  bool VideoCanWork() const;
  bool AudioCanWork() const;
  bool DemuxCanWork() const;
};

// What the caller keeps of the file's facts.
struct Facts {
  bool hasVideo = false, hasAudio = false;
  int width = 0, height = 0;
  double frameDur = 1.0 / 25.0;
};

struct PlayerImpl {
  Shared sh;
  Decoder dec{sh};
  std::thread worker;
  bool started = false;
  std::atomic<bool> exited{false};

  // The caller's side.
  Facts facts;
  AudioSink sink;
  bool stepMode = true;
  bool loop = false;
  bool running = false;
  double basePos = 0, baseNow = 0;
  int current = -1;  // pool index of the frame on show
  double curT = 0, curPassStart = 0;
  double passStart = 0;  // the pass the clock stands in
  std::deque<int64_t> passEnds;  // boundaries ahead of the clock
  std::deque<SoundBlock> pending;
  bool ended = false;
  int64_t endSample = kNoEnd;

  void TakeFacts();
  bool StartWorker();
  ~PlayerImpl();
  // Clock readings that are not numbers, or beyond any movie's length, stop
  // the clock where it was rather than carry it off.
  double Pos(double now) const {
    const double p = running ? basePos + (now - baseNow) : basePos;
    return std::isfinite(p) && std::fabs(p) <= kMaxClock ? p : basePos;
  }
  int Update(double now);
  void Seek(double seconds, double now);

 private:
  bool Settled(double pos) const;
  bool TakeDuePictures(double pos);
  void CrossPasses(double pos);
  void Deliver();
};

}  // namespace movie
