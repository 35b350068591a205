// Services of the sound subsystem: what the shell, the graphics core and the
// script engine call.  Channels 0..31 are one number space for the sound
// slots, the streamed-audio channels and the script's sound channels; channel
// 7 plays the exit voice, 30 the decision and cancel sounds, 31 holds
// "SEcmove".  Main thread only unless said otherwise.
#pragma once

#include <cstdint>

constexpr int kSoundChannelCount = 32;
constexpr int kExitVoiceChannel = 7;
constexpr int kCursorMoveSoundChannel = 31;

// SoundKind: 0 none, 1 "DA", 2 "MID" (both stay silent), 3 "WAV" (static
// buffer), 4 "ogg" (streamed).
enum SoundKind : int { kSoundNone = 0, kSoundDa = 1, kSoundMid = 2, kSoundWav = 3, kSoundOgg = 4 };
// SoundClass: the index of SoundFormatLevels and of the master volumes.
enum SoundClass : int { kSoundClassVoice = 0, kSoundClassSe = 1, kSoundClassBgm = 2 };

// ---- Device, module and channel life ---------------------------------------
// Opens the sound device for the window with the primary format code (start-up
// passes 0x800) and clears the 32 slots.  1/0; start-up ignores it.
int DSLcreate(void* window, uint32_t formatCode);
// Stops and releases every slot, the primary buffer and the device.
void DSLrelease();
// Non-zero on success; `*flags` bit 0 = playing.
int DSLgetStatus(int slot, uint32_t* flags);
void InitStreamAudio();
void ShutdownStreamAudio();
// Archive-aware existence test of a streamed file; 0 while not ready.
int StreamFileExists(const char* fileName);

// ---- Sounds -----------------------------------------------------------------
// Loads without playing; a missing file is silent.
int LoadSoundFile(const char* name, int channel);
// The SoundKind played, 0 when not found or not loadable (nothing plays then).
// loop -1 plays once.
int PlaySoundFile(const char* name, int channel, int loop, int value, int volumeLeft, int volumeRight);
void PlayLoadedSound(const char* name, int channel, int loop, int value, int volumeLeft, int volumeRight);
// The SoundKind the channel held (0 none).
int StopSoundChannel(int channel);
// 1 while the channel (or, with -1, any key-wait voice channel) plays, as the
// key-wait voice flags allow.
int IsVoicePlaying(int channel);
// Entry played, 0 when none.  entry -1 weighted random, -2 the character's
// last, -3 the last overall, > 0 that entry, 0 nothing.
int PlaySysVoice(int channel, int character, int entry);
int IsSysVoicePlaying(int channel);

// ---- Music and volumes --------------------------------------------------------
int StopBgm(int channel, int ignored);
void PlayBgm(const char* fileName, int channel, int loopStart, int loopEnd, int volumeLeft, int volumeRight);
void SetBgmMasterVolume(int left, int right);
// The master volume pair of a SoundClass (0..100 each).
void GetMasterVolume(int soundClass, int* left, int* right);
void SetSeMasterVolume(int left, int right);
void SetVoiceMasterVolume(int left, int right);

// Per sound class the highest SoundKind tried (0..4).
extern int SoundFormatLevels[3];

struct BgmPlayParams {
  int32_t channel, loopStart, loopEnd, volumeLeft, volumeRight;
};
struct BgmStateRecord {
  char path[260];
  int32_t kind;
  BgmPlayParams perKind[5];
};
extern BgmStateRecord BgmState;

// The music a page snapshot restores is the script engine's CurrentMusicRecord
// (script/vm/vm.h); the music calls below keep it up to date.
// The snapshot's music block (7 words), for the page snapshot's block hooks:
// capture copies CurrentMusicRecord, validate checks kind and channel, release
// stops the music, restore plays the recorded music again (or stops it).
void CaptureMusicBlock(uint32_t* words);
bool ValidateMusicBlock(const uint32_t* words);
void ReleaseMusicBlock();
void RestoreMusicBlock(const uint32_t* words);

// The looping sound a page records for Config's restart: its name as a
// register string of 16 bytes from this register, then channel, loop, value,
// volume left and right in the next five.
// PlaySoundFile of a looping sound records it there; stopping its channel
// forgets it.
constexpr int kPageSoundRegister = 1850;
// Plays the recorded looping sound again (the page restore's last step).
void ReplayRecordedSound();

// The sound channels of the four key-wait voice slots (slot n plays on
// channel n).
extern int32_t KeyWaitVoiceChannels[4];
// Non-zero while the page's key wait may wait on voices (the message layer
// installs it from KeyWaitVoiceFlags and CurrentPageRead); null: never.
extern int (*VoiceKeyWaitAllowedHook)();

// What SndInit needs of the layers around sound: the main window for the
// device, and the movie system's stop and start around the restart.  Any may
// be null (the window then counts as present).
struct SoundRestartHooks {
  void* (*mainWindow)();
  void (*exitMovies)();
  void (*initMovies)();
  // The game's own title, and the window caption's setter: starting the
  // stream module makes the title the caption again.
  const char* (*gameTitle)();
  void (*setCaption)(const char* caption);
};
extern SoundRestartHooks TheSoundRestartHooks;

// Where the spectrum commands write their polyline records: the byte size and
// data of a data table, or null when the table does not exist.  Null hook:
// nothing is written.
extern void* (*SpectrumLineTableHook)(int32_t table, uint32_t* byteSize);

struct VoiceCharacter {
  int32_t flags;       // bit 7: name with a face; bits 0..3: index of the name string
  int32_t enableFlag;  // GlobalFlags bit that enables the character's voice
  char names[8][32];   // four pairs {name, ruby of the name}
};
constexpr int kVoiceCharacterCount = 128;  // characters 0..127
extern VoiceCharacter VoiceCharacterTable[kVoiceCharacterCount];
// One cell id per voice slot 0..3.
extern int32_t VoiceInitSettings[4];

// ---- Script commands (argument text in; report through VmStatus and NextPc) ---
void CmdSndInit(const char* args);
void CmdConfig(const char* args);
void CmdPcmPlay(const char* args);
void CmdPcmLoad(const char* args);
void CmdPcmLPlay(const char* args);
void CmdPcmStop(const char* args);
void CmdPcmVol(const char* args);
void CmdPcmGetPos(const char* args);
void CmdMLoad(const char* args);
void CmdMLPlay(const char* args);
void CmdMPlay(const char* args);
void CmdMStop(const char* args);
void CmdMVol(const char* args);
void CmdMGetPos(const char* args);
void CmdSeMVol(const char* args);
void CmdVoiceMVol(const char* args);
void CmdBgmMVol(const char* args);
void CmdVoiceInit(const char* args);
void CmdVoiceChrSet(const char* args);
void CmdVoiceChrGet(const char* args);
void CmdSysVoice(const char* args);
void CmdSndDCTCtrl(const char* args);
