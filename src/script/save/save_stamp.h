// Inside the save folder: the date a save file's header carries, year,
// month, day, hour, minute and second as six little-endian 16-bit words
// (the day of the week and the milliseconds are not stored).
#pragma once

#include <cstdint>

#include "script/save/save.h"

inline void StoreSaveStamp(uint8_t* p, const SaveTime& t) {
  const uint16_t w[6] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
  for (int i = 0; i < 6; ++i) {
    p[2 * i] = static_cast<uint8_t>(w[i]);
    p[2 * i + 1] = static_cast<uint8_t>(w[i] >> 8);
  }
}

// Fills those six fields of *t from p; the others are left as they are.
inline void LoadSaveStamp(const uint8_t* p, SaveTime* t) {
  uint16_t* w[6] = {&t->wYear, &t->wMonth, &t->wDay, &t->wHour, &t->wMinute, &t->wSecond};
  for (int i = 0; i < 6; ++i) *w[i] = static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8);
}
