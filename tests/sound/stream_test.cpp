#include <vorbis/vorbisfile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "sound/sound_fixture.h"

namespace {

using namespace std::chrono_literals;

// Every byte the decoder hands over, instead of a buffer that plays.
class RecordingSink : public StreamSink {
 public:
  RecordingSink() : StreamSink(0) {}
  int Open(int, const StreamFormat& f) override {
    format = f;
    opens++;
    return 1;
  }
  int Close() override { return 1; }
  int Stop() override { return 1; }
  int Write(const void* data, uint32_t bytes) override {
    std::lock_guard<std::mutex> lk(lock);
    auto* p = static_cast<const int16_t*>(data);
    pcm.insert(pcm.end(), p, p + bytes / 2);
    return 1;
  }
  size_t Samples() {
    std::lock_guard<std::mutex> lk(lock);
    return pcm.size();
  }
  StreamFormat format{};
  std::atomic<int> opens{0};
  std::mutex lock;
  std::vector<int16_t> pcm;
};

std::vector<int> g_codes;
std::mutex g_codesLock;
int RecordNotify(int code, int, void*) {
  std::lock_guard<std::mutex> lk(g_codesLock);
  g_codes.push_back(code);
  return 0;
}

// The whole file decoded straight through libvorbisfile.
std::vector<int16_t> Reference(const std::string& path) {
  OggVorbis_File vf;
  std::vector<int16_t> out;
  if (ov_fopen(path.c_str(), &vf) != 0) return out;
  char buf[8192];
  int bs = 0;
  long n;
  while ((n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &bs)) > 0)
    out.insert(out.end(), reinterpret_cast<int16_t*>(buf), reinterpret_cast<int16_t*>(buf + n));
  ov_clear(&vf);
  return out;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

class OggDecoder : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    g_codes.clear();
    // 437.3 Hz repeats only every 10 s, so a run of samples matches the
    // reference at one place only (440 Hz repeats every 2205 samples, and a
    // search for where a seek lands could stop on the tail before the seek).
    Write("tone.ogg", MakeOgg(1, 44100, 3 * 44100, 437.3));
    reference = Reference(root_ + "/tone.ogg");
    ASSERT_EQ(reference.size(), 3u * 44100u);
    decoder = CreateStreamDecoder();
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(decoder->SetSink(&sink), 1);
    ASSERT_EQ(decoder->SetNotify(RecordNotify, nullptr), 1);
    ASSERT_EQ(decoder->Open("tone.ogg"), 1);
  }
  void TearDown() override {
    DestroyStreamDecoder(decoder);
    SoundTest::TearDown();
  }
  RecordingSink sink;
  StreamDecoder* decoder = nullptr;
  std::vector<int16_t> reference;
};

TEST_F(OggDecoder, LoopPointsCutTheReadAndRepeat) {
  decoder->SetLoopStart(44100);
  decoder->SetLoopEnd(88200);
  ASSERT_EQ(decoder->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return sink.Samples() >= 88200 + 3 * 44100; }));
  EXPECT_EQ(decoder->Stop(), 1);
  EXPECT_EQ(decoder->GetState(), 0);
  EXPECT_EQ(sink.format.rate, 44100);
  EXPECT_EQ(sink.format.channels, 1);
  // Seconds 0..2, then second 1..2 again and again.
  for (size_t i = 0; i < 88200 + 3 * 44100; ++i) {
    size_t ref = i < 88200 ? i : 44100 + (i - 88200) % 44100;
    ASSERT_NEAR(sink.pcm[i], reference[ref], 1) << i;
  }
}

TEST_F(OggDecoder, PlaysOnceThenNineSilentBlocksAndTheEnd) {
  decoder->SetLoopStart(-1);
  decoder->SetLoopEnd(-1);
  ASSERT_EQ(decoder->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return decoder->ThreadEnded(); }));
  const size_t blockSamples = 0x10000 / 2;
  const size_t audio = (reference.size() + blockSamples - 1) / blockSamples * blockSamples;
  ASSERT_EQ(sink.pcm.size(), audio + 9 * blockSamples);
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), sink.pcm.begin()));
  for (size_t i = reference.size(); i < sink.pcm.size(); ++i) ASSERT_EQ(sink.pcm[i], 0) << i;
  std::lock_guard<std::mutex> lk(g_codesLock);
  ASSERT_FALSE(g_codes.empty());
  EXPECT_EQ(g_codes.back(), 1);
  EXPECT_EQ(decoder->Play(), 0);  // a decoder plays once per open
  EXPECT_EQ(decoder->Tell(), -1);
}

TEST_F(OggDecoder, AnEmptyLoopIsSilenceUntilStopped) {
  decoder->SetLoopStart(44100);
  decoder->SetLoopEnd(100);  // raised to the loop start
  ASSERT_EQ(decoder->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return sink.Samples() >= 4 * 44100; }));
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(decoder->Stop(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 2s);
  for (size_t i = 0; i < 44100; ++i) ASSERT_NEAR(sink.pcm[i], reference[i], 1) << i;
  for (size_t i = 44100; i < 4 * 44100; ++i) ASSERT_EQ(sink.pcm[i], 0) << i;
}

TEST_F(OggDecoder, LoopPointsAreHeldInsideTheStream) {
  EXPECT_EQ(decoder->Stop(), 1);  // stopped: at once
  decoder->SetLoopStart(1000000000);
  decoder->SetLoopEnd(-5);
  decoder->SetLoopStart(2 * 44100);
  ASSERT_EQ(decoder->Play(), 1);
  // Loop start 2 s, loop end the stream's end: the last second repeats.
  ASSERT_TRUE(WaitFor([&] { return sink.Samples() >= 5 * 44100; }));
  decoder->Stop();
  for (size_t i = 3 * 44100; i < 4 * 44100; ++i) ASSERT_NEAR(sink.pcm[i], reference[i - 44100], 1) << i;
}

TEST_F(OggDecoder, PauseResumeAndSeekReachThePlayingThread) {
  decoder->SetLoopStart(0);
  decoder->SetLoopEnd(-1);
  EXPECT_EQ(decoder->Seek(10), 0);  // stopped: refused
  ASSERT_EQ(decoder->Play(), 1);
  ASSERT_TRUE(WaitFor([&] { return sink.Samples() >= 44100; }));
  EXPECT_EQ(decoder->Pause(), 1);
  EXPECT_EQ(decoder->GetState(), 2);
  // A block already on its way may still land; after that nothing comes.
  size_t paused = sink.Samples();
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(20ms);
    const size_t now = sink.Samples();
    if (now == paused) break;
    paused = now;
  }
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(sink.Samples(), paused);  // a paused stream decodes nothing
  EXPECT_EQ(decoder->Seek(2 * 44100), 1);
  EXPECT_EQ(decoder->Tell(), 2 * 44100);
  EXPECT_EQ(decoder->Resume(), 1);
  EXPECT_EQ(decoder->GetState(), 1);
  ASSERT_TRUE(WaitFor([&] { return sink.Samples() >= paused + 3 * 0x8000; }));
  decoder->Stop();
  // What was waiting in the buffer goes out first (the play before the
  // pause, going on where it was, round the loop from 0), then second 2
  // onwards.  The seek's samples start where that play breaks off:
  // searching for them instead could stop inside the waiting samples, which
  // pass second 2 themselves when the pause came late enough.
  size_t at = paused;
  while (at < paused + 0x10000 && std::abs(sink.pcm[at] - reference[at % reference.size()]) <= 1) ++at;
  ASSERT_LT(at, paused + 0x10000);
  ASSERT_LE(at + 1000, sink.pcm.size());
  for (size_t i = 0; i < 1000; ++i) ASSERT_NEAR(sink.pcm[at + i], reference[2 * 44100 + i], 1) << i;
}

TEST_F(SoundTest, DecodesWholeFilesIntoAStaticSlot) {
  Write("mono.ogg", MakeOgg(1, 22050, 5000));
  Write("fast.ogg", MakeOgg(2, 48000, 5000));
  std::vector<int16_t> ref = Reference(root_ + "/mono.ogg");
  ASSERT_EQ(OpenStreamChannel(6, "mono.ogg"), 1);
  ASSERT_EQ(DecodeStreamToStatic(6), 1);
  const DSLslot& s = DSLslotTable[6];
  EXPECT_EQ(s.rateCode, 1);
  EXPECT_EQ(s.channelsMinus1, 0);
  EXPECT_EQ(s.bytesPerSampleMinus1, 1);
  EXPECT_EQ(s.dataBytes, 5000u * 2u);
  // Played at its own rate, the slot gives the decoded samples back.
  CloseStreamChannel(6);
  DSLplay(6, 0);
  Mix(100);
  EXPECT_NEAR(audio::CapturedMix()[2 * 50], ref[25], 400);
  ASSERT_EQ(OpenStreamChannel(7, "fast.ogg"), 1);
  EXPECT_EQ(DecodeStreamToStatic(7), 0);
  EXPECT_EQ(DSLslotTable[7].buffer, 0);
  EXPECT_EQ(DecodeStreamToStatic(8), -1);  // no decoder
  EXPECT_EQ(OpenStreamChannel(9, "missing.ogg"), 0);
}

TEST_F(SoundTest, StreamedChannelPlaysThroughTheMixAndStops) {
  Write("bgm.ogg", MakeOgg(2, 44100, 4 * 44100));
  EXPECT_EQ(PlayStreamChannel(0, "bgm.ogg", -1, -1, 100, 100), 0);  // never opened
  ASSERT_EQ(OpenStreamChannel(0, "bgm.ogg"), 1);
  ASSERT_EQ(PlayStreamChannel(0, "bgm.ogg", 0, -1, 100, 100), 1);
  EXPECT_STREQ(DSLslotTable[0].name, "bgm.ogg");
  StreamSink* sink = StreamChannelSinks[0];
  // Six blocks go in at once; the seventh waits for the cursor.
  ASSERT_TRUE(WaitFor([&] { return sink->FreeBlocks() == 0; }));
  std::this_thread::sleep_for(30ms);
  // The decoded position runs ahead of the sound by what is queued.
  const int told = GetStreamPosition(0);
  EXPECT_GE(told, 6 * 16384);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(GetStreamPosition(0), told);
  Mix(16384 + 1);  // the cursor enters block 1: block 0 is free again
  ASSERT_TRUE(WaitFor([&] { return GetStreamPosition(0) >= told + 16384 - 2048; }));
  EXPECT_GT(Peak(0, 16384, 0), 3000);
  EXPECT_GT(Peak(0, 16384, 1), 3000);
  Mix(4 * 44100);  // past the end of the file: the loop keeps it going
  EXPECT_GT(Peak(audio::MixedFrames() - 2000, 2000, 0), 3000);
  uint32_t flags = 0;
  DSLgetStatus(0, &flags);
  EXPECT_EQ(flags, 1u);
  EXPECT_EQ(StopStreamChannel(0), 1);
  EXPECT_EQ(GetStreamPosition(0), -1);
  DSLgetStatus(0, &flags);
  EXPECT_EQ(flags, 0u);
  long long at = audio::MixedFrames();
  Mix(1000);
  EXPECT_EQ(Peak(at, 1000), 0);
  EXPECT_EQ(SetStreamVolume(12, 50, 50), 1);  // empty channel
  ShutdownStreamAudio();
  EXPECT_EQ(StreamFileExists("bgm.ogg"), 0);
  InitStreamAudio();
  EXPECT_EQ(StreamFileExists("bgm.ogg"), 1);
}

TEST_F(SoundTest, AStreamWithoutFramesDoesNotHang) {
  Write("empty.ogg", MakeOgg(1, 44100, 0));
  Write("junk.ogg", Bytes(5000, 0x4F));
  EXPECT_EQ(OpenStreamChannel(1, "junk.ogg"), 0);
  ASSERT_EQ(OpenStreamChannel(1, "empty.ogg"), 1);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(PlayStreamChannel(1, "empty.ogg", -1, -1, 100, 100), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
  // A loop of nothing at the start gives silence, not a spin.
  Write("tone.ogg", MakeOgg(1, 44100, 44100));
  ASSERT_EQ(OpenStreamChannel(1, "tone.ogg"), 1);
  EXPECT_EQ(PlayStreamChannel(1, "tone.ogg", 0, 0, 100, 100), 1);
  EXPECT_EQ(StopStreamChannel(1), 1);
}

TEST_F(SoundTest, SinkStopsAtOnceWhenTheCursorReachesAnUnwrittenBlock) {
  StreamSink sink(5);
  sink.SetVolume(30, 70);  // kept for the first write
  ASSERT_EQ(sink.Open(0, StreamFormat{2, 16, 44100, 0x10000}), 1);
  EXPECT_EQ(sink.BlockCount(), 8);
  std::vector<int16_t> block(0x8000, 10000);
  ASSERT_EQ(sink.Write(block.data(), 0x10000), 1);
  ASSERT_EQ(sink.Write(block.data(), 0x10000), 1);
  EXPECT_TRUE(sink.Started());
  EXPECT_EQ(sink.FreeBlocks(), 4);
  Mix(2 * 16384 + 100);
  // Volume 70 (-30 dB) with pan 40: left -70 dB, right -30 dB.
  EXPECT_NEAR(Peak(100, 1000, 1), 316, 2);
  EXPECT_NEAR(Peak(100, 1000, 0), 3, 1);
  EXPECT_EQ(Peak(2 * 16384, 100), 0);
  EXPECT_FALSE(sink.Started());
  uint32_t cursor = 1;
  audio::GetCursors(DSLslotTable[5].buffer, &cursor, nullptr);
  EXPECT_EQ(cursor, 0u);
  EXPECT_EQ(sink.FreeBlocks(), 6);
  // The next write starts it again from the top.
  ASSERT_EQ(sink.Write(block.data(), 0x10000), 1);
  long long at = audio::MixedFrames();
  Mix(1000);
  EXPECT_GT(Peak(at, 1000, 1), 300);
  EXPECT_EQ(sink.Close(), 1);
  EXPECT_EQ(sink.Close(), 0);
  EXPECT_EQ(sink.Write(block.data(), 0x10000), 0);
}

TEST_F(SoundTest, CloseReleasesAWriterWaitingForABlock) {
  StreamSink sink(6);
  ASSERT_EQ(sink.Open(0, StreamFormat{1, 16, 22050, 0x10000}), 1);
  std::vector<uint8_t> block(0x10000);
  std::atomic<int> writes{0}, last{-1};
  std::thread writer([&] {
    for (int i = 0; i < 7; ++i) {
      last = sink.Write(block.data(), 0x10000);
      if (last != 1) return;
      ++writes;
    }
  });
  ASSERT_TRUE(WaitFor([&] { return writes == 6; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(writes, 6);  // the seventh waits
  sink.Close();
  writer.join();
  EXPECT_EQ(last, 0);
}

}  // namespace
