/*
 * Exercises the channel layer above the slots: finding a file by its stem, choosing a format,
 * applying master volumes, keeping music running and restarting sounds when the formats change.
 * Results are read back from the global channel tables, BgmState, CurrentMusicRecord and the page
 * registers, and loudness from the captured mix. Where one stem has both an Ogg and a WAVE file,
 * their lengths differ, so dataBytes tells which of them was loaded.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "script/catalog/catalog.h"
#include "script/vm/vm.h"
#include "sound/sound_fixture.h"

namespace {

// Adds an empty file catalogue to the sound fixture, because the music test writes its own entries
// into that global table.
class ChannelManager : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ResetFileCatalog();
  }
  // The peak is that of the whole mix, so other channels must be silent, and the sound needs at
  // least 200 output frames left or must loop. The first 100 frames are skipped and the last 100
  // measured.
  int VolumeOf(int channel, int side) {
    // The gain the slot's buffer has, read back from a fresh mix.
    long long at = audio::MixedFrames();
    Mix(200);
    (void)channel;
    return Peak(at + 100, 100, side);
  }
};

TEST_F(ChannelManager, FormatLevelsChooseTheFileAndTheWayItPlays) {
  Write("Sound/SEok.ogg", MakeOgg(1, 22050, 1000));
  Write("Sound/SEok.WAV", MakeWave(1, 44100, 3000));
  // The kind returned tells how the sound plays, not what the file is: an Ogg file decoded whole
  // into a slot counts as kSoundWav.
  EXPECT_EQ(PlaySoundFile("SEok", 30, -1, -1, 100, 100), kSoundWav);
  EXPECT_EQ(DSLslotTable[30].dataBytes, 2000u);  // the Ogg file, decoded whole
  EXPECT_STREQ(SoundChannelNames[30], "Sound\\SEok.ogg");
  EXPECT_EQ(SoundChannelKinds[30], kSoundWav);
  EXPECT_EQ(StreamChannelDecoders[30], nullptr);  // the stream was closed again
  uint32_t flags = 0;
  DSLgetStatus(30, &flags);
  EXPECT_EQ(flags, 1u);

  SoundFormatLevels[kSoundClassSe] = 3;
  EXPECT_EQ(PlaySoundFile("SEok", 30, -1, -1, 100, 100), kSoundWav);
  // 3000 mono frames of 2 bytes, so this is the WAVE file; the Ogg file would give 2000.
  EXPECT_EQ(DSLslotTable[30].dataBytes, 6000u);
  EXPECT_STREQ(SoundChannelNames[30], "Sound\\SEok.WAV");

  SoundFormatLevels[kSoundClassSe] = 0;
  // At level 0 the call only records name, kind and parameters. The slot keeps the 6000 bytes
  // loaded before and goes on playing them.
  EXPECT_EQ(PlaySoundFile("SEok", 30, 0, 7, 100, 100), kSoundOgg);
  EXPECT_STREQ(SoundChannelNames[30], "Sound\\SEok.ogg");
  EXPECT_EQ(SoundChannelKinds[30], kSoundOgg);
  EXPECT_EQ(SoundChannelParams[30][kSoundOgg].value, 7);
  EXPECT_EQ(DSLslotTable[30].dataBytes, 6000u);  // nothing stopped or loaded
  DSLgetStatus(30, &flags);
  EXPECT_EQ(flags, 1u);
}

TEST_F(ChannelManager, NamesThatFindNothingChangeNothing) {
  Write("a.wsd", MakeWave(1, 44100, 10));
  Write("SEmid.MID", Bytes{'M', 'T', 'h', 'd'});
  EXPECT_EQ(PlaySoundFile("a.wsd", 4, -1, -1, 100, 100), 0);
  EXPECT_EQ(PlaySoundFile("nothing", 4, -1, -1, 100, 100), 0);
  EXPECT_EQ(PlaySoundFile("SEok", 32, -1, -1, 100, 100), 0);
  EXPECT_EQ(SoundChannelNames[4][0], '\0');
  // A MIDI file is found and then falls silent down the ladder.
  EXPECT_EQ(PlaySoundFile("SEmid", 4, -1, -1, 100, 100), 0);
  // Unlike the failed lookups above, a file that was found but could not be played leaves its stem
  // and the dot in the channel's name.
  EXPECT_STREQ(SoundChannelNames[4], "SEmid.");
  char longName[400];
  std::memset(longName, 'a', sizeof longName - 1);
  longName[sizeof longName - 1] = '\0';
  // 399 letters, far more than a sound name needs, must be refused without being copied into the
  // channel's name.
  EXPECT_EQ(PlaySoundFile(longName, 4, -1, -1, 100, 100), 0);
}

TEST_F(ChannelManager, VolumesGoThroughTheClassMasters) {
  Write("v01.wav", MakeWave(1, 44100, 1000, 10000));
  SetVoiceMasterVolume(50, 100);
  ASSERT_EQ(PlaySoundFile("v01", 2, 0, -1, 80, 80), kSoundWav);
  // L = 40, R = 80: volume 80 with pan 40, so left -60 dB and right -20 dB.
  EXPECT_NEAR(VolumeOf(2, 0), 10, 1);
  EXPECT_NEAR(VolumeOf(2, 1), 1000, 2);
  SetVoiceMasterVolume(100, 100);  // re-applied to the playing voice
  EXPECT_NEAR(VolumeOf(2, 0), 1000, 2);

  // Silences the voice so that the next peaks belong to channel 3 alone.
  StopSoundChannel(2);
  Write("SEa.wav", MakeWave(1, 44100, 1000, 10000));
  ASSERT_EQ(PlaySoundFile("SEa", 3, 0, -1, 80, 60), kSoundWav);
  EXPECT_EQ(SetSoundChannelVolume(3, 50, 50, static_cast<int>(0x80000001)), 1);
  // With this last argument the new volumes are percentages of those already held: 50% of 80 is
  // 40, and 50% of 60 is 30.
  EXPECT_EQ(SoundChannelParams[3][kSoundWav].volumeLeft, 40);
  EXPECT_EQ(SoundChannelParams[3][kSoundWav].volumeRight, 30);
  SetSeMasterVolume(0, 0);
  EXPECT_EQ(VolumeOf(3, 0), 0);
}

TEST_F(ChannelManager, LoadedSoundsPlayFromTheirStart) {
  Write("SEcmove.wav", MakeWave(1, 44100, 500, 9000));
  ASSERT_EQ(LoadSoundFile("SEcmove", 31), kSoundWav);
  EXPECT_EQ(SoundChannelParams[31][kSoundWav].channel, 31);
  for (int round = 0; round < 2; ++round) {
    PlayLoadedSound("SEcmove", 31, -1, -1, 100, 100);
    // Taken before mixing, so this is the output frame at which the sound begins. The file has 500
    // frames, hence 500 loud ones and then silence; the second round shows that playing starts
    // over from frame 0.
    long long at = audio::MixedFrames();
    Mix(600);
    EXPECT_EQ(Peak(at, 500), 9000) << round;
    EXPECT_EQ(Peak(at + 500, 100), 0) << round;
  }
  EXPECT_EQ(StopSoundChannel(31), kSoundWav);
  EXPECT_EQ(SoundChannelNames[31][0], '\0');
  EXPECT_EQ(StopSoundChannel(31), 0);
}

TEST_F(ChannelManager, MusicKeepsRunningAndIsRecordedForThePage) {
  Write("bgmA.ogg", MakeOgg(2, 44100, 44100));
  Write("bgmB.wav", MakeWave(2, 22050, 22050));
  std::snprintf(FileCatalog[3].name, sizeof FileCatalog[3].name, "bgmA.ogg");
  FileCatalog[3].key = 9;
  // A longer name that begins with the same stem, catalogued first, is not
  // the music playing: the record takes the entry of the whole stem.
  std::snprintf(FileCatalog[2].name, sizeof FileCatalog[2].name, "bgmA2.ogg");
  FileCatalog[2].key = 8;
  PlayBgm("bgmA", 0, 0, -1, 100, 100);
  EXPECT_EQ(BgmState.kind, kSoundOgg);
  EXPECT_STREQ(BgmState.path, "bgmA.ogg");
  StreamDecoder* first = StreamChannelDecoders[0];
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CurrentMusicRecord.key, 9);
  EXPECT_EQ(CurrentMusicRecord.kind, kSoundOgg);
  PlayBgm("bgmA", 0, 0, -1, 60, 60);  // the same file keeps running
  // An unchanged decoder pointer shows that the stream was not opened again; only the volumes were
  // updated.
  EXPECT_EQ(StreamChannelDecoders[0], first);
  EXPECT_EQ(BgmState.perKind[kSoundOgg].volumeLeft, 60);
  EXPECT_EQ(CurrentMusicRecord.volumeLeft, 60);
  uint32_t words[7];
  CaptureMusicBlock(words);
  EXPECT_EQ(words[0], 9u);
  EXPECT_TRUE(ValidateMusicBlock(words));

  // A static music file: stopping it rewinds its slot and clears the record.
  PlayBgm("bgmB", 1, 0, -1, 100, 100);
  EXPECT_EQ(BgmState.kind, kSoundWav);
  // Music started on channel 1 ends the stream on channel 0. The decoder object stays in the table
  // and reports state 0.
  EXPECT_EQ(StreamChannelDecoders[0]->GetState(), 0);
  EXPECT_EQ(CurrentMusicRecord.key, 0);
  // Moves the slot's cursor off zero, without which the rewind checked below could not be seen.
  Mix(1000);
  EXPECT_EQ(StopBgm(1, 0), kSoundWav);
  EXPECT_EQ(BgmState.path[0], '\0');
  uint32_t cursor = 1;
  audio::GetCursors(DSLslotTable[1].buffer, &cursor, nullptr);
  EXPECT_EQ(cursor, 0u);
  EXPECT_EQ(StopBgm(1, 0), 0);

  // The snapshot brings the first music back.
  RestoreMusicBlock(words);
  EXPECT_EQ(BgmState.kind, kSoundOgg);
  EXPECT_EQ(BgmState.perKind[kSoundOgg].volumeLeft, 60);
  // One word outside its range is enough to make the whole block invalid.
  words[2] = 40;
  EXPECT_FALSE(ValidateMusicBlock(words));
}

TEST_F(ChannelManager, ASoundRestartDoesNotKeepADeadStream) {
  Write("bgmA.ogg", MakeOgg(2, 44100, 44100));
  PlayBgm("bgmA", 0, 0, -1, 100, 100);
  // Streams are shut down before the slots are released, and the slots are created before streams
  // are started again. BgmState may still name bgmA, yet the same request must open a live
  // decoder.
  ShutdownStreamAudio();
  DSLrelease();
  DSLcreate(&windowToken_, 0x800);
  InitStreamAudio();
  PlayBgm("bgmA", 0, 0, -1, 100, 100);
  ASSERT_NE(StreamChannelDecoders[0], nullptr);
  EXPECT_NE(StreamChannelDecoders[0]->GetState(), 0);
}

TEST_F(ChannelManager, VoiceWaitFollowsTheKeyWaitGate) {
  Write("v02.wav", MakeWave(1, 44100, 44100));
  PlaySoundFile("v02", 2, -1, -1, 100, 100);
  // Without the hook a wait on voices is not allowed, so the answer is 0 even while channel 2
  // plays. Once the hook allows it, -1 asks about any voice channel.
  VoiceKeyWaitAllowedHook = nullptr;
  EXPECT_EQ(IsVoicePlaying(-1), 0);
  VoiceKeyWaitAllowedHook = [] { return 1; };
  EXPECT_EQ(IsVoicePlaying(-1), 1);
  EXPECT_EQ(IsVoicePlaying(2), 1);
  EXPECT_EQ(IsVoicePlaying(1), 0);
  EXPECT_EQ(IsVoicePlaying(4), 0);
  // The hook is global and would carry over into later tests.
  VoiceKeyWaitAllowedHook = nullptr;
}

TEST_F(ChannelManager, ConfigRestartsMusicInTheNewFormat) {
  Write("bgmC.ogg", MakeOgg(2, 44100, 44100));
  Write("bgmC.WAV", MakeWave(2, 44100, 44100));
  PlayBgm("bgmC", 5, 0, -1, 100, 100);
  ASSERT_EQ(BgmState.kind, kSoundOgg);
  int32_t voice = 4, se = 4, bgm = 3;
  ApplySoundFormats(1, nullptr, &voice, &se, &bgm);
  EXPECT_EQ(SoundFormatLevels[kSoundClassBgm], 3);
  EXPECT_EQ(BgmState.kind, kSoundWav);
  EXPECT_STREQ(BgmState.path, "bgmC.WAV");
  int32_t v = 0, s = 0, b = 0;
  // A first argument of 0 reads the levels into the variables instead of setting them.
  ApplySoundFormats(0, nullptr, &v, &s, &b);
  EXPECT_EQ(b, 3);
  bgm = 0;
  ApplySoundFormats(3, nullptr, &voice, &se, &bgm);  // kind 3 never restarts music
  EXPECT_EQ(BgmState.kind, kSoundWav);
}

}  // namespace

namespace {

TEST_F(ChannelManager, TheLastLoopingSoundIsKeptForThePage) {
  Write("SEloop.wav", MakeWave(1, 44100, 1000));
  std::memset(&GlobalRegisters[kPageSoundRegister], 0, 9 * 4);
  PlaySoundFile("SEloop", 12, -1, 5, 100, 100);  // once: not recorded
  EXPECT_EQ(GlobalRegisters[kPageSoundRegister], 0);
  PlaySoundFile("SEloop", 12, 0, 5, 90, 80);
  EXPECT_STREQ(reinterpret_cast<const char*>(&GlobalRegisters[kPageSoundRegister]), "SEloop");
  // The record starts with the name; the channel is in the fifth word and the right volume in the
  // ninth.
  EXPECT_EQ(GlobalRegisters[kPageSoundRegister + 4], 12);
  EXPECT_EQ(GlobalRegisters[kPageSoundRegister + 8], 80);
  StopSoundChannel(12);
  ReplayRecordedSound();
  EXPECT_EQ(SoundChannelKinds[12], 0);  // stopped: forgotten
  PlaySoundFile("SEloop", 12, 0, 5, 90, 80);
  // Clears the kind directly rather than through StopSoundChannel, which would also forget the
  // record. The replay therefore still has something to start.
  SoundChannelKinds[12] = 0;
  ReplayRecordedSound();
  EXPECT_EQ(SoundChannelKinds[12], kSoundWav);
  EXPECT_EQ(SoundChannelParams[12][kSoundWav].volumeLeft, 90);
}

}  // namespace

namespace {

TEST_F(ChannelManager, ConfigRestartsThePageSoundInTheNewFormat) {
  Write("SEamb.ogg", MakeOgg(1, 22050, 1000));
  Write("SEamb.WAV", MakeWave(1, 44100, 3000));
  std::memset(&GlobalRegisters[kPageSoundRegister], 0, 9 * 4);
  ASSERT_EQ(PlaySoundFile("SEamb", 6, 0, -1, 100, 100), kSoundWav);
  EXPECT_EQ(DSLslotTable[6].dataBytes, 2000u);  // the Ogg file
  int32_t voice = 4, se = 3, bgm = 4;
  ApplySoundFormats(1, nullptr, &voice, &se, &bgm);
  EXPECT_EQ(DSLslotTable[6].dataBytes, 6000u);  // the WAVE file now
  EXPECT_STREQ(SoundChannelNames[6], "SEamb.WAV");
  se = 0;
  // Level 0 plays nothing, so the restart ends with the old sound stopped.
  ApplySoundFormats(1, nullptr, &voice, &se, &bgm);
  uint32_t flags = 1;
  DSLgetStatus(6, &flags);
  EXPECT_EQ(flags, 0u);  // stopped, not started again
}

}  // namespace
