// The old (lunisolar) calendar and the rokuyo day names, computed from
// series for the Sun's and the Moon's longitude.  Local time is taken as
// UTC+9 throughout; day numbers are the local Julian date less half a day,
// so their integer part changes at local midnight.
#pragma once

#include <cstdint>

#include "calendar/calendar_time.h"

struct SolarTerm {
  double time;       // day number of the moment
  double longitude;  // the multiple of 30 or 90 degrees reached
};

struct LunisolarDate {
  int32_t year;         // old-calendar year
  int32_t leap;         // 1 in a leap month
  int32_t month;        // 1..12
  int32_t day;          // 1..30
  int32_t monthLength;  // days to the next new moon; 0 when not known
  int32_t rokuyo;       // 0..5
};
static_assert(sizeof(LunisolarDate) == 24);

// Every conversion writes here; the calendar database also walks it day by day.
extern LunisolarDate TheLunisolarDate;

extern const char* const RokuyoNames[6];

double LunDateToDayNumber(const SYSTEMTIME* date);
void LunDayNumberToDate(SYSTEMTIME* out, double dayNumber);
void LunDayNumberToLunisolar(double dayNumber, LunisolarDate* out);
int32_t LunGetRokuyoIndex(int32_t month, int32_t day);
int LunIsSolarLongitudeOnDay(double dayNumber, double longitude);
void LunFindQuarterTerm(double dayNumber, SolarTerm* out);
void LunFindPrincipalTerm(double dayNumber, SolarTerm* out);
double LunFindNewMoon(double dayNumber);
double LunNormaliseDegrees(double angle);
double LunGetSunLongitude(double t);
double LunGetMoonLongitude(double t);
