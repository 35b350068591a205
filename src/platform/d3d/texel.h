// Inside the device: one texel of a surface format as 0xAARRGGBB, and the
// wrap and clamp addressing of a texel index, shared by the samplers and the
// rectangle loops.
#pragma once

#include <emmintrin.h>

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

// Eight A4R4G4B4 texels from src as 32-bit texels: every byte split into its
// two nibbles, interleaved as B, G, R, A bytes, each n widened to n x 17
// (Fetch's bits, eight at a time).
inline void WidenA4R4G4B4x8(const uint8_t* src, uint32_t* out) {
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i lo = _mm_and_si128(v, low), hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
  __m128i p0 = _mm_unpacklo_epi8(lo, hi), p1 = _mm_unpackhi_epi8(lo, hi);
  p0 = _mm_or_si128(p0, _mm_slli_epi16(p0, 4));
  p1 = _mm_or_si128(p1, _mm_slli_epi16(p1, 4));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), p1);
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
