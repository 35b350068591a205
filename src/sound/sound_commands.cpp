// The sound script commands: arguments in the order the scripts give them,
// every one read before a replayed page makes the command do nothing.
#include <cstdio>
#include <cstring>

#include "script/vm/vm.h"
#include "core/core.h"
#include "sound/sound_internal.h"

// Turns the argument text of script commands into calls on the slot, stream, music and system
// voice layers. Num and Str take the parse position and hand back the next one, so arguments are
// read strictly left to right into locals before anything acts on them. ReadPlayArgs,
// ReadVolumeArgs, ReportPosition and MasterCommand hold the argument orders that several commands
// share. Results go to GlobalRegisters by number after a range check. CmdVoiceInit and
// CmdVoiceChrSet fill the voice tables defined here, and CmdVoiceChrGet reads the character table
// back.
VoiceCharacter VoiceCharacterTable[kVoiceCharacterCount];
int32_t VoiceInitSettings[4] = {-1, -1, -1, -1};
SoundRestartHooks TheSoundRestartHooks{};

namespace {

char g_voiceInitStrings[2][260];
constexpr int kNameCap = 260;

bool ValidRegister(int32_t r) { return r >= 0 && r < kGlobalRegisterCount; }
bool ValidChannel(int32_t c) { return c >= 0 && c < kSoundChannelCount; }
// A register number out of range drops the value silently, so a command can pass on its script's
// number unchecked.
void WriteRegister(int32_t r, int32_t v) {
  if (ValidRegister(r)) GlobalRegisters[r] = v;
}

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }
// `out` must hold kNameCap bytes, the limit handed to the parser. It is made an empty string
// first, so it is terminated before parsing starts.
const char* Str(const char* p, char* out) {
  out[0] = '\0';
  return ParseStringArg(p, out, kNameCap);
}

// channel, name, two words, left, right: the words are the loop and the
// value for sounds, the loop start and end for music.
struct PlayArgs {
  int32_t channel = 0;
  char name[kNameCap];
  // These defaults mean play once (-1) at full volume for a sound.
  int32_t first = -1, second = -1, left = 100, right = 100;
};
void ReadPlayArgs(const char* a, PlayArgs* out) {
  a = Num(a, &out->channel);
  a = Str(a, out->name);
  a = Num(a, &out->first);
  a = Num(a, &out->second);
  a = Num(a, &out->left);
  Num(a, &out->right);
}

// channel, left, right, flags of the two volume commands.
struct VolumeArgs {
  int32_t channel = 0, left = 100, right = 100, flags = 0;
};
VolumeArgs ReadVolumeArgs(const char* a) {
  VolumeArgs v;
  a = Num(a, &v.channel);
  a = Num(a, &v.left);
  a = Num(a, &v.right);
  Num(a, &v.flags);
  return v;
}

// channel, register of the two position commands: the position of a channel
// holding a sound of `kind` (-1 for none) goes to the register.
void ReportPosition(const char* a, int32_t (*kindOf)(int32_t channel)) {
  int32_t channel = 0, reg = -1;
  a = Num(a, &channel);
  Num(a, &reg);
  // The channel is checked before kindOf runs, because CmdPcmGetPos uses it directly as an array
  // index.
  if (InReplay() || !ValidChannel(channel) || !ValidRegister(reg)) return;
  switch (kindOf(channel)) {
    case kSoundWav: WriteRegister(reg, DSLgetPosition(channel)); break;
    case kSoundOgg: WriteRegister(reg, GetStreamPosition(channel)); break;
    case kSoundNone: WriteRegister(reg, -1); break;
    // The silent kinds 1 and 2 have no position, so the register keeps its old value.
    default: break;
  }
}

}  // namespace

// Restarts sound: movies, streams and device go down in that order and come back in the reverse
// order. Keep the two halves mirrored when adding a step.
void CmdSndInit(const char*) {
  if (InReplay()) return;
  if (TheSoundRestartHooks.exitMovies) TheSoundRestartHooks.exitMovies();
  ShutdownStreamAudio();
  DSLrelease();
  static int windowToken;
  // Without a hook, the address of a static byte block stands in, so the device still gets a
  // non-null window.
  void* window = TheSoundRestartHooks.mainWindow ? TheSoundRestartHooks.mainWindow() : &windowToken;
  DSLcreate(window, 0x800);
  InitStreamAudio();
  if (TheSoundRestartHooks.initMovies) TheSoundRestartHooks.initMovies();
}

void CmdConfig(const char* a) {
  int32_t kind = 0, r1 = -1, r2 = -1, r3 = -1, r4 = -1;
  a = Num(a, &kind);
  // r1 is read to keep the later arguments in place; its value is not used, and ApplySoundFormats
  // gets a null pointer for it.
  a = Num(a, &r1);
  a = Num(a, &r2);
  a = Num(a, &r3);
  Num(a, &r4);
  if (InReplay()) return;
  // The three registers are passed on as pointers into GlobalRegisters, so a single bad number
  // cancels the whole command, including the format change.
  if (!ValidRegister(r2) || !ValidRegister(r3) || !ValidRegister(r4)) return;
  ApplySoundFormats(kind, nullptr, &GlobalRegisters[r2], &GlobalRegisters[r3], &GlobalRegisters[r4]);
}

void CmdPcmPlay(const char* a) {
  PlayArgs p;
  ReadPlayArgs(a, &p);
  if (InReplay()) return;
  PlaySoundFile(p.name, p.channel, p.first, p.second, p.left, p.right);
}

void CmdPcmLoad(const char* a) {
  int32_t channel = 0;
  char name[kNameCap];
  a = Num(a, &channel);
  Str(a, name);
  if (InReplay()) return;
  LoadSoundFile(name, channel);
}

void CmdPcmLPlay(const char* a) {
  PlayArgs p;
  ReadPlayArgs(a, &p);
  if (InReplay()) return;
  PlayLoadedSound(p.name, p.channel, p.first, p.second, p.left, p.right);
}

// A channel of 0 or more stops that channel; a negative one stops all 32, music included.
void CmdPcmStop(const char* a) {
  int32_t channel = 0;
  Num(a, &channel);
  if (InReplay()) return;
  if (channel >= 0) {
    StopSoundChannel(channel);
    return;
  }
  // The music's channel is looked up in the parameters of its current kind. A kind outside 0..4
  // falls back to record 0, which keeps the index inside perKind.
  const int bgmChannel = BgmState.perKind[BgmState.kind >= 0 && BgmState.kind < 5 ? BgmState.kind : 0].channel;
  for (int c = 0; c < kSoundChannelCount; ++c) {
    // Music must end through StopBgm rather than as a plain sound. With kind 4 and
    // perKind[4].channel 3, channel 3 takes this path and the other 31 go to StopSoundChannel.
    if (c == bgmChannel && BgmState.kind > 0) StopBgm(c, 0);
    else StopSoundChannel(c);
  }
}

void CmdPcmVol(const char* a) {
  const VolumeArgs v = ReadVolumeArgs(a);
  if (InReplay()) return;
  SetSoundChannelVolume(v.channel, v.left, v.right, v.flags);
}

void CmdPcmGetPos(const char* a) {
  ReportPosition(a, [](int32_t channel) { return static_cast<int32_t>(SoundChannelKinds[channel]); });
}

void CmdMLoad(const char* a) {
  int32_t channel = 0, loopStart = -2, loopEnd = -2;
  char name[kNameCap];
  a = Num(a, &channel);
  a = Str(a, name);
  a = Num(a, &loopStart);
  Num(a, &loopEnd);
  if (InReplay()) return;
  LoadBgm(name, channel);
  // Loop points apply to streamed music alone, so the kind is tested after LoadBgm has run.
  if (BgmState.kind == kSoundOgg) SetStreamLoop(channel, loopStart, loopEnd);
}


void CmdMLPlay(const char* a) {
  PlayArgs b;
  ReadPlayArgs(a, &b);
  if (InReplay()) return;
  PlayLoadedBgm(b.name, b.channel, b.first, b.second, b.left, b.right);
}

void CmdMPlay(const char* a) {
  PlayArgs b;
  ReadPlayArgs(a, &b);
  if (InReplay()) return;
  PlayBgm(b.name, b.channel, b.first, b.second, b.left, b.right);
}

void CmdMStop(const char* a) {
  int32_t channel = 0;
  Num(a, &channel);
  if (InReplay()) return;
  StopBgm(channel, 0);
}

void CmdMVol(const char* a) {
  const VolumeArgs v = ReadVolumeArgs(a);
  if (InReplay()) return;
  SetBgmVolume(v.channel, v.left, v.right, v.flags);
}

void CmdMGetPos(const char* a) {
  // The kind comes from the one music record whatever the channel, while the position is still
  // read from the channel the script named.
  ReportPosition(a, [](int32_t) { return static_cast<int32_t>(BgmState.kind); });
}

namespace {
// Shared body of the three master volume commands; `set` decides which sound class the left and
// right values reach.
void MasterCommand(const char* a, void (*set)(int, int)) {
  int32_t left = 100, right = 100;
  a = Num(a, &left);
  Num(a, &right);
  if (InReplay()) return;
  set(left, right);
}
}  // namespace

void CmdSeMVol(const char* a) { MasterCommand(a, SetSeMasterVolume); }
void CmdVoiceMVol(const char* a) { MasterCommand(a, SetVoiceMasterVolume); }
void CmdBgmMVol(const char* a) { MasterCommand(a, SetBgmMasterVolume); }

void CmdVoiceInit(const char* a) {
  char s0[kNameCap], s1[kNameCap];
  int32_t cells[4];
  // The cells start from the current settings and are parsed into a copy, so VoiceInitSettings
  // stays untouched if the command returns early.
  for (int k = 0; k < 4; ++k) cells[k] = VoiceInitSettings[k];
  a = Str(a, s0);
  a = Str(a, s1);
  for (int k = 0; k < 4; ++k) a = Num(a, &cells[k]);
  if (InReplay()) return;
  CopyWholeChars(g_voiceInitStrings[0], kNameCap, s0);
  CopyWholeChars(g_voiceInitStrings[1], kNameCap, s1);
  for (int k = 0; k < 4; ++k) VoiceInitSettings[k] = cells[k];
}

void CmdVoiceChrSet(const char* a) {
  int32_t character = -1, mode = 0, flag = 0;
  char names[8][kNameCap];
  a = Num(a, &character);
  a = Num(a, &mode);
  a = Num(a, &flag);
  for (auto& n : names) a = Str(a, n);
  if (InReplay() || character < 0 || character >= kVoiceCharacterCount) return;
  VoiceCharacter& c = VoiceCharacterTable[character];
  c.flags = mode;
  c.enableFlag = flag;
  // Names are parsed at up to 260 bytes but stored in 32-byte fields, so long ones are cut here.
  for (int i = 0; i < 8; ++i) CopyWholeChars(c.names[i], sizeof c.names[i], names[i]);
}

// Sub-code 0 reads the flags, 1 the enable flag, and 16..23 the names 0..7; other codes write
// nothing.
void CmdVoiceChrGet(const char* a) {
  int32_t reg = -1, character = -1, sub = -1;
  a = Num(a, &reg);
  a = Num(a, &character);
  Num(a, &sub);
  if (InReplay() || character < 0 || character >= kVoiceCharacterCount) return;
  const VoiceCharacter& c = VoiceCharacterTable[character];
  if (sub == 0 || sub == 1) {
    if (ValidRegister(reg)) GlobalRegisters[reg] = sub == 0 ? c.flags : c.enableFlag;
  } else if (sub >= 16 && sub < 24) {
    // A name fills 32 bytes, that is eight 4-byte registers, so the last one, reg + 7, must exist
    // too. Register 100 takes 100..107.
    if (!ValidRegister(reg) || reg + 7 >= kGlobalRegisterCount) return;
    std::memcpy(&GlobalRegisters[reg], c.names[sub - 16], 32);
  }
}

// Sub-code 0 clears the table, 1 sets an entry, 16 plays a voice and 17 asks whether one is
// playing. Note that the result register comes last for 16 but first for 17.
void CmdSysVoice(const char* a) {
  int32_t sub = -1;
  a = Num(a, &sub);
  if (sub == 0) {
    if (!InReplay()) ClearSysVoices();
  } else if (sub == 1) {
    int32_t character = 0, entry = 0, weight = 0, flags = 0;
    char file[kNameCap];
    a = Num(a, &character);
    a = Num(a, &entry);
    a = Num(a, &weight);
    a = Num(a, &flags);
    Str(a, file);
    if (!InReplay()) SetSysVoice(character, entry, weight, static_cast<uint32_t>(flags), file);
  } else if (sub == 16) {
    int32_t channel = 0, character = 0, entry = 0, reg = -1;
    a = Num(a, &channel);
    a = Num(a, &character);
    a = Num(a, &entry);
    Num(a, &reg);
    if (InReplay() || !ValidChannel(channel)) return;
    int played = PlaySysVoice(channel, character, entry);
    // The voice plays even when the register is invalid; just the report is lost then.
    WriteRegister(reg, played);
  } else if (sub == 17) {
    int32_t reg = -1, channel = 0;
    a = Num(a, &reg);
    Num(a, &channel);
    if (InReplay() || !ValidChannel(channel)) return;
    WriteRegister(reg, IsSysVoicePlaying(channel));
  }
}
