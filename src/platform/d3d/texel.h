// Inside the device: one texel of a surface format as 0xAARRGGBB, and the
// wrap and clamp addressing of a texel index, shared by the samplers and the
// rectangle loops.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/d3d/d3d.h"

namespace d3d {

template <Format F>
inline uint32_t Fetch(const uint8_t* row, int x) {
  if constexpr (F == D3DFMT_A8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v;
  } else if constexpr (F == D3DFMT_X8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v | 0xFF000000u;  // X8 reads as opaque
  } else if constexpr (F == D3DFMT_A4R4G4B4) {
    uint16_t v;
    std::memcpy(&v, row + size_t(x) * 2, 2);
    // Each nibble n becomes n x 17: spread the nibbles to bytes, then n | n << 4.
    uint32_t w = (v & 0xFu) | (v & 0xF0u) << 4 | (v & 0xF00u) << 8 | (v & 0xF000u) << 12;
    return w | w << 4;
  } else if constexpr (F == D3DFMT_R5G6B5) {
    uint16_t v;
    std::memcpy(&v, row + size_t(x) * 2, 2);
    uint32_t b = v & 0x1F, g = (v >> 5) & 0x3F, r = v >> 11;
    return 0xFF000000u | ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
  } else {
    return DecodePixel(F, row + size_t(x) * 16);
  }
}

template <bool Wrap>
inline int Address(int64_t i, int size) {
  if constexpr (Wrap) {
    int64_t m = i % size;
    return int(m < 0 ? m + size : m);
  } else {
    return i < 0 ? 0 : i >= size ? size - 1 : int(i);
  }
}

}  // namespace d3d
