// The music block of the page snapshot: the current music record as seven
// words, and its restore through the music functions.
#include <cstring>

#include "script/catalog/catalog.h"
#include "sound/sound_internal.h"

void CaptureMusicBlock(uint32_t* words) { std::memcpy(words, &CurrentMusicRecord, sizeof CurrentMusicRecord); }

bool ValidateMusicBlock(const uint32_t* words) {
  MusicRecord r;
  std::memcpy(&r, words, sizeof r);
  if (r.key == 0) return true;
  return r.kind >= 0 && r.kind <= 4 && r.channel >= 0 && r.channel < kSoundChannelCount;
}

void ReleaseMusicBlock() { StopBgm(0, 0); }

void RestoreMusicBlock(const uint32_t* words) {
  MusicRecord r;
  std::memcpy(&r, words, sizeof r);
  const char* name = r.key ? GetCatalogFileName(r.key) : nullptr;
  if (!name || r.channel < 0 || r.channel >= kSoundChannelCount) {
    StopBgm(0, 0);
    return;
  }
  PlayBgm(name, r.channel, r.loopStart, r.loopEnd, r.volumeLeft, r.volumeRight);
}
