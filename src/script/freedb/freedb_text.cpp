// Loaded tables: the format's record layout and the text reader.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/datatable/datatable.h"
#include "script/freedb/freedb.h"
#include "files/files.h"
#include "script/vm/vm.h"

namespace {

constexpr int64_t kMaxBlockBytes = int64_t{1} << 28;
constexpr int32_t kMaxTextBytes = kFreeDbMaxRecordWords * 4;

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// A text value from p (not past end): quoted to the closing quote or the
// line end, bare to ',' or the line end; '\' takes the next character with
// it and a double-byte character stays whole.  Returns where it stopped;
// the text itself (escapes resolved) goes to *text.
size_t ReadTextValue(const char* s, size_t p, size_t end, std::string* text) {
  text->clear();
  const bool quoted = s[p] == '"';
  if (quoted) ++p;
  while (p < end) {
    const unsigned char c = static_cast<unsigned char>(s[p]);
    if (quoted ? c == '"' : c == ',') break;
    // A backslash that is the last character before end has nothing to escape and is kept as text.
    if (c == '\\' && p + 1 < end) {
      text->push_back(s[p + 1]);
      p += 2;
    } else if (IsSjisLead(c) && p + 1 < end) {
      // Both bytes go in together because the second byte of a Shift-JIS character can equal a
      // backslash, which would otherwise be taken as an escape.
      text->append(s + p, 2);
      p += 2;
    } else {
      text->push_back(static_cast<char>(c));
      ++p;
    }
  }
  if (quoted && p < end) ++p;  // the closing quote
  return p;
}

// A single '/' belongs to the value; only "//" ends it, as the start of a comment.
size_t NumberEnd(const char* s, size_t p, size_t end) {
  while (p < end && !Blank(s[p]) && s[p] != ',' && !(s[p] == '/' && p + 1 < end && s[p + 1] == '/')) ++p;
  return p;
}

}  // namespace

// Turns a format into the record layout: "%d,%6s" gives an Int of 1 word and a Text of 2 words
// that uses 6 of its 8 bytes. Characters outside a % field are ignored. False when a text width or
// the whole record is too large.
bool ScanFreeDbFormat(const char* format, std::vector<FreeDbField>* fields) {
  fields->clear();
  int64_t words = 0;
  for (const char* p = format; *p;) {
    if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1]) {
      p += 2;
      continue;
    }
    if (*p++ != '%') continue;
    int64_t digits = 0;
    while (*p >= '0' && *p <= '9') {
      // Digits stop adding up once the value is past the limit, so a long run cannot overflow and
      // is still refused below for a text field.
      if (digits <= kMaxTextBytes) digits = digits * 10 + (*p - '0');
      ++p;
    }
    FreeDbField f{};
    switch (*p) {
      case 's': case 'S':
        if (digits > kMaxTextBytes) return false;
        // "%s" without a width gives a field of 0 words: it takes a value from the text but stores
        // nothing.
        f = {FreeDbFieldKind::Text, static_cast<int32_t>((digits + 3) / 4), static_cast<int32_t>(digits)};
        break;
      case 'd': case 'D': f = {FreeDbFieldKind::Int, 1, 4}; break;
      case 'f': case 'F': f = {FreeDbFieldKind::Float, 1, 4}; break;
      default: continue;  // the character after '%' is looked at again
    }
    ++p;
    // Fields beyond the limit are dropped without failing the format.
    if (static_cast<int32_t>(fields->size()) == kFreeDbMaxFields) continue;
    words += f.words;
    if (words > kFreeDbMaxRecordWords) return false;
    fields->push_back(f);
  }
  return true;
}

int32_t FreeDbRecordWords(const std::vector<FreeDbField>& fields) {
  int32_t words = 0;
  for (const FreeDbField& f : fields) words += f.words;
  return words;
}

// Splits the text into records of fixed width and returns their number, or -1 when they would
// exceed kMaxBlockBytes. Values fill cur field by field, and complete() appends it to words. A
// line may hold several records.
int64_t ParseFreeDbText(const char* text, size_t length, const std::vector<FreeDbField>& fields,
                        std::vector<uint32_t>* words) {
  words->clear();
  const int32_t recordWords = FreeDbRecordWords(fields);
  const size_t fieldCount = fields.size();
  if (fieldCount == 0) return 0;
  std::vector<int32_t> offset(fieldCount);
  for (size_t f = 1; f < fieldCount; ++f) offset[f] = offset[f - 1] + fields[f - 1].words;
  // prev starts as zeros, so '*' or a missing field in the first record yields 0.
  std::vector<uint32_t> cur(static_cast<size_t>(recordWords)), prev(cur.size());
  size_t pos = 0;
  int64_t count = 0;
  std::string value;
  const auto copyField = [&](size_t f, const std::vector<uint32_t>& from) {
    std::memcpy(cur.data() + offset[f], from.data() + offset[f], 4 * static_cast<size_t>(fields[f].words));
  };
  bool full = false;
  const auto complete = [&] {
    if (static_cast<int64_t>(words->size() + cur.size()) * 4 > kMaxBlockBytes) {
      full = true;
      return;
    }
    // Fields the line did not reach keep the previous record's values: after 1,2,3 a line with
    // only 4 gives 4,2,3.
    for (size_t f = pos; f < fieldCount; ++f) copyField(f, prev);
    words->insert(words->end(), cur.begin(), cur.end());
    // cur now holds an older record, which does no harm: each field is either parsed or copied
    // from prev before the next append.
    prev.swap(cur);
    pos = 0;
    ++count;
  };
  size_t i = 0;
  while (i < length && !full) {
    size_t end = i;
    while (end < length && !IsLineEnd(text[end])) ++end;
    size_t p = i;
    while (p < end && !full) {
      while (p < end && Blank(text[p])) ++p;
      if (p >= end || (text[p] == '/' && p + 1 < end && text[p + 1] == '/')) break;
      const FreeDbField& field = fields[pos];
      uint32_t* dst = cur.data() + offset[pos];
      size_t q = NumberEnd(text, p, end);
      // A bare '*' repeats this field of the previous record. A quoted "*" is three characters
      // long here, so a text field takes it as a literal star.
      if (q - p == 1 && text[p] == '*') {
        copyField(pos, prev);
      } else if (field.kind == FreeDbFieldKind::Text) {
        q = ReadTextValue(text, p, end, &value);
        std::memset(dst, 0, 4 * static_cast<size_t>(field.words));
        // Longer text is cut to the field's width and shorter text is padded with zeros by the
        // memset. Text that fills all the bytes of its words has no terminating zero.
        std::memcpy(dst, value.data(), std::min(value.size(), static_cast<size_t>(field.bytes)));
      } else if (q > p) {
        *dst = ParseTableValue(text + p, q - p, field.kind == FreeDbFieldKind::Float);
      } else {
        // A lone ',' is no value; step over it.
        q = p + 1;
        // pos does not move, so for number fields "1,,3" puts 3 in the second field. A text field
        // instead takes the empty value and moves on.
        p = q;
        continue;
      }
      if (++pos == fieldCount) complete();
      p = q;
      while (p < end && Blank(text[p])) ++p;
      if (p < end && text[p] == ',') ++p;
    }
    // The first record runs on across lines; later ones end with their line.
    if (pos > 0 && count > 0) complete();
    i = end;
    while (i < length && IsLineEnd(text[i])) ++i;
  }
  // Reached with pos > 0 only when the text ends inside the first record; the fields it lacks
  // become 0.
  if (pos > 0 && !full) complete();
  return full ? -1 : count;
}

// Builds a table whose last size comes from the number of records; sizes[d - 1] is not used. The
// file is read and parsed and the sizes are checked before AllocDataTable is called, so those
// failures return without allocating.
uint8_t* LoadFreeDbText(int32_t n, const char* file, int32_t value, const char* format, int32_t d,
                        const int32_t* sizes) {
  if (!GetDataTable(n) || d < 1 || d > kFreeDbMaxDimensions) return nullptr;
  int64_t inner = 1;  // P: the elements of one step of the last index
  for (int32_t i = 0; i + 1 < d; ++i) {
    if (sizes[i] <= 0) return nullptr;
    inner *= sizes[i];
    if (inner > kMaxBlockBytes) return nullptr;
  }
  std::vector<FreeDbField> fields;
  if (!ScanFreeDbFormat(format, &fields)) return nullptr;
  const int32_t recordWords = FreeDbRecordWords(fields);

  std::vector<char> bytes;
  // Preset to the requested name so that the error message has one even when there is no readFile
  // hook.
  std::string tried = file;
  if (!TheScriptOutside.readFile || !TheScriptOutside.readFile(file, "Dat", &bytes, &tried)) {
    ScriptReportError(1, kReportData, "GLine Load Error:[%s]\n", tried.c_str());
    return nullptr;
  }
  std::vector<uint32_t> words;
  const int64_t count = ParseFreeDbText(bytes.data(), bytes.size(), fields, &words);
  if (count < 0) return nullptr;
  // Fill the last step of the last index by repeating the last record.
  const int64_t rounded = count == 0 ? 0 : (count + inner - 1) / inner * inner;
  const int64_t headerBytes = 12 + 4 * int64_t{d};
  if (rounded * recordWords * 4 > kMaxBlockBytes - headerBytes) return nullptr;
  // With sizes {4, 3, x}, inner is 12: 25 records round up to 36, the last size is 3, and records
  // 25 to 35 repeat record 24.
  const int64_t last = rounded / inner;
  if (last > INT32_MAX) return nullptr;
  uint8_t* data = AllocDataTable(n, headerBytes + rounded * recordWords * 4);
  if (!data) return nullptr;
  const int32_t head[3] = {value, recordWords * 4, d};
  std::memcpy(data, head, sizeof head);
  std::memcpy(data + 12, sizes, 4 * static_cast<size_t>(d - 1));
  const int32_t lastSize = static_cast<int32_t>(last);
  std::memcpy(data + 12 + 4 * static_cast<size_t>(d - 1), &lastSize, 4);
  uint8_t* out = data + headerBytes;
  const size_t recordBytes = 4 * static_cast<size_t>(recordWords);
  // Skips an empty table, where count - 1 would point before the first record, and records made
  // only of zero-width fields.
  if (recordBytes && count > 0) {
    std::memcpy(out, words.data(), static_cast<size_t>(count) * recordBytes);
    for (int64_t r = count; r < rounded; ++r)
      std::memcpy(out + r * recordBytes, out + (count - 1) * recordBytes, recordBytes);
  }
  return data;
}
