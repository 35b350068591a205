// Effects 2, 34 and 35: the source drawn through a third surface whose colour
// becomes one mask value per pixel.  The mask is only read where it exists:
// the drawn area is cut to the part whose mask pixels lie inside the mask.
#include <algorithm>

#include "raster/pixelfx/pixelfx.h"

int32_t MaskValue(uint32_t m, const int32_t* p) {
  // Each term keeps its low 16 bits as a signed number; the sums saturate.
  const int32_t b = static_cast<int32_t>(m & 0xFF), g = static_cast<int32_t>((m >> 8) & 0xFF),
                r = static_cast<int32_t>((m >> 16) & 0xFF);
  const auto term = [](int32_t byte, int32_t w) {
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(byte) * static_cast<uint32_t>(w)));
  };
  int32_t sum = Sat16(term(b, p[0]) + term(g, p[1]));
  sum = Sat16(sum + term(r, p[2]));
  sum = Sat16(sum + static_cast<int16_t>(static_cast<uint16_t>(p[3])));
  return sum < 0 ? 0 : (sum > 255 ? 255 : sum);
}

namespace {

enum class MaskKind { Blend, Threshold, Modulate };

int32_t DrawThroughMask(MaskKind kind, int32_t dstSurface, const RECT* dstRect, const RECT* clip, int32_t srcSurface,
                        const RECT* srcRect, const RECT* srcBounds, int32_t maskSurface, const int32_t* p,
                        const int32_t* toneOffsets, uint32_t colourKey) {
  if (!p) return 1;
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
  if (kind == MaskKind::Modulate) mdx = int64_t{p[4]} - srcRect->left, mdy = int64_t{p[5]} - srcRect->top;
  {
    const int64_t l = std::max<int64_t>(s.left, -mdx), t = std::max<int64_t>(s.top, -mdy);
    const int64_t r = std::min<int64_t>(s.right, ms.width - mdx), b = std::min<int64_t>(s.bottom, ms.height - mdy);
    if (l >= r || t >= b) return 1;
    d.left += static_cast<int32_t>(l - s.left), d.top += static_cast<int32_t>(t - s.top);
    d.right -= static_cast<int32_t>(s.right - r), d.bottom -= static_cast<int32_t>(s.bottom - b);
    s = RECT{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
  }
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  const int32_t w = s.right - s.left, h = s.bottom - s.top;
  const int32_t lo = p[4], hi = p[5], above = p[6];
  const bool aliased = srcSurface == dstSurface || maskSurface == dstSurface;
  if (!aliased && EffectLaneImpl() != LaneImpl::Scalar) {
    // Each row's toned source and per-pixel weight first (a key or a closed
    // threshold weighs 0), then the weighted blend four pixels at a time.
    constexpr int32_t kChunk = 256;
    uint32_t colour[kChunk];
    uint8_t weight[kChunk];
    DispatchVariant(bs, [&](auto v) {
      using V = decltype(v);
      const int32_t m = V::mode == BlendOpaque ? 255 : bs.amount;
      for (int32_t j = 0; j < h; ++j) {
        const uint32_t* sr = ss.Row(s.top + j) + s.left;
        const uint32_t* mr = ms.Row(static_cast<int32_t>(s.top + j + mdy)) + (s.left + mdx);
        uint32_t* dr = ds.Row(d.top + j) + d.left;
        for (int32_t k0 = 0; k0 < w; k0 += kChunk) {
          const int32_t n = std::min(kChunk, w - k0);
          for (int32_t k = 0; k < n; ++k) {
            const uint32_t src = sr[k0 + k];
            const uint32_t c = V::toned ? TonedPixel(src, bs) : src;
            const int32_t mv = MaskValue(mr[k0 + k], p);
            const int32_t ca = static_cast<int32_t>(c >> 24);
            int32_t a;
            if (kind == MaskKind::Threshold) {
              const bool pass = (mv >= lo && mv < hi) || mv >= above;
              a = !V::perPixel ? m : (V::mode == BlendOpaque ? ca : AlphaTimesAmount(ca, m));
              if (!pass) a = 0;
            } else {
              const int32_t prod = ca * mv;
              a = AlphaTimesAmount(V::perPixel ? (prod == 0 ? 0 : (prod - 1) >> 8) : mv, m);
            }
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
