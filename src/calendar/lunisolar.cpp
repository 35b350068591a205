// Old-calendar months begin at new moons and are numbered by the principal
// solar terms they hold; a month without one (where the year has room for
// it) is a leap month and repeats the number of the month before.  Every
// quantity is double precision as written (no contraction, see the build).
#include "calendar/lunisolar.h"

#include <cmath>
#include <cstdlib>

// Converts between civil dates, day numbers and old-calendar dates. Cosine series give the
// longitudes of the Sun and the Moon; FindTerm and LunFindNewMoon start from a day number and step
// through time until a longitude, or the difference of the two, reaches its target.
// LunDayNumberToLunisolar then lays four solar terms against five new moons to number the months
// and place a leap month. Both searches take 0.375 day (nine hours) off local time before using
// the series and add it back at the end. The functions write through the caller's pointers, not to
// this global directly.
LunisolarDate TheLunisolarDate;

// Raw Shift-JIS bytes, in the order of LunGetRokuyoIndex: month 1, day 1 gives index 0, the first
// name.
const char* const RokuyoNames[6] = {
    "\x90\xe6\x8f\x9f",  // 先勝
    "\x97\x46\x88\xf8",  // 友引
    "\x90\xe6\x95\x89",  // 先負
    "\x95\xa7\x96\xc5",  // 仏滅
    "\x91\xe5\x88\xc0",  // 大安
    "\x90\xd4\x8c\xfb",  // 赤口
};

namespace {

constexpr double kDegree = 0.017453292519943295;
constexpr double kOneSecond = 1.0 / 86400.0;
// The searches converge in a handful of steps; the bound only keeps a
// pathological input from spinning.
constexpr int kTermSearchLimit = 64;

inline double Int(double x) { return std::trunc(x); }

// Moves the time (whole days tm1, fraction tm2) back by k days, kept as its
// whole and fractional parts dt1, dt2; the fraction stays non-negative.
inline void StepBack(double k, double* dt1, double* dt2, double* tm1, double* tm2) {
  *dt1 = Int(k);
  *dt2 = k - *dt1;
  *tm1 -= *dt1;
  *tm2 -= *dt2;
  // Only a negative fraction is carried. A step forward (negative k) may leave 1 or more, which
  // does no harm because the users of the pair add both parts.
  if (*tm2 < 0) {
    *tm2 += 1.0;
    *tm1 -= 1.0;
  }
}

// Day numbers stay far inside this range for every 16-bit year.
inline int64_t Whole(double x) {
  double t = std::trunc(x);
  // Written as a negated comparison so that NaN is caught too; converting NaN or an out-of-range
  // double to an integer is undefined.
  if (!(t > -1e15)) return -1000000000000000LL;
  if (t > 1e15) return 1000000000000000LL;
  return static_cast<int64_t>(t);
}

inline double Cosd(double a) { return std::cos(a * kDegree); }

// One cosine, a * cos(r * t + p): a and p in degrees, r in degrees per Julian century. Both tables
// run from small amplitudes to large ones and are summed in that order, which keeps rounding loss
// low; reordering them can change the last bits of a result.
struct SeriesTerm {
  double a, r, p;
};

const SeriesTerm kSunTerms[14] = {
    {0.0004, 31557, 161}, {0.0004, 29930, 48},  {0.0005, 2281, 221},  {0.0005, 155, 118},
    {0.0006, 33718, 316}, {0.0007, 9038, 64},   {0.0007, 3035, 110},  {0.0007, 65929, 45},
    {0.0013, 22519, 352}, {0.0015, 45038, 254}, {0.0018, 445267, 208}, {0.0018, 19, 159},
    {0.002, 32964, 158},  {0.02, 71998.1, 265.1},
};

const SeriesTerm kMoonTerms[61] = {
    {0.0003, 2322131, 191},   {0.0003, 4067, 70},        {0.0003, 549197, 220},    {0.0003, 1808933, 58},
    {0.0003, 349472, 337},    {0.0003, 381404, 354},     {0.0003, 958465, 340},    {0.0004, 12006, 187},
    {0.0004, 39871, 223},     {0.0005, 509131, 242},     {0.0005, 1745069, 24},    {0.0005, 1908795, 90},
    {0.0006, 2258267, 156},   {0.0006, 111869, 38},      {0.0007, 27864, 127},     {0.0007, 485333, 186},
    {0.0007, 405201, 50},     {0.0007, 790672, 114},     {0.0008, 1403732, 98},    {0.0009, 858602, 129},
    {0.0011, 1920802, 186},   {0.0012, 1267871, 249},    {0.0016, 1856938, 152},   {0.0018, 401329, 274},
    {0.0021, 341337, 16},     {0.0021, 71998, 85},       {0.0021, 990397, 357},    {0.0022, 818536, 151},
    {0.0023, 922466, 163},    {0.0024, 99863, 122},      {0.0026, 1379739, 17},    {0.0027, 918399, 182},
    {0.0028, 1934, 145},      {0.0037, 541062, 259},     {0.0038, 1781068, 21},    {0.004, 133, 29},
    {0.004, 1844932, 56},     {0.004, 1331734, 283},     {0.005, 481266, 205},     {0.0052, 31932, 107},
    {0.0068, 926533, 323},    {0.0079, 449334, 188},     {0.0085, 826671, 111},    {0.01, 1431597, 315},
    {0.0107, 1303870, 246},   {0.011, 489205, 142},      {0.0125, 1443603, 52},    {0.0154, 75870, 41},
    {0.0304, 513197.9, 222.5}, {0.0347, 445267.1, 27.9}, {0.0409, 441199.8, 47.4}, {0.0458, 854535.2, 148.2},
    {0.0533, 1367733.1, 280.7}, {0.0571, 377336.3, 13.2}, {0.0588, 63863.5, 124.2}, {0.1144, 966404, 276.5},
    {0.1851, 35999.05, 87.53}, {0.2136, 954397.74, 179.93}, {0.6583, 890534.22, 145.7}, {1.274, 413335.35, 10.74},
    {6.2888, 477198.868, 44.963},
};

// Julian centuries from J2000.0 of a split day number (tm2 already has the
// UTC+9 offset taken off).
inline double Centuries(double tm1, double tm2) { return (tm2 + 0.5) / 36525.0 + (tm1 - 2451545.0) / 36525.0; }

// Whole days and fraction are kept apart so that steps of a second are not lost beside a
// seven-digit day number. 2460000.25 becomes 2460000 and -0.125.
inline void Split(double tm, double* tm1, double* tm2) {
  *tm1 = Int(tm);
  *tm2 = tm - *tm1 - 0.375;
}

// Finds the latest moment at or before tm when the Sun stood at a multiple of step. At 314 degrees
// with step 30 the target is 300; the 14 degrees too many become 14 * 365.2 / 360, about 14.2 days
// back, and the rest is measured again until a step is a second or less.
void FindTerm(double tm, double step, SolarTerm* out) {
  double tm1, tm2;
  Split(tm, &tm1, &tm2);
  double l0 = step * Int(LunGetSunLongitude(Centuries(tm1, tm2)) / step);
  double dt1 = 0, dt2 = 1;
  for (int i = 0; std::fabs(dt1 + dt2) > kOneSecond && i < kTermSearchLimit; ++i) {
    double d = LunGetSunLongitude(Centuries(tm1, tm2)) - l0;
    // Near 0 degrees the raw difference is off by a full turn: target 0 and longitude 359.9 must
    // count as 0.1 short, not 359.9 too far.
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    double k = d * 365.2 / 360.0;
    StepBack(k, &dt1, &dt2, &tm1, &tm2);
  }
  out->time = tm2 + tm1 + 0.375;
  out->longitude = l0;
}

struct MonthStart {
  int32_t month, leap;
  int64_t firstDay;
};

}  // namespace

// Zero and positive angles give 0 up to but not including 360. Negative ones are mirrored, so -30
// gives 330 and -360 gives 360, not 0.
double LunNormaliseDegrees(double a) {
  if (a < 0) {
    double b = -a;
    b -= 360.0 * Int(b / 360.0);
    return 360.0 - b;
  }
  return a - 360.0 * Int(a / 360.0);
}

// t is in Julian centuries from J2000.0. The small terms are summed first, then the yearly one,
// whose amplitude shrinks slowly with t, and last the mean longitude. Angles are reduced before
// use so that large products keep their precision.
double LunGetSunLongitude(double t) {
  double s = 0;
  for (const SeriesTerm& term : kSunTerms) s += term.a * Cosd(LunNormaliseDegrees(term.r * t + term.p));
  double g = LunNormaliseDegrees(35999.05 * t + 267.52);
  s = s - 0.0048 * t * Cosd(g) + 1.9147 * Cosd(g);
  return LunNormaliseDegrees(s + LunNormaliseDegrees(LunNormaliseDegrees(36000.7695 * t) + 280.4659));
}

double LunGetMoonLongitude(double t) {
  double s = 0;
  for (const SeriesTerm& term : kMoonTerms) s += term.a * Cosd(LunNormaliseDegrees(term.r * t + term.p));
  return LunNormaliseDegrees(s + LunNormaliseDegrees(LunNormaliseDegrees(481267.8809 * t) + 218.3162));
}

// January and February count as months 13 and 14 of the year before, which puts the leap day at
// the end of the counted year. For 1 January 2000: 730134 + 4 - 19 + 336 + 1721088 + 1 = 2451544.
double LunDateToDayNumber(const SYSTEMTIME* date) {
  int32_t y = S16(date->wYear), m = S16(date->wMonth);
  if (m < 3) {
    y -= 1;
    m += 12;
  }
  double whole = Int(365.25 * y) + Int(y * 0.0025) - Int(y * 0.01) + Int(30.59 * (m - 2)) + 1721088.0 +
                 S16(date->wDay);
  return whole + S16(date->wHour) / 24.0 + S16(date->wMinute) / 1440.0 + S16(date->wSecond) / 86400.0 +
         S16(date->wMilliseconds) / 86400000.0;
}

// Inverse of LunDateToDayNumber: x1 counts centuries, x3 years within the century, and x5 months
// with March as 1. For January and February x5 is 11 or 12, so x6 is 1 and moves them into the
// next year. 2451544 gives x1 = 68, x3 = 99, x5 = 11, x6 = 1, that is 1 January 2000.
void LunDayNumberToDate(SYSTEMTIME* out, double jd) {
  double x0 = Int(jd + 68570.0);
  double x1 = Int(x0 / 36524.25);
  double x2 = x0 - Int(36524.25 * x1 + 0.75);
  double x3 = Int((x2 + 1.0) / 365.2425);
  double x4 = x2 - Int(365.25 * x3) + 31.0;
  double x5 = Int(x4 / 30.59);
  double x6 = Int(x5 / 11.0);
  int64_t day = Whole(x4 - Int(30.59 * x5));
  int64_t month = Whole(x5 - 12.0 * x6 + 2.0);
  int64_t year = Whole(100.0 * (x1 - 49.0) + x3 + x6);
  if (month == 2 && day > 28) day = ((year % 400 == 0) || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
  double ms = 86400000.0 * (jd - Int(jd));
  double hour = Int(ms / 3600000.0);
  ms -= hour * 3600000.0;
  double minute = Int(ms / 60000.0);
  ms -= minute * 60000.0;
  double second = Int(ms / 1000.0);
  double milli = Int(ms - second * 1000.0);
  // The weekday member is not written; it keeps what the caller had there.
  out->wYear = static_cast<uint16_t>(year);
  out->wMonth = static_cast<uint16_t>(month);
  out->wDay = static_cast<uint16_t>(day);
  out->wHour = static_cast<uint16_t>(Whole(hour));
  out->wMinute = static_cast<uint16_t>(Whole(minute));
  out->wSecond = static_cast<uint16_t>(Whole(second));
  out->wMilliseconds = static_cast<uint16_t>(Whole(milli));
}

int32_t LunGetRokuyoIndex(int32_t month, int32_t day) {
  int64_t v = (static_cast<int64_t>(month) + day - 2) % 6;
  return static_cast<int32_t>(v < 0 ? v + 6 : v);
}

void LunFindQuarterTerm(double tm, SolarTerm* out) { FindTerm(tm, 90.0, out); }
void LunFindPrincipalTerm(double tm, SolarTerm* out) { FindTerm(tm, 30.0, out); }

// Looks for the moment when the Moon's longitude meets the Sun's. The gap shrinks by 360 degrees
// in 29.530589 days, so a gap of 90 means about 7.4 days back.
double LunFindNewMoon(double tm) {
  double tm1, tm2;
  Split(tm, &tm1, &tm2);
  double dt1 = 0, dt2 = 1;
  for (int lc = 1; std::fabs(dt1 + dt2) > kOneSecond; ++lc) {
    double t = Centuries(tm1, tm2);
    double ls = LunGetSunLongitude(t);
    double lm = LunGetMoonLongitude(t);
    double d = lm - ls;
    // On the first pass a Moon numerically behind the Sun is taken as ahead by the rest of the
    // turn, which sends the search back: 10 against 350 gives -340, read as 20.
    if (lc == 1 && d < 0) {
      d = LunNormaliseDegrees(d);
    } else if (ls >= 0 && ls <= 20 && lm >= 300) {
      d = 360.0 - LunNormaliseDegrees(d);
    } else if (std::fabs(d) > 40.0) {
      d = LunNormaliseDegrees(d);
    }
    double k = d * 29.530589 / 360.0;
    StepBack(k, &dt1, &dt2, &tm1, &tm2);
    // After 15 passes without success the search starts again 26 days before tm. At pass 31 it
    // gives up with a time derived from tm, so the loop is bounded.
    if (lc == 15 && std::fabs(dt1 + dt2) > kOneSecond) {
      tm1 = Int(tm - 26.0);
      tm2 = 0;
    } else if (lc > 30 && std::fabs(dt1 + dt2) > kOneSecond) {
      tm1 = tm;
      tm2 = 0;
      break;
    }
  }
  return tm2 + tm1 + 0.375;
}

void LunDayNumberToLunisolar(double jd, LunisolarDate* out) {
  SolarTerm chu[4];
  LunFindQuarterTerm(jd, &chu[0]);
  // Principal terms lie about 30 days apart, so 32 days after one the search looks back onto the
  // next.
  for (int i = 1; i < 4; ++i) LunFindPrincipalTerm(chu[i - 1].time + 32.0, &chu[i]);

  double saku[5];
  saku[0] = LunFindNewMoon(chu[0].time);
  for (int i = 1; i < 5; ++i) {
    saku[i] = LunFindNewMoon(saku[i - 1] + 30.0);
    // The same new moon found again: look further on.
    if (std::llabs(Whole(saku[i - 1]) - Whole(saku[i])) <= 26) saku[i] = LunFindNewMoon(saku[i - 1] + 35.0);
  }
  // saku[0] has to begin the month that holds chu[0]. If the second new moon is not later than
  // that term, the row starts a month early and moves down; if the first is later, it moves up and
  // an earlier one is found.
  if (Whole(saku[1]) <= Whole(chu[0].time)) {
    for (int i = 0; i < 4; ++i) saku[i] = saku[i + 1];
    saku[4] = LunFindNewMoon(saku[3] + 35.0);
  } else if (Whole(saku[0]) > Whole(chu[0].time)) {
    for (int i = 4; i >= 1; --i) saku[i] = saku[i - 1];
    saku[0] = LunFindNewMoon(saku[0] - 27.0);
  }

  // In that case the four months from saku[0] to saku[3] hold only chu[0] to chu[2], so one of
  // them has no term.
  bool leapPossible = Whole(saku[4]) <= Whole(chu[3].time);
  MonthStart m[5];
  // 0, 90, 180 and 270 degrees give months 2, 5, 8 and 11; a longitude of 360 gives 14, which
  // folds to 2.
  m[0].month = 2 + static_cast<int32_t>(Whole(chu[0].longitude / 30.0));
  if (m[0].month > 12) m[0].month -= 12;
  m[0].leap = 0;
  m[0].firstDay = Whole(saku[0]);
  for (int i = 1; i < 5; ++i) {
    if (leapPossible && i != 1 &&
        (Whole(chu[i - 1].time) <= Whole(saku[i - 1]) || Whole(chu[i - 1].time) >= Whole(saku[i]))) {
      // The month from saku[i - 1] holds no principal term.
      m[i - 1].month = m[i - 2].month;
      m[i - 1].leap = 1;
      m[i - 1].firstDay = Whole(saku[i - 1]);
      // After a leap month the terms lag one place behind the months, so further tests would mark
      // ordinary months as leap too.
      leapPossible = false;
    }
    m[i].month = m[i - 1].month + 1;
    if (m[i].month > 12) m[i].month = 1;
    m[i].leap = 0;
    m[i].firstDay = Whole(saku[i]);
  }

  int64_t d0 = Whole(jd);
  int i = 0;
  // Looks for the last month that begins on or before the day, stepping back one once a later
  // start is met.
  for (; i < 5; ++i) {
    if (d0 < m[i].firstDay) {
      --i;
      break;
    }
    if (d0 == m[i].firstDay) break;
  }
  if (i >= 5) i = 4;
  if (i < 0) i = 0;  // before the first month found; not reached for sane input

  out->leap = m[i].leap;
  out->month = m[i].month;
  out->day = static_cast<int32_t>(d0 - m[i].firstDay + 1);
  // The last month has no following new moon in the table, hence 0.
  out->monthLength = i <= 3 ? static_cast<int32_t>(m[i + 1].firstDay - m[i].firstDay) : 0;
  SYSTEMTIME civil{};
  LunDayNumberToDate(&civil, jd);
  out->year = S16(civil.wYear);
  // Early in a civil year the old year has not ended yet: month 12 in civil January 2005 belongs
  // to 2004.
  if (out->month > 9 && out->month > S16(civil.wMonth)) out->year -= 1;
  out->rokuyo = LunGetRokuyoIndex(out->month, out->day);
}

// Compares the Sun's longitude at local midnight and at the next one; 0.125 is the half day of the
// Julian date less the nine hours. The start is included and the end is not, so adjoining days do
// not both claim a moment.
int LunIsSolarLongitudeOnDay(double jd, double longitude) {
  double d = Int(jd);
  double l1 = LunGetSunLongitude((d + 0.125 - 2451545.0) / 36525.0);
  double l2 = LunGetSunLongitude((d + 1.0 + 0.125 - 2451545.0) / 36525.0);
  double lt = LunNormaliseDegrees(longitude);
  if (l1 <= l2) return (l1 <= lt && lt < l2) ? 1 : 0;
  // The day crosses 0 degrees: from 359.4 to 0.4, both 359.8 and 0.1 fall on it.
  return (lt >= l1 || lt < l2) ? 1 : 0;
}
