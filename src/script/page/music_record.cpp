// The music record: which music a restored page plays, by catalogue key.
#include <cstdio>
#include <cstring>

#include "files/files.h"
#include "script/catalog/catalog.h"
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/vm/vm.h"
#include "sound/sound.h"


namespace {

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

// `name` with its extension replaced (or added) into out; false when it
// does not fit.
bool WithExtension(const char* name, const char* ext, char* out, size_t cap) {
  const char* e = GetPathExtension(name);
  size_t stem = static_cast<size_t>(e - name);
  // If the extension pointer stands past the dot, the dot is left out of the stem because the
  // format adds its own: "a.mid" gives stem "a" and then "a.ogg".
  if (stem > 0 && name[stem - 1] == '.') --stem;
  int n = std::snprintf(out, cap, "%.*s.%s", static_cast<int>(stem), name, ext);
  // A result that was cut short counts as a failure, so no shortened name is looked up.
  return n > 0 && static_cast<size_t>(n) < cap;
}

// The first of name, name.ogg, name.WAV (as the level allows) that exists.
bool FindMusicFile(const char* name, int level, char* out, size_t cap) {
  // The exact name wins at every level. Level 0 and levels from 4 up then try both extensions,
  // level 3 only WAV, and 1 and 2 neither.
  if (std::strlen(name) < cap && FileExists(name)) {
    std::snprintf(out, cap, "%s", name);
    return true;
  }
  if ((level == 0 || level >= 4) && WithExtension(name, "ogg", out, cap) && FileExists(out)) return true;
  if ((level == 0 || level >= 3) && WithExtension(name, "WAV", out, cap) && FileExists(out)) return true;
  return false;
}

int KindOfExtension(const char* path) {
  const char* ext = GetPathExtension(path);
  if (ComparePathNames(ext, "ogg") == 0) return kSoundOgg;
  if (ComparePathNames(ext, "WAV") == 0) return kSoundWav;
  if (ComparePathNames(ext, "MID") == 0) return kSoundMid;
  if (ComparePathNames(ext, "DA") == 0) return kSoundDa;
  return kSoundNone;
}

}  // namespace

int SetCurrentMusicRecord(const char* name, int channel, int loopStart, int loopEnd, int left, int right) {
  if (!name || !*name) return 0;
  const int level = SoundFormatLevels[kSoundClassBgm];
  char path[260];
  if (!FindMusicFile(name, level, path, sizeof path)) {
    char inSound[260];
    int n = std::snprintf(inSound, sizeof inSound, "Sound\\%s", name);
    // The Sound folder is searched only after the name as given has failed, with the same level
    // rules.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof inSound || !FindMusicFile(inSound, level, path, sizeof path)) {
      ReportError(0, 0, "Sound Load Error:[%s]", name);
      return 0;
    }
  }
  // The kind comes from the file found, not the name asked for: "a.mid" found as "a.ogg" is Ogg.
  // An unknown extension returns before any state is touched, so the old record stays.
  int kind = KindOfExtension(path);
  if (kind == kSoundNone) return 0;
  // Must be worked out before BgmState is overwritten below.
  const bool differs = ComparePathNames(BgmState.path, path) != 0 || BgmState.kind != kind;
  // At level 2, a MID file is stored as kSoundDa. Asked for again, its kind still differs from the
  // stored one, so it is changed the same way. The else keeps the new kSoundDa from becoming
  // kSoundNone at once.
  if (kind == kSoundMid && level > 1 && differs) kind = kSoundDa;
  else if (kind == kSoundDa && level > 0 && differs) kind = kSoundNone;
  CopyCString(BgmState.path, sizeof BgmState.path, path);
  BgmState.kind = kind;
  BgmState.perKind[kind] = {channel, loopStart, loopEnd, left, right};
  int32_t key = FindCatalogKeyForFile(path);
  // Without a catalogue key the record is emptied, though BgmState keeps the music and the kind is
  // still returned.
  if (key) CurrentMusicRecord = {key, kind, channel, loopStart, loopEnd, left, right};
  else CurrentMusicRecord = {};
  return kind;
}

// BgmState is left alone; only the record for restored pages is emptied.
void ClearCurrentMusicRecord() { CurrentMusicRecord = {}; }

void ResetMusicRecord() { CurrentMusicRecord = {}; }

void CmdIMPlay(const char* args) {
  int32_t channel = 0, loopStart = 0, loopEnd = 0, left = 0, right = 0;
  char name[260] = "";
  const char* p = Num(args, &channel);
  p = ParseStringArg(p, name, sizeof name);
  Num(Num(Num(Num(p, &loopStart), &loopEnd), &left), &right);
  // A replay leaves the record as it was.
  if (InReplay()) return;
  SetCurrentMusicRecord(name, channel, loopStart, loopEnd, left, right);
}

void CmdIMStop(const char*) {
  if (InReplay()) return;
  ClearCurrentMusicRecord();
}
