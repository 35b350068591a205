// Numbers as a row of digit cells of one sprite, most significant leftmost.
#include <cstdlib>

#include "graphics/d3deffects/d3deffects.h"
#include "shell/core/checked.h"

RasterOp NumberCellQuadOp = nullptr;

NumberLayout LayoutNumber(const int32_t* p) {
  NumberLayout l{};
  // The field is bounded by the cell list: wider fields would write past it.
  const int field = p[0] < 0 ? 0 : (p[0] > kNumberCellMax ? kNumberCellMax : p[0]);
  int64_t v = p[6];
  int sign = 0;
  if (v < 0) {
    if (p[1] != -1) sign = -1;
    v = -v;
  } else if ((p[1] == 1 && v != 0) || p[1] == 2) {
    sign = 1;
  }
  int32_t cells[kNumberCellMax + 12];  // ten digits, a sign, and room to spare
  int count = 0;
  do {
    cells[count++] = static_cast<int32_t>(v % 10);
    v /= 10;
  } while (v > 0);
  const int32_t signCell = sign < 0 ? kNumberMinusCell : kNumberPlusCell;
  bool fill = true;
  if (sign != 0 && p[2] == 0) {
    cells[count++] = signCell;
  } else if (sign != 0 && p[2] == 1) {
    if (p[4] >= 0)
      while (count < field - 1) cells[count++] = p[4];
    cells[count++] = signCell;
    fill = false;
  }
  if (fill && p[4] >= 0)
    while (count < field) cells[count++] = p[4];
  if (count > field) count = field;
  l.count = count;
  for (int i = 0; i < count; ++i) l.cells[i] = cells[i];
  if (p[3] == 1)
    l.startX = -static_cast<float>(count - 1) * static_cast<float>(p[5]) * 0.5f;
  else if (p[3] == 2)
    l.startX = 0;
  else
    l.startX = static_cast<float>(1 - count) * static_cast<float>(p[5]);
  return l;
}

int32_t DrawNumberQuads(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                        int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                        int32_t extra, int32_t zero10, int32_t zero11, const int32_t* params,
                        const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey) {
  CellDrawParams* cell = CurrentDrawCell;
  if (!cell || !params) return cell ? 1 : 0;
  const NumberLayout l = LayoutNumber(params);
  const CellDrawParams saved = *cell;
  float x = l.startX;
  for (int i = l.count - 1; i >= 0; --i) {
    // A fill cell or a width near the int range saturates: the cell falls
    // outside its surface instead of wrapping onto another picture.
    cell->srcX = checked::Sat32(saved.srcX + int64_t{l.cells[i]} * saved.width);
    cell->originX = checked::Sat32(int64_t{saved.originX} - checked::SatInt(x));
    if (NumberCellQuadOp)
      NumberCellQuadOp(dstSurface, dstRect, clip, dstWeights, srcSurface, srcRect, srcBounds, srcWeights, extra,
                       zero10, zero11, params, toneOffsets, zero14, colourKey);
    x += static_cast<float>(params[5]);
  }
  *cell = saved;
  return 1;
}
