// Bilinear filtering of axis-aligned rectangles in two passes, with the
// weights and roundings of SampleLinear: a texel row is interpolated across
// at each column's pair of taps, (c0 (4096 - f) + c1 f) >> 5 on 16-bit
// lanes, then two such rows down, (t (4096 - f) + b f + 2^18) >> 19.
//
// The pair of taps of a column is texels p and p + 1 of the row padded by
// its addressing: under clamp, padded texel x is texel clamp (x) and p is
// clamp (i, -1, width - 1); under wrap, x mod width and p = i mod width.
// Either way the pair lies side by side in the padded row, so one 64-bit
// load fetches it.
#include <immintrin.h>

#include <algorithm>

#include "platform/d3d/rect_loops.h"
#include "platform/d3d/texel.h"

namespace d3d {
namespace {

// ---------------------------------------------------------------------------
// Padded rows.

// A4R4G4B4 texels x0..x0+n-1 of a row as 32-bit texels, eight at a time.
void DecodeA4R4G4B4(const uint8_t* row, int x0, int n, uint32_t* out) {
  const uint8_t* src = row + size_t(x0) * 2;
  int i = 0;
  for (; i + 8 <= n; i += 8) WidenA4R4G4B4x8(src + size_t(i) * 2, out + i);
  for (; i < n; ++i) out[i] = Fetch<D3DFMT_A4R4G4B4>(row, x0 + i);
}

template <Format F, bool Wrap>
const uint32_t* PaddedRow(const SamplerSetup& s, int y, int lo, int hi, uint32_t* buf) {
  const uint8_t* row = s.bits + size_t(y) * s.pitch;
  const int w = s.width;
  // The texels that exist as they are: read in place, or decoded in a run.
  const int a = std::max(lo, 0), b = std::min(hi, w - 1);
  if constexpr (F == D3DFMT_A8R8G8B8) {
    if (lo == a && hi == b) return reinterpret_cast<const uint32_t*>(row) + lo;
  }
  if (a <= b) {
    if constexpr (F == D3DFMT_A8R8G8B8) {
      std::copy(reinterpret_cast<const uint32_t*>(row) + a, reinterpret_cast<const uint32_t*>(row) + b + 1, buf + (a - lo));
    } else if constexpr (F == D3DFMT_A4R4G4B4) {
      DecodeA4R4G4B4(row, a, b - a + 1, buf + (a - lo));
    } else {
      for (int x = a; x <= b; ++x) buf[x - lo] = Fetch<F>(row, x);
    }
  }
  for (int x = lo; x < a; ++x) buf[x - lo] = Fetch<F>(row, Address<Wrap>(x, w));
  for (int x = std::max(b + 1, lo); x <= hi; ++x) buf[x - lo] = Fetch<F>(row, Address<Wrap>(x, w));
  return buf;
}

template <Format F>
PaddedRowFn PickFor(bool wrap) {
  return wrap ? PaddedRow<F, true> : PaddedRow<F, false>;
}

// ---------------------------------------------------------------------------
// Across and down, SSE2.

void AcrossSse2(const uint32_t* row, const int32_t* pair, const int32_t* weight, int n, int16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  for (int c = 0; c < n; c += 2) {
    // Texels p and p + 1 as lanes B0 G0 R0 A0 B1 G1 R1 A1, then paired by
    // channel: B0 B1 G0 G1 R0 R1 A0 A1.
    __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair[c])), zero);
    __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair[c + 1])), zero);
    a = _mm_unpacklo_epi16(a, _mm_srli_si128(a, 8));
    b = _mm_unpacklo_epi16(b, _mm_srli_si128(b, 8));
    const __m128i m0 = _mm_madd_epi16(a, _mm_set1_epi32(weight[c]));
    const __m128i m1 = _mm_madd_epi16(b, _mm_set1_epi32(weight[c + 1]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * c),
                     _mm_packs_epi32(_mm_srli_epi32(m0, 5), _mm_srli_epi32(m1, 5)));
  }
}

void DownSse2(const int16_t* top, const int16_t* bottom, int32_t weight, int n, uint32_t* out) {
  const __m128i round = _mm_set1_epi32(1 << 18), w = _mm_set1_epi32(weight);
  for (int c = 0; c < n; c += 2) {
    const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * c));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * c));
    const __m128i v0 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(t, b), w), round), 19);
    const __m128i v1 = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(t, b), w), round), 19);
    const __m128i p = _mm_packs_epi32(v0, v1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(p, p));
  }
}

// ---------------------------------------------------------------------------
// Across and down, AVX2: four columns a step.

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_D3D_AVX2 1

__attribute__((target("avx2"))) void AcrossAvx2(const uint32_t* row, const int32_t* pair, const int32_t* weight,
                                                int n, int16_t* out) {
  // Within each 128-bit half: lanes B0 G0 R0 A0 B1 G1 R1 A1 to B0 B1 G0 G1 ...
  const __m256i byChannel = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0, 1, 8, 9, 2, 3,
                                             10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
  for (int c = 0; c < n; c += 4) {
    const __m128i ab = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair[c])),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair[c + 1])));
    const __m128i cd = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair[c + 2])),
                                          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + pair[c + 3])));
    const __m256i x = _mm256_shuffle_epi8(_mm256_cvtepu8_epi16(ab), byChannel);  // columns c | c + 1
    const __m256i y = _mm256_shuffle_epi8(_mm256_cvtepu8_epi16(cd), byChannel);  // columns c + 2 | c + 3
    const __m256i wx = _mm256_set_m128i(_mm_set1_epi32(weight[c + 1]), _mm_set1_epi32(weight[c]));
    const __m256i wy = _mm256_set_m128i(_mm_set1_epi32(weight[c + 3]), _mm_set1_epi32(weight[c + 2]));
    const __m256i mx = _mm256_srli_epi32(_mm256_madd_epi16(x, wx), 5);
    const __m256i my = _mm256_srli_epi32(_mm256_madd_epi16(y, wy), 5);
    // Halves c, c + 2 | c + 1, c + 3 back into column order.
    const __m256i p = _mm256_permute4x64_epi64(_mm256_packs_epi32(mx, my), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * c), p);
  }
}

__attribute__((target("avx2"))) void DownAvx2(const int16_t* top, const int16_t* bottom, int32_t weight, int n,
                                              uint32_t* out) {
  const __m256i round = _mm256_set1_epi32(1 << 18), w = _mm256_set1_epi32(weight);
  for (int c = 0; c < n; c += 4) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + 4 * c));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + 4 * c));
    const __m256i v0 =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(t, b), w), round), 19);
    const __m256i v1 =
        _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(t, b), w), round), 19);
    const __m256i p = _mm256_packs_epi32(v0, v1);  // columns c, c + 1 | c + 2, c + 3
    const __m256i q = _mm256_permute4x64_epi64(_mm256_packus_epi16(p, p), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm256_castsi256_si128(q));
  }
}
#endif

}  // namespace

PaddedRowFn PickPaddedRow(Format f, bool wrap) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return PickFor<D3DFMT_A8R8G8B8>(wrap);
    case D3DFMT_X8R8G8B8: return PickFor<D3DFMT_X8R8G8B8>(wrap);
    case D3DFMT_A4R4G4B4: return PickFor<D3DFMT_A4R4G4B4>(wrap);
    case D3DFMT_R5G6B5: return PickFor<D3DFMT_R5G6B5>(wrap);
    default: return nullptr;
  }
}

void AcrossPairs(const uint32_t* row, const int32_t* pair, const int32_t* weight, int n, int16_t* out) {
#ifdef ZV_D3D_AVX2
  if (CpuHasAvx2()) return AcrossAvx2(row, pair, weight, n, out);
#endif
  AcrossSse2(row, pair, weight, n, out);
}

void DownPairs(const int16_t* top, const int16_t* bottom, int32_t weight, int n, uint32_t* out) {
#ifdef ZV_D3D_AVX2
  if (CpuHasAvx2()) return DownAvx2(top, bottom, weight, n, out);
#endif
  DownSse2(top, bottom, weight, n, out);
}

void AcrossPairsSse2(const uint32_t* row, const int32_t* pair, const int32_t* weight, int n, int16_t* out) {
  AcrossSse2(row, pair, weight, n, out);
}
void DownPairsSse2(const int16_t* top, const int16_t* bottom, int32_t weight, int n, uint32_t* out) {
  DownSse2(top, bottom, weight, n, out);
}

}  // namespace d3d
