// Effect 17: the source reduced 2:1, each destination pixel the mean of a
// 2 x 2 block with key-coloured pixels counted as the destination pixel.
// While text smoothing is off, the top-left quarter is blitted at 1:1.
#include <algorithm>

#include "raster/pixelfx/pixelfx.h"
#include "shell/core/checked.h"

namespace {

using checked::Sat32;

int64_t CeilHalf(int64_t a) { return a >= 0 ? (a + 1) / 2 : -((-a) / 2); }
int64_t FloorHalf(int64_t a) { return a >= 0 ? a / 2 : -((-a + 1) / 2); }

}  // namespace

int32_t DrawHalfSize(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                     int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                     int32_t extra, int32_t zero10, int32_t zero11, const int32_t* params, const int32_t* toneOffsets,
                     int32_t zero14, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 1;
  const int32_t sl = srcRect->left, st = srcRect->top;
  const int32_t hw = static_cast<int32_t>((int64_t{srcRect->right} - sl) / 2);
  const int32_t hh = static_cast<int32_t>((int64_t{srcRect->bottom} - st) / 2);
  const int32_t dl = dstRect->left, dt = dstRect->top;
  // Rectangles near the int range saturate: a cell near INT_MAX stays at
  // the far edge and is clipped away instead of wrapping round.
  RECT D{dl, dt, Sat32(int64_t{dl} + hw), Sat32(int64_t{dt} + hh)};
  if (TextSmoothingIsOff()) {
    const RECT quarter{sl, st, Sat32(int64_t{sl} + hw), Sat32(int64_t{st} + hh)};
    return BlitSoftware(dstSurface, &D, clip, dstWeights, srcSurface, &quarter, srcBounds, srcWeights, extra, zero10,
                        zero11, params, toneOffsets, zero14, colourKey);
  }
  if (hw <= 0 || hh <= 0) return 1;
  RECT L{0, 0, hw, hh};
  if (srcBounds) {
    // Only blocks whose four pixels lie inside the bounds.
    const int64_t l = std::max<int64_t>(0, CeilHalf(int64_t{srcBounds->left} - sl));
    const int64_t t = std::max<int64_t>(0, CeilHalf(int64_t{srcBounds->top} - st));
    const int64_t r = std::min<int64_t>(hw, FloorHalf(int64_t{srcBounds->right} - sl));
    const int64_t b = std::min<int64_t>(hh, FloorHalf(int64_t{srcBounds->bottom} - st));
    if (l >= r || t >= b) return 1;
    D = RECT{Sat32(D.left + l), Sat32(D.top + t), Sat32(D.right - (hw - r)), Sat32(D.bottom - (hh - b))};
    L = RECT{static_cast<int32_t>(l), static_cast<int32_t>(t), static_cast<int32_t>(r), static_cast<int32_t>(b)};
  }
  if (clip && !ClipRectPair(&L, &D, clip)) return 1;
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface)) return 0;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  // Blocks and destination pixels that lie inside both surfaces.
  const int64_t i0 = std::max<int64_t>({L.left, CeilHalf(-int64_t{sl}), int64_t{L.left} - D.left});
  const int64_t i1 = std::min<int64_t>({L.right, FloorHalf(int64_t{ss.width} - sl), int64_t{L.left} + ds.width - D.left});
  const int64_t j0 = std::max<int64_t>({L.top, CeilHalf(-int64_t{st}), int64_t{L.top} - D.top});
  const int64_t j1 = std::min<int64_t>({L.bottom, FloorHalf(int64_t{ss.height} - st), int64_t{L.top} + ds.height - D.top});
  const uint32_t key = colourKey;
  for (int64_t j = j0; j < j1; ++j) {
    const uint32_t* r0 = ss.Row(static_cast<int32_t>(st + 2 * j)) + sl;
    const uint32_t* r1 = r0 + ss.stride;
    uint32_t* dr = ds.Row(static_cast<int32_t>(D.top + (j - L.top))) + (int64_t{D.left} - L.left);
    for (int64_t i = i0; i < i1; ++i) {
      const uint32_t px[4] = {r0[2 * i], r0[2 * i + 1], r1[2 * i], r1[2 * i + 1]};
      int32_t sum[4] = {0, 0, 0, 0}, n = 0;
      for (uint32_t q : px) {
        if (q == key) continue;
        ++n;
        for (int c = 0; c < 4; ++c) sum[c] += static_cast<int32_t>((q >> (8 * c)) & 0xFF);
      }
      if (n == 0) continue;
      const uint32_t d = dr[i];
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        const int32_t v = (sum[c] + (4 - n) * static_cast<int32_t>((d >> (8 * c)) & 0xFF)) >> 2;
        out |= static_cast<uint32_t>(v) << (8 * c);
      }
      dr[i] = out;
    }
  }
  return 1;
}
