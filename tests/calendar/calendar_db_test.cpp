#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calendar/calendar_db.h"
#include "calendar/lunisolar.h"

namespace {

SYSTEMTIME Day(int y, int m, int d) {
  SYSTEMTIME t{};
  t.wYear = static_cast<uint16_t>(y);
  t.wMonth = static_cast<uint16_t>(m);
  t.wDay = static_cast<uint16_t>(d);
  CalNormaliseDate(&t);
  return t;
}

// A database with the given schedule text and no files.
struct Db {
  CalendarDb db{};
  explicit Db(const std::string& text) { CpdParseText(&db, text.c_str(), 0x08000000); }
  ~Db() { CalClose(&db); }
  // Builds a one-day table for the date (today the same day) and returns it.
  const CalendarDay& Build(int y, int m, int d) {
    if (!db.days) {
      db.days = static_cast<CalendarDay*>(calloc(1, sizeof(CalendarDay)));
      db.dayCount = 1;
    }
    db.days[0].date = Day(y, m, d);
    db.today.date = Day(y, m, d);
    CalBuildDays(&db, 0);
    return db.days[0];
  }
  std::vector<int> Matches(int y, int m, int d) {
    const CalendarDay& day = Build(y, m, d);
    return std::vector<int>(day.matches, day.matches + day.matchCount);
  }
  bool Falls(int y, int m, int d) { return !Matches(y, m, d).empty(); }
};

std::string Entry(int kind, int y, int m, int d, int weekday, const char* title = "e", int hour = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "0x%X %d %d %d %d %d 0 0 0 0 0 0 %s t\n", kind, y, m, d, weekday, hour, title);
  return buf;
}

TEST(CalendarDb, RepeatKinds) {
  struct Case {
    int kind, y, m, d, weekday;
    std::vector<std::tuple<int, int, int, bool>> days;
  } cases[] = {
      {0x00, 2005, 3, 15, 2, {{2005, 3, 15, true}, {2006, 3, 15, false}}},
      {0x10, 2005, 3, 15, 2, {{2010, 3, 15, true}, {2010, 3, 16, false}}},
      // Second Monday of January.
      {0x12, 2005, 1, 10, 1, {{2006, 1, 9, true}, {2007, 1, 8, true}, {2007, 1, 15, false}, {2006, 2, 13, false}}},
      {0x20, 2005, 1, 31, 1, {{2005, 3, 31, true}, {2005, 4, 30, false}}},
      // Counted from the month's end.
      {0x21, 2005, 1, 31, 1, {{2005, 2, 28, true}, {2004, 2, 29, true}, {2005, 4, 30, true}, {2005, 4, 29, false}}},
      {0x21, 2005, 1, 30, 0, {{2005, 2, 27, true}, {2004, 2, 28, true}, {2005, 2, 28, false}}},
      {0x22, 2005, 1, 10, 1, {{2005, 3, 14, true}, {2005, 3, 7, false}}},
      {0x30, 2005, 3, 18, 5, {{2005, 3, 25, true}, {2005, 3, 24, false}}},
      // Every second Friday, both ways from 2005-03-18.
      {0x31, 2005, 3, 18, 5, {{2005, 3, 4, true}, {2005, 3, 11, false}, {2005, 4, 1, true}, {2005, 3, 25, false}}},
      {0x40, 2005, 3, 18, 5, {{1999, 12, 31, true}}},
      {0x43, 2005, 3, 18, 5, {{2005, 3, 22, true}, {2005, 3, 14, true}, {2005, 3, 20, false}}},
      // A weekday of 7 matches no day of the weekly kinds.
      {0x30, 2005, 3, 18, 7, {{2005, 3, 18, false}, {2005, 3, 19, false}, {2005, 3, 20, false}}},
      {0x51, 2005, 1, 1, 0, {{2005, 3, 20, true}, {2005, 3, 21, false}, {2006, 3, 21, true}}},
      {0x52, 2005, 1, 1, 0, {{2005, 9, 23, true}, {2005, 9, 22, false}}},
      {0x99, 2005, 3, 18, 5, {{2005, 3, 18, false}}},
  };
  for (const Case& c : cases) {
    Db db(Entry(c.kind, c.y, c.m, c.d, c.weekday));
    ASSERT_EQ(db.db.entryCount, 1);
    for (auto [y, m, d, expected] : c.days)
      EXPECT_EQ(db.Falls(y, m, d), expected) << "kind " << std::hex << c.kind << std::dec << " " << y << "-" << m
                                             << "-" << d;
  }
}

// A little holiday table: Sunday 2005-03-20 is a marked holiday (0x800000 |
// 0x400000), so the Monday after it is a substitute day; 2005-05-04 lies
// between two plain holidays.
TEST(CalendarDb, NeighbourRules) {
  std::string text = Entry(0xC00051, 2005, 1, 1, 0, "equinox") +     // holiday + marked
                     Entry(0x100050, 2005, 1, 1, 0, "substitute") +  // gives 0x100000
                     Entry(0x800000, 2005, 5, 3, 0, "d3") + Entry(0x800000, 2005, 5, 5, 0, "d5") +
                     Entry(0x200053, 2005, 1, 1, 0, "between");
  Db db(text);
  const CalendarDay& sunday = db.Build(2005, 3, 20);
  EXPECT_EQ(sunday.flags, 0xC00000u);
  const CalendarDay& monday = db.Build(2005, 3, 21);
  EXPECT_EQ(monday.flags, 0x100000u);
  ASSERT_EQ(monday.matchCount, 1);
  EXPECT_EQ(monday.matches[0], 1);
  const CalendarDay& between = db.Build(2005, 5, 4);
  EXPECT_EQ(between.flags, 0x200000u);
  // Neighbours are seen for the first day of the table and for today.
  EXPECT_EQ(db.db.today.flags, 0x200000u);
  EXPECT_EQ(db.Build(2005, 5, 6).flags, 0u);

  // An entry listed before the substitute rule that already gives the day
  // an attribute stops it.
  Db blocked(Entry(0xC00051, 2005, 1, 1, 0) + Entry(0x200000, 2005, 3, 21, 1) + Entry(0x100050, 2005, 1, 1, 0));
  EXPECT_EQ(blocked.Build(2005, 3, 21).flags, 0x200000u);
}

TEST(CalendarDb, OrderOfTheDaysEntries) {
  std::string text = Entry(0x40, 2005, 1, 1, 0, "nine_a", 9) + Entry(0x40, 2005, 1, 1, 0, "late", 23) +
                     Entry(0x40, 2005, 1, 1, 0, "nine_b", 9) + Entry(0x40, 2005, 1, 1, 0, "midnight", 0) +
                     Entry(0x440, 2005, 1, 1, 0, "late_first", 23);
  Db db(text);
  EXPECT_EQ(db.Matches(2005, 6, 1), (std::vector<int>{4, 3, 0, 2, 1}));
}

TEST(CalendarDb, Marks) {
  Db marked(Entry(0x140, 2005, 1, 1, 0) + Entry(0x40, 2005, 1, 1, 0));
  EXPECT_EQ(marked.Build(2005, 6, 1).hasMark, 1);
  Db unmarked(Entry(0x40000140, 2005, 1, 1, 0) + Entry(0x40, 2005, 1, 1, 0));
  EXPECT_EQ(unmarked.Build(2005, 6, 1).hasMark, 0);
  Db none("");
  const CalendarDay& empty = none.Build(2005, 6, 1);
  EXPECT_EQ(empty.matchCount, 0);
  EXPECT_EQ(empty.matches, nullptr);
}

TEST(CalendarDb, RokuyoOfTheTableMatchesTheConversion) {
  Db db("");
  for (auto [y, m, d] : {std::tuple{2005, 2, 9}, {2005, 2, 8}, {2005, 3, 15}, {2006, 8, 24}, {2005, 3, 31}}) {
    const CalendarDay& day = db.Build(y, m, d);
    SYSTEMTIME t = Day(y, m, d);
    LunisolarDate o{};
    LunDayNumberToLunisolar(LunDateToDayNumber(&t), &o);
    EXPECT_EQ(day.rokuyo, o.rokuyo);
    EXPECT_EQ(db.db.today.rokuyo, o.rokuyo);
  }
}

TEST(CalendarDb, ShiftMovesTheFirstDay) {
  Db db(Entry(0x00, 2005, 4, 1, 5));
  db.Build(2005, 3, 31);
  EXPECT_EQ(db.db.days[0].matchCount, 0);
  CalBuildDays(&db.db, 1);
  EXPECT_EQ(db.db.days[0].date.wMonth, 4);
  EXPECT_EQ(db.db.days[0].date.wDay, 1);
  EXPECT_EQ(db.db.days[0].date.wDayOfWeek, 5);
  EXPECT_EQ(db.db.days[0].matchCount, 1);
  // A date set out of range is folded back into a real day by the rebuild.
  db.db.days[0].date.wMonth = 14;
  db.db.days[0].date.wDay = 40;
  EXPECT_EQ(CalBuildDays(&db.db, 0), 1);
  EXPECT_EQ(db.db.days[0].date.wYear, 2006);
  EXPECT_EQ(db.db.days[0].date.wMonth, 3);
  EXPECT_EQ(db.db.days[0].date.wDay, 12);
}

TEST(CalendarDb, ClosedCalendarBuildsNothing) {
  CalendarDb db{};
  EXPECT_EQ(CalBuildDays(&db, 1), 0);
  EXPECT_EQ(CalClose(&db), 1);
  EXPECT_EQ(CalClose(&db), 1);
}

}  // namespace
