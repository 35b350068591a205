// The calendar database: the schedule entries of the four schedule files,
// today, and a table of consecutive days with the entries that fall on each,
// their day attributes and rokuyo.  One instance, TheCalendarDb, opened and
// queried by EvtCtrl.  Main thread only.
#pragma once

#include <cstdint>

#include "calendar/calendar_time.h"

// Bits of ScheduleEntry::flags.
constexpr uint32_t kEntryRepeatMask = 0xFF;
constexpr uint32_t kEntryMarksDay = 0x100;
constexpr uint32_t kEntryBeforeTimed = 0x400;
constexpr uint32_t kEntryAttributeMask = 0x00F00000;
constexpr uint32_t kEntrySourceMask = 0x0F000000;
constexpr uint32_t kEntryNoMark = 0x40000000;
constexpr uint32_t kDayHoliday = 0x800000;

struct ScheduleEntry {
  uint32_t flags;
  SYSTEMTIME date;
  int32_t value1, value2, value3;
  char title[32];
  char* text;  // owned by the list; null when none
};

struct CalendarDay {
  SYSTEMTIME date;
  int32_t rokuyo;
  uint32_t flags;
  int32_t matchCount;
  int32_t* matches;  // entry indices; null when there are none
  int32_t hasMark;
};

constexpr int kCalendarFolderSize = 260;

struct CalendarDb {
  int32_t open;
  int32_t entryCount;
  ScheduleEntry* entries;
  CalendarDay today;
  int32_t dayCount;
  CalendarDay* days;
  char subFolder[kCalendarFolderSize];
  char baseFolder[kCalendarFolderSize];
};

extern CalendarDb TheCalendarDb;

// ---- Gregorian arithmetic ----
int32_t CalGetDaysInMonth(const SYSTEMTIME* date);
int32_t CalGetDayNumber(const SYSTEMTIME* date);
int CalNormaliseDate(SYSTEMTIME* date);
int CalAddDays(SYSTEMTIME* date, int32_t n);

// ---- Schedule entries ----
// Source masks of the four files; bit 31 marks an optional file.
constexpr uint32_t kSourceOptional = 0x80000000u;
int CalAddEntry(int32_t* outIndex, CalendarDb* list, const ScheduleEntry* entry);
int CalFreeEntries(CalendarDb* list);
int CalResetEntries(CalendarDb* list);
// Parses schedule text (NUL-terminated) and appends its entries.  Returns the
// number of entries appended.
int CpdParseText(CalendarDb* list, const char* text, uint32_t sourceMask);
int CpdLoadFile(CalendarDb* list, const char* fileName, uint32_t sourceMask);

// Tokens: each returns the position after the token and the blanks behind it.
const char* CpdSkipBlanks(const char* text);
const char* CpdSkipToken(const char* text);
const char* CpdCopyToken(char* destination, const char* text);
const char* CpdCopyTokenLimited(char* destination, int32_t capacity, const char* text);
int32_t CpdGetTokenLength(const char* text);

// ---- Days ----
int CalMatchDay(CalendarDay* day, CalendarDb* db, const CalendarDay* previous, const CalendarDay* next);
int CalClearDay(CalendarDay* day, CalendarDb* db);
int CalBuildDays(CalendarDb* db, int32_t shift);
int CalOpen(CalendarDb* db, const SYSTEMTIME* firstDay, const SYSTEMTIME* today);
int CalClose(CalendarDb* db);
// Whether an entry falls on a day (the repeat kinds); the neighbours may be null.
bool CalEntryFallsOn(const ScheduleEntry& e, const SYSTEMTIME& d, uint32_t gathered, const CalendarDay* previous,
                     const CalendarDay* next);
