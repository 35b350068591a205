// Effect 15: the cell's own picture drawn once for every record of a stamp
// table, at the record's position and scale, through the plain blits.  The
// cell's drawing fields are put back before the call returns.
#include <cmath>
#include <algorithm>
#include <cstring>

#include "raster/shapes/shapes.h"

namespace {

constexpr int32_t kStampRecordSize = 44;

int32_t TruncClamped(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t DrawStampList(int32_t dstSurface, const RECT*, const RECT* clip, const int32_t* dstWeights,
                      int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                      int32_t extra, int32_t zero10, int32_t zero11, const int32_t* p, const int32_t* toneOffsets,
                      int32_t zero14, uint32_t colourKey) {
  CellDrawParams* cell = CurrentDrawCell;
  if (!p || !cell) return 1;
  if (!SurfaceExists(srcSurface)) return 0;
  const CellDrawParams saved = *cell;
  const DataTableView t = LookupDataTable(p[0]);
  const int64_t count = std::min<int64_t>(p[2], RecordsInTable(t, kStampRecordSize, p[1]));
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* r = t.data + kStampRecordSize * (p[1] + i);
    int32_t flags, rotation;
    float f[6];
    std::memcpy(&flags, r, 4);
    std::memcpy(f, r + 4, 24);
    std::memcpy(&rotation, r + 28, 4);
    if (flags < 0) continue;
    cell->x = TruncClamped(f[0] * 65536.0);
    cell->y = TruncClamped(f[1] * 65536.0);
    cell->z = TruncClamped(f[2] * 65536.0);
    cell->orderKey = TruncClamped(f[3] * 65536.0);
    cell->positionScale = 1.0f / 65536.0f;
    cell->scaleX = f[4];
    cell->scaleY = f[5];
    cell->rotationZ = rotation;
    const double ps = cell->positionScale;
    RECT d;
    if (cell->scaleX == 1.0f && cell->scaleY == 1.0f) {
      // The position is truncated on its own, then the whole-pixel origin
      // comes off: a stamp at x = 0.5 with origin 1 lands on -1, not 0.
      d.left = TruncClamped(static_cast<double>(TruncClamped(cell->x * ps)) - cell->originX);
      d.top = TruncClamped(static_cast<double>(TruncClamped(cell->y * ps)) - cell->originY);
      d.right = TruncClamped(static_cast<double>(d.left) + cell->width);
      d.bottom = TruncClamped(static_cast<double>(d.top) + cell->height);
      BlitSoftware(dstSurface, &d, clip, dstWeights, srcSurface, srcRect, srcBounds, srcWeights, extra, zero10, zero11,
                   p, toneOffsets, zero14, colourKey);
    } else {
      d.left = TruncClamped(cell->x * ps - cell->originX * double{cell->scaleX});
      d.top = TruncClamped(cell->y * ps - cell->originY * double{cell->scaleY});
      d.right = TruncClamped(d.left + static_cast<double>(TruncClamped(cell->width * double{cell->scaleX})));
      d.bottom = TruncClamped(d.top + static_cast<double>(TruncClamped(cell->height * double{cell->scaleY})));
      BlitSoftwareScaled(dstSurface, &d, clip, dstWeights, srcSurface, srcRect, srcBounds, srcWeights, extra, zero10,
                         zero11, p, toneOffsets, zero14, colourKey);
    }
  }
  *cell = saved;
  return 1;
}
