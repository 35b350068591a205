// Rows blended with one weight per pixel: the scalar reference and its SSE2
// form, which give the same bits.
#include <emmintrin.h>

#include "raster/pixelfx/pixelfx.h"

// The switch sits outside the loops, so each loop runs one fixed blend; modes other than add and
// subtract blend as alpha.
void BlendAlphaRowScalar(uint32_t* dst, const uint32_t* src, const uint8_t* alpha, int32_t n, int32_t mode) {
  switch (mode) {
    case BlendAdd:
      for (int32_t k = 0; k < n; ++k) dst[k] = BlendAt<BlendAdd>(dst[k], src[k], alpha[k]);
      break;
    case BlendSubtract:
      for (int32_t k = 0; k < n; ++k) dst[k] = BlendAt<BlendSubtract>(dst[k], src[k], alpha[k]);
      break;
    default:
      for (int32_t k = 0; k < n; ++k) dst[k] = BlendAt<BlendAlpha>(dst[k], src[k], alpha[k]);
      break;
  }
}

namespace {

// Blends two pixels widened to 16-bit channels. Weights are halved to 0..128 so that the largest
// product, 255 * 128 = 32640, fits a lane. In the alpha blend ws + wd is 128 for every a: a = 255
// gives 128 and 0, so exactly s, and a = 0 gives exactly d.
template <int Mode>
inline __m128i BlendHalf(__m128i d, __m128i s, __m128i a) {
  const __m128i one = _mm_set1_epi16(1), full = _mm_set1_epi16(256);
  const __m128i ws = _mm_srli_epi16(_mm_add_epi16(a, one), 1);
  const __m128i t = _mm_srli_epi16(_mm_mullo_epi16(s, ws), 7);
  if constexpr (Mode == BlendAdd) return _mm_add_epi16(d, t);
  if constexpr (Mode == BlendSubtract) return _mm_sub_epi16(d, t);
  const __m128i wd = _mm_srli_epi16(_mm_sub_epi16(full, a), 1);
  return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(d, wd), 7), t);
}

template <int Mode>
void RowSse2(uint32_t* dst, const uint32_t* src, const uint8_t* alpha, int32_t n) {
  const __m128i zero = _mm_setzero_si128();
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    int32_t a4;
    __builtin_memcpy(&a4, alpha + k, 4);
    const __m128i a16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(a4), zero);
    // Spreads each weight over its pixel's four channels: aLo ends up with the first weight four
    // times, then the second; aHi has the third and fourth.
    const __m128i pairs = _mm_unpacklo_epi16(a16, a16);
    const __m128i aLo = _mm_unpacklo_epi32(pairs, pairs), aHi = _mm_unpackhi_epi32(pairs, pairs);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
    const __m128i lo = BlendHalf<Mode>(_mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(s, zero), aLo);
    const __m128i hi = BlendHalf<Mode>(_mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(s, zero), aHi);
    // The pack does the clamping BlendHalf leaves out: a sum of 300 becomes 255, a difference of
    // -20 becomes 0.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(lo, hi));
  }
  // Up to three pixels remain here, or the whole row when n is below four.
  BlendAlphaRowScalar(dst + k, src + k, alpha + k, n - k, Mode);
}

}  // namespace

void BlendAlphaRowSse2(uint32_t* dst, const uint32_t* src, const uint8_t* alpha, int32_t n, int32_t mode) {
  switch (mode) {
    case BlendAdd: RowSse2<BlendAdd>(dst, src, alpha, n); break;
    case BlendSubtract: RowSse2<BlendSubtract>(dst, src, alpha, n); break;
    default: RowSse2<BlendAlpha>(dst, src, alpha, n); break;
  }
}
