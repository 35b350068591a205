// The channel manager: sound names to files by the format levels, the play
// ladder from streamed Ogg down to the silent kinds, the per-channel and
// music records, and the master volumes.
#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "files/files.h"
#include "script/catalog/catalog.h"
#include "script/vm/vm.h"
#include "sound/sound_internal.h"

// Turns sound names into files, loads or plays them in the best format their class's level allows,
// and keeps the records that later volume changes and restarts work from. Effects and voices go
// through SoundLadder, music through BgmLadder; both find a file first, then on failure swap the
// path's extension and drop to the next lower kind. The records hold the caller's volumes before
// master scaling, so a new master volume can be applied to them again without loss. A play-loaded
// call relies on an earlier load into the same channel.
int SoundFormatLevels[3] = {kSoundOgg, kSoundOgg, kSoundOgg};
// Pairs of left and right percentages, indexed by sound class: entries 0 and 1 for voices, 2 and 3
// for sound effects, 4 and 5 for music.
int32_t MasterVolumes[6] = {100, 100, 100, 100, 100, 100};
char SoundChannelNames[kSoundChannelCount][260];
int32_t SoundChannelKinds[kSoundChannelCount];
// One entry per format kind, 0 to 4; SoundChannelKinds says which of them describes the channel
// now.
SoundChannelParam SoundChannelParams[kSoundChannelCount][5];
BgmStateRecord BgmState{};
int32_t KeyWaitVoiceChannels[4] = {0, 1, 2, 3};
int (*VoiceKeyWaitAllowedHook)() = nullptr;

namespace {

constexpr size_t kPathCap = 260;
const char* const kExtOfKind[5] = {"", "DA", "MID", "WAV", "ogg"};
const uint32_t kReportKindOfClass[3] = {0x4000000, 0x1000000, 0x2000000};

bool ValidChannel(int c) { return c >= 0 && c < kSoundChannelCount; }

// The class follows from the first two letters of the file name, in either case:
// "Sound\se_rain.wav" is a sound effect, and any other name, the empty one included, counts as a
// voice.
int ClassOfName(const char* name) {
  const char* file = GetPathFileName(name ? name : "");
  return strncasecmp(file, "SE", 2) == 0 ? kSoundClassSe : kSoundClassVoice;
}

// Replaces the extension (adding the dot when there is none); false when the
// path would not fit.
bool ReplaceExtension(char* path, const char* ext) {
  char* e = GetPathExtension(path);
  size_t at = static_cast<size_t>(e - path);
  // The dot is added only when the path does not already end in one. "bgm01" becomes "bgm01.ogg",
  // and so does "bgm01.", the form that ClearExtension leaves behind.
  bool addDot = *e == '\0' && (at == 0 || path[at - 1] != '.');
  size_t need = at + (addDot ? 1 : 0) + std::strlen(ext);
  // An exact 260 is refused too, because the terminating NUL needs the last byte. The path is
  // still unchanged at this point.
  if (need >= kPathCap) return false;
  if (addDot) path[at++] = '.';
  std::strcpy(path + at, ext);
  return true;
}

void ClearExtension(char* path) { *GetPathExtension(path) = '\0'; }

int KindOfPath(const char* path) {
  const char* e = GetPathExtension(path);
  for (int k = 1; k <= 4; ++k)
    if (strcasecmp(e, kExtOfKind[k]) == 0) return k;
  return 0;
}

// snprintf returns the length the whole text would have had, so a result of 260 or more means it
// was cut, and the caller must not use the path.
bool Copy(char* out, const char* a, const char* b = "") {
  int n = std::snprintf(out, kPathCap, "%s%s", a, b);
  return n >= 0 && static_cast<size_t>(n) < kPathCap;
}

// The search shared by the play and load functions: the found path and its
// kind, or 0 (reported silently for a non-empty name).
int FindSoundFile(const char* name, int level, uint32_t reportKind, char* path) {
  if (!name) name = "";
  // A name that exists just as given wins over the search, whatever the level. Its kind comes from
  // its extension and is 0 for an unknown one, which both ladders treat as not found.
  if (name[0] && Copy(path, name) && FileExists(path)) return KindOfPath(path);
  for (const char* prefix : {"", "Sound\\"}) {
    char base[kPathCap];
    if (!Copy(base, prefix, name)) continue;
    struct Try {
      int kind;
      bool streamed;
    } tries[] = {{4, true}, {3, false}, {2, false}};
    for (const Try& t : tries) {
      // Level 0 does not narrow the search, so a class that is switched off still learns which
      // file it would play. Level 3 skips the Ogg try and starts with WAV.
      if (level != 0 && level < t.kind) continue;
      if (!Copy(path, base) || !ReplaceExtension(path, kExtOfKind[t.kind])) continue;
      if (t.streamed ? StreamFileExists(path) : FileExists(path)) return t.kind;
    }
  }
  if (name[0]) ReportError(0, reportKind, "Sound Load Error:[%s]", name);
  path[0] = '\0';
  return -1;
}

// a × b / 100 of the volume rule, worked in 64 bits so script values far out
// of range cannot overflow; the result is held to the int range.
int Percent(int a, int b) {
  // Two 32-bit factors give at most 2^62 in magnitude, so the product fits. Division drops the
  // fraction: 33 at 50 percent gives 16.
  long long v = static_cast<long long>(a) * b / 100;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v);
}

void Scale(int l, int r, int master, int* outL, int* outR) {
  *outL = Percent(l, MasterVolumes[2 * master]);
  *outR = Percent(r, MasterVolumes[2 * master + 1]);
}

// The slot takes one volume and a pan, so the louder side sets the volume and the difference sets
// the pan. Left 40 and right 100 give volume 100 and pan 60; left 100 and right 30 give pan -70.
// The difference is taken in 64 bits because the two sides may lie at opposite ends of the int
// range.
void ApplySlotVolume(int channel, int l, int r) {
  DSLsetVolume(channel, l > r ? l : r);
  long long pan = static_cast<long long>(r) - l;
  DSLsetPan(channel, pan > 100 ? 100 : pan < -100 ? -100 : static_cast<int>(pan));
}

// A stream still writing into a slot that is about to hold a static sound is
// stopped first, so no thread writes into the new buffer.
void QuiesceStream(int channel) {
  if (StreamChannelDecoders[channel] && StreamChannelDecoders[channel]->GetState() != 0) StopStreamChannel(channel);
}

// Opens the Ogg file on the channel's stream, decodes it whole into the slot
// and closes the stream again.
bool DecodeWhole(int channel, const char* path) {
  QuiesceStream(channel);
  bool ok = OpenStreamChannel(channel, path) && DecodeStreamToStatic(channel) == 1;
  // The stream is closed on failure as well. After success the sound lives in the static slot,
  // which is why SoundLadder records a decoded Ogg as kind 3.
  CloseStreamChannel(channel);
  return ok;
}

int BgmChannel() { return BgmState.perKind[BgmState.kind >= 0 && BgmState.kind < 5 ? BgmState.kind : 0].channel; }
// The path test matters because BgmChannel yields a channel number even when no music is recorded,
// and that channel may belong to an effect or a voice.
bool IsBgmChannel(int channel) { return BgmState.path[0] != '\0' && BgmChannel() == channel; }

void RecordChannel(int channel, const char* path, int kind, const SoundChannelParam& p) {
  std::snprintf(SoundChannelNames[channel], kPathCap, "%s", path);
  SoundChannelKinds[channel] = kind;
  SoundChannelParams[channel][kind] = p;
}

void LookUpMusicRecord(bool withPlayParams) {
  // Key 0 means the file has no catalog entry; the music record is then cleared so it cannot go on
  // naming an earlier piece.
  int32_t key = BgmState.path[0] ? FindCatalogKeyForFile(BgmState.path) : 0;
  if (!key) {
    CurrentMusicRecord = MusicRecord{};
    return;
  }
  const BgmPlayParams& p = BgmState.perKind[BgmState.kind];
  CurrentMusicRecord.key = key;
  CurrentMusicRecord.kind = BgmState.kind;
  CurrentMusicRecord.channel = p.channel;
  if (withPlayParams) {
    CurrentMusicRecord.loopStart = p.loopStart;
    CurrentMusicRecord.loopEnd = p.loopEnd;
    CurrentMusicRecord.volumeLeft = p.volumeLeft;
    CurrentMusicRecord.volumeRight = p.volumeRight;
  }
}

// A load passes full as false: its loop points and volumes are mere zeros, so only the channel is
// taken over and the values already stored for that kind stay.
void RecordBgm(const char* path, int kind, const BgmPlayParams& p, bool full) {
  std::snprintf(BgmState.path, kPathCap, "%s", path);
  BgmState.kind = kind;
  if (full) BgmState.perKind[kind] = p;
  else BgmState.perKind[kind].channel = p.channel;
  LookUpMusicRecord(full);
}

// Whether the BGM already plays the file in that kind (a stream that ended or
// died with a sound restart does not count).
bool BgmKeepsRunning(const char* path, int kind) {
  if (BgmState.kind != kind || std::strcmp(BgmState.path, path) != 0) return false;
  int ch = BgmState.perKind[kind].channel;
  if (!ValidChannel(ch)) return false;
  if (kind == kSoundOgg) return StreamChannelDecoders[ch] && StreamChannelDecoders[ch]->GetState() != 0;
  if (kind == kSoundWav) {
    uint32_t f = 0;
    // Bit 0 of the status is the playing flag, so a sound that has run out is started afresh.
    return DSLgetStatus(ch, &f) && (f & 1);
  }
  // The lower kinds have no device to ask; a matching path and kind are enough.
  return true;
}

enum class Op { Play, Load, PlayLoaded };

// Each rung runs when the level allows its kind and nothing has succeeded yet. At level 4, a
// "a.ogg" that fails to decode is retried as "a.WAV"; if that fails too, it passes through "a.MID"
// and "a.DA", which start nothing, and ends as "a." with kind 0. At level 0 no rung runs, and the
// found file is merely recorded.
int SoundLadder(Op op, const char* name, int channel, int loop, int value, int left, int right) {
  if (!ValidChannel(channel)) return 0;
  const int cls = ClassOfName(name);
  const int level = SoundFormatLevels[cls];
  char path[kPathCap];
  int kind = FindSoundFile(name, level, kReportKindOfClass[cls], path);
  // A failed search returns before anything is stopped, so the channel's current sound and record
  // stay as they were.
  if (kind <= 0) return 0;
  int l = 0, r = 0;
  Scale(left, right, cls, &l, &r);
  bool done = false;
  auto startSlot = [&] {
    ApplySlotVolume(channel, l, r);
    // A negative loop value plays the sound once; 0 and above loop it.
    return DSLplay(channel, loop < 0 ? 0 : 2) != 0;
  };
  if (level >= 4 && kind == 4) {
    if (op == Op::PlayLoaded) {
      // The Ogg was decoded into the static slot by the load, so the WAV rung below starts that
      // slot without reading a file.
      kind = 3;  // whatever the slot holds plays
    } else {
      StopSoundChannel(channel);
      if (DecodeWhole(channel, path) && (op == Op::Load || startSlot())) {
        kind = 3;
        done = true;
      } else {
        ReplaceExtension(path, "WAV");
        kind = 3;
      }
    }
  }
  if (!done && level >= 3 && kind == 3) {
    // Stopping also wipes the channel's name, kind and parameters, and the looping-sound registers
    // if they name this channel. The new record is therefore written only after the last rung.
    StopSoundChannel(channel);
    bool ok;
    if (op == Op::PlayLoaded) {
      ok = startSlot();
    } else {
      QuiesceStream(channel);
      ok = DSLloadTable(channel, path) && (op == Op::Load || startSlot());
    }
    if (ok) {
      done = true;
    } else {
      ReplaceExtension(path, "MID");
      kind = 2;
    }
  }
  if (!done && level >= 2 && kind == 2) {
    StopSoundChannel(channel);
    ReplaceExtension(path, "DA");
    kind = 1;
  }
  if (!done && level >= 1 && kind == 1) {
    StopSoundChannel(channel);
    ClearExtension(path);
    kind = 0;
  }
  if (op == Op::Load) {
    std::snprintf(SoundChannelNames[channel], kPathCap, "%s", path);
    SoundChannelKinds[channel] = kind;
    SoundChannelParams[channel][kind].channel = channel;
  } else {
    // The volumes stored are the caller's left and right, not the scaled l and r; otherwise the
    // master volume would be applied twice at the next volume change.
    RecordChannel(channel, path, kind, SoundChannelParam{channel, loop, value, left, right});
  }
  return kind;
}

enum class BgmOp { Load, PlayLoaded, Play };

int BgmLadder(BgmOp op, const char* name, int channel, int loopStart, int loopEnd, int left, int right) {
  // Only a plain play refuses a null name here; for the other two operations FindSoundFile takes
  // null as the empty name.
  if (!name && op == BgmOp::Play) return 0;
  if (!ValidChannel(channel)) return 0;
  const int level = SoundFormatLevels[kSoundClassBgm];
  char path[kPathCap];
  int kind = FindSoundFile(name, level, kReportKindOfClass[kSoundClassBgm], path);
  if (kind <= 0) return 0;
  int l = 0, r = 0;
  Scale(left, right, kSoundClassBgm, &l, &r);
  bool done = false;
  auto startSlot = [&] {
    ApplySlotVolume(channel, l, r);
    return DSLplay(channel, loopStart < 0 ? 0 : 2) != 0;
  };
  if (level >= 4 && kind == 4) {
    bool ok;
    // Asking again for music that is already running leaves the sound alone and merely renews its
    // record, so it does not jump back to its beginning.
    if (op == BgmOp::Play && BgmKeepsRunning(path, 4)) {
      ok = true;
    } else {
      // StopBgm stops the recorded music on whatever channel it used. The target channel may still
      // carry another stream, which QuiesceStream ends.
      StopBgm(channel, 0);
      QuiesceStream(channel);
      // Unlike effects, music stays a stream: a load just opens it, and a play-loaded call starts
      // the stream opened before.
      if (op == BgmOp::Load) ok = OpenStreamChannel(channel, path);
      else if (op == BgmOp::PlayLoaded) ok = PlayStreamChannel(channel, path, loopStart, loopEnd, l, r);
      else ok = OpenStreamChannel(channel, path) && PlayStreamChannel(channel, path, loopStart, loopEnd, l, r);
    }
    if (ok) {
      done = true;
    } else {
      ReplaceExtension(path, "WAV");
      kind = 3;
    }
  }
  if (!done && level >= 3 && kind == 3) {
    bool ok;
    if (op == BgmOp::Play && BgmKeepsRunning(path, 3)) {
      ok = true;
    } else {
      StopBgm(channel, 0);
      if (op == BgmOp::PlayLoaded) {
        ok = startSlot();
      } else {
        QuiesceStream(channel);
        ok = DSLloadTable(channel, path) && (op == BgmOp::Load || startSlot());
      }
    }
    if (ok) {
      done = true;
    } else {
      ReplaceExtension(path, "MID");
      kind = 2;
    }
  }
  if (!done && level >= 2 && kind == 2) {
    if (!(op == BgmOp::Play && BgmKeepsRunning(path, 2))) StopBgm(channel, 0);
    ReplaceExtension(path, "DA");
    kind = 1;
  }
  if (!done && level >= 1 && kind == 1) {
    if (!(op == BgmOp::Play && BgmKeepsRunning(path, 1))) StopBgm(channel, 0);
    ClearExtension(path);
    kind = 0;
  }
  RecordBgm(path, kind, BgmPlayParams{channel, loopStart, loopEnd, left, right}, op != BgmOp::Load);
  return kind;
}

}  // namespace

namespace {

// The last looping sound, kept in the registers for a page restore: the name
// the caller gave (when it fits the four registers), its channel and its four
// play values.  Stopping that channel forgets it.
void RecordLoopingSound(const char* name, int channel, int loop, int value, int left, int right) {
  int32_t* r = &GlobalRegisters[kPageSoundRegister];
  // The name is cleared first, so a null name or one of 16 bytes or more leaves no looping sound
  // recorded. At most 15 bytes are copied, which keeps a NUL inside the four registers.
  std::memset(r, 0, 16);
  if (!name || std::strlen(name) >= 16) return;
  std::memcpy(r, name, std::strlen(name));
  r[4] = channel;
  r[5] = loop;
  r[6] = value;
  r[7] = left;
  r[8] = right;
}

void ForgetLoopingSound(int channel) {
  int32_t* r = &GlobalRegisters[kPageSoundRegister];
  if (reinterpret_cast<const char*>(r)[0] != '\0' && r[4] == channel) std::memset(r, 0, 16);
}

}  // namespace

int PlaySoundFile(const char* name, int channel, int loop, int value, int volumeLeft, int volumeRight) {
  int kind = SoundLadder(Op::Play, name, channel, loop, value, volumeLeft, volumeRight);
  // This must follow the ladder, since the ladder stops the channel and with it forgets the
  // channel's recorded sound. A decoded Ogg qualifies too, because its kind comes back as WAV.
  if (kind == kSoundWav && loop >= 0) RecordLoopingSound(name, channel, loop, value, volumeLeft, volumeRight);
  return kind;
}

void ReplayRecordedSound() {
  const int32_t* r = &GlobalRegisters[kPageSoundRegister];
  char name[17];
  // The name is copied out because playing it clears the same registers on the way.
  std::memcpy(name, r, 16);
  name[16] = '\0';
  if (name[0]) PlaySoundFile(name, r[4], r[5], r[6], r[7], r[8]);
}

int LoadSoundFile(const char* name, int channel) { return SoundLadder(Op::Load, name, channel, 0, 0, 0, 0); }

void PlayLoadedSound(const char* name, int channel, int loop, int value, int volumeLeft, int volumeRight) {
  SoundLadder(Op::PlayLoaded, name, channel, loop, value, volumeLeft, volumeRight);
}

int StopSoundChannel(int channel) {
  if (!ValidChannel(channel)) return 0;
  ForgetLoopingSound(channel);
  int old = SoundChannelKinds[channel];
  // The recorded kind picks the device to stop, so it must be read before the record is cleared
  // below.
  if (old == kSoundOgg) StopStreamChannel(channel);
  else if (old == kSoundWav) DSLstop(channel);
  SoundChannelNames[channel][0] = '\0';
  SoundChannelKinds[channel] = 0;
  if (old >= 0 && old < 5) SoundChannelParams[channel][old] = SoundChannelParam{};
  return (old == kSoundOgg || old == kSoundWav) ? old : 0;
}

// A low nibble of 1 in flags makes left and right percentages of the recorded volumes; negative
// flags store the result. With 80 recorded, a relative 50 gives 40, and a master of 50 sends 20 to
// the device, while the record receives 40. Flags of -1 have a low nibble of 15, so they set and
// store absolute volumes.
int SetSoundChannelVolume(int channel, int left, int right, int flags) {
  if (!ValidChannel(channel)) return 1;
  const int cls = IsBgmChannel(channel) ? kSoundClassBgm : ClassOfName(SoundChannelNames[channel]);
  const int kind = SoundChannelKinds[channel];
  SoundChannelParam& rec = SoundChannelParams[channel][kind >= 0 && kind < 5 ? kind : 0];
  if ((flags & 0xF) == 1) {
    left = Percent(left, rec.volumeLeft);
    right = Percent(right, rec.volumeRight);
  }
  int l = 0, r = 0;
  Scale(left, right, cls, &l, &r);
  if (kind == kSoundWav) ApplySlotVolume(channel, l, r);
  else if (kind == kSoundOgg) SetStreamVolume(channel, l, r);
  if (flags < 0) {
    rec.volumeLeft = left;
    rec.volumeRight = right;
  }
  return 1;
}

// A negative index asks about all four voice channels, 0 to 3 about one of them, and anything
// higher gives 0. Without the hook, or when it returns 0, no voice counts as playing.
int IsVoicePlaying(int index) {
  if (!VoiceKeyWaitAllowedHook || !VoiceKeyWaitAllowedHook()) return 0;
  if (index > 3) return 0;
  for (int i = 0; i < 4; ++i) {
    if (index >= 0 && i != index) continue;
    uint32_t f = 0;
    int ch = KeyWaitVoiceChannels[i];
    if (ValidChannel(ch) && DSLgetStatus(ch, &f) && (f & 1)) return 1;
  }
  return 0;
}

int LoadBgm(const char* name, int channel) { return BgmLadder(BgmOp::Load, name, channel, 0, 0, 0, 0); }

int PlayLoadedBgm(const char* name, int channel, int loopStart, int loopEnd, int left, int right) {
  return BgmLadder(BgmOp::PlayLoaded, name, channel, loopStart, loopEnd, left, right);
}

void PlayBgm(const char* fileName, int channel, int loopStart, int loopEnd, int volumeLeft, int volumeRight) {
  BgmLadder(BgmOp::Play, fileName, channel, loopStart, loopEnd, volumeLeft, volumeRight);
}

// Both arguments are ignored: the recorded path's extension tells the kind, and that kind's entry
// tells the channel. Only this entry is cleared; those of the other kinds keep their values.
int StopBgm(int, int) {
  int kind = KindOfPath(BgmState.path);
  if (BgmState.path[0] == '\0') kind = 0;
  if (kind == kSoundOgg) StopStreamChannel(BgmState.perKind[4].channel);
  else if (kind == kSoundWav) DSLstop(BgmState.perKind[3].channel);
  BgmState.path[0] = '\0';
  BgmState.kind = 0;
  BgmState.perKind[kind] = BgmPlayParams{};
  CurrentMusicRecord = MusicRecord{};
  return kind;
}

int SetBgmVolume(int channel, int left, int right, int flags) {
  const int kind = BgmState.kind >= 0 && BgmState.kind < 5 ? BgmState.kind : 0;
  // The channel argument only decides which master volume applies. The volume itself goes to the
  // channel stored in the music record.
  const int cls = channel == BgmChannel() ? kSoundClassBgm : ClassOfName(BgmState.path);
  BgmPlayParams& rec = BgmState.perKind[kind];
  if ((flags & 0xF) == 1) {
    left = Percent(left, rec.volumeLeft);
    right = Percent(right, rec.volumeRight);
  }
  int l = 0, r = 0;
  Scale(left, right, cls, &l, &r);
  if (kind == kSoundWav) ApplySlotVolume(BgmState.perKind[3].channel, l, r);
  else if (kind == kSoundOgg) SetStreamVolume(BgmState.perKind[4].channel, l, r);
  if (flags < 0) {
    rec.volumeLeft = left;
    rec.volumeRight = right;
    // The catalog record carries its own copy of the volumes, which has to follow the stored ones
    // while a piece is recorded there.
    if (CurrentMusicRecord.key) {
      CurrentMusicRecord.volumeLeft = left;
      CurrentMusicRecord.volumeRight = right;
    }
  }
  return 1;
}

namespace {
void ReapplyClass(int cls) {
  for (int c = 0; c < kSoundChannelCount; ++c) {
    if (!SoundChannelNames[c][0] || IsBgmChannel(c) || ClassOfName(SoundChannelNames[c]) != cls) continue;
    // A relative 100 percent with positive flags sends the recorded volume through the new master
    // and leaves the record untouched, so repeated master changes do not add up.
    SetSoundChannelVolume(c, 100, 100, 1);
  }
}
}  // namespace

void SetSeMasterVolume(int left, int right) {
  MasterVolumes[2] = left;
  MasterVolumes[3] = right;
  ReapplyClass(kSoundClassSe);
}

void SetVoiceMasterVolume(int left, int right) {
  MasterVolumes[0] = left;
  MasterVolumes[1] = right;
  ReapplyClass(kSoundClassVoice);
}

void SetBgmMasterVolume(int left, int right) {
  MasterVolumes[4] = left;
  MasterVolumes[5] = right;
  if (BgmState.path[0]) SetBgmVolume(BgmChannel(), 100, 100, 1);
}

void GetMasterVolume(int soundClass, int* left, int* right) {
  // A class outside the three known ones reads the sound-effect volumes.
  const int c = soundClass >= kSoundClassVoice && soundClass <= kSoundClassBgm ? soundClass : kSoundClassSe;
  if (left) *left = MasterVolumes[2 * c];
  if (right) *right = MasterVolumes[2 * c + 1];
}

namespace {

// The looping sound the page recorded: its name from register 1850 (16
// bytes), its channel in 1854 and its loop, value and volumes in 1855..1858.
struct PageSound {
  char name[17];
  int32_t channel, loop, value, left, right;
};

PageSound RecordedPageSound() {
  PageSound s{};
  std::memcpy(s.name, &GlobalRegisters[kPageSoundRegister], 16);
  s.name[16] = '\0';
  s.channel = GlobalRegisters[kPageSoundRegister + 4];
  s.loop = GlobalRegisters[kPageSoundRegister + 5];
  s.value = GlobalRegisters[kPageSoundRegister + 6];
  s.left = GlobalRegisters[kPageSoundRegister + 7];
  s.right = GlobalRegisters[kPageSoundRegister + 8];
  return s;
}

void RestartPageSound(int seLevel) {
  PageSound s = RecordedPageSound();
  if (!s.name[0] || !ValidChannel(s.channel)) return;
  // The recorded name is the script's, mostly without an extension, and an
  // Ogg sound effect plays from its static slot: stop it whichever way it
  // plays, so that turning sound effects off silences it.
  StopStreamChannel(s.channel);
  // The devices are stopped directly because StopSoundChannel would erase the registers. With
  // effects switched off the recorded sound thus remains, and switching them on again can restart
  // it.
  DSLstop(s.channel);
  if (seLevel != 0) PlaySoundFile(s.name, s.channel, s.loop, s.value, s.left, s.right);
}

// Stops the music and restarts it in the best format the new level allows, with the loop points
// and volumes kept for that format. Unlike StopBgm it keeps the path and play parameters. At level
// 0 "bgm01.ogg" is left as "bgm01." with kind 0, and a later level 4 rebuilds "bgm01.ogg" from it.
void RestartBgm(int level) {
  if (!BgmState.path[0]) return;
  const int oldKind = KindOfPath(BgmState.path);
  if (oldKind == kSoundOgg) StopStreamChannel(BgmState.perKind[4].channel);
  else if (oldKind == kSoundWav) DSLstop(BgmState.perKind[3].channel);
  char path[kPathCap];
  std::snprintf(path, kPathCap, "%s", BgmState.path);
  int playing = 0;
  if (level == 4) {
    const BgmPlayParams& p = BgmState.perKind[4];
    int l = 0, r = 0;
    Scale(p.volumeLeft, p.volumeRight, kSoundClassBgm, &l, &r);
    if (ReplaceExtension(path, "ogg") && StreamFileExists(path) && ValidChannel(p.channel)) {
      QuiesceStream(p.channel);
      if (OpenStreamChannel(p.channel, path) && PlayStreamChannel(p.channel, path, p.loopStart, p.loopEnd, l, r))
        playing = 4;
    }
  }
  // Level 4 comes here too when the Ogg is absent or fails to start.
  if (!playing && (level == 4 || level == 3)) {
    const BgmPlayParams& p = BgmState.perKind[3];
    int l = 0, r = 0;
    Scale(p.volumeLeft, p.volumeRight, kSoundClassBgm, &l, &r);
    if (ReplaceExtension(path, "WAV") && FileExists(path) && ValidChannel(p.channel)) {
      QuiesceStream(p.channel);
      if (DSLloadTable(p.channel, path)) {
        ApplySlotVolume(p.channel, l, r);
        DSLplay(p.channel, 2);
        playing = 3;
      }
    }
  }
  if (!playing && level <= 4) {
    // Silence at level 0 was asked for and is not reported; at the other levels it means no
    // playable file was found.
    if (level != 0) ReportError(0, 0x2000000, "Sound Load Error:[%s]", BgmState.path);
    ClearExtension(path);
  }
  std::snprintf(BgmState.path, kPathCap, "%s", path);
  BgmState.kind = playing;
}

}  // namespace

// Kind 0 reads the levels out; other kinds store them. Kind 2 restarts the page sound and the
// music even without a change, kind 3 leaves the music alone, and the rest restart just what
// changed. A new voice level applies from the next voice on. If one of the three pointers is null,
// nothing happens.
void ApplySoundFormats(int kind, int32_t*, int32_t* voice, int32_t* se, int32_t* bgm) {
  if (!voice || !se || !bgm) return;
  if (kind == 0) {
    *voice = SoundFormatLevels[kSoundClassVoice];
    *se = SoundFormatLevels[kSoundClassSe];
    *bgm = SoundFormatLevels[kSoundClassBgm];
    return;
  }
  // The comparison has to come before the levels are stored, and the storing before the restarts,
  // because PlaySoundFile reads the new levels.
  const bool seChanged = *se != SoundFormatLevels[kSoundClassSe];
  const bool bgmChanged = *bgm != SoundFormatLevels[kSoundClassBgm];
  SoundFormatLevels[kSoundClassVoice] = *voice;
  SoundFormatLevels[kSoundClassSe] = *se;
  SoundFormatLevels[kSoundClassBgm] = *bgm;
  if (kind == 2 || seChanged) RestartPageSound(*se);
  if (kind == 2 || (kind != 3 && bgmChanged)) RestartBgm(*bgm);
}

// Resets the records and volumes alone; no device is stopped here, and the key-wait voice channels
// and their hook keep their values.
void ResetSoundManager() {
  for (int& l : SoundFormatLevels) l = kSoundOgg;
  for (int32_t& m : MasterVolumes) m = 100;
  std::memset(SoundChannelNames, 0, sizeof SoundChannelNames);
  std::memset(SoundChannelKinds, 0, sizeof SoundChannelKinds);
  std::memset(SoundChannelParams, 0, sizeof SoundChannelParams);
  BgmState = BgmStateRecord{};
  CurrentMusicRecord = MusicRecord{};
}
