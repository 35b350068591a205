// Effect 7: a polyline from a table of points, each scaled by the cell,
// turned and placed at the cell's position, every segment drawn by the thick
// line op of the software table.  Only records the table holds are read;
// point values too large to convert are held at the limit.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/shapes/shapes.h"
#include "core/core.h"

namespace {

constexpr int32_t kLineRecordSize = 24;

int64_t TruncLimited(double v) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -16777216.0, 16777216.0));
}

}  // namespace

int32_t DrawPolyline(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                     int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                     int32_t extra, int32_t zero10, int32_t zero11, const int32_t* p, const int32_t* toneOffsets,
                     int32_t zero14, uint32_t colourKey) {
  const CellDrawParams* cell = CurrentDrawCell;
  if (!p || !cell || p[2] <= 0) return 1;
  const DataTableView t = LookupDataTable(p[0]);
  const int64_t available = RecordsInTable(t, kLineRecordSize, p[1]);
  const int64_t count = std::min<int64_t>(p[2], available);
  const int64_t cs = CosFixed(p[3] & 0xFFFF), sn = SinFixed(p[3] & 0xFFFF);
  const float scaleX = cell->scaleX, scaleY = cell->scaleY;
  const int64_t cx = cell->x, cy = cell->y;
  bool pen = false;
  int32_t penX = 0, penY = 0;
  for (int64_t i = 0; i < count; ++i) {
    const uint8_t* r = t.data + kLineRecordSize * (p[1] + i);
    uint32_t flags;
    float fx, fy;
    std::memcpy(&flags, r, 4);
    std::memcpy(&fx, r + 4, 4);
    std::memcpy(&fy, r + 8, 4);
    if (flags & 0x80000000u) continue;
    const int64_t J = TruncLimited(static_cast<double>(fx * scaleX)), K = TruncLimited(static_cast<double>(scaleY * fy));
    const int32_t X = static_cast<int32_t>(std::clamp<int64_t>(cx + ((J * cs - K * sn) >> 16), INT32_MIN, INT32_MAX));
    const int32_t Y = static_cast<int32_t>(std::clamp<int64_t>(cy + ((J * sn + K * cs) >> 16), INT32_MIN, INT32_MAX));
    if (!pen) {
      pen = true, penX = X, penY = Y;
      continue;
    }
    int32_t seg[EffectParamCount] = {p[4], penX, penY, X, Y, p[5], p[6], p[7]};
    RasterOpTablePointers[0][EffectOpBase + 6](dstSurface, dstRect, clip, dstWeights, srcSurface, srcRect, srcBounds,
                                               srcWeights, extra, zero10, zero11, seg, toneOffsets, zero14, colourKey);
    penX = X, penY = Y;
    if (flags & 1u) return 1;
  }
  return 1;
}
