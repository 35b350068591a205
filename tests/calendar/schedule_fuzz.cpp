// Schedule text from fuzz bytes.  Half of the inputs are taken raw; the
// other half are spelled from a vocabulary of the format's own pieces, so
// that whole entries (and their cut and broken forms) are reached often.
#include <cstdint>
#include <cstring>
#include <string>

#include "calendar/calendar_db.h"

namespace {

const char* const kPieces[] = {
    "0", "1", "2005", "2004", "12", "29", "31", "7", "8", "0x100", "0xFFFFFFFF", "4294967297", "-1", "70000",
    " ", ",", "\n", "\r\n", "//c\n", "\"", "\\", "\\n", "\\t", "\x83\x5c", "\x88", "\x88\xa0", "title", "_x",
    "0x40 2005 3 20 0 9 0 0 0 1 2 3 \"a\" \"b\"\n", "0x51, 2005, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, t, \"\\x\"\n",
};
constexpr size_t kPieceCount = sizeof kPieces / sizeof kPieces[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text;
  if (data[0] & 1) {
    text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  } else {
    for (size_t i = 1; i < size; ++i) text += kPieces[data[i] % kPieceCount];
  }
  CalendarDb db{};
  CpdParseText(&db, text.c_str(), 0x84000000);
  for (int32_t i = 0; i < db.entryCount; ++i) {
    const ScheduleEntry& e = db.entries[i];
    if (e.title[31] != 0 || e.date.wMonth < 1 || e.date.wMonth > 12) __builtin_trap();
    if (e.text) (void)std::strlen(e.text);
  }
  // The token routines on every position of the text stay inside it.
  const char* p = text.c_str();
  const char* end = p + text.size();
  for (const char* q = p; q < end && q < p + 64; ++q) {
    int32_t need = CpdGetTokenLength(q);
    std::string buf(static_cast<size_t>(need), '\0');
    const char* after = CpdCopyToken(buf.data(), q);
    if (after < q || after > end) __builtin_trap();
    char title[32];
    after = CpdCopyTokenLimited(title, sizeof title, q);
    if (after > end || std::strlen(title) > 31) __builtin_trap();
  }
  // Matching the entries against a day exercises every kind read from the text.
  if (db.entryCount > 0 && db.entryCount < 64) {
    db.days = static_cast<CalendarDay*>(calloc(1, sizeof(CalendarDay)));
    db.dayCount = 1;
    db.days[0].date = db.entries[0].date;
    db.today.date = db.entries[db.entryCount - 1].date;
    CalBuildDays(&db, static_cast<int32_t>(size % 400) - 200);
  }
  CalClose(&db);
  return 0;
}
