// The worker of a player.  It reads the file ahead of the picture into one
// queue per stream, independently of decoding; decodes sound as far ahead as
// the caller's queue allows; decodes pictures and converts them into the free
// buffers of the pool; and at the end of the file either finishes or, when
// looping, goes on with the next pass on the same timeline.
//
// Stamps are read against one origin for all streams, so the picture and the
// sound keep the offsets the file gives them.  The origin is the picture's
// start, unless the sound starts well before it: a little sound before the
// picture is the audio encoder's priming, and is left out of every pass.
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/movie/player_internal.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace movie {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
// The containers a game's movies come in (MPEG program and transport
// streams, MPEG elementary video, MPEG audio, AVI, ASF/WMV, the MP4 family,
// Matroska/WebM, Ogg, RIFF WAVE), by their demuxer names.
constexpr const char* kContainers =
    "mpeg,mpegts,mpegvideo,m4v,h264,mp3,avi,asf,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,wav";
// Sound outside these is refused as a broken header.
constexpr int kMinAudioRate = 1000;
constexpr int kMaxAudioRate = 384000;
constexpr int kMaxAudioChannels = 16;
// A stamp further than this past the one before is taken as broken, so a
// damaged file cannot push its end (or its next frame) out of reach.
constexpr double kMaxStampGap = 10.0;
// A decoder that swallows this many packets without giving anything is stuck.
constexpr int kMaxPacketsWithoutOutput = 20000;
// Sound starting at most this much before the picture is priming.
constexpr double kMaxPriming = 0.25;
// Sound stamped this close after the end of the sound before it follows on
// without a gap (containers that stamp in whole milliseconds).
constexpr int64_t kContiguousSlack = kAudioRate / 200;
// Pictures waiting to be converted (the worker's own, beyond the pool).
constexpr size_t kDecodedAhead = 2;
// The packet queues: the demuxer reads ahead until a queue holds this much;
// a starving decoder may have it read on up to the hard bounds.
constexpr double kReadAheadSeconds = 2.0;
constexpr size_t kSoftPackets = 600, kHardPackets = 4096;
constexpr int64_t kSoftBytes = int64_t{8} << 20, kHardBytes = int64_t{48} << 20;

int ReadBytes(void* opaque, uint8_t* buf, int len) {
  auto* s = static_cast<ByteSource*>(opaque);
  if (len <= 0) return 0;
  int64_t left = s->size - s->pos;
  if (left <= 0) return AVERROR_EOF;
  int n = static_cast<int>(std::min<int64_t>(left, len));
  if (s->memory) {
    std::memcpy(buf, s->memory + s->pos, static_cast<size_t>(n));
  } else {
    ssize_t r;
    do {
      r = pread(s->fd, buf, static_cast<size_t>(n), s->base + s->pos);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return AVERROR(EIO);
    if (r == 0) return AVERROR_EOF;
    n = static_cast<int>(r);
  }
  s->pos += n;
  return n;
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<ByteSource*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return s->size;
  int64_t target;
  if (whence == SEEK_SET)
    target = offset;
  else if (whence == SEEK_CUR)
    target = s->pos + offset;
  else if (whence == SEEK_END)
    target = s->size + offset;
  else
    return -1;
  if (target < 0 || target > s->size) return -1;
  s->pos = target;
  return target;
}

std::string AvErrorText(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av::av_strerror(code, buf, sizeof buf);
  return buf;
}

int64_t ToSamples(double seconds) { return std::llround(seconds * kAudioRate); }

}  // namespace

// ---- Packet queues ----------------------------------------------------------

void PacketQueue::Push(AVPacket* p, double stamp) {
  if (std::isfinite(stamp)) {
    if (!stamped || packets.empty()) firstStamp = stamp;
    lastStamp = stamp;
    stamped = true;
  }
  bytes += p->size;
  packets.push_back(p);
}

AVPacket* PacketQueue::Pop() {
  AVPacket* p = packets.front();
  packets.pop_front();
  bytes -= p->size;
  if (packets.empty()) stamped = false;
  return p;
}

void PacketQueue::Clear() {
  for (AVPacket*& p : packets) av::av_packet_free(&p);
  packets.clear();
  bytes = 0;
  stamped = false;
}

bool PacketQueue::Full(bool hard) const {
  if (hard) return packets.size() >= kHardPackets || bytes >= kHardBytes;
  // The span counts from the oldest stamp seen since the queue was last empty:
  // an over-estimate once its first packets are gone, which only reads less.
  const double span = stamped ? lastStamp - firstStamp : 0;
  return packets.size() >= kSoftPackets || bytes >= kSoftBytes || span >= kReadAheadSeconds;
}

// ---- Opening ----------------------------------------------------------------

Decoder::~Decoder() { CloseFormat(); }

bool Decoder::Fail(const std::string& why) {
  error = why;
  return false;
}

void Decoder::CloseFormat() {
  vq.Clear();
  aq.Clear();
  for (AVFrame*& f : decoded) av::av_frame_free(&f);
  decoded.clear();
  decodedT.clear();
  av::av_frame_free(&held);
  av::sws_freeContext(sws);
  sws = nullptr;
  av::swr_free(&swr);
  av::av_frame_free(&afr);
  av::av_packet_free(&pkt);
  av::avcodec_free_context(&vdec);
  av::avcodec_free_context(&adec);
  av::avformat_close_input(&fmt);
  if (io) {
    av::av_freep(&io->buffer);
    av::avio_context_free(&io);
  }
  vIndex = aIndex = -1;
}

AVCodecContext* Decoder::OpenCodec(int index) {
  const AVStream* st = fmt->streams[index];
  const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = av::avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  if (av::avcodec_parameters_to_context(c, st->codecpar) < 0) {
    av::avcodec_free_context(&c);
    return nullptr;
  }
  // The player's worker is the decoding thread: no pool of the library's own.
  c->thread_count = 1;
  if (av::avcodec_open2(c, codec, nullptr) < 0) {
    av::avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// The resampler takes the decoder's frames as they come: a frame whose
// format, rate or channels differ from the last (a broken or changing stream)
// gets a resampler of its own kind, or is dropped when no sound has it.
bool Decoder::OpenResampler(int format, int rate, const AVChannelLayout& layout) {
  av::swr_free(&swr);
  if (rate < kMinAudioRate || rate > kMaxAudioRate || layout.nb_channels <= 0 ||
      layout.nb_channels > kMaxAudioChannels || format < 0 || format >= AV_SAMPLE_FMT_NB)
    return false;
  AVChannelLayout in{};
  if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av::av_channel_layout_default(&in, layout.nb_channels);
  else if (av::av_channel_layout_copy(&in, &layout) < 0)
    return false;
  AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
  int r = av::swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in, static_cast<AVSampleFormat>(format),
                              rate, 0, nullptr);
  av::av_channel_layout_uninit(&in);
  if (r < 0 || !swr || av::swr_init(swr) < 0) {
    av::swr_free(&swr);
    return false;
  }
  swrFormat = format;
  swrRate = rate;
  swrChannels = layout.nb_channels;
  return true;
}

bool Decoder::ResamplerFits(const AVFrame* f) {
  if (swr && f->format == swrFormat && f->sample_rate == swrRate && f->ch_layout.nb_channels == swrChannels)
    return true;
  return OpenResampler(f->format, f->sample_rate, f->ch_layout);
}

void Decoder::ChooseOrigin() {
  auto start = [&](int i) {
    const AVStream* st = fmt->streams[i];
    return st->start_time == AV_NOPTS_VALUE ? NAN : static_cast<double>(st->start_time) * av_q2d(st->time_base);
  };
  const double v = vIndex >= 0 ? start(vIndex) : NAN;
  const double a = aIndex >= 0 ? start(aIndex) : NAN;
  if (std::isfinite(v) && std::isfinite(a))
    origin = (a < v && v - a <= kMaxPriming) ? v : std::min(v, a);
  else if (std::isfinite(v))
    origin = v;
  else if (std::isfinite(a))
    origin = a;
  else
    origin = fmt->start_time != AV_NOPTS_VALUE ? static_cast<double>(fmt->start_time) / AV_TIME_BASE : 0;
  if (!std::isfinite(origin) || std::fabs(origin) > 1e9) origin = 0;
  // Containers whose headers give each stream's length also say where the
  // encoder's padding after the last sample begins: a pass ends there.
  videoCap = audioCap = kNoEnd;
  if (fmt->duration_estimation_method != AVFMT_DURATION_FROM_STREAM) return;
  auto declaredEnd = [&](int i) {
    const AVStream* st = fmt->streams[i];
    if (st->duration == AV_NOPTS_VALUE || st->duration <= 0) return kNoEnd;
    const int64_t first = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    const double end = static_cast<double>(first + st->duration) * av_q2d(st->time_base) - origin;
    return end > 0 && end < 1e9 ? ToSamples(end) : kNoEnd;
  };
  if (vIndex >= 0) videoCap = declaredEnd(vIndex);
  if (aIndex >= 0) audioCap = declaredEnd(aIndex);
}

// Where a stream's part of the pass ends: where it stopped, or a little
// earlier where the header says its length ends (padding); a header that
// would cut more than that is taken as wrong.
int64_t Decoder::StreamEnd(int64_t decodedEnd, int64_t cap) const {
  if (cap >= decodedEnd || decodedEnd - cap > ToSamples(kMaxPriming)) return decodedEnd;
  return cap;
}

bool Decoder::Open() {
  src.pos = 0;
  auto* buffer = static_cast<uint8_t*>(av::av_malloc(kIoBufferSize));
  if (!buffer) return Fail("out of memory");
  io = av::avio_alloc_context(buffer, kIoBufferSize, 0, &src, ReadBytes, nullptr, SeekBytes);
  if (!io) {
    av::av_free(buffer);
    return Fail("out of memory");
  }
  fmt = av::avformat_alloc_context();
  if (!fmt) return Fail("out of memory");
  fmt->pb = io;
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Only the containers movies come in are read: every other demuxer of the
  // library stays out of reach of a crafted file.
  fmt->format_whitelist = av::av_strdup(kContainers);
  if (!fmt->format_whitelist) return Fail("out of memory");
  int r = av::avformat_open_input(&fmt, nullptr, nullptr, nullptr);
  if (r < 0) {
    fmt = nullptr;  // freed by the failed open
    return Fail("not a movie file (" + AvErrorText(r) + ")");
  }
  r = av::avformat_find_stream_info(fmt, nullptr);
  if (r < 0) return Fail("unreadable streams (" + AvErrorText(r) + ")");

  int v = av::av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (v >= 0) {
    const AVCodecParameters* par = fmt->streams[v]->codecpar;
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxFrameSide || par->height > kMaxFrameSide)
      return Fail("video size out of range");
    vdec = OpenCodec(v);
    if (vdec) {
      vIndex = v;
      width = par->width;
      height = par->height;
      AVRational rate = av::av_guess_frame_rate(fmt, fmt->streams[v], nullptr);
      frameDur = (rate.num > 0 && rate.den > 0) ? av_q2d(av_inv_q(rate)) : 1.0 / 25.0;
      if (!(frameDur > 0.0005 && frameDur < 10.0)) frameDur = 1.0 / 25.0;
    }
  }
  int a = av::av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, v >= 0 ? v : -1, nullptr, 0);
  if (a >= 0) {
    adec = OpenCodec(a);
    // Rates and channel counts no sound has are broken headers (the
    // resampler would size its filters by them).
    if (adec && adec->sample_rate >= kMinAudioRate && adec->sample_rate <= kMaxAudioRate &&
        adec->ch_layout.nb_channels > 0 && adec->ch_layout.nb_channels <= kMaxAudioChannels) {
      aIndex = a;
    } else {
      av::avcodec_free_context(&adec);
    }
  }
  if (vIndex < 0 && aIndex < 0) return Fail("no playable video or audio stream");
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (static_cast<int>(i) != vIndex && static_cast<int>(i) != aIndex) fmt->streams[i]->discard = AVDISCARD_ALL;

  pkt = av::av_packet_alloc();
  afr = av::av_frame_alloc();
  if (!pkt || !afr) return Fail("out of memory");
  if (aIndex >= 0 && !OpenResampler(adec->sample_fmt, adec->sample_rate, adec->ch_layout))
    return Fail("audio cannot be converted");
  ChooseOrigin();
  ResetPass();
  return true;
}

bool Decoder::Reopen() {
  const int w = width, h = height, vi = vIndex, ai = aIndex;
  CloseFormat();
  if (!Open()) return false;
  if (width != w || height != h || vIndex != vi || aIndex != ai) return Fail("the file changed while it was open");
  return true;
}

// ---- Passes and seeks ---------------------------------------------------------

double Decoder::StampSeconds(int index, int64_t ts) const {
  return static_cast<double>(ts) * av_q2d(fmt->streams[index]->time_base) - origin;
}

void Decoder::ResetPass() {
  vq.Clear();
  aq.Clear();
  for (AVFrame*& f : decoded) av::av_frame_free(&f);
  decoded.clear();
  decodedT.clear();
  av::av_frame_free(&held);
  if (vdec) av::avcodec_flush_buffers(vdec);
  if (adec) av::avcodec_flush_buffers(adec);
  if (swr) av::swr_init(swr);
  demuxEof = false;
  vNeedsInput = vFlushed = false;
  vDone = vIndex < 0;
  vStall = 0;
  videoStarted = false;
  lastVideoT = 0;
  aNeedsInput = aFlushed = false;
  aDone = aIndex < 0;
  aStall = 0;
  audioStarted = false;
  audioNext = 0;
  skipping = true;
  passFinished = false;
}

bool Decoder::Reposition(double target) {
  if (!fmt) return false;
  // Program and transport streams have no index: a search by time finds the
  // picture's first packet, and sound stored before it would be lost.  Back
  // to the start they go to the first packet's byte.
  if (target <= kMaxPriming && firstPacketPos >= 0 && ByteSeekable() &&
      av::av_seek_frame(fmt, -1, firstPacketPos, AVSEEK_FLAG_BYTE) >= 0)
    return true;
  // Somewhat before the target, so the priming of the sound is read too; what
  // lies before the target is dropped after decoding.
  double at = origin + std::max(0.0, target - kMaxPriming);
  if (fmt->start_time != AV_NOPTS_VALUE)
    at = std::max(at, static_cast<double>(fmt->start_time) / AV_TIME_BASE);
  const int64_t ts = static_cast<int64_t>(std::clamp(at, -1e9, 1e9) * AV_TIME_BASE);
  int r = av::avformat_seek_file(fmt, -1, INT64_MIN, ts, ts, 0);
  if (r < 0) r = av::av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
  return r >= 0;
}

void Decoder::Restart(double target) {
  // Files that cannot seek are opened again and read up to the target.
  if (!Reposition(target) && !Reopen()) {
    Note(error.empty() ? "the file cannot be read again" : error);
    ResetPass();
    vDone = aDone = true;
  } else {
    ResetPass();
  }
  skipUntil = target;
}

void Decoder::Note(const std::string& why) {
  std::lock_guard<std::mutex> lk(sh.lock);
  sh.error = why;
}

// The end of a pass: where it ends is the later of the picture's end and the
// sound's.  Looping goes on with the next pass at once.
void Decoder::EndPass(std::unique_lock<std::mutex>& lk) {
  const int64_t startLocal = ToSamples(skipUntil);
  int64_t end = startLocal;
  if (videoStarted) end = std::max(end, StreamEnd(ToSamples(lastVideoT + frameDur), videoCap));
  if (audioStarted) end = std::max(end, StreamEnd(audioNext, audioCap));
  // A pass with nothing in it does not loop (a second empty pass from the
  // start would spin for ever); one that began past the end does.
  canLoopLater = end > startLocal || startLocal > 0;
  finishedAt = passOffset + end;
  if (sh.loop && canLoopLater) {
    StartNextPass(lk, finishedAt);
    return;
  }
  passFinished = true;
  if (workGen == sh.gen) {
    sh.finished = true;
    sh.loopable = canLoopLater;
    sh.endSample = finishedAt;
    sh.videoDrained = sh.audioDrained = true;
    sh.passEndBound = kNoEnd;
    sh.toCaller.notify_all();
  }
}

void Decoder::StartNextPass(std::unique_lock<std::mutex>& lk, int64_t boundary) {
  if (workGen == sh.gen) {
    sh.passEnds.push_back(boundary);
    sh.videoDrained = sh.audioDrained = false;
    sh.finished = false;
    sh.endSample = kNoEnd;
    sh.passEndBound = boundary;
  }
  lk.unlock();
  Restart(0);
  passOffset = boundary;
  lk.lock();
  sh.toCaller.notify_all();
}

void Decoder::DoSeek(double target) {
  if (!(target >= 0)) target = 0;
  target = std::min(target, 1e9);
  Restart(target);
  passOffset = 0;
}

bool Decoder::ByteSeekable() const {
  const char* name = fmt->iformat ? fmt->iformat->name : "";
  if (fmt->iformat && (fmt->iformat->flags & AVFMT_NO_BYTE_SEEK)) return false;
  for (const char* n : {"mpeg", "mpegts", "mpegvideo", "m4v", "h264"})
    if (std::strcmp(name, n) == 0) return true;
  return false;
}

// ---- Reading ------------------------------------------------------------------

void Decoder::DemuxOne() {
  int r = av::av_read_frame(fmt, pkt);
  if (r < 0) {
    if (r != AVERROR_EOF && r != AVERROR(EAGAIN)) Note("read error (" + AvErrorText(r) + ")");
    demuxEof = true;
    return;
  }
  if (firstPacketPos < 0 && pkt->pos >= 0) firstPacketPos = pkt->pos;
  PacketQueue* q = nullptr;
  if (pkt->stream_index == vIndex && !vDone) q = &vq;
  if (pkt->stream_index == aIndex && !aDone) q = &aq;
  if (q) {
    AVPacket* p = av::av_packet_alloc();
    if (p) {
      av::av_packet_move_ref(p, pkt);
      const int64_t ts = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
      q->Push(p, ts != AV_NOPTS_VALUE ? StampSeconds(p->stream_index, ts) : NAN);
    }
  }
  av::av_packet_unref(pkt);
}

// ---- Pictures -----------------------------------------------------------------

void Decoder::TakeVideoFrame(AVFrame* f) {
  double t = f->best_effort_timestamp != AV_NOPTS_VALUE ? StampSeconds(vIndex, f->best_effort_timestamp) : NAN;
  // Frames never go back in time or leap ahead; a broken stamp follows the
  // last one.  The first of a pass must lie near where the pass begins.
  if (!videoStarted) {
    if (!(t >= skipUntil - kMaxStampGap && t <= skipUntil + kMaxStampGap)) t = skipUntil;
  } else if (!std::isfinite(t) || t < lastVideoT || t > lastVideoT + kMaxStampGap) {
    t = lastVideoT + frameDur;
  }
  lastVideoT = t;
  videoStarted = true;
  if (skipping) {
    // Up to the target only the last picture at or before it is kept.  The first picture of a pass shows from the
    // pass's start even when it is stamped a little later.
    if (t <= skipUntil + kDueSlack) {
      av::av_frame_free(&held);
      held = f;
      heldT = t;
      return;
    }
    skipping = false;
    if (held) {
      decoded.push_back(held);
      decodedT.push_back(heldT);
      held = nullptr;
    } else {
      t = skipUntil;
    }
  }
  decoded.push_back(f);
  decodedT.push_back(t);
}

void Decoder::FlushHeld() {
  if (!held) return;
  decoded.push_back(held);
  decodedT.push_back(heldT);
  held = nullptr;
  skipping = false;
}

void Decoder::VideoStep() {
  bool haveFree;
  {
    std::lock_guard<std::mutex> lk(sh.lock);
    haveFree = !sh.freePictures.empty();
  }
  if (!decoded.empty() && haveFree) {
    ConvertAndPublish();
    return;
  }
  if (vDone || decoded.size() >= kDecodedAhead) return;
  AVFrame* f = av::av_frame_alloc();
  if (!f) return;
  const int r = av::avcodec_receive_frame(vdec, f);
  if (r == 0) {
    vNeedsInput = false;
    vStall = 0;
    TakeVideoFrame(f);
    return;
  }
  av::av_frame_free(&f);
  if (r == AVERROR(EAGAIN)) {
    if (!vq.Empty()) {
      AVPacket* p = vq.Pop();
      // A packet the decoder refuses as broken is dropped; the next one may do.
      av::avcodec_send_packet(vdec, p);
      av::av_packet_free(&p);
      vNeedsInput = false;
      if (++vStall > kMaxPacketsWithoutOutput) {
        Note("video stream stalls");
        FlushHeld();
        vDone = true;
      }
    } else if (demuxEof && !vFlushed) {
      av::avcodec_send_packet(vdec, nullptr);  // the last pictures come out now
      vFlushed = true;
    } else {
      vNeedsInput = true;
    }
    return;
  }
  if (r != AVERROR_EOF) Note("video decoding failed (" + AvErrorText(r) + ")");
  FlushHeld();
  vDone = true;
}

void Decoder::ConvertAndPublish() {
  int index;
  {
    std::lock_guard<std::mutex> lk(sh.lock);
    index = sh.freePictures.back();
    sh.freePictures.pop_back();
  }
  AVFrame* f = decoded.front();
  const double t = decodedT.front();
  decoded.pop_front();
  decodedT.pop_front();
  Picture& pic = sh.pool[index];
  bool ok = false;
  const auto srcFmt = static_cast<AVPixelFormat>(f->format);
  if (f->width > 0 && f->height > 0 && srcFmt != AV_PIX_FMT_NONE) {
    sws = av::sws_getCachedContext(sws, f->width, f->height, srcFmt, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                               nullptr, nullptr, nullptr);
    uint8_t* planes[4] = {pic.data, nullptr, nullptr, nullptr};
    int pitches[4] = {pic.pitch, 0, 0, 0};
    ok = sws && av::sws_scale(sws, f->data, f->linesize, 0, f->height, planes, pitches) > 0;
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(srcFmt);
    if (ok && desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA))
      for (int y = 0; y < height; ++y) {
        uint8_t* row = pic.data + static_cast<ptrdiff_t>(y) * pic.pitch;
        for (int x = 0; x < width; ++x) row[4 * x + 3] = 255;
      }
  }
  av::av_frame_free(&f);
  const double offset = static_cast<double>(passOffset) / kAudioRate;
  std::lock_guard<std::mutex> lk(sh.lock);
  if (!ok || workGen != sh.gen) {
    sh.freePictures.push_back(index);
    return;
  }
  pic.time = offset + t;
  pic.passStart = offset;
  sh.readyPictures.push_back(index);
  RaiseBound();
  sh.toCaller.notify_all();
}

// ---- Sound --------------------------------------------------------------------

void Decoder::AudioStep() {
  const int r = av::avcodec_receive_frame(adec, afr);
  if (r == 0) {
    aNeedsInput = false;
    aStall = 0;
    if (afr->nb_samples > 0 && afr->nb_samples < (1 << 20) && ResamplerFits(afr)) {
      const double stamp =
          afr->best_effort_timestamp != AV_NOPTS_VALUE ? StampSeconds(aIndex, afr->best_effort_timestamp) : NAN;
      // The first sample out stands this far behind the first one in.
      const double delay = static_cast<double>(av::swr_get_delay(swr, kAudioRate)) / kAudioRate;
      const int room = av::swr_get_out_samples(swr, afr->nb_samples);
      if (room > 0) {
        abuf.resize(static_cast<size_t>(room) * kAudioChannels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(abuf.data())};
        const int n =
            av::swr_convert(swr, out, room, const_cast<const uint8_t**>(afr->extended_data), afr->nb_samples);
        EmitSound(n, stamp - delay);
      }
    }
    av::av_frame_unref(afr);
    return;
  }
  if (r == AVERROR(EAGAIN)) {
    if (!aq.Empty()) {
      AVPacket* p = aq.Pop();
      av::avcodec_send_packet(adec, p);
      av::av_packet_free(&p);
      aNeedsInput = false;
      if (++aStall > kMaxPacketsWithoutOutput) {
        Note("audio stream stalls");
        FinishAudio();
      }
    } else if (demuxEof && !aFlushed) {
      av::avcodec_send_packet(adec, nullptr);
      aFlushed = true;
    } else {
      aNeedsInput = true;
    }
    return;
  }
  if (r != AVERROR_EOF) Note("audio decoding failed (" + AvErrorText(r) + ")");
  FinishAudio();
}

// Places `produced` frames of abuf on the pass: by their stamp when it is
// sane, right after the sound before when it is (nearly) contiguous.
void Decoder::EmitSound(int produced, double stamp) {
  if (produced <= 0) return;
  int64_t start;
  if (!audioStarted) {
    start = ToSamples(std::isfinite(stamp) && std::fabs(stamp - skipUntil) <= kMaxStampGap ? stamp : skipUntil);
    audioStarted = true;
  } else {
    start = audioNext;
    if (std::isfinite(stamp)) {
      const int64_t s = ToSamples(stamp);
      if (s > audioNext + kContiguousSlack && s <= audioNext + ToSamples(kMaxStampGap)) start = s;
    }
  }
  audioNext = start + produced;
  // Priming before the pass's start and sound before a seek's target go.
  const int64_t skip = std::clamp<int64_t>(ToSamples(skipUntil) - start, 0, produced);
  std::vector<int16_t> pcm;
  if (skip < produced)
    pcm.assign(abuf.begin() + skip * kAudioChannels, abuf.begin() + static_cast<int64_t>(produced) * kAudioChannels);
  PublishSound(std::move(pcm), passOffset + start + skip);
}

void Decoder::PublishSound(std::vector<int16_t>&& pcm, int64_t start) {
  std::lock_guard<std::mutex> lk(sh.lock);
  if (workGen != sh.gen) return;
  if (!pcm.empty()) {
    SoundBlock b;
    b.pcm = std::move(pcm);
    b.start = start;
    sh.soundQueued += b.Frames();
    sh.sound.push_back(std::move(b));
  }
  sh.soundCovered = std::max(sh.soundCovered, passOffset + audioNext);
  RaiseBound();
  sh.toCaller.notify_all();
}

void Decoder::FinishAudio() {
  // What the resampler still holds comes out last.
  if (swr && audioStarted) {
    for (int guard = 0; guard < 64; ++guard) {
      const int room = av::swr_get_out_samples(swr, 0);
      if (room <= 0) break;
      abuf.resize(static_cast<size_t>(room) * kAudioChannels);
      uint8_t* out[1] = {reinterpret_cast<uint8_t*>(abuf.data())};
      const int n = av::swr_convert(swr, out, room, nullptr, 0);
      if (n <= 0) break;
      EmitSound(n, NAN);
    }
  }
  aDone = true;
}

// ---- Decisions (under the lock) -------------------------------------------------

// No pass can begin before what has been shown and sounded so far (each
// capped, as the pass's end may be).
void Decoder::RaiseBound() {
  int64_t b = 0;
  if (videoStarted) b = std::min(ToSamples(lastVideoT + frameDur), videoCap);
  if (audioStarted) b = std::max(b, std::min(audioNext, audioCap));
  if (sh.passEndBound != kNoEnd) sh.passEndBound = std::max(sh.passEndBound, passOffset + b);
}

bool Decoder::VideoCanWork() const {
  if (vIndex < 0 || (vDone && decoded.empty())) return false;
  if (!decoded.empty() && !sh.freePictures.empty()) return true;
  if (vDone || decoded.size() >= kDecodedAhead) return false;
  return !vNeedsInput || !vq.Empty() || (demuxEof && !vFlushed);
}

bool Decoder::AudioCanWork() const {
  if (aIndex < 0 || aDone || sh.soundQueued >= kAudioQueueFrames) return false;
  return !aNeedsInput || !aq.Empty() || (demuxEof && !aFlushed);
}

bool Decoder::DemuxCanWork() const {
  if (demuxEof) return false;
  const bool vHungry = vIndex >= 0 && !vDone && vNeedsInput && vq.Empty();
  const bool aHungry = aIndex >= 0 && !aDone && aNeedsInput && aq.Empty() && sh.soundQueued < kAudioQueueFrames;
  if (!vq.Full(false) && !aq.Full(false)) return true;
  return (vHungry || aHungry) && !vq.Full(true) && !aq.Full(true);
}

// ---- The thread -----------------------------------------------------------------

void Decoder::Run() {
  // A batch thread: it gets its fair share, but waking it (the main thread
  // does, each time it takes a frame) never preempts the thread that woke it.
  sched_param batch{};
  sched_setscheduler(0, SCHED_BATCH, &batch);
  std::unique_lock<std::mutex> lk(sh.lock);
  while (!sh.stop) {
    if (sh.seekPending) {
      const uint64_t g = sh.gen;
      const double target = sh.seekTarget;
      sh.seekPending = false;
      lk.unlock();
      DoSeek(target);
      lk.lock();
      workGen = g;
      if (sh.gen == g) {
        sh.ackGen = g;
        sh.passEndBound = 0;
        RaiseBound();
      }
      sh.toCaller.notify_all();
      continue;
    }
    if (passFinished) {
      if (sh.loop && canLoopLater && workGen == sh.gen) {
        StartNextPass(lk, finishedAt);
      } else {
        sh.idle = true;
        sh.toCaller.notify_all();
        sh.toWorker.wait(lk);
      }
      continue;
    }
    // Streams that have given everything are announced; with both, the pass ends.
    const bool videoOut = vDone && decoded.empty();
    if (videoOut && !sh.videoDrained) {
      sh.videoDrained = true;
      sh.toCaller.notify_all();
    }
    if (aDone && !sh.audioDrained) {
      sh.audioDrained = true;
      sh.toCaller.notify_all();
    }
    if (videoOut && aDone) {
      EndPass(lk);
      continue;
    }
    const bool video = VideoCanWork(), sound = AudioCanWork(), demux = DemuxCanWork();
    if (!video && !sound && !demux) {
      sh.idle = true;
      sh.toCaller.notify_all();
      sh.toWorker.wait(lk);
      continue;
    }
    sh.idle = false;
    lk.unlock();
    if (sound) AudioStep();
    if (video) VideoStep();
    if (demux) DemuxOne();
    lk.lock();
  }
  lk.unlock();
  // The library's state goes with the thread that used it.
  CloseFormat();
}

}  // namespace movie
