// CP932 <-> UTF-8 through glibc's iconv.
#include <iconv.h>

#include <cerrno>
#include <mutex>

#include "platform/host/host.h"

namespace host {
namespace {

// Converts with `cd`, replacing what does not convert with '?' and going on
// after it (one byte on input, or a whole double-byte pair when the bad byte
// is a CP932 lead byte followed by something).
std::string Convert(iconv_t cd, std::string_view in, bool inputIsCp932) {
  std::string out;
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    for (char c : in) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : '?');
    return out;
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.resize(in.size() * 4 + 16);
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
      continue;
    }
    // EILSEQ or EINVAL: skip the bad unit.
    size_t skip = 1;
    if (inputIsCp932 && srcLeft >= 2 && IsCp932Lead(static_cast<unsigned char>(*src))) skip = 2;
    if (!inputIsCp932) {
      unsigned char c = static_cast<unsigned char>(*src);
      size_t seq = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      skip = seq <= srcLeft ? seq : srcLeft;
    }
    src += skip;
    srcLeft -= skip;
    if (dstLeft < 1) {
      size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    }
    *dst++ = '?';
    --dstLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

std::mutex g_lock;
iconv_t g_toUtf8 = reinterpret_cast<iconv_t>(-1);
iconv_t g_toCp932 = reinterpret_cast<iconv_t>(-1);
bool g_opened = false;

void Open() {
  if (g_opened) return;
  g_toUtf8 = iconv_open("UTF-8", "CP932");
  g_toCp932 = iconv_open("CP932", "UTF-8");
  g_opened = true;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  if (IsAscii(cp932)) return std::string(cp932);
  std::lock_guard<std::mutex> lock(g_lock);
  Open();
  return Convert(g_toUtf8, cp932, true);
}

std::string Utf8ToCp932(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::lock_guard<std::mutex> lock(g_lock);
  Open();
  return Convert(g_toCp932, utf8, false);
}

}  // namespace host
