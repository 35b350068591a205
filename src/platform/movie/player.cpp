// The movie player over FFmpeg.  Decoding runs in the caller's thread when it
// asks for a time: packets are read in file order, video frames are decoded
// one ahead of the clock, and audio is decoded as its packets come by and
// handed to the sink, so the demuxer never needs a second reader.
#include "platform/movie/movie.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/movie/av_library.h"

namespace movie {

namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr double kDefaultFrameDuration = 1.0 / 25.0;
// Audio-only files are decoded this far ahead of the clock.
constexpr double kAudioLead = 0.25;
// A frame counts as due a little before its time, so a 1/60 s clock shows a
// 30 fps movie on every second pass without drift.
constexpr double kDueSlack = 1e-6;
// The containers a game's movies come in (MPEG program and transport
// streams, MPEG elementary video, MPEG audio, AVI, ASF/WMV, the MP4 family,
// Matroska/WebM, Ogg, RIFF WAVE), by their demuxer names.
constexpr const char* kContainers =
    "mpeg,mpegts,mpegvideo,m4v,h264,mp3,avi,asf,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,ogg,wav";
constexpr size_t kMaxLibraryBlock = 256u << 20;
// Sound outside these is refused as a broken header.
constexpr int kMinAudioRate = 1000;
constexpr int kMaxAudioRate = 384000;
constexpr int kMaxAudioChannels = 16;
// A stamp further than this past the one before is taken as broken, so a
// damaged file cannot push its end (or its next frame) out of reach.
constexpr double kMaxStampGap = 10.0;
// Bounds on one Update's work, so a broken file cannot hold the caller.
constexpr int kMaxPacketsPerStep = 20000;

// The bytes a player reads: a descriptor range or a memory image.
struct ByteSource {
  int fd = -1;
  int64_t base = 0;
  const uint8_t* memory = nullptr;
  int64_t size = 0;
  int64_t pos = 0;
};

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

double StreamSeconds(const AVStream* st, int64_t ts) {
  int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  return static_cast<double>(ts - start) * av_q2d(st->time_base);
}

}  // namespace

struct PlayerImpl {
  ByteSource src;
  AVIOContext* io = nullptr;
  AVFormatContext* fmt = nullptr;
  int vIndex = -1, aIndex = -1;
  AVCodecContext* vdec = nullptr;
  AVCodecContext* adec = nullptr;
  AVPacket* pkt = nullptr;
  AVPacket* vpending = nullptr;  // a video packet the decoder did not take yet
  bool havePending = false;
  AVFrame* cur = nullptr;
  AVFrame* next = nullptr;
  AVFrame* afr = nullptr;
  SwsContext* sws = nullptr;
  SwrContext* swr = nullptr;
  std::vector<int16_t> abuf;
  AudioSink sink;

  int width = 0, height = 0;
  double frameDur = kDefaultFrameDuration;
  bool haveCur = false, haveNext = false;
  double curT = 0, nextT = 0, lastVideoT = -1;
  bool demuxEof = false, videoEof = false;
  double audioT = 0;  // end of the audio decoded so far
  int64_t audioSamplesSeen = 0;

  bool running = false;
  double basePos = 0, baseNow = 0;
  std::string error;

  ~PlayerImpl() {
    CloseFormat();
    if (src.fd >= 0) close(src.fd);
  }

  void CloseFormat() {
    av::sws_freeContext(sws);
    sws = nullptr;
    av::swr_free(&swr);
    av::av_frame_free(&cur);
    av::av_frame_free(&next);
    av::av_frame_free(&afr);
    av::av_packet_free(&pkt);
    av::av_packet_free(&vpending);
    av::avcodec_free_context(&vdec);
    av::avcodec_free_context(&adec);
    av::avformat_close_input(&fmt);
    if (io) {
      av::av_freep(&io->buffer);
      av::avio_context_free(&io);
    }
    vIndex = aIndex = -1;
    haveCur = haveNext = havePending = false;
  }

  AVCodecContext* OpenDecoder(int index) {
    const AVStream* st = fmt->streams[index];
    const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* c = av::avcodec_alloc_context3(codec);
    if (!c) return nullptr;
    if (av::avcodec_parameters_to_context(c, st->codecpar) < 0) {
      av::avcodec_free_context(&c);
      return nullptr;
    }
    c->thread_count = 1;
    if (av::avcodec_open2(c, codec, nullptr) < 0) {
      av::avcodec_free_context(&c);
      return nullptr;
    }
    return c;
  }

  bool OpenFormat() {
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
      vdec = OpenDecoder(v);
      if (vdec) {
        vIndex = v;
        width = par->width;
        height = par->height;
        AVRational rate = av::av_guess_frame_rate(fmt, fmt->streams[v], nullptr);
        frameDur = (rate.num > 0 && rate.den > 0) ? av_q2d(av_inv_q(rate)) : kDefaultFrameDuration;
        if (!(frameDur > 0.0005 && frameDur < 10.0)) frameDur = kDefaultFrameDuration;
      }
    }
    int a = av::av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, v >= 0 ? v : -1, nullptr, 0);
    if (a >= 0) {
      adec = OpenDecoder(a);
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
    vpending = av::av_packet_alloc();
    cur = av::av_frame_alloc();
    next = av::av_frame_alloc();
    afr = av::av_frame_alloc();
    if (!pkt || !vpending || !cur || !next || !afr) return Fail("out of memory");
    if (aIndex >= 0 && !OpenResampler()) return Fail("audio cannot be converted");
    ResetDecodeState();
    return true;
  }

  bool OpenResampler() {
    AVChannelLayout in{};
    if (adec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av::av_channel_layout_default(&in, adec->ch_layout.nb_channels);
    else if (av::av_channel_layout_copy(&in, &adec->ch_layout) < 0)
      return false;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    int r = av::swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in, adec->sample_fmt, adec->sample_rate,
                                0, nullptr);
    av::av_channel_layout_uninit(&in);
    if (r < 0 || !swr) return false;
    return av::swr_init(swr) >= 0;
  }

  void ResetDecodeState() {
    haveNext = false;
    havePending = false;
    demuxEof = false;
    videoEof = vIndex < 0;
    audioT = 0;
    audioSamplesSeen = 0;
  }

  bool Fail(const std::string& why) {
    error = why;
    return false;
  }

  // Decodes the audio frames the decoder holds and hands them on.
  void DrainAudio() {
    for (;;) {
      int r = av::avcodec_receive_frame(adec, afr);
      if (r < 0) return;
      const AVStream* st = fmt->streams[aIndex];
      double start = afr->best_effort_timestamp != AV_NOPTS_VALUE
                         ? StreamSeconds(st, afr->best_effort_timestamp)
                         : static_cast<double>(audioSamplesSeen) / adec->sample_rate;
      if (!std::isfinite(start) || start < 0 || (audioSamplesSeen > 0 && start > audioT + kMaxStampGap)) start = audioT;
      if (afr->sample_rate > 0) {
        audioSamplesSeen += afr->nb_samples;
        double end = start + static_cast<double>(afr->nb_samples) / afr->sample_rate;
        if (std::isfinite(end)) audioT = std::max(audioT, end);
      }
      if (sink.write && swr && afr->nb_samples > 0 && afr->nb_samples < (1 << 20)) {
        int room = av::swr_get_out_samples(swr, afr->nb_samples);
        if (room > 0) {
          abuf.resize(static_cast<size_t>(room) * kAudioChannels);
          uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(abuf.data())};
          int n = av::swr_convert(swr, outPlanes, room, const_cast<const uint8_t**>(afr->extended_data), afr->nb_samples);
          if (n > 0) sink.write(sink.user, abuf.data(), n);
        }
      }
      av::av_frame_unref(afr);
    }
  }

  // Reads one packet and feeds it to its decoder.  False at the end of the file.
  bool ReadPacket() {
    if (demuxEof) return false;
    int r = av::av_read_frame(fmt, pkt);
    if (r < 0) {
      if (r != AVERROR_EOF) error = "read error (" + AvErrorText(r) + ")";
      demuxEof = true;
      // Flush both decoders: their last frames come out now.
      if (vdec) av::avcodec_send_packet(vdec, nullptr);
      if (adec) {
        av::avcodec_send_packet(adec, nullptr);
        DrainAudio();
      }
      return false;
    }
    if (pkt->stream_index == vIndex) {
      av::av_packet_move_ref(vpending, pkt);
      havePending = true;
    } else if (pkt->stream_index == aIndex) {
      if (av::avcodec_send_packet(adec, pkt) == AVERROR(EAGAIN)) {
        DrainAudio();
        av::avcodec_send_packet(adec, pkt);
      }
      DrainAudio();
    }
    av::av_packet_unref(pkt);
    return true;
  }

  // Decodes the next video frame into `next`.  False when the stream is done.
  bool DecodeNextVideo() {
    for (int guard = 0; guard < kMaxPacketsPerStep; ++guard) {
      int r = av::avcodec_receive_frame(vdec, next);
      if (r == 0) {
        const AVStream* st = fmt->streams[vIndex];
        double t = next->best_effort_timestamp != AV_NOPTS_VALUE ? StreamSeconds(st, next->best_effort_timestamp)
                                                                 : lastVideoT + frameDur;
        // Frames never go back in time or leap ahead; a broken stamp follows
        // the last one.
        // (The first frame after an open or a seek may stand anywhere.)
        const bool first = lastVideoT < 0;
        if (!std::isfinite(t) || (!first && (t < lastVideoT || t > lastVideoT + kMaxStampGap)))
          t = first ? 0 : lastVideoT + frameDur;
        if (t < 0) t = 0;
        nextT = t;
        lastVideoT = t;
        haveNext = true;
        return true;
      }
      if (r != AVERROR(EAGAIN)) {
        if (r != AVERROR_EOF) error = "video decoding failed (" + AvErrorText(r) + ")";
        videoEof = true;
        return false;
      }
      if (havePending) {
        // A packet the decoder refuses as broken is dropped; the next one may do.
        if (av::avcodec_send_packet(vdec, vpending) != AVERROR(EAGAIN)) {
          av::av_packet_unref(vpending);
          havePending = false;
        }
        continue;
      }
      if (demuxEof) {
        videoEof = true;
        return false;
      }
      ReadPacket();
    }
    videoEof = true;
    error = "video stream stalls";
    return false;
  }

  double Pos(double now) const { return running ? basePos + (now - baseNow) : basePos; }

  double EndTime() const {
    double end = 0;
    if (vIndex >= 0 && lastVideoT >= 0) end = lastVideoT + frameDur;
    if (aIndex >= 0) end = std::max(end, audioT);
    return end;
  }

  int Update(double now) {
    double pos = Pos(now);
    int result = 0;
    if (vIndex >= 0) {
      for (;;) {
        if (!haveNext && !videoEof) DecodeNextVideo();
        if (haveNext && nextT <= pos + kDueSlack) {
          std::swap(cur, next);
          av::av_frame_unref(next);
          curT = nextT;
          haveCur = true;
          haveNext = false;
          result |= kNewFrame;
          continue;
        }
        break;
      }
    } else {
      for (int guard = 0; guard < kMaxPacketsPerStep && !demuxEof && audioT <= pos + kAudioLead; ++guard)
        ReadPacket();
    }
    bool drained = vIndex >= 0 ? (videoEof && !haveNext) : demuxEof;
    if (drained) {
      // What is left of the file's audio is read before the end is declared.
      for (int guard = 0; guard < kMaxPacketsPerStep && !demuxEof; ++guard) ReadPacket();
      if (pos + kDueSlack >= EndTime()) result |= kEnded;
    }
    return result;
  }

  bool Seek(double seconds, double now) {
    if (!(seconds >= 0)) seconds = 0;
    seconds = std::min(seconds, 1e9);  // keeps the stamp inside int64
    int64_t ts = static_cast<int64_t>(seconds * AV_TIME_BASE);
    if (fmt->start_time != AV_NOPTS_VALUE) ts += fmt->start_time;
    int r = av::avformat_seek_file(fmt, -1, INT64_MIN, ts, ts, 0);
    if (r < 0) r = av::av_seek_frame(fmt, -1, ts, AVSEEK_FLAG_BACKWARD);
    if (r >= 0) {
      if (vdec) av::avcodec_flush_buffers(vdec);
      if (adec) av::avcodec_flush_buffers(adec);
      if (swr) av::swr_init(swr);
      av::av_packet_unref(vpending);
      ResetDecodeState();
    } else {
      // Files that cannot seek are opened again and read up to the target.
      if (!Reopen()) return false;
    }
    lastVideoT = -1;
    if (sink.flush) sink.flush(sink.user);
    basePos = seconds;
    baseNow = now;
    return true;
  }

  bool Reopen() {
    int w = width, h = height;
    CloseFormat();
    if (!OpenFormat()) return false;
    if (width != w || height != h) return Fail("the file changed while it was open");
    return true;
  }

  bool Convert(uint8_t* dst, int pitch) {
    if (!haveCur || width <= 0) return false;
    auto srcFmt = static_cast<AVPixelFormat>(cur->format);
    if (cur->width <= 0 || cur->height <= 0 || srcFmt == AV_PIX_FMT_NONE) return false;
    sws = av::sws_getCachedContext(sws, cur->width, cur->height, srcFmt, width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR,
                               nullptr, nullptr, nullptr);
    if (!sws) return false;
    uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
    int pitches[4] = {pitch, 0, 0, 0};
    if (av::sws_scale(sws, cur->data, cur->linesize, 0, cur->height, planes, pitches) <= 0) return false;
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(srcFmt);
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
      for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = 0; x < width; ++x) row[4 * x + 3] = 255;
      }
    }
    return true;
  }
};

namespace {

bool OpenImpl(PlayerImpl* impl, std::string* error) {
  av::av_log_set_level(AV_LOG_QUIET);
  // No single block of the library may be larger than this: a size field of a
  // crafted file then fails the open instead of taking gigabytes.  (A frame
  // at the largest size allowed needs 64 MiB.)
  av::av_max_alloc(kMaxLibraryBlock);
  if (impl->OpenFormat()) {
    impl->error.clear();
    return true;
  }
  if (error) *error = impl->error;
  delete impl;
  return false;
}

}  // namespace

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
  impl->src.fd = fd;
  impl->src.base = offset;
  impl->src.size = size;
  return OpenImpl(impl, error) ? new Player(impl) : nullptr;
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
  impl->src.memory = data;
  impl->src.size = static_cast<int64_t>(size);
  return OpenImpl(impl, error) ? new Player(impl) : nullptr;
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

bool Player::HasVideo() const { return impl_->vIndex >= 0; }
bool Player::HasAudio() const { return impl_->aIndex >= 0; }
int Player::Width() const { return impl_->vIndex >= 0 ? impl_->width : 0; }
int Player::Height() const { return impl_->vIndex >= 0 ? impl_->height : 0; }
double Player::FrameDuration() const { return impl_->frameDur; }
void Player::SetAudioSink(const AudioSink& sink) { impl_->sink = sink; }

void Player::Play(double now) {
  if (impl_->running) return;
  impl_->baseNow = now;
  impl_->running = true;
}
void Player::Pause(double now) {
  if (!impl_->running) return;
  impl_->basePos = impl_->Pos(now);
  impl_->running = false;
}
bool Player::Running() const { return impl_->running; }
double Player::Position(double now) const { return impl_->Pos(now); }
bool Player::Seek(double seconds, double now) { return impl_->fmt ? impl_->Seek(seconds, now) : false; }
int Player::Update(double now) { return impl_->fmt ? impl_->Update(now) : kEnded; }
bool Player::HasFrame() const { return impl_->haveCur; }
double Player::FrameTime() const { return impl_->curT; }
bool Player::CopyFrame(uint8_t* dst, int pitch) {
  if (!dst || pitch < impl_->width * 4) return false;
  return impl_->Convert(dst, pitch);
}
const std::string& Player::LastError() const { return impl_->error; }

}  // namespace movie
