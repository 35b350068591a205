// Effect 19: every source pixel picks a colour from a colour table, drawn by
// the weights rule.  The index is clamped to the entries the table really
// holds, so no parameter reads outside it.
#include <algorithm>
#include <cstring>

#include "raster/pixelfx/pixelfx.h"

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
  const int64_t limit = std::min<int64_t>(p[1], t.size / 4);
  if (!t.data || limit < 1) return 1;
  const uint32_t mask = static_cast<uint32_t>(p[2]);
  const int32_t shift = p[3] & 31;
  const int64_t base = p[4];
  int32_t ws[4], wd[4], off[4];
  for (int i = 0; i < 4; ++i) {
    ws[i] = (Sat16(srcWeights[i]) + 1) >> 1;
    wd[i] = (Sat16(dstWeights[i]) + 1) >> 1;
    off[i] = toneOffsets ? Sat16(toneOffsets[i]) : 0;
  }
  const int32_t w = s.right - s.left;
  for (int32_t y = 0; y < s.bottom - s.top; ++y) {
    const uint32_t* sr = ss.Row(s.top + y) + s.left;
    uint32_t* dr = ds.Row(d.top + y) + d.left;
    for (int32_t k = 0; k < w; ++k) {
      int64_t i = static_cast<int64_t>((sr[k] & mask) >> shift) + base;
      i = i < 0 ? 0 : (i >= limit ? limit - 1 : i);
      uint32_t c;
      std::memcpy(&c, t.data + 4 * i, 4);
      if (c == colourKey) continue;
      const uint32_t dp = dr[k];
      uint32_t out = 0;
      for (int l = 0; l < 4; ++l) {
        const int32_t cl = static_cast<int32_t>((c >> (8 * l)) & 0xFF), dl = static_cast<int32_t>((dp >> (8 * l)) & 0xFF);
        int32_t x = Sat16(Sat16(Sat16((cl * ws[l]) >> 7) + Sat16((dl * wd[l]) >> 7)) + off[l]);
        x = x < 0 ? 0 : (x > 255 ? 255 : x);
        out |= static_cast<uint32_t>(x) << (8 * l);
      }
      dr[k] = out;
    }
  }
  return 1;
}
