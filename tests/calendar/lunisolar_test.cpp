#include "calendar/lunisolar.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SYSTEMTIME Date(int y, int m, int d, int h = 0, int mi = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(m);
  t.wDay = static_cast<uint16_t>(d);
  t.wHour = static_cast<uint16_t>(h);
  t.wMinute = static_cast<uint16_t>(mi);
  return t;
}

double Jd(int y, int m, int d) {
  SYSTEMTIME t = Date(y, m, d);
  return LunDateToDayNumber(&t);
}

LunisolarDate Old(int y, int m, int d) {
  LunisolarDate out{};
  LunDayNumberToLunisolar(Jd(y, m, d), &out);
  return out;
}

TEST(Lunisolar, DayNumbersAndBack) {
  EXPECT_EQ(Jd(2000, 1, 1), 2451544.0);
  EXPECT_EQ(Jd(2005, 3, 15), 2453444.0);
  EXPECT_EQ(Jd(1, 1, 1), 1721425.0);
  SYSTEMTIME noon = Date(2000, 1, 1, 12);
  EXPECT_EQ(LunDateToDayNumber(&noon), 2451544.5);

  SYSTEMTIME out{};
  LunDayNumberToDate(&out, 2451544.5);
  EXPECT_EQ(out.wYear, 2000);
  EXPECT_EQ(out.wMonth, 1);
  EXPECT_EQ(out.wDay, 1);
  EXPECT_EQ(out.wHour, 12);
  EXPECT_EQ(out.wMinute, 0);
  EXPECT_EQ(out.wSecond, 0);
  EXPECT_EQ(out.wMilliseconds, 0);

  // Round trip at noon across leap days and century years.
  for (auto [y, m, d] : {std::tuple{1900, 2, 28}, {1900, 3, 1}, {2000, 2, 29}, {2004, 12, 31}, {9999, 12, 31}}) {
    LunDayNumberToDate(&out, Jd(y, m, d) + 0.5);
    EXPECT_EQ(out.wYear, y);
    EXPECT_EQ(out.wMonth, m);
    EXPECT_EQ(out.wDay, d);
  }
}

TEST(Lunisolar, DegreesAndRokuyoIndex) {
  EXPECT_EQ(LunNormaliseDegrees(-30), 330);
  EXPECT_EQ(LunNormaliseDegrees(725), 5);
  EXPECT_EQ(LunNormaliseDegrees(-360), 360);
  EXPECT_EQ(LunGetRokuyoIndex(1, 1), 0);
  EXPECT_EQ(LunGetRokuyoIndex(1, 6), 5);
  EXPECT_EQ(LunGetRokuyoIndex(12, 30), 4);
}

TEST(Lunisolar, WorkedConversions) {
  struct Case {
    int y, m, d;
    int oldYear, month, day, leap, rokuyo;
  } cases[] = {
      {2005, 2, 9, 2005, 1, 1, 0, 0},
      {2005, 2, 8, 2004, 12, 30, 0, 4},
      {2006, 8, 24, 2006, 7, 1, 1, 0},
      {2005, 3, 15, 2005, 2, 6, 0, 0},
  };
  for (const Case& c : cases) {
    LunisolarDate o = Old(c.y, c.m, c.d);
    SCOPED_TRACE(testing::Message() << c.y << "-" << c.m << "-" << c.d);
    EXPECT_EQ(o.year, c.oldYear);
    EXPECT_EQ(o.month, c.month);
    EXPECT_EQ(o.day, c.day);
    EXPECT_EQ(o.leap, c.leap);
    EXPECT_EQ(o.rokuyo, c.rokuyo);
  }
}

TEST(Lunisolar, EquinoxDays) {
  auto on = [](int y, int m, int d, double l) { return LunIsSolarLongitudeOnDay(Jd(y, m, d), l); };
  EXPECT_EQ(on(2005, 3, 20, 0.0), 1);
  EXPECT_EQ(on(2005, 3, 19, 0.0), 0);
  EXPECT_EQ(on(2005, 3, 21, 0.0), 0);
  EXPECT_EQ(on(2006, 3, 21, 0.0), 1);
  EXPECT_EQ(on(2005, 9, 23, 180.0), 1);
  EXPECT_EQ(on(2005, 9, 22, 180.0), 0);
  EXPECT_EQ(on(2005, 9, 24, 180.0), 0);
  // Exactly one vernal day between 18 and 24 March, every year.
  for (int y = 1950; y <= 2050; ++y) {
    int hits = 0;
    for (int d = 18; d <= 24; ++d) hits += on(y, 3, d, 0.0);
    EXPECT_EQ(hits, 1) << y;
  }
}

// Leap months as the published old calendar has them (first day, number).
TEST(Lunisolar, KnownLeapMonths) {
  struct Leap {
    int y, m, d, month;
  } leaps[] = {
      {2001, 5, 23, 4}, {2004, 3, 21, 2}, {2006, 8, 24, 7},  {2009, 6, 23, 5}, {2012, 4, 21, 3},
      {2014, 10, 24, 9}, {2017, 6, 24, 5}, {2020, 5, 23, 4}, {2023, 3, 22, 2}, {2025, 7, 25, 6},
  };
  for (const Leap& l : leaps) {
    LunisolarDate o = Old(l.y, l.m, l.d);
    SCOPED_TRACE(testing::Message() << l.y << "-" << l.m << "-" << l.d);
    EXPECT_EQ(o.leap, 1);
    EXPECT_EQ(o.month, l.month);
    EXPECT_EQ(o.day, 1);
    // A leap month's days go on with the rokuyo of its number.
    EXPECT_EQ(o.rokuyo, (l.month - 1) % 6);
  }
}

// Walks month by month over the range the series are good for: every month
// has 29 or 30 days, the numbers follow each other, a leap month repeats the
// number before it and holds no principal solar term, and the first day of a
// month has the rokuyo (month - 1) mod 6.
TEST(Lunisolar, EveryMonthOfTheRange) {
  double jd = Jd(1873, 2, 1);
  LunisolarDate o{};
  LunDayNumberToLunisolar(jd, &o);
  jd += 1 - o.day;  // first day of that month
  LunDayNumberToLunisolar(jd, &o);
  ASSERT_EQ(o.day, 1);
  int leapCount = 0, months = 0;
  while (jd < Jd(2100, 12, 1)) {
    SCOPED_TRACE(testing::Message() << "jd " << jd);
    ASSERT_EQ(o.day, 1);
    EXPECT_EQ(o.rokuyo, (o.month - 1) % 6);
    int length = o.monthLength;
    if (length == 0) {
      // No following new moon known from this day: find the month's end by days.
      LunisolarDate n = o;
      for (length = 1; length < 31; ++length) {
        LunDayNumberToLunisolar(jd + length, &n);
        if (n.day == 1) break;
      }
    }
    EXPECT_TRUE(length == 29 || length == 30) << length;
    if (o.leap) {
      ++leapCount;
      for (int d = 0; d < length; ++d)
        for (int k = 0; k < 12; ++k) EXPECT_EQ(LunIsSolarLongitudeOnDay(jd + d, 30.0 * k), 0);
    }
    LunisolarDate last{};
    LunDayNumberToLunisolar(jd + length - 1, &last);
    EXPECT_EQ(last.day, length);
    EXPECT_EQ(last.month, o.month);
    LunisolarDate next{};
    LunDayNumberToLunisolar(jd + length, &next);
    ASSERT_EQ(next.day, 1);
    if (jd >= Jd(2033, 8, 1) && jd < Jd(2034, 2, 1)) {
      // The series give two leap months here and no plain eleventh month
      // (checked on its own below).
    } else if (next.leap) {
      EXPECT_EQ(next.month, o.month);
      EXPECT_EQ(o.leap, 0);
    } else {
      EXPECT_EQ(next.month, o.month % 12 + 1);
    }
    jd += length;
    o = next;
    ++months;
  }
  // About seven leap months in nineteen years.
  EXPECT_NEAR(leapCount, months * 7 / 235, 3);
}

TEST(Lunisolar, TheTwoLeapMonthsOf2033) {
  LunisolarDate a = Old(2033, 8, 25), b = Old(2033, 12, 22), c = Old(2033, 11, 22);
  EXPECT_EQ(a.leap, 1);
  EXPECT_EQ(a.month, 7);
  EXPECT_EQ(a.day, 1);
  EXPECT_EQ(b.leap, 1);
  EXPECT_EQ(b.month, 11);
  EXPECT_EQ(b.day, 1);
  EXPECT_EQ(c.month, 10);
  EXPECT_EQ(c.leap, 0);
}

}  // namespace
