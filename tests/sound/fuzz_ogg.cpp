// The Ogg Vorbis opener from memory under random and mutated images: the
// first byte picks how much of a small valid file is kept before the random
// bytes, so headers and audio packets are reached, and whatever opens is
// decoded to its end.
#include <cstdint>
#include <vector>

#include "sound/sound_internal.h"

namespace {
// A valid 0.1 s mono file, made once with the same encoder the tests use.
std::vector<uint8_t> Seed();
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::vector<uint8_t> seed = Seed();
  std::vector<uint8_t> image;
  if (size > 0) {
    size_t keep = seed.size() * data[0] / 255;
    image.assign(seed.begin(), seed.begin() + static_cast<long>(keep));
    image.insert(image.end(), data + 1, data + size);
    // A second mode flips bytes of the whole seed instead.
    if (size > 2 && data[1] == 0xFF) {
      image = seed;
      for (size_t i = 2; i + 1 < size; i += 2) image[(data[i] << 8 | data[i + 1]) % image.size()] ^= data[i + 1];
    }
  }
  int channels = 0, rate = 0;
  long long frames = 0;
  ProbeOggImage(image.data(), static_cast<uint32_t>(image.size()), &channels, &rate, &frames);
  return 0;
}

#include <vorbis/vorbisenc.h>

#include <cmath>

namespace {
std::vector<uint8_t> Seed() {
  vorbis_info vi;
  vorbis_info_init(&vi);
  vorbis_encode_init_vbr(&vi, 1, 22050, 0.1f);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  std::vector<uint8_t> out;
  auto flush = [&](bool force) {
    ogg_page og;
    while (force ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  flush(true);
  float** buf = vorbis_analysis_buffer(&vd, 2205);
  for (int i = 0; i < 2205; ++i) buf[0][i] = static_cast<float>(0.5 * std::sin(i * 0.1));
  vorbis_analysis_wrote(&vd, 2205);
  vorbis_analysis_wrote(&vd, 0);
  bool eos = false;
  while (!eos && vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    ogg_packet op;
    while (vorbis_bitrate_flushpacket(&vd, &op)) {
      ogg_stream_packetin(&os, &op);
      flush(false);
      if (op.e_o_s) eos = true;
    }
  }
  flush(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}
}  // namespace
