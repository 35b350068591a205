// The memory-image opener and playing a movie under broken bytes.
// Besides raw inputs, inputs whose first byte is odd patch real clips (made
// once with ffmpeg at start-up), so the demuxers and decoders are reached
// past their headers.  The last bytes of an input are a script of clock
// readings, seeks, pauses and loop switches (extreme values among them), and
// of how much sound the sink takes at a time.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/movie.h"
#include "platform/movie/movie_clips.h"

namespace {

std::vector<std::vector<uint8_t>> g_clips;

constexpr double kTimes[] = {0.0,
                             1.0,
                             -1.0,
                             1e-300,
                             1e300,
                             -1e300,
                             2147483647.0,
                             -2147483648.0,
                             std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             0.5};

// Takes everything, nothing, or one frame at a time, by the script's choice.
struct Sink {
  int mode = 0;
  static int Write(void* u, const int16_t*, int n, int64_t) {
    const int mode = static_cast<Sink*>(u)->mode;
    return mode == 0 ? n : mode == 1 ? 0 : (n > 0 ? 1 : 0);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const std::string& p : {clips::MpegWithAudio(48, 32, 0.4), clips::Numbered(10, 3, true),
                               clips::Make("fz.mp4", "-f lavfi -i testsrc=s=32x32:r=10:d=0.3 -c:v mpeg4 "
                                                     "-f lavfi -i sine=d=0.3 -c:a aac"),
                               clips::Make("fz.wmv", "-f lavfi -i testsrc=s=32x32:r=10:d=0.3 -c:v wmv2 "
                                                     "-f lavfi -i sine=d=0.3 -c:a wmav2"),
                               clips::Make("fz.mkv", "-f lavfi -i testsrc=s=32x24:r=10:d=0.3 -c:v mjpeg")})
    if (!p.empty()) g_clips.push_back(clips::Read(p));
  // libFuzzer ends without running destructors: the clips are in memory now.
  clips::Discard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The script: up to 16 trailing bytes when the input is long enough.
  size_t scriptLen = size >= 24 ? std::min<size_t>(16, size / 4) : 0;
  const uint8_t* script = data + size - scriptLen;
  size -= scriptLen;
  std::vector<uint8_t> bytes;
  if (size >= 3 && (data[0] & 1) && !g_clips.empty()) {
    bytes = g_clips[(data[0] >> 1) % g_clips.size()];
    // Pairs (offset, value) patch the clip; a zero-valued first pair cuts it.
    size_t cut = bytes.size() * data[1] / 256 + 1;
    if (data[2] & 1) bytes.resize(std::min(cut, bytes.size()));
    for (size_t i = 3; i + 2 < size; i += 3) {
      size_t off = (static_cast<size_t>(data[i]) << 8 | data[i + 1]) * 7 % bytes.size();
      bytes[off] = data[i + 2];
    }
  } else {
    bytes.assign(data, data + size);
  }
  std::string err;
  std::unique_ptr<movie::Player> p(movie::Player::OpenMemory(bytes.data(), bytes.size(), &err));
  if (!p) return 0;
  Sink sink;
  p->SetAudioSink({&sink, Sink::Write});
  std::vector<uint8_t> frame(static_cast<size_t>(p->Width()) * p->Height() * 4 + 4);
  p->Play(0.0);
  double now = 0;
  for (int pass = 0; pass < 30; ++pass) {
    if (static_cast<size_t>(pass) < scriptLen) {
      const uint8_t op = script[pass];
      const double t = kTimes[(op >> 3) % (sizeof kTimes / sizeof kTimes[0])];
      switch (op & 7) {
        case 0: p->Seek(t, now); break;
        case 1: p->Pause(now); break;
        case 2: p->Play(now); break;
        case 3: p->SetLoop(op & 8); break;
        case 4: sink.mode = (op >> 3) % 3; break;
        case 5: p->Update(t); break;
        case 6: p->SetStepMode(op & 8); break;
        default: break;
      }
    }
    now = pass / 30.0;
    const int r = p->Update(now);
    if ((r & movie::kNewFrame) && p->Width() > 0) p->CopyFrame(frame.data(), p->Width() * 4);
    p->Position(now);
    if (r & movie::kEnded) {
      p->Seek(0.0, now);
      break;
    }
  }
  p->SetStepMode(true);
  p->Update(1.0);
  return 0;
}
