// Which schedule entries fall on a day, the attributes they give it, and the
// day table with its rokuyo.
#include "calendar/calendar_db.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "calendar/lunisolar.h"
#include "platform/host/host.h"

// Builds a table of consecutive days, each with the schedule entries that fall on it, the
// attributes they give and its rokuyo. CalOpen loads the entries first and then has CalBuildDays
// fill the table; CalBuildDays calls CalMatchDay per day, which asks CalEntryFallsOn about each
// entry. Some repeat kinds depend on the attributes of the days before and after, so the days are
// matched first in a scratch table and then again with those results as neighbours. The lunisolar
// conversion works in the shared TheLunisolarDate, which ends up holding today.
CalendarDb TheCalendarDb;

namespace {

struct ScheduleFileSpec {
  const char* name;
  uint32_t mask;
};
// The order of the files is the order in which their entries are appended. It decides which
// attributes a later entry sees and how entries with equal times are listed.
const ScheduleFileSpec kScheduleFiles[4] = {
    {"RZ_PlanS.CPD", 0x01000000u},
    {"RZ_PlanE.CPD", 0x82000000u},
    {"RZ_PlanA.CPD", 0x84000000u},
    {"RZ_Plan.CPD", 0x08000000u},
};

int32_t Abs32(int64_t v) { return static_cast<int32_t>(v < 0 ? -v : v); }

// Milliseconds since midnight, so 09:30 gives 34200000. kEntryBeforeTimed takes off a whole day,
// which makes the key negative and sorts the entry ahead of those without the flag.
int64_t TimeKey(const ScheduleEntry& e) {
  int64_t key = ((static_cast<int64_t>(S16(e.date.wHour)) * 60 + S16(e.date.wMinute)) * 60 + S16(e.date.wSecond)) *
                    1000 +
                S16(e.date.wMilliseconds);
  if (e.flags & kEntryBeforeTimed) key -= 86400000;
  return key;
}

}  // namespace

bool CalEntryFallsOn(const ScheduleEntry& e, const SYSTEMTIME& d, uint32_t gathered, const CalendarDay* previous,
                     const CalendarDay* next) {
  const SYSTEMTIME& ed = e.date;
  uint32_t kind = e.flags & kEntryRepeatMask;
  // Counts weeks from the first of the month: days 1 to 7 give 0 and day 15 gives 2. Together with
  // the weekday this means "the third Monday".
  auto week = [](const SYSTEMTIME& t) { return (S16(t.wDay) - 1) / 7; };
  auto dayDistance = [&]() {
    return Abs32(static_cast<int64_t>(CalGetDayNumber(&ed)) - CalGetDayNumber(&d));
  };
  if (kind == 0x00) return ed.wYear == d.wYear && ed.wMonth == d.wMonth && ed.wDay == d.wDay;
  if (kind == 0x10) return ed.wMonth == d.wMonth && ed.wDay == d.wDay;
  if (kind == 0x12) return ed.wMonth == d.wMonth && week(ed) == week(d) && ed.wDayOfWeek == d.wDayOfWeek;
  if (kind == 0x20) return ed.wDay == d.wDay;
  // Compares the distance to the month's end: the 30th of a 31-day month matches the 27th of a
  // 28-day one.
  if (kind == 0x21) return CalGetDaysInMonth(&ed) - S16(ed.wDay) == CalGetDaysInMonth(&d) - S16(d.wDay);
  if (kind == 0x22) return week(ed) == week(d) && ed.wDayOfWeek == d.wDayOfWeek;
  if (kind == 0x30) return ed.wDayOfWeek == d.wDayOfWeek;
  if (kind >= 0x31 && kind <= 0x3F)
    return ed.wDayOfWeek == d.wDayOfWeek && dayDistance() % (7 * static_cast<int32_t>(kind - 0x2F)) == 0;
  if (kind == 0x40) return true;
  // Kind 0x41 repeats every 2 days and 0x4F every 16.
  if (kind >= 0x41 && kind <= 0x4F) return dayDistance() % static_cast<int32_t>(kind - 0x3F) == 0;
  // Falls on the day after one that has both bits, unless an earlier entry already gave this day
  // one of the three attributes.
  if (kind == 0x50)
    return previous && (previous->flags & 0x800000) && (previous->flags & 0x400000) && !(gathered & 0x00E00000);
  // The vernal equinox, solar longitude 0. The date window is tested first and spares other days
  // the astronomical calculation.
  if (kind == 0x51)
    return S16(d.wMonth) == 3 && S16(d.wDay) >= 18 && S16(d.wDay) <= 24 &&
           LunIsSolarLongitudeOnDay(LunDateToDayNumber(&d), 0.0);
  if (kind == 0x52)
    return S16(d.wMonth) == 9 && S16(d.wDay) >= 20 && S16(d.wDay) <= 26 &&
           LunIsSolarLongitudeOnDay(LunDateToDayNumber(&d), 180.0);
  if (kind == 0x53) {
    auto holidayOnly = [](const CalendarDay* n) {
      return (n->flags & 0x800000) && !(n->flags & 0x400000) && !(n->flags & 0x200000);
    };
    return previous && next && holidayOnly(previous) && holidayOnly(next) && !(gathered & 0x00E00000);
  }
  return false;
}

// Frees the match list but leaves the date and rokuyo. The list pointer must be null or come from
// malloc.
int CalClearDay(CalendarDay* day, CalendarDb*) {
  std::free(day->matches);
  day->matches = nullptr;
  day->matchCount = 0;
  day->hasMark = 0;
  day->flags = 0;
  return 1;
}

int CalMatchDay(CalendarDay* day, CalendarDb* db, const CalendarDay* previous, const CalendarDay* next) {
  CalClearDay(day, db);
  // Attribute pass: the neighbour rules see what the entries before them gave.
  std::vector<int32_t> fell;
  for (int32_t i = 0; i < db->entryCount; ++i) {
    const ScheduleEntry& e = db->entries[i];
    if (!CalEntryFallsOn(e, day->date, day->flags, previous, next)) continue;
    // Attributes add up in entry order, and kinds 0x50 and 0x53 test what has gathered so far, so
    // the order of the entries matters.
    day->flags |= e.flags & kEntryAttributeMask;
    fell.push_back(i);
  }
  if (fell.empty()) return 1;
  int32_t* list = static_cast<int32_t*>(std::malloc(fell.size() * sizeof(int32_t)));
  if (!list) return 0;
  // The stable sort keeps entry order among equal times.
  std::stable_sort(fell.begin(), fell.end(), [db](int32_t a, int32_t b) {
    return TimeKey(db->entries[a]) < TimeKey(db->entries[b]);
  });
  std::memcpy(list, fell.data(), fell.size() * sizeof(int32_t));
  day->matches = list;
  day->matchCount = static_cast<int32_t>(fell.size());
  for (int32_t index : fell) {
    uint32_t f = db->entries[index].flags;
    if ((f & kEntryMarksDay) && !(f & kEntryNoMark)) day->hasMark = 1;
  }
  return 1;
}

int CalBuildDays(CalendarDb* db, int32_t shift) {
  if (!db->days || db->dayCount < 1) return 0;
  int32_t n = db->dayCount;
  // One extra day at each end gives the first and last table days a neighbour.
  CalendarDay* scratch = static_cast<CalendarDay*>(std::calloc(static_cast<size_t>(n) + 2, sizeof(CalendarDay)));
  if (!scratch) return 0;
  SYSTEMTIME first = db->days[0].date;
  for (int32_t j = 0; j < n; ++j) CalClearDay(&db->days[j], db);
  CalAddDays(&first, shift);

  SYSTEMTIME d = first;
  CalAddDays(&d, -1);
  for (int32_t k = 0; k < n + 2; ++k) {
    scratch[k].date = d;
    // The next day is still unmatched here and has no flags, so kind 0x53 cannot fall in this
    // pass; it can in the second one.
    CalMatchDay(&scratch[k], db, k > 0 ? &scratch[k - 1] : nullptr, k < n + 1 ? &scratch[k + 1] : nullptr);
    CalAddDays(&d, 1);
  }

  LunisolarDate& walk = TheLunisolarDate;
  // Day 0 above length -1 forces a conversion for the first table day.
  walk.day = 0;
  walk.monthLength = -1;
  d = first;
  for (int32_t j = 0; j < n; ++j) {
    CalendarDay& day = db->days[j];
    day.date = d;
    // Scratch slot 0 is the day before the table, so table day j sits in slot j + 1 and its
    // neighbours in j and j + 2.
    CalMatchDay(&day, db, &scratch[j], &scratch[j + 2]);
    // Converts again only past the end of a lunar month; in between, the rokuyo simply advances by
    // one, modulo 6.
    if (walk.day > walk.monthLength) LunDayNumberToLunisolar(LunDateToDayNumber(&day.date), &walk);
    day.rokuyo = walk.rokuyo;
    walk.day += 1;
    walk.rokuyo = (walk.rokuyo + 1) % 6;
    CalAddDays(&d, 1);
  }
  // The lists must be freed before the slots are zeroed for today's neighbours. The table has at
  // least one day, so three slots exist.
  for (int32_t k = 0; k < n + 2; ++k) CalClearDay(&scratch[k], db);

  CalClearDay(&db->today, db);
  for (int k = 0; k < 3; ++k) scratch[k] = CalendarDay{};
  d = db->today.date;
  CalAddDays(&d, -1);
  for (int k = 0; k < 3; ++k) {
    scratch[k].date = d;
    CalMatchDay(&scratch[k], db, k > 0 ? &scratch[k - 1] : nullptr, k < 2 ? &scratch[k + 1] : nullptr);
    CalAddDays(&d, 1);
  }
  CalMatchDay(&db->today, db, &scratch[0], &scratch[2]);
  LunDayNumberToLunisolar(LunDateToDayNumber(&db->today.date), &TheLunisolarDate);
  db->today.rokuyo = TheLunisolarDate.rokuyo;
  for (int k = 0; k < 3; ++k) CalClearDay(&scratch[k], db);
  std::free(scratch);
  return 1;
}

int CalOpen(CalendarDb* db, const SYSTEMTIME* firstDay, const SYSTEMTIME* today) {
  // Opening again must not leak the previous table and entries.
  if (db->open || db->days) CalClose(db);
  db->dayCount = 1;
  db->days = static_cast<CalendarDay*>(std::calloc(1, sizeof(CalendarDay)));
  if (!db->days) db->dayCount = 0;
  CalResetEntries(db);
  for (const ScheduleFileSpec& f : kScheduleFiles) CpdLoadFile(db, f.name, f.mask);

  CalClearDay(&db->today, db);
  if (today) {
    db->today.date = *today;
  } else {
    db->today.date = host::SystemTime16Local();
  }
  CalNormaliseDate(&db->today.date);
  LunDayNumberToLunisolar(LunDateToDayNumber(&db->today.date), &TheLunisolarDate);
  db->today.rokuyo = TheLunisolarDate.rokuyo;

  if (db->days) {
    if (firstDay) {
      db->days[0].date = *firstDay;
      CalNormaliseDate(&db->days[0].date);
    } else {
      SYSTEMTIME f = db->today.date;
      // Goes back to this week's Sunday and 15 days more: from a Wednesday that is 18 days, to a
      // Saturday.
      CalAddDays(&f, -static_cast<int32_t>(f.wDayOfWeek % 7) - 15);
      db->days[0].date = f;
    }
    CalBuildDays(db, 0);
  }
  db->open = 1;
  return 1;
}

int CalClose(CalendarDb* db) {
  if (db->days) {
    // The lists belong to the days and go before the table that points to them.
    for (int32_t j = 0; j < db->dayCount; ++j) CalClearDay(&db->days[j], db);
    std::free(db->days);
    db->days = nullptr;
  }
  db->dayCount = 0;
  CalClearDay(&db->today, db);
  CalFreeEntries(db);
  db->open = 0;
  return 1;
}
