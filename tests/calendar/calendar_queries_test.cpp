#include "evt_fixture.h"

namespace {

using Queries = EvtTest;

// EvtCtrl 0 opens the calendar on fixed dates: today 2005-03-15 (Tuesday),
// first day 2005-03-31 (Thursday).
TEST_F(Queries, ResetOpensTheCalendarOnItsDates) {
  Evt("0");
  ASSERT_EQ(TheCalendarDb.open, 1);
  Evt("66, 10, 0x80000000 | 0x1 | 0x2 | 0x4 | 0x8");
  EXPECT_EQ((std::vector<int>{Reg(10), Reg(11), Reg(12), Reg(13)}), (std::vector<int>{2005, 3, 31, 4}));
  Evt("66, 10, 0x10F | 0x2000");
  EXPECT_EQ((std::vector<int>{Reg(10), Reg(11), Reg(12), Reg(13), Reg(14)}),
            (std::vector<int>{2005, 3, 15, 2, 0}));  // rokuyo of 2005-03-15 (old 2/6) is 0
  EXPECT_EQ(Reg(15), -16);                             // today minus the first day
}

TEST_F(Queries, NamesAsRegisterStrings) {
  Evt("0");
  // Move the first day back to Sunday 2005-03-27.
  Evt("64, -1, 0, -4, 0, 0");
  Reg(21) = 0x7F7F7F7F;
  Evt("66, 20, 0x80000404");
  EXPECT_EQ(Reg(20), 27);
  EXPECT_EQ(RegText(21), "\x93\xfa");  // 日
  Reg(30) = Reg(31) = Reg(32) = -1;
  Evt("66, 30, 0x800");  // today's rokuyo name: 先勝
  EXPECT_EQ(RegText(30), "\x90\xe6\x8f\x9f");
  EXPECT_EQ(Reg(31) & 0xFF, 0);  // terminator in the second register's high bytes
  EXPECT_EQ(Reg(32), -1);
  // A string that would run past the last register is cut there.
  Evt("66, 4049, 0x800");
  EXPECT_EQ(static_cast<uint32_t>(Reg(4049)), 0x9F8FE690u);
}

TEST_F(Queries, SetMoveAndRebuild) {
  Evt("0");
  Evt("64, -1, 0, 1, 0, 0");  // b = -1: moves only
  EXPECT_EQ(TheCalendarDb.days[0].date.wMonth, 4);
  EXPECT_EQ(TheCalendarDb.days[0].date.wDay, 1);
  EXPECT_EQ(Reg(0), 0);
  // Both dates to 2004-12-31, then today one minute before midnight plus two.
  Reg(50) = 2004;
  Reg(51) = 12;
  Reg(52) = 31;
  Evt("64, 50, 0x80000007, 0, 0, 0");
  Reg(50) = 2004, Reg(51) = 12, Reg(52) = 31, Reg(53) = 23, Reg(54) = 59;
  Evt("64, 50, 0x37 | 0x2000, 0, 0, 2");
  EXPECT_EQ((std::vector<int>{Reg(50), Reg(51), Reg(52), Reg(53), Reg(54), Reg(55)}),
            (std::vector<int>{2005, 1, 1, 0, 1, 1}));
  Evt("64, 60, 0x2000, 0, -1, 0");  // today back by one day: same day as the first
  EXPECT_EQ(Reg(60), 0);
  // 65 stores what it is given; the rebuild keeps every table read inside.
  Reg(70) = 2005, Reg(71) = 99, Reg(72) = 70;
  Evt("65, 70, 0x80000007");
  Reg(70) = 0, Reg(71) = 0xFFFF, Reg(72) = 0;
  Evt("65, 70, 0x7");
  Evt("66, 80, 0xFFF");
  SUCCEED();
}

TEST_F(Queries, DayFlagsFromTheSchedule) {
  CalendarDb& db = TheCalendarDb;
  Evt("0");
  // An entry of our own on 2005-03-31 marks the first day.
  ScheduleEntry e{};
  e.flags = 0x800100;
  e.date = {2005, 3, 4, 31, 0, 0, 0, 0};
  CalAddEntry(nullptr, &db, &e);
  Evt("65, -1, 0x80000000");
  EXPECT_EQ(db.days[0].hasMark, 1);
  Evt("66, 10, 0x80000200");
  EXPECT_EQ(Reg(10), 0x800000);
}

TEST_F(Queries, ClosedCalendarIsLeftAlone) {
  Evt("31");
  Reg(10) = 55;
  Evt("64, 10, 0x7, 1, 1, 1");
  Evt("65, 10, 0x7");
  Evt("66, 10, 0xFFF");
  EXPECT_EQ(Reg(10), 55);
  Evt("0");
  Evt("0");  // opening twice frees the first
  EXPECT_EQ(TheCalendarDb.dayCount, 1);
}

TEST_F(Queries, Ranking) {
  struct Case {
    std::vector<int> values;
    uint32_t mask;
    std::vector<int> expected;
  } cases[] = {
      {{5, 9, 5}, 0, {1, 0, 2}},
      {{5, 9, 5}, 0x2, {1, 2, -1}},
      {{-999999, 3}, 0, {1, -1}},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, {7, 6, 5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.values.size(); ++i) Reg(100 + static_cast<int>(i)) = c.values[i];
    for (int i = 0; i < 10; ++i) Reg(200 + i) = 77;
    Evt("248, 200, 100, " + std::to_string(c.values.size()) + ", " + std::to_string(c.mask));
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_EQ(Reg(200 + static_cast<int>(k)), c.expected[k]) << k;
    EXPECT_EQ(Reg(200 + static_cast<int>(c.expected.size())), 77);
  }
}

}  // namespace
