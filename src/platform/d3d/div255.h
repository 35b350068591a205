// The device's rounding of 8-bit channel products, written once for the
// texture stages, the blend onto the target and the rectangle loops: t / 255
// correctly rounded (t + 128, plus its high byte, over 256) for t up to
// 255 x 255, in scalar, SSE2 (eight 16-bit lanes) and AVX2 (sixteen) form.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace d3d {

inline uint32_t Div255(uint32_t t) {
  t += 128;
  return (t + (t >> 8)) >> 8;
}
// a x b / 255 for 8-bit a and b.
inline uint32_t Mul255(uint32_t a, uint32_t b) { return Div255(a * b); }

inline __m128i Div255x8(__m128i t) {
  return _mm_mulhi_epu16(_mm_add_epi16(t, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) inline __m256i Div255x16(__m256i t) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(t, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}
#endif

}  // namespace d3d
