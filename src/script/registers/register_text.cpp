// RegSetStr, RegSetNum, RegPrintf, RegStrLen and RegStrCut.
#include <cstdio>
#include <cstring>

#include "script/registers/registers.h"
#include "script/registers/text_store.h"
#include "script/vm/vm.h"

namespace {

// Turns numbers and formats into text and stores it in global registers, four bytes to a register.
// The commands parse their arguments from left to right, each parse returning where the next
// begins, and Num clears its target first. Text is built in a std::string as bytes, with Shift-JIS
// double-byte characters, and then written to an area given by its first register and a register
// count. Measuring and cutting read text back through RegisterString, and the printf command
// splits its format into pieces with at most one conversion each.
const char* Num(const char* p, int32_t* v) {
  *v = 0;
  return CalcExpression(p, v);
}

std::string UnsignedInRadix(uint32_t v, int radix) {
  // A radix outside 2..36 counts as 10, so the division below never meets 0. The loop body runs
  // before its test, so 0 gives "0"; 255 in radix 16 gives "ff".
  if (radix < 2 || radix > 36) radix = 10;
  std::string s;
  do {
    unsigned d = v % static_cast<unsigned>(radix);
    s.insert(s.begin(), static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10));
    v /= static_cast<unsigned>(radix);
  } while (v);
  return s;
}

std::string FullWidth(const std::string& s) {
  // A trail of 0 marks a character without a mapping, which stays one byte. "-5" becomes 81 7C 82
  // 54, so the text can double in length.
  std::string out;
  for (char c : s) {
    unsigned char lead = 0x82, trail = 0;
    if (c >= '0' && c <= '9') trail = static_cast<unsigned char>(0x4F + (c - '0'));
    else if (c >= 'A' && c <= 'Z') trail = static_cast<unsigned char>(0x60 + (c - 'A'));
    else if (c >= 'a' && c <= 'z') trail = static_cast<unsigned char>(0x81 + (c - 'a'));
    else if (c == '-') { lead = 0x81; trail = 0x7C; }
    else if (c == ' ') { lead = 0x81; trail = 0x40; }
    if (trail) {
      out += static_cast<char>(lead);
      out += static_cast<char>(trail);
    } else {
      out += c;
    }
  }
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The most a formatted text may hold (one byte of the 1024 is its end).
constexpr uint64_t kMaxPieceText = 1023;

// Three kinds: an empty format means literal text, a format with a conversion is printed with one
// value, and a format without one prints nothing, the text behind it included.
struct Piece {
  std::string format;  // '%' ... conversion and the literal text after it
  char conversion = 0; // 0 = prints nothing
  bool literalPercent = false;
  std::string text;    // for a literal piece
};

// Cuts a format into its pieces; double-byte characters are never split.
std::vector<Piece> SplitFormat(const std::string& f) {
  std::vector<Piece> pieces;
  size_t i = 0;
  auto runToPercent = [&f](size_t from) {
    size_t j = from;
    while (j < f.size() && f[j] != '%') j += (IsSjisLead(static_cast<unsigned char>(f[j])) && j + 1 < f.size()) ? 2 : 1;
    return j;
  };
  size_t first = runToPercent(0);
  if (first > 0) {
    Piece p;
    p.text = f.substr(0, first);
    pieces.push_back(p);
  }
  i = first;
  while (i < f.size()) {
    if (i + 1 >= f.size()) break;  // a '%' at the very end is dropped
    if (f[i + 1] == '%') {
      size_t end = runToPercent(i + 2);
      Piece p;
      p.literalPercent = true;
      p.text.push_back('%');
      for (size_t k = i + 2; k < end; ++k) p.text += f[k];
      pieces.push_back(p);
      i = end;
      continue;
    }
    size_t end = runToPercent(i + 1);
    Piece p;
    const std::string s = f.substr(i, end - i);
    size_t k = 1;
    if (k < s.size() && s[k] == '-') ++k;
    if (k < s.size() && s[k] == '#') ++k;
    if (k < s.size() && s[k] == '0') ++k;
    // Width and precision are rewritten clamped: no piece can print more
    // than the 1023 bytes a text may have, so a huge number costs nothing.
    p.format = s.substr(0, k);
    auto clampedDigits = [&s, &k, &p] {
      // v stops growing once it is over 1023, so a long run of digits cannot overflow: 5000 is
      // written as 1023.
      uint64_t v = 0;
      while (k < s.size() && IsDigit(s[k])) {
        if (v <= kMaxPieceText) v = v * 10 + static_cast<unsigned>(s[k] - '0');
        ++k;
      }
      p.format += std::to_string(v < kMaxPieceText ? v : kMaxPieceText);
    };
    if (k < s.size() && s[k] >= '1' && s[k] <= '9') clampedDigits();
    bool ok = true;
    if (k < s.size() && s[k] == '.') {
      ++k;
      p.format += '.';
      if (k < s.size() && s[k] >= '1' && s[k] <= '9') clampedDigits();
      else ok = false;
    }
    p.format += s.substr(k);
    // Only these letters reach snprintf, where each gets an argument of the matching type. Flags
    // in another order, a length modifier or a precision not starting with 1 to 9 leave the
    // conversion at 0.
    if (ok && k < s.size() && std::strchr("cdiuxXs", s[k])) p.conversion = s[k];
    pieces.push_back(p);
    i = end;
  }
  return pieces;
}

}  // namespace

void CmdRegSetStr(const char* args) {
  int32_t reg = 0, count = 0;
  char text[1024] = "";
  const char* p = Num(args, &reg);
  p = Num(p, &count);
  ParseStringArg(p, text, sizeof text);
  StoreTextInArea(reg, count, text);
}

void CmdRegSetNum(const char* args) {
  int32_t reg = 0, count = 0, full = 0, width = 0, radix = 10, sign = 0, value = 0;
  const char* p = Num(args, &reg);
  p = Num(p, &count);
  p = Num(p, &full);
  p = Num(p, &width);
  p = Num(p, &radix);
  p = Num(p, &sign);
  Num(p, &value);
  std::string digits;
  // Signed output needs a width of 0 or more, so zero padding never lands before a minus sign; -5
  // with width -8 prints as 4294967291.
  if (width >= 0 && sign != 0 && radix == 10) digits = std::to_string(value);
  else digits = UnsignedInRadix(static_cast<uint32_t>(value), radix);
  // The text never grows past what any area can hold.
  int64_t w = width < 0 ? -int64_t{width} : width;
  if (w > 4 * kGlobalRegisterCount) w = 4 * kGlobalRegisterCount;
  // 42 becomes "00042" at width -5, and gets three leading spaces at width 5. Padding comes before
  // the full-width step, so it is widened too.
  if (static_cast<int64_t>(digits.size()) < w)
    digits.insert(digits.begin(), static_cast<size_t>(w) - digits.size(), width < 0 ? '0' : ' ');
  if (full == 1) digits = FullWidth(digits);
  StoreTextInArea(reg, count, digits);
}

void CmdRegPrintf(const char* args) {
  int32_t reg = 0, count = 0;
  char format[1024] = "";
  const char* p = Num(args, &reg);
  p = Num(p, &count);
  p = ParseStringArg(p, format, sizeof format);
  std::vector<Piece> pieces = SplitFormat(format);
  int needed = 0;
  for (const Piece& piece : pieces)
    if (piece.conversion) ++needed;
  int32_t values[8] = {};
  // At most eight values are read; a conversion past the eighth gets the value 0.
  for (int i = 0; i < needed && i < 8; ++i) p = CalcExpression(p, &values[i]);
  std::string out;
  int next = 0;
  char buf[1024];
  for (const Piece& piece : pieces) {
    if (out.size() >= kMaxPieceText) break;
    if (!piece.conversion) {
      if (piece.format.empty()) out += piece.text;
      continue;
    }
    int32_t v = next < 8 ? values[next] : 0;
    ++next;
    if (piece.conversion == 's') {
      std::string s = RegisterString(v);
      std::snprintf(buf, sizeof buf, piece.format.c_str(), s.c_str());
    } else if (piece.conversion == 'c' || piece.conversion == 'd' || piece.conversion == 'i') {
      std::snprintf(buf, sizeof buf, piece.format.c_str(), v);
    } else {
      std::snprintf(buf, sizeof buf, piece.format.c_str(), static_cast<unsigned>(v));
    }
    out += buf;
    if (out.size() > 1023) out.resize(1023);
  }
  StoreTextInArea(reg, count, out);
}

void CmdRegStrLen(const char* args) {
  int32_t result = -1, reg = -1;
  const char* p = Num(args, &result);
  Num(p, &reg);
  if (result < 0 || result >= kGlobalRegisterCount || reg < 0 || reg >= kGlobalRegisterCount) return;
  SetGlobalRegister(result, static_cast<int32_t>(RegisterString(reg).size()));
}

void CmdRegStrCut(const char* args) {
  int32_t dst = 0, count = 0, src = 0, mode = 0, start = 0, length = 0;
  const char* p = Num(args, &dst);
  p = Num(p, &count);
  p = Num(p, &src);
  p = Num(p, &mode);
  p = Num(p, &start);
  Num(p, &length);
  if (dst < 0 || dst >= kGlobalRegisterCount || count <= 0) return;
  std::string s = RegisterString(src);
  // One byte is kept for the final zero: 4 registers hold 15 bytes of text, or fewer when the
  // registers end sooner.
  int64_t room = int64_t{count} * 4 - 1;
  if (room > (kGlobalRegisterCount - int64_t{dst}) * 4 - 1) room = (kGlobalRegisterCount - int64_t{dst}) * 4 - 1;
  std::string out;
  bool known = mode == 0 || mode == 1 || mode == 2 || mode == 256 || mode == 512;
  int64_t windowEnd = int64_t{start} + length;
  int64_t unit = 0, line = 0;
  for (size_t i = 0; known && i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    bool hasNext = i + 1 < s.size();
    size_t size = 1;
    std::string written(1, s[i]);
    bool lineBreak = false;
    // Mode 0 goes byte by byte. Mode 1 keeps double-byte characters whole; 2, 256 and 512 also
    // take a backslash or '#' with its next byte as one unit. The backslash itself is dropped, and
    // in mode 512 a backslash with 'n' writes nothing and ends the line.
    if (mode != 0) {
      if (IsSjisLead(c) && hasNext) { size = 2; written = s.substr(i, 2); }
      else if (mode != 1 && c == '\\' && hasNext) {
        size = 2;
        if (mode == 512 && s[i + 1] == 'n') { lineBreak = true; written.clear(); }
        else written = s.substr(i + 1, 1);
      } else if (mode != 1 && c == '#' && hasNext) { size = 2; written = s.substr(i, 2); }
    }
    // Mode 256 counts units and 512 lines; the others use source byte offsets and need the whole
    // unit inside. In mode 1 a double-byte character at bytes 1 and 2 is taken by start 1, length
    // 2, but not by start 2.
    int64_t pos = static_cast<int64_t>(i);
    bool in;
    if (mode == 256) in = start <= unit && unit < windowEnd;
    else if (mode == 512) in = start <= line && line < windowEnd;
    else in = start <= pos && pos + static_cast<int64_t>(size) <= windowEnd;
    if (in && static_cast<int64_t>(out.size() + written.size()) <= room) out += written;
    if (lineBreak) ++line;
    ++unit;
    i += size;
  }
  // Written only after the source has been read, so the two areas may overlap. An unknown mode
  // gets here with empty text.
  for (size_t i = 0; i < out.size(); ++i) SetRegisterByte(dst, static_cast<int64_t>(i), static_cast<uint8_t>(out[i]));
  SetRegisterByte(dst, static_cast<int64_t>(out.size()), 0);
}
