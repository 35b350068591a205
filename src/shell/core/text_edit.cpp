// Stepping through Shift-JIS text and laying it out in wrapped lines, for the
// text-input fields.
#include <cstring>

#include "shell/core/core.h"

namespace {

constexpr uint8_t ClassOf(int b) {
  if (b < 0x20 || b == 0x7F || b == 0x80 || b == 0xA0 || b >= 0xFD) return 0;
  if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) return 2;
  return 1;
}


bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Bytes of the character at `p`: 0 at the NUL, 2 for a whole pair, else 1 (a
// lead byte right before the NUL counts alone, so no walk passes the end).
int CharSize(const char* p) {
  if (p[0] == 0) return 0;
  if (IsLead(static_cast<unsigned char>(p[0])) && p[1] != 0) return 2;
  return 1;
}

}  // namespace

const uint8_t InputCharClassTable[256] = {
#define ZV_ROW(n)                                                                                               \
  ClassOf(n), ClassOf(n + 1), ClassOf(n + 2), ClassOf(n + 3), ClassOf(n + 4), ClassOf(n + 5), ClassOf(n + 6),    \
      ClassOf(n + 7), ClassOf(n + 8), ClassOf(n + 9), ClassOf(n + 10), ClassOf(n + 11), ClassOf(n + 12),         \
      ClassOf(n + 13), ClassOf(n + 14), ClassOf(n + 15)
    ZV_ROW(0x00), ZV_ROW(0x10), ZV_ROW(0x20), ZV_ROW(0x30), ZV_ROW(0x40), ZV_ROW(0x50), ZV_ROW(0x60), ZV_ROW(0x70),
    ZV_ROW(0x80), ZV_ROW(0x90), ZV_ROW(0xA0), ZV_ROW(0xB0), ZV_ROW(0xC0), ZV_ROW(0xD0), ZV_ROW(0xE0), ZV_ROW(0xF0),
#undef ZV_ROW
};

size_t WholeCharPrefix(const char* text, size_t cap) {
  size_t n = 0;
  if (!text || !cap) return 0;
  for (;;) {
    const size_t step = static_cast<size_t>(CharSize(text + n));
    if (!step || n + step + 1 > cap) return n;
    n += step;
  }
}

void CopyWholeChars(char* dst, size_t cap, const char* text) {
  if (!cap) return;
  const size_t n = WholeCharPrefix(text, cap);
  if (n) std::memcpy(dst, text, n);
  dst[n] = 0;
}

int StepCharForward(int* size, int* size2, const char* text, int position) {
  int n = CharSize(text + position);
  if (size) *size = n;
  if (size2) *size2 = n;
  return position + n;
}

int StepCharBackward(int* size, int* size2, const char* text, int position) {
  int start = 0, n = 0;
  if (position > 0) {
    // Shift-JIS cannot be read backwards: walk from the start.
    int p = 0;
    while (p < position) {
      int s = CharSize(text + p);
      if (s == 0) break;
      start = p;
      p += s;
    }
    n = position - start;
  } else {
    start = position;
  }
  if (size) *size = n;
  if (size2) *size2 = n;
  return start;
}

void LocateCaretLine(int* column, int* line, int* atEnd, int breakLimit, int width, const char* text, int stop) {
  int pos = 0, col = 0, ln = 0, count = 0;
  while (pos < stop) {
    int s = CharSize(text + pos);
    if (s == 0) break;
    if (pos < breakLimit && col + s > width) {
      col = 0;
      ++ln;
    }
    col += s;
    pos += s;
    ++count;
  }
  if (pos < breakLimit && col >= width) {
    col = 0;
    ++ln;
  }
  if (column) *column = col;
  if (line) *line = ln;
  if (atEnd) *atEnd = text[pos] == 0 && count > 0 ? 1 : 0;
}

void FindWrappedLineStart(int* position, int* atEnd, int breakLimit, int width, const char* text, int column,
                          int line) {
  int pos = 0, col = 0, ln = 0, count = 0;
  for (;;) {
    int s = CharSize(text + pos);
    if (s == 0) break;
    if (pos < breakLimit && col + s > width) {
      col = 0;
      ++ln;
    }
    // A line shorter than the column ends at the start of the next one.
    if ((ln == line && col >= column) || ln > line) break;
    col += s;
    pos += s;
    ++count;
  }
  if (position) *position = pos;
  if (atEnd) *atEnd = text[pos] == 0 && count > 0 ? 1 : 0;
}

void FilterInputChars(char* destination, const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  char* d = destination;
  while (*s) {
    uint8_t c = InputCharClassTable[*s];
    if (c == 1) {
      *d++ = static_cast<char>(*s++);
    } else if (c == 2) {
      if (s[1] == 0) break;  // a broken pair at the end is dropped
      *d++ = static_cast<char>(*s++);
      *d++ = static_cast<char>(*s++);
    } else {
      ++s;
    }
  }
  *d = 0;
}

int EscapeTextTags(char* destination, const char* text) {
  const char* s = text;
  char* d = destination;
  while (*s) {
    int n = CharSize(s);
    if (n == 2) {
      // The trail byte of a pair may be '\\' (0x5C): it stays part of its character.
      *d++ = *s++;
      *d++ = *s++;
      continue;
    }
    if (*s == '#' || *s == '\\') *d++ = '\\';
    *d++ = *s++;
  }
  *d = 0;
  return static_cast<int>(d - destination);
}
