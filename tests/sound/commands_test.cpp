/*
 * Runs the script's sound commands with the argument text a script would pass and checks what they
 * leave behind in the music record, the channel tables, the voice tables and the script registers.
 * Tests write their sound files first, since the play and load commands look them up by name. The
 * fixture clears the script state around each test, because the replay flag and contexts decide
 * whether a command acts at all.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "script/vm/vm.h"
#include "shell/core/core.h"
#include "sound/sound_fixture.h"

namespace {

class SoundCommands : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    VmFlags = 0;
    ReplayContext = nullptr;
    std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  }
  void TearDown() override {
    VmFlags = 0;
    // The replay test points both contexts at a local object, so they must be cleared before
    // another test could follow a dangling pointer.
    CurrentContext = ReplayContext = nullptr;
    SoundTest::TearDown();
  }
};

TEST_F(SoundCommands, PcmStopAllStopsTheMusicAndEverySound) {
  Write("bgm.ogg", MakeOgg(2, 44100, 44100));
  Write("SEa.wav", MakeWave(1, 44100, 44100));
  CmdMPlay("0,\"bgm\",0,-1,100,100");
  CmdPcmPlay("3,\"SEa\",0,-1,100,100");
  // Confirms that both sounds were really taken up, so the empty state after the stop means
  // something.
  ASSERT_EQ(BgmState.kind, kSoundOgg);
  ASSERT_EQ(SoundChannelKinds[3], kSoundWav);
  CmdPcmStop("-1");
  EXPECT_EQ(BgmState.path[0], '\0');
  EXPECT_EQ(CurrentMusicRecord.key, 0);
  EXPECT_EQ(StreamChannelDecoders[0]->GetState(), 0);
  // Starts at 1 so that a zero can only come from DSLgetStatus writing it.
  uint32_t flags = 1;
  DSLgetStatus(3, &flags);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(SoundChannelKinds[3], 0);
}

TEST_F(SoundCommands, PositionsGoToRegistersByKind) {
  Write("SEa.wav", MakeWave(1, 44100, 44100));
  Write("SEm.MID", Bytes{'M', 'T', 'h', 'd'});
  CmdPcmPlay("3,\"SEa\",0,-1,100,100");
  Mix(300);
  // 77 is a marker no command here produces: it tells a register that was written from one left
  // alone.
  GlobalRegisters[20] = 77;
  CmdPcmGetPos("3,20");
  EXPECT_EQ(GlobalRegisters[20], 300);
  CmdPcmGetPos("9,20");  // an empty channel
  EXPECT_EQ(GlobalRegisters[20], -1);
  // Must be set before the play command, which then records the MIDI file's kind on channel 4.
  SoundFormatLevels[kSoundClassSe] = 1;  // the MIDI file is recorded, silent
  CmdPcmPlay("4,\"SEm.MID\",-1,-1,100,100");
  ASSERT_EQ(SoundChannelKinds[4], kSoundMid);
  GlobalRegisters[20] = 77;
  CmdPcmGetPos("4,20");
  // A MIDI channel has no position to report and leaves the register as it was, unlike an empty
  // channel, which writes -1.
  EXPECT_EQ(GlobalRegisters[20], 77);
  CmdPcmGetPos("3,4050");  // out of range: nothing
  // No music has been started in this test, so the position is -1.
  CmdMGetPos("0,21");
  EXPECT_EQ(GlobalRegisters[21], -1);
}

TEST_F(SoundCommands, MLoadWithoutLoopPointsPlaysToTheEndOnce) {
  Write("bgm.ogg", MakeOgg(1, 44100, 20000));
  CmdMLoad("2,\"bgm\"");
  // Loading alone already fills in the music record; playback starts with the next command.
  ASSERT_EQ(BgmState.kind, kSoundOgg);
  CmdMLPlay("2,\"bgm\",-2,-2,100,100");
  // The -2 is kept in the record as given, not turned into a sample position.
  EXPECT_EQ(BgmState.perKind[kSoundOgg].loopStart, -2);
  EXPECT_NE(StreamChannelDecoders[2]->GetState(), 0);
  CmdMStop("2");
  EXPECT_EQ(BgmState.kind, 0);
}

TEST_F(SoundCommands, ReplayedPagesChangeNothing) {
  Write("bgm.ogg", MakeOgg(1, 44100, 20000));
  Write("SEa.wav", MakeWave(1, 44100, 100));
  SpriteObject replayed{};
  // Replay needs the current context to be the replay context as well as the flag in VmFlags.
  CurrentContext = ReplayContext = &replayed;
  VmFlags = kReplayFlag;
  CmdMPlay("0,\"bgm\",0,-1,100,100");
  CmdPcmPlay("3,\"SEa\",0,-1,100,100");
  CmdSeMVol("10,10");
  GlobalRegisters[5] = 1;
  CmdConfig("0,0,5,6,7");
  EXPECT_EQ(BgmState.path[0], '\0');
  EXPECT_EQ(SoundChannelKinds[3], 0);
  EXPECT_EQ(MasterVolumes[2], 100);
  EXPECT_EQ(GlobalRegisters[5], 1);
  // Clearing the flag is enough to make commands act again, though both contexts still match.
  // Register 5 then goes from 1 to 4, which shows that the earlier call was skipped.
  VmFlags = 0;
  CmdConfig("0,0,5,6,7");
  EXPECT_EQ(GlobalRegisters[5], 4);
  CmdSeMVol("10,20");
  EXPECT_EQ(MasterVolumes[3], 20);
}

TEST_F(SoundCommands, VoiceCharactersKeepTheirFieldsAndStayInTheirTables) {
  CmdVoiceChrSet("5,0x83,42,\"Aoi\",\"aoi\",\"0123456789012345678901234567890123456789\",\"\",\"\",\"\",\"\",\"last\"");
  EXPECT_EQ(VoiceCharacterTable[5].flags, 0x83);
  EXPECT_EQ(VoiceCharacterTable[5].enableFlag, 42);
  // Forty characters are cut to 31, which leaves room for the terminator in a 32-byte field.
  EXPECT_EQ(std::strlen(VoiceCharacterTable[5].names[2]), 31u);
  CmdVoiceChrGet("100,5,0");
  EXPECT_EQ(GlobalRegisters[100], 0x83);
  CmdVoiceChrGet("101,5,1");
  EXPECT_EQ(GlobalRegisters[101], 42);
  // Selectors from 16 up read names: 23 is 16 + 7, the eighth name. The text is copied as bytes
  // into the registers from 200 on.
  CmdVoiceChrGet("200,5,23");
  EXPECT_STREQ(reinterpret_cast<const char*>(&GlobalRegisters[200]), "last");
  GlobalRegisters[4045] = 9;
  CmdVoiceChrGet("4045,5,16");  // eight registers would run past 4049
  EXPECT_EQ(GlobalRegisters[4045], 9);
  CmdVoiceChrSet("-1,1,1,\"x\"");
  // A name is cut to its field at whole characters: 30 bytes, then a
  // double-byte character that would end on byte 32, is kept as 30 bytes.
  CmdVoiceChrSet("6,0,0,\"012345678901234567890123456789\x88\xa8z\"");
  EXPECT_STREQ(VoiceCharacterTable[6].names[0], "012345678901234567890123456789");
  // Here 29 bytes plus the double-byte character make 31, which still fits before the terminator;
  // only the z is lost.
  CmdVoiceChrSet("7,0,0,\"01234567890123456789012345678\x88\xa8z\"");
  EXPECT_STREQ(VoiceCharacterTable[7].names[0], "01234567890123456789012345678\x88\xa8");
  // Characters 0..127: 128 and above are no character.
  CmdVoiceChrSet("127,0x81,3,\"last\"");
  EXPECT_EQ(VoiceCharacterTable[127].flags, 0x81);
  for (const char* args : {"128,0x81,3,\"x\"", "255,0x81,3,\"x\"", "2147483647,1,1,\"x\"", "-2147483648,1,1,\"x\""})
    CmdVoiceChrSet(args);  // refused without a write past the table (ASan)
  GlobalRegisters[100] = 77;
  CmdVoiceChrGet("100,128,0");
  EXPECT_EQ(GlobalRegisters[100], 77);
  CmdVoiceInit("\"a\",\"b\",10,11,12,13");
  EXPECT_EQ(VoiceInitSettings[0], 10);
  EXPECT_EQ(VoiceInitSettings[3], 13);
}

TEST_F(SoundCommands, SystemVoicesPickByWeightAndRepeat) {
  Write("sv1.wav", MakeWave(1, 44100, 100));
  Write("sv2.wav", MakeWave(1, 44100, 100));
  // The arguments after the leading 1 are character, entry, weight, on/off and file. Weights 3 and
  // 1 should give entry 1 about 300 of the 400 picks below and entry 2 about 100.
  CmdSysVoice("1,5,1,3,1,\"sv1\"");
  CmdSysVoice("1,5,2,1,1,\"sv2\"");
  CmdSysVoice("1,5,3,5,0,\"sv1\"");  // off: never picked
  CmdSysVoice("1,3,16,1,1,\"sv1\"");  // no entry 16
  EXPECT_EQ(SysVoiceTable[3][0].file[0], '\0');
  int count[4] = {};
  // A fixed seed makes the picks the same on every run.
  RandomState = 12345;
  for (int i = 0; i < 400; ++i) {
    int e = PlaySysVoice(7, 5, -1);
    ASSERT_GE(e, 1);
    ASSERT_LE(e, 2);
    ++count[e];
  }
  // The expected ratio is 3, so the bounds of 2 and 4 leave room for chance.
  EXPECT_GT(count[1], 2 * count[2]);
  EXPECT_LT(count[1], 4 * count[2]);
  // A positive entry is played as asked, without weights; -2 then repeats that character's last
  // one.
  EXPECT_EQ(PlaySysVoice(7, 5, 2), 2);
  EXPECT_EQ(PlaySysVoice(7, 5, -2), 2);
  // Another character repeats the entry number played last overall.
  Write("sv9.wav", MakeWave(1, 44100, 100));
  SetSysVoice(9, 2, 1, 1, "sv9");
  // Plays on channel 7 for character 9 and puts the entry in register 30. Character 9 has played
  // nothing yet, so the 2 comes from character 5.
  CmdSysVoice("16,7,9,-3,30");
  EXPECT_EQ(GlobalRegisters[30], 2);
  EXPECT_STREQ(SoundChannelNames[7], "sv9.WAV");
  CmdSysVoice("17,31,7");
  EXPECT_EQ(GlobalRegisters[31], 1);
  // A missing file plays nothing and changes no record.
  SetSysVoice(9, 4, 1, 1, "nothing");
  EXPECT_EQ(PlaySysVoice(7, 9, 4), 0);
  // Element 0 of a character's row holds its last played entry, and the failed call leaves it at
  // 2.
  EXPECT_EQ(SysVoiceTable[9][0].played, 2);
  EXPECT_EQ(PlaySysVoice(7, 0, -1), 0);
  EXPECT_EQ(PlaySysVoice(7, 256, 1), 0);
  // Weights that add up past the int range pick nothing.
  SetSysVoice(8, 1, 0x7FFFFFFF, 1, "sv1");
  SetSysVoice(8, 2, 0x7FFFFFFF, 1, "sv2");
  EXPECT_EQ(PlaySysVoice(7, 8, -1), 0);
  // Clears the voice table: entry 1 of character 5 had weight 3.
  CmdSysVoice("0");
  EXPECT_EQ(SysVoiceTable[5][1].weight, 0);
}

}  // namespace
