// Effect 22: rows drawn, skipped or shifted by the entries of a raster table.
// Rows whose entry the table does not hold are not drawn; source columns
// outside the bounds or the surface are not read.
#include <cstring>

#include "raster/geometry/geometry.h"
#include "raster/geometry/row_span.h"

int32_t DrawRowShift(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t srcSurface,
                     const RECT* srcRect, const RECT* srcBounds, const int32_t*, int32_t, int32_t, int32_t,
                     const int32_t* p, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!p || !dstRect || !srcRect) return 1;
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface)) return 0;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  const RECT S = *srcRect;
  const int64_t w = int64_t{S.right} - S.left, h = int64_t{S.bottom} - S.top;
  if (w <= 0 || h <= 0) return 1;
  RECT B = srcBounds ? *srcBounds : S;
  if (!IntersectInto(&B, SurfaceRect(ss))) return 1;
  RECT c = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&c, SurfaceRect(ds))) return 1;
  const DataTableView t = LookupDataTable(p[0]);
  const int64_t entries = t.data ? t.size / 6 : 0;
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  const bool aliased = srcSurface == dstSurface;
  const int64_t top = dstRect->top, bottom = std::min<int64_t>(top + h, c.bottom);
  // Rows above the clip use up their entries: start there at once.
  for (int64_t y = std::max<int64_t>(top, c.top); y < bottom; ++y) {
    const int64_t e = int64_t{p[1]} + (y - top);
    if (e < 0 || e >= entries) continue;
    int16_t f[3];
    std::memcpy(f, t.data + 6 * e, 6);
    if (f[2] < p[2] || f[2] > p[3]) continue;
    const bool shifted = f[2] >= p[4] && f[2] <= p[5];
    const int64_t dx = shifted ? f[0] : 0, row = shifted ? y - f[1] : y;
    const int64_t sr = std::clamp<int64_t>(S.top + (row - top), B.top, B.bottom - 1);
    DrawRowSegment(ss, ds, static_cast<int32_t>(sr), S.left, static_cast<int32_t>(y), dstRect->left + dx, w, c.left,
                   c.right, B.left, B.right, bs, aliased);
  }
  return 1;
}
