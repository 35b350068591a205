// Effect 32: the rhombus inscribed in the destination rectangle filled with
// the cell's tone colour, blended by that colour's own alpha byte.
#include <algorithm>

#include "raster/shapes/shapes.h"

// Scan-fills the rhombus in two halves, the top one widening and the bottom one narrowing, with
// row ends found by integer division. Returns 0 only when the destination surface is missing or
// cannot be locked; drawing nothing still returns 1.
int32_t FillDiamond(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t,
                    const RECT* srcRect, const RECT*, const int32_t*, int32_t, int32_t, int32_t, const int32_t*,
                    const int32_t*, int32_t, uint32_t) {
  const CellDrawParams* cell = CurrentDrawCell;
  if (!dstRect || !srcRect || !cell) return 1;
  // This rectangle, the destination corner plus the source size, serves only as an early
  // visibility test; the shape itself is sized from dstRect.
  RECT vis{dstRect->left, dstRect->top,
           static_cast<int32_t>(std::clamp<int64_t>(int64_t{dstRect->left} + srcRect->right - srcRect->left, INT32_MIN, INT32_MAX)),
           static_cast<int32_t>(std::clamp<int64_t>(int64_t{dstRect->top} + srcRect->bottom - srcRect->top, INT32_MIN, INT32_MAX))};
  if (RectEmpty(vis)) return 1;
  RECT copy = *srcRect;
  if (clip && !ClipRectPair(&copy, &vis, clip)) return 1;
  if (!SurfaceExists(dstSurface)) return 0;
  PixelSurface ds;
  if (!LockPixelSurface(dstSurface, &ds)) return 0;
  RECT c = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&c, SurfaceRect(ds))) return 1;
  const int64_t L = dstRect->left, T = dstRect->top;
  // Halves round down, so an odd side leaves its last row or column unpainted: height 9 gives hh =
  // 4 and 8 rows.
  const int64_t hw = (int64_t{dstRect->right} - L) / 2, hh = (int64_t{dstRect->bottom} - T) / 2;
  if (hh <= 0 || hw <= 0) return 1;
  const uint32_t colour = cell->toneColour;
  const int32_t a = static_cast<int32_t>(colour >> 24);
  const int32_t mode = cell->blendMode;
  const auto span = [&](int64_t y, int64_t from, int64_t to) {
    const int64_t x0 = std::max<int64_t>(L + from, c.left), x1 = std::min<int64_t>(L + to, c.right);
    uint32_t* row = ds.Row(static_cast<int32_t>(y));
    for (int64_t x = x0; x < x1; ++x) {
      if (mode == BlendAdd)
        row[x] = BlendAt<BlendAdd>(row[x], colour, a);
      else if (mode == BlendSubtract)
        row[x] = BlendAt<BlendSubtract>(row[x], colour, a);
      else
        row[x] = BlendAt<BlendAlpha>(row[x], colour, a);
    }
  };
  // Starting at the clip's top avoids stepping through hidden rows. With hw = hh = 4, row 0 covers
  // columns 4 to 5 and row 3 covers 1 to 8, right end excluded.
  for (int64_t i = std::max<int64_t>(0, c.top - T); i < hh; ++i) {
    const int64_t y = T + i;
    if (y >= c.bottom) break;
    if (y < c.top) continue;
    span(y, (hw * (hh - i)) / hh, hw + (hw * (i + 1)) / hh);
  }
  // Mirrors the top half, so j = 0 repeats its widest row.
  for (int64_t j = std::max<int64_t>(0, c.top - T - hh); j < hh; ++j) {
    const int64_t y = T + hh + j;
    if (y >= c.bottom) break;
    if (y < c.top) continue;
    span(y, (hw * (j + 1)) / hh, hw + (hw * (hh - j)) / hh);
  }
  return 1;
}
