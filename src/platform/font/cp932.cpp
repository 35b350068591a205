// CP932 bytes to code points and UTF-8 to CP932, through glibc's iconv.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/font/font.h"

namespace font {
namespace {

bool IsLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool IsTrail(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// Opens the descriptor once and remembers a failure too, so a missing converter is not looked up
// for every character. The descriptor carries conversion state between calls, so uses of the same
// slot must not overlap.
iconv_t Converter(const char* to, const char* from, iconv_t& slot, bool& tried) {
  if (!tried) {
    tried = true;
    slot = iconv_open(to, from);
  }
  return slot;
}

iconv_t gToUtf32 = reinterpret_cast<iconv_t>(-1);
bool gToUtf32Tried = false;
iconv_t gToCp932 = reinterpret_cast<iconv_t>(-1);
bool gToCp932Tried = false;

}  // namespace

uint32_t Cp932ToCodepoint(const char* text, int length) {
  if (!text || length < 1) return 0;
  unsigned char b0 = static_cast<unsigned char>(text[0]);
  // A non-lead first byte is converted alone and a second byte is ignored; a lead byte without its
  // trail gives 0.
  if (length == 1 || !IsLead(b0)) {
    if (b0 == 0 || IsLead(b0)) return 0;
    if (b0 < 0x80) return b0;
    // The half-width block runs in the same order in both sets: 0xB1 gives 0xFF61 + 0x10 = 0xFF71.
    if (b0 >= 0xA1 && b0 <= 0xDF) return 0xFF61u + (b0 - 0xA1u);  // half-width katakana
    return 0;
  }
  unsigned char b1 = static_cast<unsigned char>(text[1]);
  if (!IsTrail(b1)) return 0;
  // Naming the byte order keeps iconv from writing a byte-order mark, which would break the
  // four-byte test below.
  iconv_t cd = Converter("UTF-32LE", "CP932", gToUtf32, gToUtf32Tried);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  // Clears any state that an earlier failed conversion left behind.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {text[0], text[1]};
  unsigned char out[8] = {};
  char* ip = in;
  char* op = reinterpret_cast<char*>(out);
  size_t il = 2, ol = sizeof out;
  // Accepts only a pair consumed whole that yields exactly one code point.
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0 || ol != 4) return 0;
  return out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
}

void Utf8ToCp932(const char* utf8, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = 0;
  if (!utf8) return;
  iconv_t cd = Converter("CP932", "UTF-8", gToCp932, gToCp932Tried);
  size_t o = 0;
  const char* p = utf8;
  size_t left = std::strlen(utf8);
  // One byte is held back for the terminator.
  while (left > 0 && o + 1 < outSize) {
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      // Without a converter each non-ASCII byte becomes its own '?', so a three-byte character
      // gives three.
      out[o++] = static_cast<unsigned char>(*p) < 0x80 ? *p : '?';
      ++p, --left;
      continue;
    }
    char* ip = const_cast<char*>(p);
    char* op = out + o;
    size_t ol = outSize - 1 - o;
    size_t r = iconv(cd, &ip, &left, &op, &ol);
    int err = errno;
    o = static_cast<size_t>(op - out);
    p = ip;
    // iconv has already advanced the pointers past what it converted. When the buffer is full it
    // stops before a character that does not fit, so the text is cut at a whole character.
    if (r != static_cast<size_t>(-1) || err == E2BIG) break;
    // An unconvertible or broken sequence: one '?' for the whole character.
    if (left > 0 && o + 1 < outSize) {
      out[o++] = '?';
      size_t skip = 1;
      while (skip < left && (static_cast<unsigned char>(p[skip]) & 0xC0) == 0x80) ++skip;
      p += skip;
      left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  out[o < outSize ? o : outSize - 1] = 0;
}

}  // namespace font
