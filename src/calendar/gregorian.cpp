// Proleptic Gregorian arithmetic on the calendar's 16-bit date fields.  The
// fields are widened before any carry, so no step can overflow, and a month
// outside 1..12 is folded into the year before a table is read.
#include <cstdint>

#include "calendar/calendar_db.h"

namespace {

const int32_t DaysInMonthTable[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(int32_t y) { return y % 400 == 0 || (y % 4 == 0 && y % 100 != 0); }

int32_t DaysIn(int32_t year, int32_t month) {
  if (month < 0 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return DaysInMonthTable[month];
}

// Month into 1..12, carrying whole years.
void FoldMonth(int32_t* year, int32_t* month) {
  int32_t m = *month - 1;
  int32_t carry = m >= 0 ? m / 12 : -((11 - m) / 12);
  *month = m - carry * 12 + 1;
  *year += carry;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((b - 1 - a) / b); }

int32_t DayNumber(int32_t y, int32_t month, int32_t day) {
  int64_t p = y - 1;
  int64_t dn = 365 * p + p / 4 - p / 100 + p / 400;
  for (int32_t m = 1; m < month && m <= 12; ++m) dn += DaysIn(y, m);
  return static_cast<int32_t>(dn + day);
}

int32_t WeekdayOf(int32_t dn) {
  int32_t w = dn % 7;
  return w < 0 ? w + 7 : w;
}

// Moves a day count outside its month into the months before or after.
void FoldDays(int64_t* d, int32_t* year, int32_t* month) {
  while (*d < 1) {
    if (--*month < 1) {
      *month = 12;
      --*year;
    }
    *d += DaysIn(*year, *month);
  }
  while (*d > DaysIn(*year, *month)) {
    *d -= DaysIn(*year, *month);
    if (++*month > 12) {
      *month = 1;
      ++*year;
    }
  }
}

}  // namespace

int32_t CalGetDaysInMonth(const SYSTEMTIME* date) { return DaysIn(S16(date->wYear), S16(date->wMonth)); }

int32_t CalGetDayNumber(const SYSTEMTIME* date) {
  return DayNumber(S16(date->wYear), S16(date->wMonth), S16(date->wDay));
}

int CalNormaliseDate(SYSTEMTIME* date) {
  if (!date) return 0;
  int32_t year = S16(date->wYear), month = S16(date->wMonth), day = S16(date->wDay);
  int64_t hour = S16(date->wHour), minute = S16(date->wMinute), second = S16(date->wSecond);
  int64_t ms = S16(date->wMilliseconds);
  FoldMonth(&year, &month);
  int64_t c = FloorDiv(ms, 1000);
  ms -= c * 1000;
  second += c;
  c = FloorDiv(second, 60);
  second -= c * 60;
  minute += c;
  c = FloorDiv(minute, 60);
  minute -= c * 60;
  hour += c;
  c = FloorDiv(hour, 24);
  hour -= c * 24;
  int64_t d = day + c;  // at most a few thousand months away: the loops stay short
  FoldDays(&d, &year, &month);
  if (year < 1) {
    year = 1, month = 1, d = 1, hour = 0, minute = 0, second = 0, ms = 0;
  } else if (year > 9999) {
    year = 9999, month = 12, d = 31, hour = 23, minute = 59, second = 59, ms = 999;
  }
  if (d > DaysIn(year, month)) d = DaysIn(year, month);
  date->wYear = static_cast<uint16_t>(year);
  date->wMonth = static_cast<uint16_t>(month);
  date->wDay = static_cast<uint16_t>(d);
  date->wHour = static_cast<uint16_t>(hour);
  date->wMinute = static_cast<uint16_t>(minute);
  date->wSecond = static_cast<uint16_t>(second);
  date->wMilliseconds = static_cast<uint16_t>(ms);
  date->wDayOfWeek = static_cast<uint16_t>(WeekdayOf(DayNumber(year, month, static_cast<int32_t>(d))));
  return 1;
}

int CalAddDays(SYSTEMTIME* date, int32_t n) {
  int32_t step = n >= 0 ? n % 7 : 7 - ((-static_cast<int64_t>(n)) % 7);
  int32_t w = (S16(date->wDayOfWeek) + step) % 7;
  date->wDayOfWeek = static_cast<uint16_t>(w < 0 ? w + 7 : w);
  int32_t year = S16(date->wYear), month = S16(date->wMonth);
  FoldMonth(&year, &month);
  int64_t d = static_cast<int64_t>(S16(date->wDay)) + n;
  // Whole 400-year cycles first, so a large n costs no long walk.
  constexpr int64_t kCycleDays = 146097;
  if (d > kCycleDays || d < -kCycleDays) {
    int64_t cycles = d / kCycleDays;
    d -= cycles * kCycleDays;
    year += static_cast<int32_t>(cycles * 400);
  }
  FoldDays(&d, &year, &month);
  date->wYear = static_cast<uint16_t>(year);
  date->wMonth = static_cast<uint16_t>(month);
  date->wDay = static_cast<uint16_t>(d);
  return 1;
}
