/*
 * Supplies the sound tests with encoded music and a fresh environment. MakeOgg builds a complete
 * Ogg Vorbis image in memory, while the SoundTest members set up a scratch game folder, open the
 * device on the headless backend and measure the captured mix. Every test starts with an empty
 * capture.
 */
#include "sound/sound_fixture.h"

#include <vorbis/vorbisenc.h>

#include <cstring>

#include "core/core.h"

// Channel c carries hz * (c + 1), so by default the left side sounds at 440 Hz and the right at
// 880 Hz.
Bytes MakeOgg(int channels, int rate, long frames, double hz, double amplitude) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.3f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1234);
  Bytes out;
  // Without force only full pages are written; with it, a partly filled page goes out too.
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
  // Vorbis audio must begin on a new page, so the headers are forced out first.
  flush(true);
  long done = 0;
  bool eos = false;
  while (!eos) {
    long n = std::min<long>(1024, frames - done);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buf[c][i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * (c + 1) * (done + i) / rate));
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      // Writing zero samples marks the end of the input. The last packet then carries e_o_s, which
      // ends the outer loop.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        flush(false);
        if (op.e_o_s) eos = true;
      }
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

void SoundTest::SetUp() {
  char tmpl[] = "/tmp/zv-sound-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  scratch_ = tmpl;
  root_ = scratch_ + "/game";
  mkdir(root_.c_str(), 0755);
  host::SetGameFolder(root_);
  // Cached lookups would still refer to the previous test's folder.
  host::ClearPathCache();
  FreeAllArchives();
  host::SetActiveBackend(host::BackendKind::Headless);
  ResetSoundManager();
  ClearSysVoices();
  for (auto& e : DSLanalysisEnable) e = 0;
  ASSERT_EQ(DSLcreate(&windowToken_, 0x800), 1);
  InitStreamAudio();
  audio::ClearCapturedMix();
}

void SoundTest::TearDown() {
  ShutdownStreamAudio();
  DSLrelease();
  std::system(("rm -rf '" + scratch_ + "'").c_str());
}

void SoundTest::Write(const std::string& path, const Bytes& data) {
  // Creates each parent folder in turn; mkdir simply fails for one that exists.
  for (size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
    mkdir((root_ + "/" + path.substr(0, at)).c_str(), 0755);
  std::ofstream f(root_ + "/" + path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  f.close();
  // Drops any remembered lookup that missed this file before it was written.
  host::ClearPathCache();
}

// Samples are interleaved, left at 2 * i and right at 2 * i + 1. Frames not yet mixed are left
// out, so a range beyond the capture gives 0, just like silence.
int SoundTest::Peak(long long from, long long n, int side) {
  const auto& m = audio::CapturedMix();
  int peak = 0;
  for (long long i = from; i < from + n && 2 * i + side < static_cast<long long>(m.size()); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(m[2 * i + side])));
  return peak;
}
