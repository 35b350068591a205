// Inside the geometry folder: one source row segment drawn at a destination
// column, cut to the clip columns and to the source columns that exist.
#pragma once

#include <algorithm>

#include "raster/effectframe/effectframe.h"

// Draws source pixels srcLeft + k (k = 0..n-1) of source row `sy` onto
// destination row y at column dstLeft + k, for the k whose destination column
// lies in [clipL, clipR) and whose source column lies in [colL, colR).
inline void DrawRowSegment(const PixelSurface& src, const PixelSurface& dst, int32_t sy, int64_t srcLeft,
                           int32_t y, int64_t dstLeft, int64_t n, int64_t clipL, int64_t clipR, int64_t colL,
                           int64_t colR, const BlendSetup& s, bool aliased) {
  const int64_t k0 = std::max<int64_t>({0, clipL - dstLeft, colL - srcLeft});
  const int64_t k1 = std::min<int64_t>({n, clipR - dstLeft, colR - srcLeft});
  if (k0 >= k1) return;
  BlendRowRuleB(dst.Row(y) + (dstLeft + k0), src.Row(sy) + (srcLeft + k0), static_cast<int32_t>(k1 - k0), s, aliased);
}
