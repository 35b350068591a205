// No sound device yet: every call does nothing and reports "nothing played".
#include "sound/sound.h"

// Gives the sound functions bodies that need no audio, so that their callers run on in silence,
// and sets starting values for the shared sound settings.
int SoundFormatLevels[3] = {kSoundOgg, kSoundOgg, kSoundOgg};
BgmStateRecord BgmState{};
VoiceCharacter VoiceCharacterTable[kVoiceCharacterCount]{};
int32_t VoiceInitSettings[4] = {-1, -1, -1, -1};

// 0 is the failure result, so a caller that checks it learns that sound did not start.
int DSLcreate(void*, uint32_t) { return 0; }
void DSLrelease() {}
int DSLgetStatus(int, uint32_t* flags) {
  // Cleared although the call reports failure, so a caller that looks at the flags alone still
  // sees no playing bit; null is accepted.
  if (flags) *flags = 0;
  return 0;
}
void InitStreamAudio() {}
void ShutdownStreamAudio() {}
int StreamFileExists(const char*) { return 0; }

int LoadSoundFile(const char*, int) { return 0; }
int PlaySoundFile(const char*, int, int, int, int, int) { return kSoundNone; }
void PlayLoadedSound(const char*, int, int, int, int, int) {}
int StopSoundChannel(int) { return kSoundNone; }
// Answering 0 lets a loop that waits for a voice to finish end at once.
int IsVoicePlaying(int) { return 0; }
int PlaySysVoice(int, int, int) { return 0; }
int IsSysVoicePlaying(int) { return 0; }

int StopBgm(int, int) { return kSoundNone; }
void PlayBgm(const char*, int, int, int, int, int) {}
void SetBgmMasterVolume(int, int) {}
void SetSeMasterVolume(int, int) {}
void SetVoiceMasterVolume(int, int) {}

void CmdSndInit(const char*) {}
void CmdConfig(const char*) {}
void CmdPcmPlay(const char*) {}
void CmdPcmLoad(const char*) {}
void CmdPcmLPlay(const char*) {}
void CmdPcmStop(const char*) {}
void CmdPcmVol(const char*) {}
void CmdPcmGetPos(const char*) {}
void CmdMLoad(const char*) {}
void CmdMLPlay(const char*) {}
void CmdMPlay(const char*) {}
void CmdMStop(const char*) {}
void CmdMVol(const char*) {}
void CmdMGetPos(const char*) {}
void CmdSeMVol(const char*) {}
void CmdVoiceMVol(const char*) {}
void CmdBgmMVol(const char*) {}
void CmdVoiceInit(const char*) {}
void CmdVoiceChrSet(const char*) {}
void CmdVoiceChrGet(const char*) {}
void CmdSysVoice(const char*) {}
void CmdSndDCTCtrl(const char*) {}
