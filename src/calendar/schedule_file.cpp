// Schedule files: Shift-JIS text holding entries of 14 fields.  The text
// always ends in a NUL; a lead byte right before that NUL stands alone, so no
// scan ever steps over the terminator.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "calendar/calendar_db.h"
#include "files/files.h"

namespace {

// Finds a schedule file on disk, parses its text and appends the entries to a CalendarDb.
// CpdLoadFile builds the path, loads the file and adds the NUL that the scanners stop at;
// CpdParseText then reads twelve numbers and two tokens per entry and passes each entry to
// CalAddEntry. The list owns the entry array and the text block of each entry, and CalFreeEntries
// releases both. The skipping and copying scanners return the position of the next non-blank byte,
// so calls can be chained.
inline bool Lead(const char* p) {
  unsigned char c = static_cast<unsigned char>(*p);
  return ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && p[1] != 0;
}
// The cast matters: the ctype functions are undefined for the negative values a signed char takes
// on Shift-JIS bytes.
inline bool Space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
inline bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Walks one token from its first byte.  Stores the unescaped bytes into out
// while they fit whole in cap - 1 bytes (out may be null); *needed receives
// the full unescaped length plus the terminator.  Returns the position just
// after the token.
const char* ScanToken(const char* p, char* out, size_t cap, size_t* needed) {
  size_t n = 0, stored = 0;
  // Once a piece does not fit, nothing after it is stored, so the result is a clean prefix with no
  // gap. With cap 4, "ab" and then a two-byte character would need 5 bytes, so just "ab" is kept
  // while the count still reaches 5.
  bool full = cap == 0;
  auto put = [&](const char* bytes, size_t len) {
    if (!full && out && stored + len + 1 <= cap) {
      std::memcpy(out + stored, bytes, len);
      stored += len;
    } else {
      full = true;
    }
    n += len;
  };
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') {
      if (*p == '\\') {
        ++p;
        if (!*p) break;
        char c = *p;
        // A line break becomes two bytes, so the stored text can be as long as the escaped source
        // but not longer.
        if (c == 'n' || c == 'N') {
          put("\r\n", 2);
          ++p;
        } else if (c == 't' || c == 'T') {
          put("\t", 1);
          ++p;
        } else {
          size_t len = Lead(p) ? 2 : 1;
          put(p, len);
          p += len;
        }
        continue;
      }
      // The second byte of a Shift-JIS character may equal a backslash; taking both bytes together
      // keeps it from starting an escape.
      size_t len = Lead(p) ? 2 : 1;
      put(p, len);
      p += len;
    }
    if (*p == '"') ++p;
  } else if (*p) {
    // The first character is taken whatever it is, so a stray comma or sign is a token by itself
    // and callers still advance. After it only letters, digits and underscores follow: abc-1
    // yields abc.
    size_t len = Lead(p) ? 2 : 1;
    put(p, len);
    p += len;
    while (*p && !Lead(p) && Word(*p)) put(p++, 1);
  }
  if (out && cap) out[stored] = 0;
  if (needed) *needed = n + 1;
  return p;
}

// A 32-bit strtol in base 0, with the unsigned re-read on overflow.  False
// when no character was consumed.
bool ReadNumber(const char* p, const char** end, int64_t* signedValue, uint32_t* bits) {
  char* e = nullptr;
  errno = 0;
  // Base 0 lets the prefix decide: 0x10 is 16, but 010 is octal and gives 8.
  long long v = std::strtoll(p, &e, 0);
  if (e == p) return false;
  *end = e;
  if (errno != ERANGE && v >= INT32_MIN && v <= INT32_MAX) {
    *signedValue = v;
    *bits = static_cast<uint32_t>(v);
    return true;
  }
  // What a 32-bit strtoul gives: the magnitude (saturated) negated for a sign.
  const char* q = p;
  while (Space(*q)) ++q;
  bool negative = *q == '-';
  if (*q == '-' || *q == '+') ++q;
  errno = 0;
  unsigned long long mag = std::strtoull(q, &e, 0);
  uint32_t u;
  if (errno == ERANGE || mag > 0xFFFFFFFFull) {
    // Too large even for 32 unsigned bits: 5000000000 gives 0xFFFFFFFF, read as -1, with or
    // without a minus sign. 4294967295 ends up with the same bits by fitting exactly.
    u = 0xFFFFFFFFu;
  } else {
    u = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(mag)) : static_cast<uint32_t>(mag);
  }
  *bits = u;
  *signedValue = static_cast<int32_t>(u);
  return true;
}

// The comma is optional and at most one is skipped, so "1 2" and "1,2" read alike, while the
// second comma in "1,,2" makes the next number fail.
const char* SkipSeparator(const char* p) {
  p = CpdSkipBlanks(p);
  if (*p == ',') p = CpdSkipBlanks(p + 1);
  return p;
}

const char* SkipRestOfLine(const char* p) {
  while (*p && *p != '\r' && *p != '\n') ++p;
  return CpdSkipBlanks(p);
}

}  // namespace

// Line ends count as blanks and comments run to the end of their line, so one entry may be spread
// over several lines.
const char* CpdSkipBlanks(const char* p) {
  for (;;) {
    if (Space(*p)) {
      ++p;
    } else if (p[0] == '/' && p[1] == '/') {
      while (*p && *p != '\r' && *p != '\n') p += Lead(p) ? 2 : 1;
    } else {
      return p;
    }
  }
}

const char* CpdSkipToken(const char* p) { return CpdSkipBlanks(ScanToken(p, nullptr, 0, nullptr)); }

// Measures first and copies without cutting, so the destination must hold CpdGetTokenLength(p)
// bytes.
const char* CpdCopyToken(char* destination, const char* p) {
  size_t need = 0;
  ScanToken(p, nullptr, 0, &need);
  return CpdSkipBlanks(ScanToken(p, destination, need, nullptr));
}

// A token that is too long is cut between characters, yet the position still moves past the whole
// of it. A capacity of 0 or less writes nothing, not even a terminator.
const char* CpdCopyTokenLimited(char* destination, int32_t capacity, const char* p) {
  return CpdSkipBlanks(ScanToken(p, destination, capacity > 0 ? static_cast<size_t>(capacity) : 0, nullptr));
}

// The terminator is counted, so an empty quoted token gives 1.
int32_t CpdGetTokenLength(const char* p) {
  size_t need = 0;
  ScanToken(p, nullptr, 0, &need);
  return static_cast<int32_t>(need);
}

// On success the list takes over entry->text; on failure it stays with the caller and the list is
// unchanged. The array may move as it grows, so pointers to earlier entries do not survive a call,
// but indices do.
int CalAddEntry(int32_t* outIndex, CalendarDb* list, const ScheduleEntry* entry) {
  size_t count = static_cast<size_t>(list->entryCount);
  void* grown = std::realloc(list->entries, (count + 1) * sizeof(ScheduleEntry));
  if (!grown) return 0;
  list->entries = static_cast<ScheduleEntry*>(grown);
  ScheduleEntry& copy = list->entries[count];
  copy = *entry;
  copy.title[sizeof copy.title - 1] = 0;
  // An entry without text gets its own copy of the title, so that CalFreeEntries can free it like
  // any other. If that allocation fails, the entry is added with a null text.
  if (!copy.text && copy.title[0]) {
    size_t len = std::strlen(copy.title);
    copy.text = static_cast<char*>(std::malloc(len + 1));
    if (copy.text) std::memcpy(copy.text, copy.title, len + 1);
  }
  list->entryCount = static_cast<int32_t>(count + 1);
  if (outIndex) *outIndex = static_cast<int32_t>(count);
  return 1;
}

int CalFreeEntries(CalendarDb* list) {
  for (int32_t i = 0; i < list->entryCount; ++i) std::free(list->entries[i].text);
  std::free(list->entries);
  list->entries = nullptr;
  list->entryCount = 0;
  return 1;
}

int CalResetEntries(CalendarDb* list) { return CalFreeEntries(list); }

// Returns the number of entries added. A malformed entry costs the rest of its line, and parsing
// goes on with what follows.
int CpdParseText(CalendarDb* list, const char* text, uint32_t sourceMask) {
  int added = 0;
  const char* p = CpdSkipBlanks(text);
  while (*p) {
    ScheduleEntry e{};
    bool bad = false;
    for (int field = 0; field < 12 && !bad; ++field) {
      int64_t v = 0;
      uint32_t bits = 0;
      const char* end = p;
      if (!ReadNumber(p, &end, &v, &bits)) {
        bad = true;
        break;
      }
      uint16_t low = static_cast<uint16_t>(bits);
      switch (field) {
        case 0: e.flags = bits; break;
        case 1: bad = v < 1 || v > 9999; e.date.wYear = low; break;
        case 2: bad = v < 1 || v > 12; e.date.wMonth = low; break;
        // Needs the year and month stored by the two fields before it: 29 February is refused for
        // 2005 and accepted for 2004.
        case 3: bad = v < 1 || v > CalGetDaysInMonth(&e.date); e.date.wDay = low; break;
        case 4: bad = v < 0 || v > 7; e.date.wDayOfWeek = low; break;
        case 5: e.date.wHour = low; break;
        case 6: e.date.wMinute = low; break;
        case 7: e.date.wSecond = low; break;
        case 8: e.date.wMilliseconds = low; break;
        case 9: e.value1 = static_cast<int32_t>(bits); break;
        case 10: e.value2 = static_cast<int32_t>(bits); break;
        case 11: e.value3 = static_cast<int32_t>(bits); break;
      }
      // A failed check leaves the position at the field, so only the rest
      // of its own line is skipped.
      p = bad ? end : SkipSeparator(end);
    }
    if (!bad) {
      // The two tokens; an entry cut off by the end of the text is dropped.
      if (!*p) break;
      p = CpdCopyTokenLimited(e.title, sizeof e.title, p);
      if (*p == ',') p = CpdSkipBlanks(p + 1);
      if (!*p) break;
      int32_t need = CpdGetTokenLength(p);
      // An empty token leaves e.text null, which makes CalAddEntry use the title.
      if (need < 2) {
        p = CpdSkipToken(p);
      } else {
        e.text = static_cast<char*>(std::malloc(static_cast<size_t>(need)));
        if (!e.text) {
          bad = true;
        } else {
          p = CpdCopyToken(e.text, p);
        }
      }
      if (!bad) {
        if (*p == ',') p = CpdSkipBlanks(p + 1);
        // kSourceOptional only steers the file search in CpdLoadFile, so it is kept out of the
        // stored flags.
        e.flags |= sourceMask & ~kSourceOptional;
        if (CalAddEntry(nullptr, list, &e)) {
          ++added;
        } else {
          // The list did not take the entry, so its text still belongs to this function.
          std::free(e.text);
        }
        continue;
      }
    }
    // p stands on a non-blank byte or on the NUL here, so each failed entry moves forward or ends
    // the loop.
    p = SkipRestOfLine(p);
  }
  return added;
}

namespace {

// The three tries at one path: as it is, as a packed file, with the
// schedule extension.
bool FindScheduleFile(const char* path, char* found, size_t cap) {
  size_t len = std::strlen(path);
  // Leaves room for a dot, three letters and the terminator on top of the path.
  if (len + 5 > cap) return false;
  std::memcpy(found, path, len + 1);
  if (DiskFileExists(found)) return true;
  char* ext = GetPathExtension(found);
  size_t stem = static_cast<size_t>(ext - found);
  // A name without an extension needs the dot added: DATA is tried as DATA.FBX and then DATA.CPD.
  // A path that already ends in a dot gets no second one.
  if (*ext == 0 && (stem == 0 || found[stem - 1] != '.')) found[stem++] = '.';
  for (const char* replacement : {"FBX", "CPD"}) {
    std::memcpy(found + stem, replacement, 4);
    if (DiskFileExists(found)) return true;
  }
  return false;
}

// A null or empty folder adds no separator, so "Dat", null and "A.CPD" give Dat\A.CPD.
void JoinPath(char* out, size_t cap, const char* a, const char* b, const char* name) {
  out[0] = 0;
  size_t n = 0;
  for (const char* part : {a, b}) {
    if (!part || !*part) continue;
    size_t len = std::strlen(part);
    if (n + len + 1 >= cap) return;
    std::memcpy(out + n, part, len);
    n += len;
    out[n++] = '\\';
  }
  size_t len = std::strlen(name);
  if (n + len >= cap) {
    out[0] = 0;
    return;
  }
  std::memcpy(out + n, name, len + 1);
}

}  // namespace

// Tries the base folder with the subfolder first, then the subfolder alone. The result 1 means the
// file was read, even if it held no valid entry.
int CpdLoadFile(CalendarDb* list, const char* fileName, uint32_t sourceMask) {
  char path[3 * kCalendarFolderSize];
  char found[3 * kCalendarFolderSize + 8];
  bool have = false;
  if (list->baseFolder[0]) {
    JoinPath(path, sizeof path, list->baseFolder, list->subFolder, fileName);
    have = path[0] && FindScheduleFile(path, found, sizeof found);
    // An optional source must not fall back to the file in the plain subfolder; without a base
    // folder this test is not reached.
    if (!have && (sourceMask & kSourceOptional)) return 0;
  }
  if (!have) {
    JoinPath(path, sizeof path, list->subFolder, nullptr, fileName);
    have = path[0] && FindScheduleFile(path, found, sizeof found);
    if (!have) return 0;
  }
  uint32_t size = 0;
  char* block = static_cast<char*>(LoadFile(found, &size));
  if (!block) return 0;
  // Always one terminator after the last byte (an empty file included).
  char* text = static_cast<char*>(ReallocHeapBlock(block, static_cast<size_t>(size) + 1));
  // On failure the block is released through its old pointer; on success text replaces it, and
  // block must not be used again.
  if (!text) {
    FreeFile(block);
    return 0;
  }
  text[size] = 0;
  CpdParseText(list, text, sourceMask);
  FreeFile(text);
  return 1;
}
