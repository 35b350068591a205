// System voices: up to 15 lines for each of 255 characters, picked by weight
// or by what played last.
#include <cstdio>
#include <cstring>

#include "shell/core/core.h"
#include "sound/sound_internal.h"

SysVoiceEntry SysVoiceTable[256][16];

int ClearSysVoices() {
  std::memset(SysVoiceTable, 0, sizeof SysVoiceTable);
  return 0;
}

void SetSysVoice(int character, int entry, int weight, uint32_t flags, const char* file) {
  if (character < 1 || character > 255 || entry < 1 || entry > 15) return;
  SysVoiceEntry& e = SysVoiceTable[character][entry];
  e.character = character;
  e.entry = entry;
  e.weight = weight;
  e.flags = flags;
  CopyWholeChars(e.file, sizeof e.file, file);
}

int PlaySysVoice(int channel, int character, int entry) {
  if (character < 1 || character > 255) return 0;
  SysVoiceEntry* row = SysVoiceTable[character];
  if (entry == -1) {
    // The weights add up in 64 bits: a sum past the int range picks nothing
    // rather than a negative range.
    long long sum = 0;
    auto eligible = [](const SysVoiceEntry& e) {
      return e.character > 0 && e.entry > 0 && e.weight > 0 && (e.flags & 1) && e.file[0];
    };
    for (int i = 0; i < 16; ++i)
      if (eligible(row[i])) sum += row[i].weight;
    if (sum <= 0 || sum > 0x7FFFFFFF) return 0;
    long long x = Random(static_cast<uint32_t>(sum));
    entry = 0;
    for (int i = 0; i < 16; ++i) {
      if (!eligible(row[i])) continue;
      x -= row[i].weight;
      if (x < 0) {
        entry = i;
        break;
      }
    }
  } else if (entry == -2) {
    entry = row[0].played;
  } else if (entry == -3) {
    entry = SysVoiceTable[0][0].played;
  }
  if (entry <= 0 || entry > 15) return 0;
  if (PlaySoundFile(row[entry].file, channel, -1, -1, 100, 100) == 0) return 0;
  SysVoiceTable[0][0].played = entry;
  row[0].played = entry;
  row[entry].played = entry;
  return entry;
}

int IsSysVoicePlaying(int channel) {
  uint32_t f = 0;
  return DSLgetStatus(channel, &f) && (f & 1) ? 1 : 0;
}
