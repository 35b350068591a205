// The calendar's date record: eight 16-bit fields as the schedule entries
// and the day records keep them.  The arithmetic reads them as signed.
#pragma once

#include <cstdint>

struct SYSTEMTIME {
  uint16_t wYear;
  uint16_t wMonth;
  uint16_t wDayOfWeek;  // 0 = Sunday
  uint16_t wDay;
  uint16_t wHour;
  uint16_t wMinute;
  uint16_t wSecond;
  uint16_t wMilliseconds;
};
static_assert(sizeof(SYSTEMTIME) == 16);

inline int32_t S16(uint16_t v) { return static_cast<int16_t>(v); }
