/*
 * Drives the software mixer through the audio API and checks the samples, cursors and callbacks
 * that come out. In the fixture tests the mixer runs in manual mode: a test creates buffers by id,
 * plays them, calls Advance to mix an exact number of output frames on its own thread, then reads
 * the captured interleaved stereo through Tail. The last tests leave manual mode for the wave
 * writer, the virtual clock and an SDL device thread. The audio module is one shared state, so a
 * test that opens it closes it first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/host/host.h"

namespace {

class Mixer : public ::testing::Test {
 protected:
  // An earlier test may have left audio open in another mode, so it is closed before the manual
  // open. Clearing the capture makes frame 0 the first frame this test mixes, which the indices
  // given to Tail depend on.
  void SetUp() override {
    audio::Close();
    ASSERT_TRUE(audio::Open(audio::OpenMode::Manual));
    audio::ClearCapturedMix();
  }
  void TearDown() override { audio::Close(); }

  // The captured output from frame `from` on, `n` frames.
  std::vector<int16_t> Tail(long long from, long long n) {
    // Two samples make a frame, so Tail(50, 1) copies elements 100 and 101, left then right.
    // Nothing is clamped: from + n may not exceed the frames mixed since the last clear.
    const auto& m = audio::CapturedMix();
    return std::vector<int16_t>(m.begin() + 2 * from, m.begin() + 2 * (from + n));
  }
};

// The format is {rate, channels, bytes per sample} and sizes are in bytes: 1000 stereo frames take
// 4000. At 44100 Hz one source frame gives one output frame, which keeps the expected positions in
// the tests simple.
int MakeConstant16(int rate, int channels, uint32_t frames, int16_t value) {
  int id = audio::CreateBuffer({rate, channels, 2}, frames * channels * 2);
  std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels, value);
  audio::WriteBuffer(id, 0, pcm.data(), frames * channels * 2);
  return id;
}

// With a whole number of hertz and as many frames as the rate, the buffer holds whole cycles, so a
// looped play has no jump at the seam.
int MakeSine16(int rate, double hz, uint32_t frames, double amp = 20000.0) {
  int id = audio::CreateBuffer({rate, 1, 2}, frames * 2);
  std::vector<int16_t> pcm(frames);
  for (uint32_t i = 0; i < frames; ++i) pcm[i] = static_cast<int16_t>(amp * std::sin(2 * M_PI * hz * i / rate));
  audio::WriteBuffer(id, 0, pcm.data(), frames * 2);
  return id;
}

// Volume and pan are hundredths of a decibel, gain = 10^(v/2000): -2000 gives 0.1 and -600 gives
// 0.501187. A positive pan lowers the left side only, so volume -2000 with pan 4000 leaves the
// left at -6000, or 0.001. Volumes above 0 do not amplify, and -10000 counts as silence.
TEST_F(Mixer, VolumeAndPanFollowTheDecibelLaw) {
  struct Case {
    int volume, pan;
    double left, right;
  } cases[] = {
      {0, 0, 1.0, 1.0},          {-2000, 0, 0.1, 0.1},        {-2000, 4000, 0.001, 0.1},
      {-2000, -4000, 0.1, 0.001}, {0, -10000, 1.0, 0.0},        {0, 10000, 0.0, 1.0},
      {-10000, 0, 0.0, 0.0},     {500, 0, 1.0, 1.0},           {-600, 0, 0.501187, 0.501187},
  };
  for (const auto& c : cases) {
    audio::ClearCapturedMix();
    int id = MakeConstant16(44100, 1, 1000, 20000);
    audio::SetVolume(id, c.volume);
    audio::SetPan(id, c.pan);
    audio::Play(id, true);
    audio::Advance(100);
    auto out = Tail(50, 1);
    EXPECT_NEAR(out[0], 20000 * c.left, 1.0) << c.volume << "," << c.pan;
    EXPECT_NEAR(out[1], 20000 * c.right, 1.0) << c.volume << "," << c.pan;
    // The buffer loops, so without the release it would be summed into the next case's output.
    audio::ReleaseBuffer(id);
  }
}

// Zero counts as positive, so a sample that lands exactly on 0 between a positive and a negative
// one gives one crossing, not two. The loop starts at the second frame because each sample is
// compared with the one before it.
int ZeroCrossings(const std::vector<int16_t>& stereo, int channel) {
  int n = 0;
  for (size_t i = 2 + channel; i < stereo.size(); i += 2)
    if ((stereo[i - 2] < 0) != (stereo[i] < 0)) ++n;
  return n;
}

TEST_F(Mixer, ResamplesEveryRateToTheOutputRate) {
  for (int rate : {11025, 16000, 22050, 44100, 48000}) {
    audio::ClearCapturedMix();
    int id = MakeSine16(rate, 1000.0, static_cast<uint32_t>(rate));  // one second, 1 kHz
    audio::Play(id, false);
    audio::Advance(44100);
    auto out = Tail(0, 44100);
    // 1 kHz crosses zero 2000 times a second, whatever the source rate.
    EXPECT_NEAR(ZeroCrossings(out, 0), 2000, 4) << rate;
    EXPECT_NEAR(ZeroCrossings(out, 1), 2000, 4) << rate;
    audio::ReleaseBuffer(id);
  }
  // A frequency of its own plays the buffer slower: half the rate, half the pitch.
  audio::ClearCapturedMix();
  int id = MakeSine16(44100, 1000.0, 44100);
  // At 22050 the one second of output uses up half of the source, 500 cycles, hence 1000
  // crossings. The refused value of 50 must leave 22050 in force, which the count below also
  // proves.
  ASSERT_TRUE(audio::SetFrequency(id, 22050));
  EXPECT_FALSE(audio::SetFrequency(id, 50));
  audio::Play(id, true);
  audio::Advance(44100);
  EXPECT_NEAR(ZeroCrossings(Tail(0, 44100), 0), 1000, 4);
}

TEST_F(Mixer, EightBitAndStereoSamplesAreMixed) {
  // Eight-bit samples are unsigned around 128, so 192 becomes (192 - 128) * 256 = 16384. Each
  // channel is constant, so interpolation between source frames cannot change the value and the
  // comparison can be exact.
  int id = audio::CreateBuffer({22050, 2, 1}, 200);
  std::vector<uint8_t> pcm(200);
  for (size_t i = 0; i < pcm.size(); i += 2) {
    pcm[i] = 192;     // left +64 -> +16384
    pcm[i + 1] = 64;  // right -64 -> -16384
  }
  audio::WriteBuffer(id, 0, pcm.data(), 200);
  audio::Play(id, true);
  audio::Advance(50);
  auto out = Tail(20, 1);
  EXPECT_EQ(out[0], 16384);
  EXPECT_EQ(out[1], -16384);
}

TEST_F(Mixer, OneShotEndsBackAtZeroAndLoopWraps) {
  int once = MakeConstant16(44100, 2, 1000, 1000);
  // The looped buffer holds zeros: it moves a cursor without adding to the sum, so frame 999 still
  // reads 1000 from the other buffer.
  int loop = MakeConstant16(44100, 1, 100, 0);
  audio::Play(once, false);
  audio::Play(loop, true);
  audio::Advance(1500);
  bool playing = true;
  // The play cursor starts at 1 so that the check for 0 passes only if GetCursors wrote it.
  uint32_t play = 1, write = 0;
  ASSERT_TRUE(audio::GetStatus(once, &playing));
  EXPECT_FALSE(playing);
  ASSERT_TRUE(audio::GetCursors(once, &play, &write));
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(Tail(999, 1)[0], 1000);
  EXPECT_EQ(Tail(1000, 1)[0], 0);
  ASSERT_TRUE(audio::GetCursors(loop, &play, &write));
  EXPECT_EQ(play, 1500u % 100u * 2u);
  ASSERT_TRUE(audio::GetStatus(loop, &playing));
  EXPECT_TRUE(playing);
}

// Cursors are byte offsets, four bytes to a frame here, so 300 mixed frames read as 1200. Frames
// mixed while stopped do not move the cursor. SetCursor(43) lands on 40, and 4000, the buffer's
// size, is already out of range.
TEST_F(Mixer, StopKeepsThePositionAndPlayResumesThere) {
  int id = MakeConstant16(44100, 2, 1000, 5);
  audio::Play(id, false);
  audio::Advance(300);
  audio::Stop(id);
  audio::Advance(300);
  uint32_t play = 0;
  audio::GetCursors(id, &play, nullptr);
  EXPECT_EQ(play, 300u * 4u);
  audio::Play(id, false);
  audio::Advance(100);
  audio::GetCursors(id, &play, nullptr);
  EXPECT_EQ(play, 400u * 4u);
  EXPECT_TRUE(audio::SetCursor(id, 4 * 10 + 3));  // rounded down to a frame
  audio::GetCursors(id, &play, nullptr);
  EXPECT_EQ(play, 40u);
  EXPECT_FALSE(audio::SetCursor(id, 4000));
}

// The sum must be clamped after all the buffers are added: 60000 becomes 32767 and -60000 becomes
// -32768, where a 16-bit wrap would flip the sign. Frame 15 lies in the second Advance, after the
// positive pair has stopped.
TEST_F(Mixer, SumsSaturate) {
  int a = MakeConstant16(44100, 1, 100, 30000);
  int b = MakeConstant16(44100, 1, 100, 30000);
  int c = MakeConstant16(44100, 1, 100, -30000);
  audio::Play(a, true);
  audio::Play(b, true);
  audio::Advance(10);
  EXPECT_EQ(Tail(5, 1)[0], 32767);
  audio::Stop(a);
  audio::Stop(b);
  int d = MakeConstant16(44100, 1, 100, -30000);
  audio::Play(c, true);
  audio::Play(d, true);
  audio::Advance(10);
  EXPECT_EQ(Tail(15, 1)[1], -32768);
}

TEST_F(Mixer, WritesWrapAtTheEnd) {
  // Four frames of two bytes. Byte 6 is frame 3, so the value 1 goes there and 2 and 3 wrap to
  // frames 0 and 1; frame 2 is never written and plays as the zero a new buffer holds.
  int id = audio::CreateBuffer({44100, 1, 2}, 8);
  const int16_t v[3] = {1, 2, 3};
  EXPECT_TRUE(audio::WriteBuffer(id, 6, v, 6));  // last frame, then frames 0 and 1
  EXPECT_FALSE(audio::WriteBuffer(id, 8, v, 2));
  EXPECT_FALSE(audio::WriteBuffer(id, 0, v, 10));
  audio::Play(id, false);
  audio::Advance(4);
  auto out = Tail(0, 4);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(out[6], 1);
}

// Each format breaks a single rule: 60 bytes are whole frames for both three channels and
// three-byte samples, so only the channel count or the sample size can be the cause. A refusal
// returns id 0, which Play then rejects.
TEST_F(Mixer, RefusesBadFormats) {
  EXPECT_EQ(audio::CreateBuffer({44100, 3, 2}, 60), 0);
  EXPECT_EQ(audio::CreateBuffer({44100, 2, 3}, 60), 0);
  EXPECT_EQ(audio::CreateBuffer({0, 2, 2}, 64), 0);
  EXPECT_EQ(audio::CreateBuffer({44100, 2, 2}, 0), 0);
  EXPECT_EQ(audio::CreateBuffer({44100, 2, 2}, 6), 0);  // not whole frames
  EXPECT_FALSE(audio::Play(0, false));
  EXPECT_FALSE(audio::Play(audio::kMaxBuffers + 1, false));
}

struct NotifyLog {
  int id = 0;
  std::vector<std::pair<int, uint32_t>> events;  // index, play cursor then
  bool stopAtThird = false;
};

// Asks the mixer for the cursor from inside its own callback, so callbacks must run where a call
// back into the audio API cannot deadlock.
void OnNotify(void* user, int index) {
  auto* log = static_cast<NotifyLog*>(user);
  uint32_t play = 0;
  audio::GetCursors(log->id, &play, nullptr);
  log->events.push_back({index, play});
  if (log->stopAtThird && log->events.size() == 3) audio::Stop(log->id);  // calls back in
}

// After 1999 output frames the source stands at 999.5, just short of the second block; two more
// carry it to 1000.5. The callback still reads 2000 bytes, the offset itself, because it runs at
// the moment of entry and not at the end of Advance.
TEST_F(Mixer, NotificationsFireAsTheCursorEntersEachOffset) {
  NotifyLog log;
  log.id = audio::CreateBuffer({22050, 1, 2}, 4 * 2000);  // 4 blocks of 1000 frames
  const uint32_t offsets[4] = {0, 2000, 4000, 6000};
  ASSERT_TRUE(audio::SetNotifications(log.id, offsets, 4, OnNotify, &log));
  audio::Play(log.id, true);
  audio::Advance(1);
  ASSERT_EQ(log.events.size(), 1u);  // playback started right at offset 0
  EXPECT_EQ(log.events[0].first, 0);
  // 22050 Hz at 44100: a block of 1000 source frames is 2000 output frames.
  audio::Advance(1998);
  EXPECT_EQ(log.events.size(), 1u);
  audio::Advance(2);
  ASSERT_EQ(log.events.size(), 2u);
  EXPECT_EQ(log.events[1], std::make_pair(1, 2000u));
  audio::Advance(6000);  // blocks 2, 3 and the wrap back to 0
  ASSERT_EQ(log.events.size(), 5u);
  EXPECT_EQ(log.events[2].first, 2);
  EXPECT_EQ(log.events[3].first, 3);
  EXPECT_EQ(log.events[4], std::make_pair(0, 0u));
}

// Blocks of 100 frames would give about 20 events in 2000 frames. The stop in the third callback
// must take effect at once, within the same Advance, leaving the cursor at byte 400.
TEST_F(Mixer, CallbacksMayControlTheirBuffer) {
  NotifyLog log;
  log.stopAtThird = true;
  log.id = audio::CreateBuffer({44100, 1, 2}, 4 * 200);
  const uint32_t offsets[4] = {0, 200, 400, 600};
  audio::SetNotifications(log.id, offsets, 4, OnNotify, &log);
  audio::Play(log.id, true);
  audio::Advance(2000);
  EXPECT_EQ(log.events.size(), 3u);
  bool playing = true;
  audio::GetStatus(log.id, &playing);
  EXPECT_FALSE(playing);
  uint32_t play = 0;
  audio::GetCursors(log.id, &play, nullptr);
  EXPECT_EQ(play, 400u);
}

// Passes if neither thread crashes or hangs; the sound itself is not checked. Volume and pan stay
// within their ranges, and the write offsets are even, so they fall on whole frames, while a block
// near the end wraps.
TEST_F(Mixer, ControlsFromOtherThreadsWhileMixing) {
  std::atomic<bool> done{false};
  int id = MakeSine16(22050, 440.0, 22050);
  std::thread controller([&] {
    int16_t block[256] = {};
    for (int i = 0; i < 2000; ++i) {
      audio::SetVolume(id, -(i % 10000));
      audio::SetPan(id, (i * 37) % 20001 - 10000);
      audio::WriteBuffer(id, static_cast<uint32_t>(i * 64 % 44100), block, sizeof block);
      audio::Play(id, i % 3 != 0);
      if (i % 7 == 0) audio::Stop(id);
      int extra = audio::CreateBuffer({11025, 2, 1}, 400);
      audio::Play(extra, false);
      audio::ReleaseBuffer(extra);
    }
    done = true;
  });
  while (!done) audio::Advance(64);
  controller.join();
  SUCCEED();
}

// A 44-byte header and two stereo 16-bit frames, 8 bytes, make 52. Fields are little-endian; byte
// 48 is the third sample, four bytes into the data.
TEST(MixerWave, WritesACanonicalWaveFile) {
  std::string path = std::string(ZV_BINARY_DIR) + "/mixer_test.wav";
  const int16_t s[4] = {1, -1, 300, -300};
  ASSERT_TRUE(audio::WriteWaveFile(path, s, 2, 44100, 2));
  std::vector<uint8_t> f;
  ASSERT_TRUE(host::ReadWholeFile(path, &f));
  ASSERT_EQ(f.size(), 52u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(f[22], 2);
  EXPECT_EQ(f[24] | f[25] << 8 | f[26] << 16, 44100);
  EXPECT_EQ(f[40], 8);
  EXPECT_EQ(static_cast<int16_t>(f[48] | f[49] << 8), 300);
  std::remove(path.c_str());
}

// Sixty passes make one second, so a pass is 44100 / 60 = 735 frames. Once audio is closed, the
// clock runs on without mixing and the count keeps its last value.
TEST(MixerHeadless, FollowsTheVirtualClockOnePassAtATime) {
  audio::Close();
  host::SetActiveBackend(host::BackendKind::Headless);
  host::SetVirtualClock(true);
  ASSERT_TRUE(audio::Open());
  audio::ClearCapturedMix();
  for (int i = 0; i < 60; ++i) host::AdvanceVirtualClock(host::kVirtualPassSeconds);
  EXPECT_EQ(audio::MixedFrames(), 44100);
  host::AdvanceVirtualClock(host::kVirtualPassSeconds);
  EXPECT_EQ(audio::MixedFrames(), 44100 + audio::kFramesPerPass);
  audio::Close();
  host::AdvanceVirtualClock(host::kVirtualPassSeconds);
  EXPECT_EQ(audio::MixedFrames(), 44100 + audio::kFramesPerPass);
  host::SetVirtualClock(false);
}

}  // namespace

namespace {

TEST(MixerSdl, TheDeviceThreadPullsTheMix) {
  audio::Close();
  // Must be set before Open, since SDL picks its driver when audio starts. The dummy driver
  // consumes sound without any hardware.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  host::SetActiveBackend(host::BackendKind::Sdl);
  ASSERT_TRUE(audio::Open());
  int id = audio::CreateBuffer({22050, 1, 2}, 22050 * 2);
  ASSERT_NE(id, 0);
  audio::Play(id, true);
  uint32_t play = 0;
  // The device thread runs in its own time, so the cursor is polled for at most 200 * 5 ms, about
  // a second, ending at its first move.
  for (int i = 0; i < 200 && play == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    audio::GetCursors(id, &play, nullptr);
  }
  EXPECT_GT(play, 0u);
  audio::Close();
  host::SetActiveBackend(host::BackendKind::Headless);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
