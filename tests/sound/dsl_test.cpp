/*
 * Drives the numbered sound slots through the DSL calls, from loading and playing to refusal and
 * release. The tests put small generated files into the scratch game folder, load them into a slot
 * and move time on with Mix, so positions and peaks can be compared with exact frame counts. The
 * fixture has already opened the device with DSLcreate when a test body begins.
 */
#include <gtest/gtest.h>

#include "sound/sound_fixture.h"

namespace {

using SlotLayer = SoundTest;

TEST_F(SlotLayer, LoadsPlaysAndReportsThePositionInFrames) {
  Write("a.wav", MakeWave(2, 44100, 20000));
  ASSERT_EQ(DSLloadTable(3, "a.wav"), 1);
  // 20000 frames of 2 channels and 2 bytes each make 80000 bytes.
  EXPECT_EQ(DSLslotTable[3].dataBytes, 80000u);
  EXPECT_STREQ(DSLslotTable[3].name, "a.wav");
  EXPECT_EQ(DSLslotTable[3].fileImage, nullptr);
  EXPECT_EQ(DSLgetPosition(3), -1);  // not playing
  ASSERT_EQ(DSLplay(3, 0), 1);
  Mix(10000);  // byte 40000 of 16-bit stereo
  EXPECT_EQ(DSLgetPosition(3), 10000);
  EXPECT_GT(Peak(0, 10000), 7000);
  uint32_t flags = 0;
  EXPECT_EQ(DSLgetStatus(3, &flags), 1);
  EXPECT_EQ(flags, 1u);
  Mix(20000);  // ran out: stopped by itself, back at the start
  EXPECT_EQ(DSLgetStatus(3, &flags), 1);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(DSLslotTable[3].flags, 0u);
  EXPECT_EQ(Peak(20000, 10000), 0);
}

TEST_F(SlotLayer, StopRewindsOnlyAPlayingSlot) {
  Write("a.wav", MakeWave(1, 22050, 20000));
  ASSERT_EQ(DSLloadTable(0, "a.wav"), 1);
  DSLplay(0, 2);
  Mix(2000);
  // Positions count frames of the file, not of the output: 2000 output frames at 44100 Hz use up
  // 1000 frames at 22050 Hz.
  EXPECT_EQ(DSLgetPosition(0), 1000);
  EXPECT_EQ(DSLstop(0), 1);
  uint32_t cursor = 1;
  audio::GetCursors(DSLslotTable[0].buffer, &cursor, nullptr);
  EXPECT_EQ(cursor, 0u);
  // A slot without the playing bit is left where it is.
  audio::Play(DSLslotTable[0].buffer, true);
  Mix(200);
  audio::Stop(DSLslotTable[0].buffer);
  EXPECT_EQ(DSLstop(0), 1);
  audio::GetCursors(DSLslotTable[0].buffer, &cursor, nullptr);
  // Cursors are in bytes: 200 output frames consume 100 mono frames of 2 bytes.
  EXPECT_EQ(cursor, 200u);
}

TEST_F(SlotLayer, VolumeAndPanAreClampedToTheirRanges) {
  Write("a.wav", MakeWave(1, 44100, 1000, 10000));
  ASSERT_EQ(DSLloadTable(1, "a.wav"), 1);
  DSLplay(1, 2);
  EXPECT_EQ(DSLsetVolume(1, 150), 1);  // full
  EXPECT_EQ(DSLsetPan(1, -300), 1);    // left only
  Mix(100);
  EXPECT_EQ(Peak(50, 50, 0), 10000);
  EXPECT_EQ(Peak(50, 50, 1), 0);
  DSLsetVolume(1, 80);  // -20 dB
  DSLsetPan(1, 0);
  Mix(100);
  EXPECT_NEAR(Peak(150, 50, 1), 1000, 1);
}

TEST_F(SlotLayer, FailuresLeaveTheSlotEmpty) {
  Bytes c;
  PutChunk(c, "fmt ", FmtPayload(2, 48000, 2));
  PutChunk(c, "data", Bytes(16));
  Write("hi.wav", RiffOf(c));
  Write("a.wsd", Bytes{'W', 'S', 'D', 0, 0, 0, 0, 0, 4, 0, 0, 0, 7, 0, 1, 0, 1, 2, 3, 4});  // rate code 7
  // The content is a valid WAVE image, so the refusal comes from the name's extension.
  Write("a.mp3", MakeWave(1, 44100, 10));
  for (const char* name : {"hi.wav", "missing.wav", "a.wsd", "a.mp3"}) {
    EXPECT_EQ(DSLloadTable(2, name), 0) << name;
    EXPECT_EQ(DSLslotTable[2].buffer, 0) << name;
    EXPECT_EQ(DSLslotTable[2].fileImage, nullptr) << name;
  }
  EXPECT_EQ(DSLplay(2, 0), 0);
  EXPECT_EQ(DSLgetPosition(2), -1);
  // Slot 31 is the last one; 32 is refused before the file matters.
  EXPECT_EQ(DSLloadTable(32, "hi.wav"), 0);
  EXPECT_EQ(DSLcreate(nullptr, 0x800), 0);
}

TEST_F(SlotLayer, ASecondCreateEmptiesEverySlot) {
  Write("a.wav", MakeWave(1, 44100, 100));
  ASSERT_EQ(DSLloadTable(5, "a.wav"), 1);
  DSLplay(5, 2);
  ASSERT_EQ(DSLcreate(&windowToken_, 0x800), 1);
  for (const DSLslot& s : DSLslotTable) {
    EXPECT_EQ(s.buffer, 0);
    EXPECT_EQ(s.flags, 0u);
  }
  DSLrelease();
  EXPECT_EQ(DSLloadTable(5, "a.wav"), 0);  // not ready
  DSLcreate(&windowToken_, 0x800);
}

TEST_F(SlotLayer, WritesFeedTheAnalysisRingWithWrap) {
  DSLanalysisEnable[4] = 1;
  DSLslot& s = DSLslotTable[4];
  s.rateCode = 2;
  s.channelsMinus1 = 0;
  s.bytesPerSampleMinus1 = 1;
  s.dataBytes = 8;
  ASSERT_EQ(DSLcreateStreamBuffer(4), 1);
  ASSERT_NE(s.spectrum, nullptr);
  EXPECT_EQ(s.spectrum->formatCode, 256);
  const uint8_t a[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(DSLwrite(4, 0, a, 6), 6);
  // The first write fills ring[0] to ring[5]. This one puts 1 and 2 into ring[6] and ring[7], then
  // 3 to 6 from ring[0] on, leaving ringWrite at 12 mod 8 = 4.
  EXPECT_EQ(DSLwrite(4, 6, a, 6), 6);  // wraps in the buffer and in the ring
  EXPECT_EQ(s.spectrum->ring[0], 3);
  EXPECT_EQ(s.spectrum->ring[7], 2);
  EXPECT_EQ(s.spectrum->ringWrite, 4);
  const uint8_t big[100] = {};
  EXPECT_EQ(DSLwrite(4, 0, big, 100), 8);  // at most the buffer once round
}

}  // namespace
