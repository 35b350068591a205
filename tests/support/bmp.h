// Small 24-bit BMP files for the tests that load pictures through the
// engine's own loader.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// A bottom-up 24-bit BMP of w x h pixels whose pixel (x, y) (y = 0 the top
// row) is f(x, y) as 0xRRGGBB; rows padded to four bytes.
template <class F>
std::vector<uint8_t> Bmp24(int w, int h, F f) {
  const int row = (w * 3 + 3) & ~3;
  std::vector<uint8_t> b(54 + static_cast<size_t>(row) * h, 0);
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t c = f(x, y);
      uint8_t* p = &b[54 + static_cast<size_t>(h - 1 - y) * row + static_cast<size_t>(x) * 3];
      p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
    }
  return b;
}

// Writes bytes to path (replacing the file); false when it cannot.
inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace testsupport
