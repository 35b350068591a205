// Effect 23: rows smeared by recursive filters, forward, backward or both,
// on integer accumulators scaled by 2048, drawn by the colour rule.
// Factors are kept to 1..2047 (larger ones lie outside the lead table and
// make the filter grow without bound).
//
// The filters are serial along a row but rows are independent: the vector
// form runs four rows side by side (two rows of four channels a register),
// so four chains of multiplies are in flight at once, then blends the rows
// eight pixels at a time.  The scalar loops are the reference.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <type_traits>

#include "raster/pixelfx/pixelfx.h"

namespace {

int32_t WeightTable[2048];
bool WeightTableBuilt = false;

struct Acc {
  int32_t c[4];
};

// The filter factors and leads of one call.
struct BlurFilters {
  int32_t f1, f2;      // retention factors, < 1 for a filter that is off
  int32_t lead1, lead2;  // leads of the two-sided blur (0 otherwise)
};

// One row of blurred channels into `out` (packed B, G, R, A), the reference
// arithmetic; A and B hold W accumulators each, row W.
void BlurRowScalar(const uint32_t* sr, int32_t W, const BlurFilters& bf, Acc* A, Acc* B, Acc* row, uint32_t* out) {
  for (int32_t k = 0; k < W; ++k)
    for (int c = 0; c < 4; ++c) row[k].c[c] = static_cast<int32_t>((sr[k] >> (8 * c)) & 0xFF);
  // The four channels side by side: four independent accumulators.
  const auto forward = [&](int32_t f, int32_t lead) {
    const int32_t g = 2048 - f;
    Acc acc;
    for (int c = 0; c < 4; ++c) acc.c[c] = row[0].c[c] * 2048;
    for (int32_t k = 0; k < W; ++k) {
      const Acc& in = row[std::min(lead + k, W - 1)];
      for (int c = 0; c < 4; ++c) acc.c[c] = ((f * acc.c[c]) >> 11) + in.c[c] * g;
      A[k] = acc;
    }
  };
  const auto backward = [&](int32_t f, int32_t lead) {
    const int32_t g = 2048 - f;
    Acc acc;
    for (int c = 0; c < 4; ++c) acc.c[c] = row[W - 1].c[c] * 2048;
    for (int32_t k = W - 1; k >= 0; --k) {
      const Acc& in = row[std::max(k - lead, 0)];
      for (int c = 0; c < 4; ++c) acc.c[c] = ((f * acc.c[c]) >> 11) + in.c[c] * g;
      B[k] = acc;
    }
  };
  if (bf.f1 >= 1 && bf.f2 >= 1) {
    forward(bf.f1, bf.lead1);
    backward(bf.f2, bf.lead2);
    for (int32_t k = 0; k < W; ++k)
      for (int c = 0; c < 4; ++c) row[k].c[c] = (A[k].c[c] + B[k].c[c]) >> 12;
  } else if (bf.f1 >= 1) {
    forward(bf.f1, 0);
    for (int32_t k = 0; k < W; ++k)
      for (int c = 0; c < 4; ++c) row[k].c[c] = A[k].c[c] >> 11;
  } else {
    backward(bf.f2, 0);
    for (int32_t k = 0; k < W; ++k)
      for (int c = 0; c < 4; ++c) row[k].c[c] = B[k].c[c] >> 11;
  }
  for (int32_t k = 0; k < W; ++k)
    out[k] = static_cast<uint32_t>(row[k].c[0]) | static_cast<uint32_t>(row[k].c[1]) << 8 |
             static_cast<uint32_t>(row[k].c[2]) << 16 | static_cast<uint32_t>(row[k].c[3]) << 24;
}

// One row of blurred colours drawn by the colour rule, the reference.
void DrawBlurRowScalar(const uint32_t* v, int32_t W, const BlendSetup& bs, uint32_t* dr) {
  const bool constAlpha = bs.constantAlpha;
  const int32_t m = bs.mode == BlendOpaque ? 255 : bs.amount;
  if (bs.toned) {
    for (int32_t k = 0; k < W; ++k) {
      PixelLanes c = UnpackLanes(v[k]);
      if (constAlpha) c.v[3] = 255;
      c = ToneLanes(c, bs);
      const int32_t a = (c.v[3] * (m + 1)) >> 8;
      dr[k] = RuleCPixel(dr[k], c, a, bs.mode);
    }
    return;
  }
  // Untoned lanes are 0..255 already: the paired blend gives the same bits.
  const auto draw = [&](auto mode) {
    for (int32_t k = 0; k < W; ++k) {
      const int32_t alpha = constAlpha ? 255 : static_cast<int32_t>(v[k] >> 24);
      const uint32_t c = (v[k] & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
      dr[k] = BlendAt<decltype(mode)::value>(dr[k], c, (alpha * (m + 1)) >> 8);
    }
  };
  if (bs.mode == BlendAdd) draw(std::integral_constant<int, BlendAdd>{});
  else if (bs.mode == BlendSubtract) draw(std::integral_constant<int, BlendSubtract>{});
  else draw(std::integral_constant<int, BlendAlpha>{});
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_BLUR_AVX2 1
#define AVX2 __attribute__((target("avx2")))

// Pixel k of two rows as eight 32-bit lanes: row r's B, G, R, A, then
// row r + 1's.
AVX2 inline __m256i TwoPixels(const uint32_t* a, const uint32_t* b, int32_t k) {
  return _mm256_cvtepu8_epi32(_mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a[k])),
                                                 _mm_cvtsi32_si128(static_cast<int>(b[k]))));
}

// Four rows at once (rows[0..3]): the same recurrences, two accumulators of
// two rows each, so the multiply chains of four rows overlap.  A and B hold
// 2 W registers; the blurred colours go to out[r] (packed).
AVX2 void BlurRowsAvx2(const uint32_t* const rows[4], int32_t W, const BlurFilters& bf, __m256i* A, __m256i* B,
                       uint32_t* const out[4]) {
  auto forward = [&](int32_t f, int32_t lead) AVX2 {
    const __m256i fv = _mm256_set1_epi32(f), gv = _mm256_set1_epi32(2048 - f);
    __m256i a0 = _mm256_slli_epi32(TwoPixels(rows[0], rows[1], 0), 11);
    __m256i a1 = _mm256_slli_epi32(TwoPixels(rows[2], rows[3], 0), 11);
    for (int32_t k = 0; k < W; ++k) {
      const int32_t at = std::min(lead + k, W - 1);
      a0 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(fv, a0), 11),
                            _mm256_mullo_epi32(TwoPixels(rows[0], rows[1], at), gv));
      a1 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(fv, a1), 11),
                            _mm256_mullo_epi32(TwoPixels(rows[2], rows[3], at), gv));
      _mm256_storeu_si256(A + 2 * k, a0);
      _mm256_storeu_si256(A + 2 * k + 1, a1);
    }
  };
  auto backward = [&](int32_t f, int32_t lead) AVX2 {
    const __m256i fv = _mm256_set1_epi32(f), gv = _mm256_set1_epi32(2048 - f);
    __m256i b0 = _mm256_slli_epi32(TwoPixels(rows[0], rows[1], W - 1), 11);
    __m256i b1 = _mm256_slli_epi32(TwoPixels(rows[2], rows[3], W - 1), 11);
    for (int32_t k = W - 1; k >= 0; --k) {
      const int32_t at = std::max(k - lead, 0);
      b0 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(fv, b0), 11),
                            _mm256_mullo_epi32(TwoPixels(rows[0], rows[1], at), gv));
      b1 = _mm256_add_epi32(_mm256_srai_epi32(_mm256_mullo_epi32(fv, b1), 11),
                            _mm256_mullo_epi32(TwoPixels(rows[2], rows[3], at), gv));
      _mm256_storeu_si256(B + 2 * k, b0);
      _mm256_storeu_si256(B + 2 * k + 1, b1);
    }
  };
  const bool both = bf.f1 >= 1 && bf.f2 >= 1;
  if (bf.f1 >= 1) forward(bf.f1, both ? bf.lead1 : 0);
  if (bf.f2 >= 1) backward(bf.f2, both ? bf.lead2 : 0);
  for (int32_t k = 0; k < W; ++k) {
    __m256i v0, v1;
    if (both) {
      v0 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_loadu_si256(A + 2 * k), _mm256_loadu_si256(B + 2 * k)), 12);
      v1 = _mm256_srai_epi32(_mm256_add_epi32(_mm256_loadu_si256(A + 2 * k + 1), _mm256_loadu_si256(B + 2 * k + 1)), 12);
    } else if (bf.f1 >= 1) {
      v0 = _mm256_srai_epi32(_mm256_loadu_si256(A + 2 * k), 11);
      v1 = _mm256_srai_epi32(_mm256_loadu_si256(A + 2 * k + 1), 11);
    } else {
      v0 = _mm256_srai_epi32(_mm256_loadu_si256(B + 2 * k), 11);
      v1 = _mm256_srai_epi32(_mm256_loadu_si256(B + 2 * k + 1), 11);
    }
    // Every channel is 0..255: the packs keep the values; the byte order
    // comes out row 0, row 2, row 1, row 3 per half.
    const __m256i p = _mm256_packus_epi16(_mm256_packs_epi32(v0, v1), _mm256_setzero_si256());
    out[0][k] = static_cast<uint32_t>(_mm256_extract_epi32(p, 0));
    out[2][k] = static_cast<uint32_t>(_mm256_extract_epi32(p, 1));
    out[1][k] = static_cast<uint32_t>(_mm256_extract_epi32(p, 4));
    out[3][k] = static_cast<uint32_t>(_mm256_extract_epi32(p, 5));
  }
}

// One untoned row of blurred colours drawn by the colour rule, eight pixels
// at a time: a = (alpha (m + 1)) >> 8 per pixel, then the paired blend
// ((d (256 - a) >> 1) >> 7) + ((c ((a + 1) >> 1)) >> 7), or the saturated
// sum or difference.
template <int Mode>
AVX2 void DrawBlurRowAvx2(const uint32_t* v, int32_t W, const BlendSetup& bs, uint32_t* dr) {
  const int32_t m = bs.mode == BlendOpaque ? 255 : bs.amount;
  const __m256i zero = _mm256_setzero_si256(), m1 = _mm256_set1_epi16(static_cast<int16_t>(m + 1));
  const __m256i c256 = _mm256_set1_epi16(256);
  const __m256i alphaShuffle = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6,
                                                7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i opaque = _mm256_set1_epi32(bs.constantAlpha ? static_cast<int>(0xFF000000u) : 0);
  auto half = [&](__m256i c, __m256i d) AVX2 {
    const __m256i a = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_shuffle_epi8(c, alphaShuffle), m1), 8);
    const __m256i ws = _mm256_avg_epu16(a, zero);
    const __m256i t = _mm256_srli_epi16(_mm256_mullo_epi16(c, ws), 7);
    if constexpr (Mode == BlendAdd) return _mm256_add_epi16(d, t);
    else if constexpr (Mode == BlendSubtract) return _mm256_sub_epi16(d, t);
    else return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(d, _mm256_srli_epi16(_mm256_sub_epi16(c256, a), 1)), 7), t);
  };
  int32_t k = 0;
  for (; k + 8 <= W; k += 8) {
    const __m256i c = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + k)), opaque);
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dr + k));
    const __m256i lo = half(_mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(d, zero));
    const __m256i hi = half(_mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(d, zero));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dr + k), _mm256_packus_epi16(lo, hi));
  }
  if (k < W) DrawBlurRowScalar(v + k, W - k, bs, dr + k);
}
#undef AVX2
#endif

}  // namespace

const int32_t* BlurWeightTable() {
  if (!WeightTableBuilt) {
    WeightTable[0] = 0;
    const double num = std::log(2.0 / 3.0);
    for (int t = 1; t < 2048; ++t) {
      const double q = num / std::log(t / 2048.0);
      WeightTable[t] = static_cast<int32_t>(std::trunc(q)) / 2;
    }
    WeightTableBuilt = true;
  }
  return WeightTable;
}

int32_t DrawBlur(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                 int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                 int32_t extra, int32_t zero10, int32_t zero11, const int32_t* p, const int32_t* toneOffsets,
                 int32_t zero14, uint32_t) {
  if (!p) return 1;
  int32_t f1 = p[1], f2 = p[2];
  if (f1 < 1 && f2 < 1)
    return BlitSoftware(dstSurface, dstRect, clip, dstWeights, srcSurface, srcRect, srcBounds, srcWeights, extra,
                        zero10, zero11, p, toneOffsets, zero14, ColourKeyNone);
  f1 = std::min(f1, 2047), f2 = std::min(f2, 2047);
  const int32_t* T = BlurWeightTable();
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface)) return 0;
  RECT s, d;
  if (!PrepareEffectRects(dstRect, clip, srcRect, srcBounds, &s, &d)) return 1;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  if (!KeepPairInside(&s, &d, ss, ds)) return 1;
  const BlendSetup bs = CellBlendSetup(toneOffsets, ColourKeyNone);
  const int32_t W = s.right - s.left, rowsH = s.bottom - s.top;
  const BlurFilters bf{f1, f2, f1 >= 1 ? std::min(T[f1], W - 1) : 0, f2 >= 1 ? std::min(T[f2], W - 1) : 0};
  bool four = false, wide = false;
#ifdef ZV_BLUR_AVX2
  wide = EffectLaneImpl() == LaneImpl::Avx2;
  // Each row is read whole before it is drawn.  On one surface with the
  // destination one to three rows below the source, a row of a group of
  // four would be read after the row above it was drawn over it: such calls
  // blur row by row (the drawing stays eight pixels at a time).
  four = wide && !(ss.pixels == ds.pixels && d.top - s.top >= 1 && d.top - s.top <= 3);
#endif
  // The two row buffers, zeroed: A holds the forward accumulators (four rows
  // of them in the vector form), B the backward ones, and after them the
  // expanded source row and the blurred colours.  A failed allocation draws
  // nothing, leaves nothing allocated and returns 0: no exception leaves
  // the effect.
  const size_t rows = four ? 4 : 1, w = size_t(W);
  Acc* A = new (std::nothrow) Acc[w * rows]();
  if (!A) return 0;
  Acc* B = new (std::nothrow) Acc[w * rows + w + w * rows]();
  if (!B) {
    delete[] A;
    return 0;
  }
  Acc* work = B + w * rows;
  uint32_t* colours = reinterpret_cast<uint32_t*>(work + W);
  for (int32_t j = 0; j < rowsH; j += int32_t(rows)) {
    uint32_t* out[4];
    for (size_t r = 0; r < rows; ++r) out[r] = colours + r * size_t(W);
#ifdef ZV_BLUR_AVX2
    if (four) {
      // The last group repeats its last row where rows run out.
      const uint32_t* src[4];
      for (int r = 0; r < 4; ++r) src[r] = ss.Row(s.top + std::min(j + r, rowsH - 1)) + s.left;
      BlurRowsAvx2(src, W, bf, reinterpret_cast<__m256i*>(A), reinterpret_cast<__m256i*>(B), out);
    } else
#endif
    {
      BlurRowScalar(ss.Row(s.top + j) + s.left, W, bf, A, B, work, out[0]);
    }
    for (size_t r = 0; r < rows && j + int32_t(r) < rowsH; ++r) {
      uint32_t* dr = ds.Row(d.top + j + int32_t(r)) + d.left;
#ifdef ZV_BLUR_AVX2
      if (wide && !bs.toned) {
        if (bs.mode == BlendAdd) DrawBlurRowAvx2<BlendAdd>(out[r], W, bs, dr);
        else if (bs.mode == BlendSubtract) DrawBlurRowAvx2<BlendSubtract>(out[r], W, bs, dr);
        else DrawBlurRowAvx2<BlendAlpha>(out[r], W, bs, dr);
        continue;
      }
#endif
      DrawBlurRowScalar(out[r], W, bs, dr);
    }
  }
  delete[] A;
  delete[] B;
  return 1;
}
