// Effect 0: a rectangle of the source's size filled with colour p0 by the
// colour rule.
#include <emmintrin.h>

#include "raster/pixelfx/pixelfx.h"

// Fills a rectangle with one colour blended over what is there. FillColourRect takes the position
// from dstRect and the size from srcRect, cuts the result to the clip and the surface, and works
// out the toned, scaled colour and the destination weight once. Each row then goes to FillRowSse2
// or FillRowScalar; the vector form hands its last zero to three pixels to the scalar one.
void FillRowScalar(uint32_t* dst, int32_t n, const PixelLanes& cs, int32_t wd, int32_t mode) {
  for (int32_t k = 0; k < n; ++k) dst[k] = BlendScaledLanes(dst[k], cs, wd, mode);
}

void FillRowSse2(uint32_t* dst, int32_t n, const PixelLanes& cs, int32_t wd, int32_t mode) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i c = _mm_set_epi16(cs.v[3], cs.v[2], cs.v[1], cs.v[0], cs.v[3], cs.v[2], cs.v[1], cs.v[0]);
  const __m128i w = _mm_set1_epi16(static_cast<int16_t>(wd));
  int32_t k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + k));
    __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
    if (mode == BlendAdd) {
      // Adding and subtracting leave the destination unweighted, so wd plays no part here; the
      // pack below clamps the result to 0..255.
      lo = _mm_adds_epi16(lo, c), hi = _mm_adds_epi16(hi, c);
    } else if (mode == BlendSubtract) {
      lo = _mm_subs_epi16(lo, c), hi = _mm_subs_epi16(hi, c);
    } else {
      // With w at most 128 the product is at most 255 * 128 = 32640, which fits a signed lane.
      lo = _mm_adds_epi16(_mm_srai_epi16(_mm_mullo_epi16(lo, w), 7), c);
      hi = _mm_adds_epi16(_mm_srai_epi16(_mm_mullo_epi16(hi, w), 7), c);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_packus_epi16(lo, hi));
  }
  FillRowScalar(dst + k, n - k, cs, wd, mode);
}

int32_t FillColourRect(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t,
                       const RECT* srcRect, const RECT*, const int32_t*, int32_t, int32_t, int32_t,
                       const int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t) {
  if (!dstRect || !srcRect || !params) return 1;
  RECT s = *srcRect;
  RECT d{dstRect->left, dstRect->top, static_cast<int32_t>(int64_t{dstRect->left} + (int64_t{s.right} - s.left)),
         static_cast<int32_t>(int64_t{dstRect->top} + (int64_t{s.bottom} - s.top))};
  if (RectEmpty(s) || RectEmpty(d)) return 1;
  if (clip && !ClipRectPair(&s, &d, clip)) return 1;
  if (!SurfaceExists(dstSurface)) return 0;
  PixelSurface ds;
  if (!LockPixelSurface(dstSurface, &ds)) return 0;
  if (!IntersectInto(&d, SurfaceRect(ds))) return 1;
  const BlendSetup bs = CellBlendSetup(toneOffsets, ColourKeyNone);
  PixelLanes c = UnpackLanes(static_cast<uint32_t>(params[0]));
  // Toning comes before the alpha is taken, because ColourRuleAlpha is given the toned top
  // channel.
  if (bs.toned) c = ToneLanes(c, bs);
  const int32_t a = ColourRuleAlpha(bs, c.v[3]);
  const PixelLanes cs = ScaleLanes(c, a);
  // The destination's share in 128ths: a = 0 gives 128 and keeps it whole, a = 128 gives 64, a =
  // 255 gives 0.
  const int32_t wd = (256 - a) >> 1;
  const bool simd = EffectLaneImpl() != LaneImpl::Scalar;
  for (int32_t y = d.top; y < d.bottom; ++y) {
    uint32_t* row = ds.Row(y) + d.left;
    if (simd)
      FillRowSse2(row, d.right - d.left, cs, wd, bs.mode);
    else
      FillRowScalar(row, d.right - d.left, cs, wd, bs.mode);
  }
  return 1;
}
