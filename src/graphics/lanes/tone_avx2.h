// The tone in AVX2 form for every kernel that tones eight pixels at a time
// (the span kernels and the effects' vector rows): sixteen 16-bit lanes,
// B, G, R, A of four pixels per 256 bits, each (x * weight >> 7) + offset,
// saturated and clamped to 0..255 (the scalar TonedPixel's bits).
#pragma once

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstdint>

struct ToneAvx2 {
  __m256i weight, offset;
};

// The weights and offsets of a BlendSetup (toneWeight, toneOffset).
__attribute__((target("avx2"))) inline ToneAvx2 MakeToneAvx2(const int16_t w[4], const int16_t o[4]) {
  return {_mm256_setr_epi16(w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2], w[3], w[0], w[1], w[2],
                            w[3]),
          _mm256_setr_epi16(o[0], o[1], o[2], o[3], o[0], o[1], o[2], o[3], o[0], o[1], o[2], o[3], o[0], o[1], o[2],
                            o[3])};
}

__attribute__((target("avx2"))) inline __m256i ApplyToneAvx2(__m256i x, const ToneAvx2& t) {
  const __m256i v = _mm256_adds_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(x, t.weight), 7), t.offset);
  return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), _mm256_set1_epi16(255));
}
#endif
