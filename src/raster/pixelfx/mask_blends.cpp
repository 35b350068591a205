// Effects 2, 34 and 35: the source drawn through a third surface whose colour
// becomes one mask value per pixel.  The mask is only read where it exists:
// the drawn area is cut to the part whose mask pixels lie inside the mask.
#include <immintrin.h>

#include <algorithm>

#include "graphics/lanes/tone_avx2.h"
#include "raster/pixelfx/pixelfx.h"

// Draws a source over a destination with a strength taken from a mask surface. MaskValue turns a
// mask colour into 0..255 by a weighted sum, and the three public effects call DrawThroughMask
// with their kind. That cuts the rectangles to where source, destination and mask all exist, then
// picks a path. Separate surfaces go through MaskRowAvx2 where it is available, with the rest of
// each row weighed in chunks for BlendAlphaRowSse2; a destination that is also source or mask is
// drawn pixel by pixel. The vector and scalar formulas mirror each other and must change together.
int32_t MaskValue(uint32_t m, const int32_t* p) {
  // Each term keeps its low 16 bits as a signed number; the sums saturate.
  const int32_t b = static_cast<int32_t>(m & 0xFF), g = static_cast<int32_t>((m >> 8) & 0xFF),
                r = static_cast<int32_t>((m >> 16) & 0xFF);
  // Multiplied as unsigned so that overflow wraps instead of being undefined. Byte 255 with weight
  // 256 gives 65280, which is kept as -256.
  const auto term = [](int32_t byte, int32_t w) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(byte) * static_cast<uint32_t>(w)));
  };
  // Saturating after each addition makes the order matter: terms 30000, 30000 and -30000 give
  // 32767 and then 2767, not 30000. The vector form adds in the same order.
  int32_t sum = Sat16(term(b, p[0]) + term(g, p[1]));
  sum = Sat16(sum + term(r, p[2]));
  sum = Sat16(sum + static_cast<int16_t>(static_cast<uint16_t>(p[3])));
  return sum < 0 ? 0 : (sum > 255 ? 255 : sum);
}

namespace {

// Blend and Modulate use the mask value as a strength, while Threshold only asks whether it
// passes. Modulate also places the mask by p[4] and p[5], which are window limits for Threshold.
enum class MaskKind { Blend, Threshold, Modulate };

#if defined(__x86_64__) && defined(__GNUC__)
// The target attribute lets these functions use AVX2 while the rest of the file is built for the
// baseline processor, so they may run only after EffectLaneImpl has reported Avx2.
#define ZV_MASK_AVX2 1
#define AVX2 __attribute__((target("avx2")))

// What a row of the vector form needs, fixed for the call.
struct MaskRow {
  MaskKind kind;
  // perPixel means that the source's own alpha counts; opaque makes Threshold take that alpha
  // without scaling it by the amount.
  bool keyed, perPixel, toned, opaque;
  int32_t m;                        // amount, 255 in the opaque mode
  int32_t w[4];                     // the mask weights p0..p3
  int32_t lo, hi, above;            // the threshold window, held within 0..256
  uint32_t key;
  int16_t toneWeight[4], toneOffset[4];
};

// Shifting up and arithmetically back down extends the sign of the low half, as the int16_t cast
// in MaskValue does.
AVX2 inline __m256i LowSigned16(__m256i v) { return _mm256_srai_epi32(_mm256_slli_epi32(v, 16), 16); }
AVX2 inline __m256i Sat16x8(__m256i v) {
  return _mm256_max_epi32(_mm256_min_epi32(v, _mm256_set1_epi32(32767)), _mm256_set1_epi32(-32768));
}
// (v (m + 1) - 1) >> 8, 0 for a zero product.
AVX2 inline __m256i AlphaTimesAmount8(__m256i v, __m256i m1) {
  // 255 with m = 255 gives (255 * 256 - 1) >> 8 = 254. The maximum with zero is needed because a
  // zero product would otherwise become -1.
  return _mm256_srai_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(v, m1), _mm256_set1_epi32(1)),
                                            _mm256_setzero_si256()),
                           8);
}

// Blends 16-bit channels at weight a, 0..255. Weight 0 must give back the destination exactly,
// since the caller stores all eight pixels, including those that are keyed or masked out.
template <int Mode>
AVX2 inline __m256i BlendHalf8(__m256i d, __m256i s, __m256i a) {
  const __m256i one = _mm256_set1_epi16(1), full = _mm256_set1_epi16(256);
  // 255 becomes 128, so the product below reaches at most 32640.
  const __m256i ws = _mm256_srli_epi16(_mm256_add_epi16(a, one), 1);
  const __m256i t = _mm256_srli_epi16(_mm256_mullo_epi16(s, ws), 7);
  // The sum may reach 510, and the difference below may be negative; the caller's saturating pack
  // brings both back to 0..255.
  if constexpr (Mode == BlendAdd) return _mm256_add_epi16(d, t);
  if constexpr (Mode == BlendSubtract) return _mm256_sub_epi16(d, t);
  // ws and wd always add up to 128: a = 100 gives 50 and 78. The mix therefore can't exceed 255.
  const __m256i wd = _mm256_srli_epi16(_mm256_sub_epi16(full, a), 1);
  return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(d, wd), 7), t);
}

// Eight pixels a step: the mask value in 32-bit lanes (each term's low 16
// bits signed, the sums saturated), the toned source, its weight by the
// mask rule or the threshold, then the blend at that weight.  Returns the
// pixels done (a multiple of 8); the caller finishes the row.
template <int Mode>
AVX2 int32_t MaskRowAvx2(const MaskRow& k, const uint32_t* sr, const uint32_t* mr, uint32_t* dr, int32_t n) {
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(0xFF);
  const __m256i w0 = _mm256_set1_epi32(k.w[0]), w1 = _mm256_set1_epi32(k.w[1]), w2 = _mm256_set1_epi32(k.w[2]);
  const __m256i w3 = _mm256_set1_epi32(static_cast<int16_t>(static_cast<uint16_t>(k.w[3])));
  const __m256i m1 = _mm256_set1_epi32(k.m + 1), mv255 = _mm256_set1_epi32(255);
  // AVX2 compares signed lanes only for greater-than, so "at least lo" is tested as "greater than
  // lo - 1", and likewise for above.
  const __m256i lo = _mm256_set1_epi32(k.lo - 1), hi = _mm256_set1_epi32(k.hi), above = _mm256_set1_epi32(k.above - 1);
  const __m256i key = _mm256_set1_epi32(static_cast<int>(k.key));
  const ToneAvx2 tone = MakeToneAvx2(k.toneWeight, k.toneOffset);
  int32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sr + i));
    const __m256i mask = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mr + i));
    const __m256i b = _mm256_and_si256(mask, byte), g = _mm256_and_si256(_mm256_srli_epi32(mask, 8), byte),
                  r = _mm256_and_si256(_mm256_srli_epi32(mask, 16), byte);
    __m256i sum = Sat16x8(_mm256_add_epi32(LowSigned16(_mm256_mullo_epi32(b, w0)), LowSigned16(_mm256_mullo_epi32(g, w1))));
    sum = Sat16x8(_mm256_add_epi32(sum, LowSigned16(_mm256_mullo_epi32(r, w2))));
    sum = Sat16x8(_mm256_add_epi32(sum, w3));
    const __m256i mv = _mm256_max_epi32(_mm256_min_epi32(sum, mv255), zero);
    // These unpacks work within each 128-bit half, and the packs further down use the same order,
    // so pixels return to their places without a permute.
    __m256i cLo = _mm256_unpacklo_epi8(src, zero), cHi = _mm256_unpackhi_epi8(src, zero);
    if (k.toned) {
      cLo = ApplyToneAvx2(cLo, tone);
      cHi = ApplyToneAvx2(cHi, tone);
    }
    // The alpha is read after toning, so a tone that changes the top channel also changes the
    // weight.
    const __m256i ca = _mm256_srli_epi32(_mm256_packus_epi16(cLo, cHi), 24);
    __m256i a;
    if (k.kind == MaskKind::Threshold) {
      const __m256i pass = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(mv, lo), _mm256_cmpgt_epi32(hi, mv)),
                                           _mm256_cmpgt_epi32(mv, above));
      const __m256i base = !k.perPixel ? _mm256_set1_epi32(k.m) : (k.opaque ? ca : AlphaTimesAmount8(ca, m1));
      a = _mm256_and_si256(pass, base);
    } else {
      // The source alpha scales the mask value first and the amount second. Alpha 255 with mask
      // 128 gives 32639 >> 8 = 127, and m = 255 then makes it 126.
      const __m256i vp =
          k.perPixel ? _mm256_srai_epi32(_mm256_max_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(ca, mv), _mm256_set1_epi32(1)), zero), 8)
                     : mv;
      a = AlphaTimesAmount8(vp, m1);
    }
    // The key is matched against the source pixel before toning, as in the scalar loop.
    if (k.keyed) a = _mm256_andnot_si256(_mm256_cmpeq_epi32(src, key), a);
    // Each pixel's weight in its four 16-bit lanes, as the unpacks lay them.
    const __m256i a16 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dr + i));
    const __m256i oLo = BlendHalf8<Mode>(_mm256_unpacklo_epi8(d, zero), cLo, _mm256_unpacklo_epi32(a16, a16));
    const __m256i oHi = BlendHalf8<Mode>(_mm256_unpackhi_epi8(d, zero), cHi, _mm256_unpackhi_epi32(a16, a16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dr + i), _mm256_packus_epi16(oLo, oHi));
  }
  // Up to seven pixels can remain, and the caller continues from this index.
  return i;
}
#undef AVX2
#endif

int32_t DrawThroughMask(MaskKind kind, int32_t dstSurface, const RECT* dstRect, const RECT* clip, int32_t srcSurface,
                        const RECT* srcRect, const RECT* srcBounds, int32_t maskSurface, const int32_t* p,
                        const int32_t* toneOffsets, uint32_t colourKey) {
  if (!p) return 1;
  // Redirected before the checks, the lock and the alias test, so that all of them speak of the
  // same surface.
  maskSurface = RedirectExtraSurface(maskSurface);
  RECT s, d;
  if (!PrepareEffectRects(dstRect, clip, srcRect, srcBounds, &s, &d)) return 1;
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface) || !SurfaceExists(maskSurface)) return 0;
  PixelSurface ss, ds, ms;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds) || !LockPixelSurface(maskSurface, &ms))
    return 0;
  if (!KeepPairInside(&s, &d, ss, ds)) return 1;
  // Mask coordinates of source pixel (x, y): (x + mdx, y + mdy).
  int64_t mdx = 0, mdy = 0;
  // Mask pixel (p[4], p[5]) is tied to the corner of the uncut source rectangle, so clipping
  // doesn't slide the mask. With p[4] = 10 and a left edge of 100, mdx is -90 and source column
  // 120 reads mask column 30.
  if (kind == MaskKind::Modulate) mdx = int64_t{p[4]} - srcRect->left, mdy = int64_t{p[5]} - srcRect->top;
  {
    // The mask's bounds are moved into source coordinates, in 64 bits so that extreme offsets
    // can't wrap.
    const int64_t l = std::max<int64_t>(s.left, -mdx), t = std::max<int64_t>(s.top, -mdy);
    const int64_t r = std::min<int64_t>(s.right, ms.width - mdx), b = std::min<int64_t>(s.bottom, ms.height - mdy);
    if (l >= r || t >= b) return 1;
    // Source and destination map one to one, so each edge loses the same number of pixels. This
    // needs the old s, which is replaced only afterwards.
    d.left += static_cast<int32_t>(l - s.left), d.top += static_cast<int32_t>(t - s.top);
    d.right -= static_cast<int32_t>(s.right - r), d.bottom -= static_cast<int32_t>(s.bottom - b);
    s = RECT{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
  }
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  const int32_t w = s.right - s.left, h = s.bottom - s.top;
  // Read for each kind, so the parameter array must hold seven values even where only Threshold
  // uses these.
  const int32_t lo = p[4], hi = p[5], above = p[6];
  // The batched path reads many pixels before it writes, which would miss results the pixel loop
  // sees when the destination is also being read.
  const bool aliased = srcSurface == dstSurface || maskSurface == dstSurface;
  if (!aliased && EffectLaneImpl() != LaneImpl::Scalar) {
    // Each row's toned source and per-pixel weight first (a key or a closed
    // threshold weighs 0), then the weighted blend four pixels at a time.
    constexpr int32_t kChunk = 256;
    uint32_t colour[kChunk];
    uint8_t weight[kChunk];
#ifdef ZV_MASK_AVX2
    // The AVX2 rows do eight pixels a step; the rest of a row goes below.
    const bool avx2 = EffectLaneImpl() == LaneImpl::Avx2;
    // Mask values lie in 0..255, so holding the limits within 0..256 changes no comparison and
    // keeps the later lo - 1 and above - 1 from overflowing.
    MaskRow row{kind, bs.keyed, !bs.constantAlpha, bs.toned, bs.mode == BlendOpaque,
                bs.mode == BlendOpaque ? 255 : bs.amount, {p[0], p[1], p[2], p[3]},
                std::clamp(lo, 0, 256), std::clamp(hi, 0, 256), std::clamp(above, 0, 256), bs.key, {}, {}};
    for (int i = 0; i < 4; ++i) row.toneWeight[i] = bs.toneWeight[i], row.toneOffset[i] = bs.toneOffset[i];
#endif
    DispatchVariant(bs, [&](auto v) {
      using V = decltype(v);
      const int32_t m = V::mode == BlendOpaque ? 255 : bs.amount;
      for (int32_t j = 0; j < h; ++j) {
        const uint32_t* sr = ss.Row(s.top + j) + s.left;
        const uint32_t* mr = ms.Row(static_cast<int32_t>(s.top + j + mdy)) + (s.left + mdx);
        uint32_t* dr = ds.Row(d.top + j) + d.left;
        int32_t first = 0;
#ifdef ZV_MASK_AVX2
        if (avx2) {
          // The opaque mode shares the BlendAlpha form; its amount of 255 and the row's opaque
          // flag make the difference.
          if constexpr (V::mode == BlendAdd) first = MaskRowAvx2<BlendAdd>(row, sr, mr, dr, w);
          else if constexpr (V::mode == BlendSubtract) first = MaskRowAvx2<BlendSubtract>(row, sr, mr, dr, w);
          else first = MaskRowAvx2<BlendAlpha>(row, sr, mr, dr, w);
        }
#endif
        // Starts after the pixels the AVX2 form has done, or at 0 when it didn't run.
        for (int32_t k0 = first; k0 < w; k0 += kChunk) {
          const int32_t n = std::min(kChunk, w - k0);
          for (int32_t k = 0; k < n; ++k) {
            const uint32_t src = sr[k0 + k];
            const uint32_t c = V::toned ? TonedPixel(src, bs) : src;
            const int32_t mv = MaskValue(mr[k0 + k], p);
            const int32_t ca = static_cast<int32_t>(c >> 24);
            int32_t a;
            if (kind == MaskKind::Threshold) {
              // With lo 100, hi 150 and above 200, a value of 120 passes, 150 and 170 fail, and
              // 200 passes.
              const bool pass = (mv >= lo && mv < hi) || mv >= above;
              a = !V::perPixel ? m : (V::mode == BlendOpaque ? ca : AlphaTimesAmount(ca, m));
              if (!pass) a = 0;
            } else {
              // A zero product is kept apart because (0 - 1) >> 8 would be -1 instead of no
              // weight.
              const int32_t prod = ca * mv;
              a = AlphaTimesAmount(V::perPixel ? (prod == 0 ? 0 : (prod - 1) >> 8) : mv, m);
            }
            // Comes last so that the key overrides whatever weight was worked out.
            if (V::keyed && src == bs.key) a = 0;
            colour[k] = c;
            weight[k] = static_cast<uint8_t>(a);
          }
          BlendAlphaRowSse2(dr + k0, colour, weight, n, bs.mode);
        }
      }
    });
    return 1;
  }
  DispatchVariant(bs, [&](auto v) {
    using V = decltype(v);
    for (int32_t j = 0; j < h; ++j) {
      const uint32_t* sr = ss.Row(s.top + j) + s.left;
      const uint32_t* mr = ms.Row(static_cast<int32_t>(s.top + j + mdy)) + (s.left + mdx);
      uint32_t* dr = ds.Row(d.top + j) + d.left;
      for (int32_t k = 0; k < w; ++k) {
        const int32_t mv = MaskValue(mr[k], p);
        if (kind == MaskKind::Threshold) {
          // A passing pixel is drawn by the colour rule without the mask value; the other kinds
          // hand that value on as a strength.
          if ((mv >= lo && mv < hi) || mv >= above) RuleBPixel<V>(dr + k, sr[k], bs);
        } else {
          RuleMPixel<V>(dr + k, sr[k], mv, bs);
        }
      }
    }
  });
  return 1;
}

}  // namespace

// Reads the mask at the source's own coordinates and uses p[0] to p[3] for its value; extra names
// the mask surface.
int32_t DrawMaskBlend(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t srcSurface,
                      const RECT* srcRect, const RECT* srcBounds, const int32_t*, int32_t extra, int32_t, int32_t,
                      const int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  return DrawThroughMask(MaskKind::Blend, dstSurface, dstRect, clip, srcSurface, srcRect, srcBounds, extra, params,
                         toneOffsets, colourKey);
}

int32_t DrawMaskThreshold(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t srcSurface,
                          const RECT* srcRect, const RECT* srcBounds, const int32_t*, int32_t extra, int32_t, int32_t,
                          const int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  return DrawThroughMask(MaskKind::Threshold, dstSurface, dstRect, clip, srcSurface, srcRect, srcBounds, extra, params,
                         toneOffsets, colourKey);
}

int32_t DrawMaskModulate(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t srcSurface,
                         const RECT* srcRect, const RECT* srcBounds, const int32_t*, int32_t extra, int32_t, int32_t,
                         const int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  return DrawThroughMask(MaskKind::Modulate, dstSurface, dstRect, clip, srcSurface, srcRect, srcBounds, extra, params,
                         toneOffsets, colourKey);
}
