// Line classification and the word parsers shared by every command.  Scripts
// are Shift-JIS: every scanner steps over a double-byte character whole, but
// never over a terminator or a line break.
#include <cstring>

#include "script/vm/vm_internal.h"

// Cuts script text into lines and reads words out of them. TokenizeLineAt picks a line's kind from
// its first non-blank character, puts the useful part in the caller's buffer and returns the
// position to continue from, so a caller loops by passing that result back in until LineEnd. The
// text itself is never changed. ParseWord serves the directives here, and MatchIdentifier compares
// names without regard to ASCII case.
static const char* SkipLineRest(const char* p) {
  while (*p && *p != '\r' && *p != '\n') {
    if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1] && p[1] != '\r' && p[1] != '\n')
      p += 2;
    else
      ++p;
  }
  return p;
}

// Swallows a whole run of line breaks, so empty lines vanish; at the end of the text it stays on
// the terminator.
const char* SkipToNextLine(const char* p) {
  p = SkipLineRest(p);
  while (*p == '\r' || *p == '\n') ++p;
  return p;
}

static char Fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Both names must end together: "Loop,3" matches "LOOP" with length 4, while "Loop2" against
// "Loop" gives 0 because '2' still belongs to the identifier. Two empty names match with length 0.
int MatchIdentifier(const char* text, const char* name, int* length) {
  int n = 0;
  for (;;) {
    char a = Fold(text[n]);
    char b = Fold(name[n]);
    if (a == b) {
      if (!IsIdentChar(a)) break;
      ++n;
      continue;
    }
    if (IsIdentChar(a) || IsIdentChar(b)) return 0;
    break;
  }
  if (length) *length = n;
  return 1;
}

// The keyword needs white space behind it, so "#includes" stays a plain LineDirective.
static bool KeywordAt(const char* p, const char* keyword) {
  size_t n = std::strlen(keyword);
  for (size_t i = 0; i < n; ++i)
    if (Fold(p[i]) != Fold(keyword[i])) return false;
  char c = p[n];
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Copies a quoted run (after the opening quote) up to the closing quote, a
// line break or the end; returns the position after the closing quote.
static const char* CopyQuoted(const char* p, char* out, size_t cap, size_t* len) {
  size_t n = *len;
  while (*p && *p != '"' && *p != '\r' && *p != '\n') {
    size_t step = 1;
    if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1] && p[1] != '\r' && p[1] != '\n') step = 2;
    // A double-byte character that does not fit is dropped whole, never split, and one byte stays
    // free for the terminator.
    if (n + step < cap) {
      std::memcpy(out + n, p, step);
      n += step;
    }
    p += step;
  }
  if (*p == '"') ++p;
  *len = n;
  return p;
}

static bool IsWordChar(char c) { return IsIdentChar(c) || c == '.' || c == ':'; }

const char* ParseWord(const char* text, char* out, size_t cap) {
  const char* p = SkipBlanks(text);
  size_t n = 0;
  if (*p == '"') {
    p = CopyQuoted(p + 1, out, cap, &n);
  } else {
    while (IsWordChar(*p)) {
      // Characters that do not fit are still consumed, so the returned position lies behind the
      // whole word.
      if (n + 1 < cap) out[n++] = *p;
      ++p;
    }
  }
  if (cap) out[n < cap ? n : cap - 1] = 0;
  p = SkipBlanks(p);
  // Taking just one ',' keeps empty arguments: "a,,b" reads as "a", "" and "b" in three calls.
  if (*p == ',') p = SkipBlanks(p + 1);
  return p;
}

// Copies from p up to the end of its line (or `stop`), bounded by the buffer.
static const char* CopyUntil(const char* p, char* buf, size_t* n, char stop) {
  while (*p && *p != '\r' && *p != '\n' && *p != stop) {
    if (*n + 1 < kLineBufferSize) buf[(*n)++] = *p;
    ++p;
  }
  return p;
}

const char* TokenizeLine(const char* pc, char* buffer, int* kind) {
  const char* lineStart = nullptr;
  return TokenizeLineAt(pc, buffer, kind, &lineStart);
}

const char* TokenizeLineAt(const char* pc, char* buffer, int* kind, const char** lineStart) {
  const char* p = pc;
  for (;;) {
    *lineStart = p;
    p = SkipBlanks(p);
    size_t n = 0;
    buffer[0] = 0;
    char c = *p;
    if (c == 0) {
      *kind = LineEnd;
      return p;
    }
    if (c == '#') {
      const char* q = p + 1;
      bool lead = IsSjisLead(static_cast<unsigned char>(*q));
      int k = LineDirective;
      const char* word = nullptr;
      if (!lead && KeywordAt(q, "include")) { k = LineInclude; word = q + 7; }
      else if (!lead && KeywordAt(q, "incdef")) { k = LineIncdef; word = q + 6; }
      else if (!lead && KeywordAt(q, "define")) { k = LineDefine; word = q + 6; }
      if (k == LineInclude || k == LineIncdef) {
        ParseWord(word, buffer, kLineBufferSize);
      } else if (k == LineDefine) {
        // "#define ABC 10" becomes "ABC=10". The 1024 cap on the name leaves room in the line
        // buffer for '=' and the value.
        const char* r = ParseWord(word, buffer, 1024);
        size_t len = std::strlen(buffer);
        buffer[len++] = '=';
        ParseWord(r, buffer + len, kLineBufferSize - len);
      }
      *kind = k;
      return SkipToNextLine(p);
    }
    if (c == '$' || c == '@') {
      const char* q = CopyUntil(p, buffer, &n, ';');
      // CopyUntil stops before the ';', so a number assignment gets it put back: "@5=3 ; note"
      // yields "@5=3 ;". A string assignment goes without.
      if (c == '@' && n + 1 < kLineBufferSize) buffer[n++] = ';';
      buffer[n] = 0;
      (void)q;
      *kind = c == '$' ? LineStringAssign : LineNumberAssign;
      return SkipToNextLine(p);
    }
    if (c == ':') {
      const char* q = p + 1;
      while (IsIdentChar(*q) && n + 1 < kLineBufferSize) buffer[n++] = *q++;
      buffer[n] = 0;
      *kind = LineLabel;
      return SkipToNextLine(p);
    }
    if (c == '{') {
      *kind = LineMessageBlock;
      // Continues right behind the brace rather than on the next line, because message text may
      // start there.
      return p + 1;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      for (;;) {
        p = CopyUntil(p, buffer, &n, 0);
        // Only a ',' as the very last character joins: "Foo 1," followed by "  2" gives "Foo 1,2",
        // but a blank after the comma ends the command.
        if (n == 0 || buffer[n - 1] != ',' || *p == 0 || n + 1 >= kLineBufferSize) break;
        // A trailing ',' joins the next line, without its leading blanks.
        while (*p == '\r' || *p == '\n') ++p;
        p = SkipBlanks(p);
        if (*p == 0) break;
      }
      buffer[n] = 0;
      *kind = LineCommand;
      return SkipToNextLine(p);
    }
    p = SkipToNextLine(p);
  }
}
