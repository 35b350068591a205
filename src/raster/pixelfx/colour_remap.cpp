// Effect 19: every source pixel picks a colour from a colour table, drawn by
// the weights rule.  The index is clamped to the entries the table really
// holds, so no parameter reads outside it.
#include <algorithm>
#include <cstring>
#include <emmintrin.h>

#include "raster/pixelfx/pixelfx.h"

// Weighs colours looked up in a table onto a destination rectangle, channel by channel.
// DrawColourRemap checks its arguments, cuts the rectangles, locks both surfaces and halves the
// weights, then turns each source pixel into a table index. When the weights are small, the
// surfaces differ and vector lanes are on, it gathers up to 256 colours and skip flags at a time
// for WeightRowSse2, which leaves the last zero to three pixels to WeightRowScalar. Otherwise it
// looks up and weighs one pixel at a time. A nonzero skip byte leaves its destination pixel as it
// was.
void WeightRowScalar(uint32_t* dst, const uint32_t* colour, const uint8_t* skip, int32_t n, const int32_t ws[4],
                     const int32_t wd[4], const int32_t off[4]) {
  for (int32_t k = 0; k < n; ++k) {
    if (skip[k]) continue;
    dst[k] = WeightedPixel(dst[k], colour[k], ws, wd, off);
  }
}

// Needs each weight within -128..128, because the products are kept in 16 bits; DrawColourRemap
// tests this before it calls.
void WeightRowSse2(uint32_t* dst, const uint32_t* colour, const uint8_t* skip, int32_t n, const int32_t ws[4],
                   const int32_t wd[4], const int32_t off[4]) {
  const __m128i zero = _mm_setzero_si128();
  // Repeats the four channel values so that one register serves two pixels, the lowest byte's
  // channel in the lowest lane.
  const auto lanes = [](const int32_t v[4]) {
    return _mm_set_epi16(static_cast<int16_t>(v[3]), static_cast<int16_t>(v[2]), static_cast<int16_t>(v[1]),
                         static_cast<int16_t>(v[0]), static_cast<int16_t>(v[3]), static_cast<int16_t>(v[2]),
                         static_cast<int16_t>(v[1]), static_cast<int16_t>(v[0]));
  };
  const __m128i s16 = lanes(ws), d16 = lanes(wd), o16 = lanes(off);
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + k));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
    const auto half = [&](__m128i c8, __m128i d8) {
      // The largest product, 255 * 128 = 32640, still fits a signed 16-bit lane; a weight of 129
      // would give 32895 and wrap negative.
      const __m128i a = _mm_srai_epi16(_mm_mullo_epi16(c8, s16), 7), b = _mm_srai_epi16(_mm_mullo_epi16(d8, d16), 7);
      return _mm_adds_epi16(_mm_adds_epi16(a, b), o16);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero));
    // The signed sums are clamped to 0..255 here, so a negative one ends at 0.
    const __m128i out = _mm_packus_epi16(lo, hi);
    int32_t s4;
    std::memcpy(&s4, skip + k, 4);
    // Skipped pixels keep the destination: each skip byte widened to a pixel mask.
    const __m128i sk8 = _mm_cvtsi32_si128(s4);
    const __m128i sk = _mm_cmpgt_epi32(_mm_unpacklo_epi16(_mm_unpacklo_epi8(sk8, zero), zero), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_or_si128(_mm_and_si128(sk, d), _mm_andnot_si128(sk, out)));
  }
  WeightRowScalar(dst + k, colour + k, skip + k, n - k, ws, wd, off);
}

int32_t DrawColourRemap(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                        int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                        int32_t, int32_t, int32_t, const int32_t* p, const int32_t* toneOffsets, int32_t,
                        uint32_t colourKey) {
  if (!p || !dstWeights || !srcWeights) return 1;
  RECT s, d;
  if (!PrepareEffectRects(dstRect, clip, srcRect, srcBounds, &s, &d)) return 1;
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface)) return 0;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  if (!KeepPairInside(&s, &d, ss, ds)) return 1;
  const DataTableView t = LookupDataTable(p[0]);
  // The size is in bytes and an entry takes four, so p[1] can lower the entry count but not raise
  // it past the table.
  const int64_t limit = std::min<int64_t>(p[1], t.size / 4);
  if (!t.data || limit < 1) return 1;
  const uint32_t mask = static_cast<uint32_t>(p[2]);
  // Shifting a 32-bit value by 32 or more is undefined, hence the cut to 0..31.
  const int32_t shift = p[3] & 31;
  const int64_t base = p[4];
  int32_t ws[4], wd[4], off[4];
  for (int i = 0; i < 4; ++i) {
    // Halved with rounding to suit the later shift by 7: a weight of 256 becomes 128, which is a
    // factor of one.
    ws[i] = (Sat16(srcWeights[i]) + 1) >> 1;
    wd[i] = (Sat16(dstWeights[i]) + 1) >> 1;
    off[i] = toneOffsets ? Sat16(toneOffsets[i]) : 0;
  }
  const int32_t w = s.right - s.left;
  bool small = true;
  for (int i = 0; i < 4; ++i) small = small && ws[i] >= -128 && ws[i] <= 128 && wd[i] >= -128 && wd[i] <= 128;
  // A chunk reads up to 256 source pixels before any is written, so a surface drawn onto itself
  // takes the loop below, where a pixel can see earlier writes.
  if (small && srcSurface != dstSurface && dstSurface >= 0 && EffectLaneImpl() != LaneImpl::Scalar) {
    // The colours of a row looked up first, then weighted four at a time.
    constexpr int32_t kChunk = 256;
    uint32_t colour[kChunk];
    uint8_t skip[kChunk];
    for (int32_t y = 0; y < s.bottom - s.top; ++y) {
      const uint32_t* sr = ss.Row(s.top + y) + s.left;
      uint32_t* dr = ds.Row(d.top + y) + d.left;
      for (int32_t k0 = 0; k0 < w; k0 += kChunk) {
        const int32_t n = std::min(kChunk, w - k0);
        for (int32_t k = 0; k < n; ++k) {
          // 64 bits keep the added base from wrapping. With mask 0xFF00, shift 8 and base -16,
          // pixel 0x123456 gives 52, then 36; a limit of 32 brings that to 31.
          int64_t i = static_cast<int64_t>((sr[k0 + k] & mask) >> shift) + base;
          i = i < 0 ? 0 : (i >= limit ? limit - 1 : i);
          std::memcpy(&colour[k], t.data + 4 * i, 4);
          // The key is compared with the table's colour, not the source pixel, so key-coloured
          // entries act as holes.
          skip[k] = colour[k] == colourKey;
        }
        WeightRowSse2(dr + k0, colour, skip, n, ws, wd, off);
      }
    }
    return 1;
  }
  for (int32_t y = 0; y < s.bottom - s.top; ++y) {
    const uint32_t* sr = ss.Row(s.top + y) + s.left;
    uint32_t* dr = ds.Row(d.top + y) + d.left;
    for (int32_t k = 0; k < w; ++k) {
      int64_t i = static_cast<int64_t>((sr[k] & mask) >> shift) + base;
      i = i < 0 ? 0 : (i >= limit ? limit - 1 : i);
      uint32_t c;
      std::memcpy(&c, t.data + 4 * i, 4);
      if (c == colourKey) continue;
      dr[k] = WeightedPixel(dr[k], c, ws, wd, off);
    }
  }
  return 1;
}
