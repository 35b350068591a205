// The calendar's costly steps: one old-calendar conversion (term and new-moon
// searches over the series), a day-table rebuild over a holiday schedule, and
// parsing a schedule text.
#include <benchmark/benchmark.h>

#include <string>

#include "calendar/calendar_db.h"
#include "calendar/lunisolar.h"

namespace {

void BM_LunisolarConversion(benchmark::State& state) {
  // SYSTEMTIME lists year, month, weekday, day, so this is 15 March 2005. The loop then walks 400
  // successive days from it, more than a whole year, and starts over.
  SYSTEMTIME d{2005, 3, 0, 15, 0, 0, 0, 0};
  double jd = LunDateToDayNumber(&d);
  LunisolarDate out{};
  int i = 0;
  for (auto _ : state) {
    LunDayNumberToLunisolar(jd + (i++ % 400), &out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_LunisolarConversion);

// Each copy adds five schedule lines, so 40 copies make 200 lines. The last line's text holds a
// backslash and an n, not a real line break.
std::string HolidayText(int copies) {
  std::string t;
  for (int i = 0; i < copies; ++i) {
    t += "0x00C00010 2005 1 1 6 0 0 0 0 0 0 0 a \"\"\n0x00C00051 2005 1 1 0 0 0 0 0 0 0 0 b \"\"\n";
    t += "0x00900050 2005 1 1 0 0 0 0 0 0 0 0 c \"\"\n0x00A00053 2005 1 1 0 0 0 0 0 0 0 0 d \"\"\n";
    t += "0x140 2005 3 31 4 10 0 0 0 1 0 0 \"title\" \"some text\\n\"\n";
  }
  return t;
}

void BM_BuildDays(benchmark::State& state) {
  CalendarDb db{};
  CpdParseText(&db, HolidayText(static_cast<int>(state.range(0))).c_str(), 0x08000000);
  // A single day, 31 March 2005, is put in by hand as the state the first rebuild starts from.
  db.dayCount = 1;
  db.days = static_cast<CalendarDay*>(calloc(1, sizeof(CalendarDay)));
  db.days[0].date = {2005, 3, 4, 31, 0, 0, 0, 0};
  db.today.date = {2005, 3, 2, 15, 0, 0, 0, 0};
  int shift = 1;
  for (auto _ : state) {
    CalBuildDays(&db, shift);
    // The shifts go +1, -1, +1, so their sum stays 0 or 1 and the calendar does not drift away
    // from its start over many iterations.
    shift = -shift;
  }
  CalClose(&db);
}
BENCHMARK(BM_BuildDays)->Arg(1)->Arg(40);

void BM_ParseSchedule(benchmark::State& state) {
  std::string text = HolidayText(200);
  for (auto _ : state) {
    CalendarDb db{};
    CpdParseText(&db, text.c_str(), 0x08000000);
    benchmark::DoNotOptimize(db.entryCount);
    // Frees this pass's entries before db goes out of scope; the time measured therefore includes
    // the freeing.
    CalFreeEntries(&db);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseSchedule);

}  // namespace
BENCHMARK_MAIN();
