/*
 * Checks the calendar's day numbers, date normalisation and day arithmetic on SYSTEMTIME values.
 * Day 1 is 1 January of year 1, and a day number modulo 7 gives the weekday with Sunday as 0. The
 * fields are unsigned 16-bit, so negative inputs are passed as wrapped values such as 0xFFFF for
 * -1.
 */
#include <gtest/gtest.h>

#include "calendar/calendar_db.h"

namespace {

// Stores the parts unchecked and leaves the weekday 0, so out-of-range dates reach the functions
// under test.
SYSTEMTIME Date(int y, int m, int d, int h = 0, int mi = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(m);
  t.wDay = static_cast<uint16_t>(d);
  t.wHour = static_cast<uint16_t>(h);
  t.wMinute = static_cast<uint16_t>(mi);
  return t;
}

#define EXPECT_DATE(t, y, m, d) \
  do {                          \
    EXPECT_EQ(S16((t).wYear), y); \
    EXPECT_EQ(S16((t).wMonth), m); \
    EXPECT_EQ(S16((t).wDay), d); \
  } while (0)

TEST(Gregorian, DaysInMonthAndDayNumbers) {
  // 2000 is a leap year because 400 divides it; 1900 is not, as a century year that 400 does not
  // divide.
  for (auto [y, days] : {std::pair{2000, 29}, {2004, 29}, {1900, 28}, {2005, 28}}) {
    SYSTEMTIME t = Date(y, 2, 1);
    EXPECT_EQ(CalGetDaysInMonth(&t), days) << y;
  }
  SYSTEMTIME t = Date(2000, 1, 1);
  EXPECT_EQ(CalGetDayNumber(&t), 730120);
  EXPECT_EQ(CalGetDayNumber(&t) % 7, 6);
  t = Date(1, 1, 1);
  EXPECT_EQ(CalGetDayNumber(&t), 1);
  t = Date(2005, 3, 15);
  EXPECT_EQ(CalGetDayNumber(&t), 732020);
  // Months outside the year read no table: they count as empty.
  t = Date(2005, 0, 1);
  EXPECT_EQ(CalGetDaysInMonth(&t), 0);
  t.wMonth = 0xFFFF;
  EXPECT_EQ(CalGetDaysInMonth(&t), 0);
}

TEST(Gregorian, Normalise) {
  // Overflow and underflow carry into the next larger field: minute -1 on 1 March 2004 becomes
  // 23:59 on 29 February. Results outside years 1 to 9999 stop at the first or last date.
  struct Case {
    SYSTEMTIME in;
    int y, m, d, h, mi, weekday;
  } cases[] = {
      {Date(2005, 1, 32), 2005, 2, 1, 0, 0, 2},
      {Date(2005, 3, 0), 2005, 2, 28, 0, 0, 1},
      {Date(2005, 0, 10), 2004, 12, 10, 0, 0, 5},
      {Date(2005, 12, 31, 24), 2006, 1, 1, 0, 0, 0},
      {Date(2004, 3, 1, 0, 0xFFFF), 2004, 2, 29, 23, 59, 0},
      {Date(0, 1, 1), 1, 1, 1, 0, 0, 1},
      {Date(9999, 12, 32), 9999, 12, 31, 23, 59, 5},
      {Date(2005, 0x8000, 0x8000), 0, 0, 0, 0, 0, 0},  // only: must end
  };
  for (Case& c : cases) {
    SYSTEMTIME t = c.in;
    ASSERT_EQ(CalNormaliseDate(&t), 1);
    if (c.y == 0) continue;
    EXPECT_DATE(t, c.y, c.m, c.d);
    EXPECT_EQ(t.wHour, c.h);
    EXPECT_EQ(t.wMinute, c.mi);
    EXPECT_EQ(t.wDayOfWeek, c.weekday);
  }
  EXPECT_EQ(CalNormaliseDate(nullptr), 0);
}

TEST(Gregorian, AddDays) {
  SYSTEMTIME t = Date(2005, 3, 1);
  // Fills in the weekday, which the helper left at 0, before days are added.
  CalNormaliseDate(&t);
  EXPECT_EQ(t.wDayOfWeek, 2);
  CalAddDays(&t, -1);
  EXPECT_DATE(t, 2005, 2, 28);
  EXPECT_EQ(t.wDayOfWeek, 1);
  CalAddDays(&t, -7);
  EXPECT_EQ(t.wDayOfWeek, 1);
  EXPECT_DATE(t, 2005, 2, 21);
  // 1065 days is 152 weeks and one day, so the weekday must move by one and match a fresh
  // calculation.
  CalAddDays(&t, 365 + 7 * 100);
  SYSTEMTIME u = t;
  CalNormaliseDate(&u);
  EXPECT_EQ(t.wDayOfWeek, u.wDayOfWeek);
  // Far jumps and months out of range still end, inside the day's month.
  t = Date(2005, 40, 3);
  // Adding nothing still carries the month: 40 is three years and 4 months, hence April 2008.
  CalAddDays(&t, 0);
  EXPECT_DATE(t, 2008, 4, 3);
  t = Date(2005, 1, 1);
  int32_t before = CalGetDayNumber(&t);
  CalAddDays(&t, 1000000);
  EXPECT_EQ(CalGetDayNumber(&t), before + 1000000);
  CalAddDays(&t, -1000000);
  EXPECT_DATE(t, 2005, 1, 1);
}

}  // namespace
