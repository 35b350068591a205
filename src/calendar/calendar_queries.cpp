// EvtCtrl 64..66: the calendar's dates to and from global registers, and
// 248: ranking register values.
#include <cstring>

#include "calendar/calendar_db.h"
#include "calendar/event_tables.h"
#include "calendar/lunisolar.h"
#include "script/vm/vm.h"

namespace {

// Moves calendar dates between global registers and the calendar database, and ranks register
// values. EvtDateFields writes registers into a date, shifts the dates, rebuilds the day table and
// reads the result back, in that order, so a script gets the values after the change. A bit mask
// picks the fields, and SetFields and ReadFields walk the same table, so one mask means the same
// registers both ways.
const char* const WeekdayNames[7] = {
    "\x93\xfa", "\x8c\x8e", "\x89\xce", "\x90\x85", "\x96\xd8", "\x8b\xe0", "\x93\x79",  // 日月火水木金土
};

constexpr uint32_t kChooseFirstDay = 0x80000000u;
constexpr uint32_t kDayNumberBit = 0x2000;

// The order the fields take their registers in.
struct FieldBit {
  uint32_t bit;
  int registers;
};
// Chosen fields are packed without gaps: mask 0x805 puts the year at base, the day at base + 1 and
// the rokuyo name at base + 2 and 3.
constexpr FieldBit kFieldBits[] = {
    {0x1, 1}, {0x2, 1}, {0x4, 1}, {0x8, 1}, {0x10, 1}, {0x20, 1}, {0x40, 1},
    {0x80, 1}, {0x100, 1}, {0x200, 1}, {0x400, 1}, {0x800, 2},
};

uint16_t* DateField(SYSTEMTIME& d, uint32_t bit) {
  switch (bit) {
    case 0x1: return &d.wYear;
    case 0x2: return &d.wMonth;
    case 0x4: return &d.wDay;
    case 0x10: return &d.wHour;
    case 0x20: return &d.wMinute;
    case 0x40: return &d.wSecond;
    case 0x80: return &d.wMilliseconds;
    // Weekday, rokuyo, flags and the two names can be read but not set.
    default: return nullptr;
  }
}

CalendarDay& ChosenDay(CalendarDb& db, uint32_t mask) { return (mask & kChooseFirstDay) ? db.days[0] : db.today; }

void SetFields(CalendarDb& db, int32_t base, uint32_t mask) {
  SYSTEMTIME& d = ChosenDay(db, mask).date;
  int64_t r = base;
  for (const FieldBit& f : kFieldBits) {
    if (!(mask & f.bit)) continue;
    uint16_t* field = DateField(d, f.bit);
    if (field && r < kGlobalRegisterCount) *field = static_cast<uint16_t>(GlobalRegisters[r]);
    // A field that cannot be set still uses up its registers, which keeps the later ones in step
    // with ReadFields.
    r += f.registers;
  }
}

void ReadFields(CalendarDb& db, int32_t base, uint32_t mask) {
  const CalendarDay& day = ChosenDay(db, mask);
  SYSTEMTIME d = day.date;
  int64_t r = base;
  for (const FieldBit& f : kFieldBits) {
    if (!(mask & f.bit)) continue;
    if (uint16_t* field = DateField(d, f.bit)) {
      SetGlobalRegister(r, *field);
    } else if (f.bit == 0x8) {
      SetGlobalRegister(r, d.wDayOfWeek);
    } else if (f.bit == 0x100) {
      SetGlobalRegister(r, day.rokuyo);
    } else if (f.bit == 0x200) {
      SetGlobalRegister(r, static_cast<int32_t>(day.flags));
    } else if (f.bit == 0x400) {
      WriteRegisterString(r, WeekdayNames[d.wDayOfWeek % 7], 2);
    } else if (f.bit == 0x800) {
      int32_t k = day.rokuyo;
      WriteRegisterString(r, RokuyoNames[k >= 0 && k < 6 ? k : 0], 4);
    }
    r += f.registers;
  }
  // Days from the table's first day to today, whichever date the mask chose, in the register after
  // the last field.
  if (mask & kDayNumberBit)
    SetGlobalRegister(r, CalGetDayNumber(&db.today.date) - CalGetDayNumber(&db.days[0].date));
}

// Moves a date by whole days and minutes without letting a 16-bit field wrap.
void MoveDate(SYSTEMTIME* d, int64_t days, int64_t minutes) {
  // Rounds down, so the rest is 0 to 1439: -1 minute becomes -1 day and 1439 minutes.
  int64_t wholeDays = minutes >= 0 ? minutes / 1440 : -((1439 - minutes) / 1440);
  int64_t rest = minutes - wholeDays * 1440;
  days += wholeDays;
  // Registers can put any 16-bit value in the minutes, so the date is normalised before more are
  // added.
  CalNormaliseDate(d);
  d->wMinute = static_cast<uint16_t>(d->wMinute + rest);
  constexpr int64_t kLimit = 4000000;  // far beyond the year range either way
  if (days > kLimit) days = kLimit;
  if (days < -kLimit) days = -kLimit;
  CalAddDays(d, static_cast<int32_t>(days));
  CalNormaliseDate(d);
}

}  // namespace

void EvtDateFields(int code, int32_t base, uint32_t mask, int32_t days1, int32_t days2, int32_t minutes) {
  CalendarDb& db = TheCalendarDb;
  // A closed calendar has no day table and no today to touch.
  if (!db.open || !db.days || db.dayCount < 1) return;
  if (code == 64) {
    if (base >= 0) SetFields(db, base, mask);
    MoveDate(&db.days[0].date, days1, 0);
    MoveDate(&db.today.date, days2, minutes);
    CalBuildDays(&db, 0);
  } else if (code == 65) {
    if (base >= 0) SetFields(db, base, mask);
    CalBuildDays(&db, 0);
  }
  // Any code other than 64 and 65 only reads.
  if (base >= 0) ReadFields(db, base, mask);
}

void EvtRankRegisters(int32_t out, int32_t base, int32_t count, uint32_t exclusion) {
  if (count > 8) count = 8;
  if (count < 0) count = 0;
  int32_t values[8];
  // The values are copied first, so the output may overlap the input registers.
  for (int32_t j = 0; j < count; ++j) values[j] = GetGlobalRegister(static_cast<int64_t>(base) + j);
  for (int32_t k = 0; k < count; ++k) {
    int32_t best = -1;
    for (int32_t j = 0; j < count; ++j) {
      // Each value has four bits of the mask; index 2 is excluded by 0x200. Eight values fill the
      // 32 bits.
      if (exclusion & (0x2u << (4 * j))) continue;
      if (values[j] <= -999999) continue;
      // A tie goes to the lower index: 5, 9, 9 ranks as 1, 2, 0. Places with no candidate left get
      // -1.
      if (best < 0 || values[j] > values[best]) best = j;
    }
    if (out >= 0) SetGlobalRegister(static_cast<int64_t>(out) + k, best);
    if (best >= 0) exclusion |= 0x2u << (4 * best);
  }
}
