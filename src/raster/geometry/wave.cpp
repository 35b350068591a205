// Effect 1: every destination row shifted sideways by one sine wave and fed
// from a source row chosen by a second one.  Rows are clamped to the source
// bounds; source columns outside the bounds or the surface are not drawn.
#include "raster/geometry/geometry.h"
#include "raster/geometry/row_span.h"
#include "core/core.h"

int32_t DrawWaveDistortion(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*,
                           int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t*, int32_t,
                           int32_t, int32_t, const int32_t* p, const int32_t* toneOffsets, int32_t,
                           uint32_t colourKey) {
  if (!p || !dstRect || !srcRect) return 1;
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface)) return 0;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  const RECT S = *srcRect;
  const int64_t sw = int64_t{S.right} - S.left, sh = int64_t{S.bottom} - S.top;
  if (sw <= 0 || sh <= 0) return 1;
  RECT B = srcBounds ? *srcBounds : S;
  if (!IntersectInto(&B, SurfaceRect(ss))) return 1;
  RECT c = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&c, SurfaceRect(ds))) return 1;
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  const bool aliased = srcSurface == dstSurface;
  const int64_t top = dstRect->top, bottom = std::min<int64_t>(top + sh, c.bottom);
  // Rows above the clip only advance the phases: step over them at once.
  const int64_t first = std::max<int64_t>(top, c.top);
  const uint64_t skipped = static_cast<uint64_t>(first - top);
  uint32_t phx = static_cast<uint32_t>(p[1] + skipped * static_cast<uint32_t>(p[2]));
  uint32_t phy = static_cast<uint32_t>(p[4] + skipped * static_cast<uint32_t>(p[5]));
  for (int64_t y = first; y < bottom; ++y) {
    {
      const int64_t sx = (int64_t{SinFixed(static_cast<int32_t>(phx & 0xFFFF))} * p[0]) >> 16;
      const int64_t sy = (int64_t{SinFixed(static_cast<int32_t>(phy & 0xFFFF))} * p[3]) >> 16;
      const int64_t r = std::clamp<int64_t>(S.top + (y - top) - sy, B.top, B.bottom - 1);
      DrawRowSegment(ss, ds, static_cast<int32_t>(r), S.left, static_cast<int32_t>(y), dstRect->left + sx, sw, c.left,
                     c.right, B.left, B.right, bs, aliased);
    }
    phx += static_cast<uint32_t>(p[2]);
    phy += static_cast<uint32_t>(p[5]);
  }
  return 1;
}
