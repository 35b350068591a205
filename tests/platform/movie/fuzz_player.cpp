// The memory-image opener and the first frames of a movie under broken bytes.
// Besides raw inputs, inputs whose first byte is odd patch real clips (made
// once with ffmpeg at start-up), so the demuxers and decoders are reached
// past their headers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie/movie_clips.h"
#include "platform/movie/movie.h"

namespace {
std::vector<std::vector<uint8_t>> g_clips;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const std::string& p : {clips::MpegWithAudio(48, 32, 0.4), clips::Numbered(10, 3, true),
                               clips::Make("fz.mp4", "-f lavfi -i testsrc=s=32x32:r=10:d=0.3 -c:v mpeg4"),
                               clips::Make("fz.mkv", "-f lavfi -i testsrc=s=32x24:r=10:d=0.3 -c:v mjpeg")})
    if (!p.empty()) g_clips.push_back(clips::Read(p));
  // libFuzzer ends without running destructors: the clips are in memory now.
  clips::Discard();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
  std::vector<uint8_t> frame(static_cast<size_t>(p->Width()) * p->Height() * 4 + 4);
  p->Play(0.0);
  for (int pass = 0; pass < 30; ++pass) {
    int r = p->Update(pass / 30.0);
    if ((r & movie::kNewFrame) && p->Width() > 0) p->CopyFrame(frame.data(), p->Width() * 4);
    if (r & movie::kEnded) {
      p->Seek(0.0, pass / 30.0);
      break;
    }
  }
  p->Update(1.0);
  return 0;
}
