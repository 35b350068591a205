// The text form of LTbl, GLine and GChr tables: values separated by blanks
// (one ',' may follow a value), "//" comments, '*' for the field of the
// record before, records running on across values of one line and completed
// at the line's end.
#include <cstdlib>
#include <cstring>

#include "script/datatable/datatable.h"

namespace {

bool IsFloatField(TextTableKind kind, int32_t field) {
  switch (kind) {
    case TextTableKind::LTbl: return false;
    case TextTableKind::GLine: return field >= 1 && field <= 3;
    case TextTableKind::GChr: return field >= 1;
  }
  return false;
}

}  // namespace

uint32_t ParseTableValue(const char* tok, size_t len, bool isFloat) {
  char buf[80];
  if (len >= sizeof buf) len = sizeof buf - 1;
  std::memcpy(buf, tok, len);
  buf[len] = 0;
  if (isFloat) {
    const float f = static_cast<float>(std::strtod(buf, nullptr));
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  // C literals with their base prefix; values beyond 32 bits keep their low
  // bits, so 0xFFFFFFFF reads as -1.
  return static_cast<uint32_t>(std::strtoull(buf, nullptr, 0));
}


int32_t TextTableFields(TextTableKind kind) {
  switch (kind) {
    case TextTableKind::LTbl: return 8;
    case TextTableKind::GLine: return 6;
    case TextTableKind::GChr: return 11;
  }
  return 8;
}

int32_t ParseTextTable(const char* text, size_t length, TextTableKind kind, std::vector<uint32_t>* words) {
  words->clear();
  const int32_t fields = TextTableFields(kind);
  uint32_t cur[11] = {}, prev[11] = {};
  int32_t pos = 0, count = 0;
  const auto complete = [&](bool fromPrevious) {
    for (int32_t f = pos; f < fields; ++f) cur[f] = fromPrevious ? prev[f] : 0;
    words->insert(words->end(), cur, cur + fields);
    std::memcpy(prev, cur, sizeof cur);
    pos = 0;
    ++count;
  };
  size_t i = 0;
  while (i < length) {
    // One line.
    size_t end = i;
    while (end < length && text[end] != '\n' && text[end] != '\r') ++end;
    size_t p = i;
    while (p < end) {
      while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p >= end || (text[p] == '/' && p + 1 < end && text[p + 1] == '/')) break;
      size_t q = p;
      while (q < end && text[q] != ' ' && text[q] != '\t' && text[q] != ',' &&
             !(text[q] == '/' && q + 1 < end && text[q + 1] == '/'))
        ++q;
      if (q > p) {
        cur[pos] = (q - p == 1 && text[p] == '*') ? prev[pos]
                                                  : ParseTableValue(text + p, q - p, IsFloatField(kind, pos));
        if (++pos == fields) complete(false);
      }
      p = q;
      while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p < end && text[p] == ',') ++p;
    }
    const bool lastLine = end >= length;
    if (pos > 0) complete(lastLine || kind != TextTableKind::LTbl);
    i = end;
    while (i < length && (text[i] == '\n' || text[i] == '\r')) ++i;
  }
  return count;
}
