// Effect 29: an integer shown with a digit strip (cells 0..9, minus, plus),
// with sign, fill cells, field width, alignment and spacing; every cell is
// drawn through the plain blits.  The field holds at most 16 cells.
#include <algorithm>
#include <cmath>

#include "raster/shapes/shapes.h"
#include "shell/core/checked.h"

namespace {

// A 32-bit value has at most 10 digits, so only fill cells can reach this limit.
constexpr int32_t kMaxCells = 16;

using checked::Sat32;
int32_t TruncF(double v) { return checked::SatInt(v); }

}  // namespace

// Peels digits off by remainder, then appends sign and fill towards the left. For -42 with width 5
// and fill 0, placement 0 gives 2, 4, 10, 0, 0 (shown 00-42) and placement 1 gives 2, 4, 0, 0, 10
// (shown -0042).
int32_t LayOutNumberCells(const int32_t* p, int32_t cells[16]) {
  const int32_t width = p[0], signMode = p[1], placement = p[2], fill = p[4];
  // Held in 64 bits so that negating INT_MIN below does not overflow.
  const int64_t value = p[6];
  int s = 0;
  uint64_t mag;
  if (value < 0) {
    s = signMode == -1 ? 0 : -1;
    mag = static_cast<uint64_t>(-value);
  } else {
    s = ((signMode == 1 && value != 0) || signMode == 2) ? 1 : 0;
    mag = static_cast<uint64_t>(value);
  }
  int32_t n = 0;
  // The body runs before the test, so zero still yields one digit.
  do {
    cells[n++] = static_cast<int32_t>(mag % 10);
    mag /= 10;
  } while (mag > 0 && n < kMaxCells);
  const int32_t signCell = s < 0 ? 10 : 11;
  // 64 bits: "one cell short of the width" must not wrap for a width of INT_MIN.
  const int64_t cap = std::min(width, kMaxCells);
  const auto put = [&](int32_t c) {
    if (n < kMaxCells) cells[n++] = c;
  };
  bool generalFill = true;
  if (s != 0 && placement == 0) {
    put(signCell);
  } else if (s != 0 && placement == 1) {
    // Padding stops one cell short to leave room for the sign at the far left.
    if (fill >= 0)
      while (n < cap - 1) put(fill);
    put(signCell);
    generalFill = false;
  }
  if (generalFill && fill >= 0)
    while (n < cap) put(fill);
  // Cutting the count drops the leftmost cells: -123 at width 3 loses its sign, and 1234 shows
  // 234. A width of zero or less shows nothing.
  if (n > width) n = std::max(width, 0);
  return n;
}

int32_t DrawNumber(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                   int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                   int32_t extra, int32_t zero10, int32_t zero11, const int32_t* p, const int32_t* toneOffsets,
                   int32_t zero14, uint32_t colourKey) {
  CellDrawParams* cell = CurrentDrawCell;
  if (!p || !cell || !dstRect || !srcRect) return 1;
  int32_t cells[kMaxCells];
  const int32_t n = LayOutNumberCells(p, cells);
  const int32_t spacing = p[5];
  float xo;
  // xo is the leftmost cell's offset. With three cells and spacing 10 it starts at -10 when
  // centred, 0 when p[3] is 2, and otherwise -20, which puts the units digit on the cell's
  // position.
  if (p[3] == 1)
    xo = -(static_cast<float>(n - 1) * static_cast<float>(spacing) * 0.5f);
  else if (p[3] == 2)
    xo = 0.0f;
  else
    xo = static_cast<float>(1 - n) * static_cast<float>(spacing);
  // Each pass works from this copy, so changes to the shared cell do not add up, and it is written
  // back after the loop.
  const CellDrawParams saved = *cell;
  RECT d = *dstRect, s = *srcRect;
  for (int32_t i = n - 1; i >= 0; --i) {
    const int64_t sx = int64_t{saved.srcX} + int64_t{cells[i]} * saved.width;
    cell->srcX = Sat32(sx);
    // Lowering the origin moves the cell right; in the scaled branches the spacing therefore
    // scales too.
    cell->originX = Sat32(int64_t{saved.originX} - TruncF(xo));
    const int64_t w = saved.width, ox = cell->originX, x = cell->x;
    if (cell->scaleX == 1.0f && cell->scaleY == 1.0f) {
      s.left = cell->srcX, s.right = Sat32(sx + w);
      d.left = Sat32(x - ox), d.right = Sat32(x - ox + w);
      BlitSoftware(dstSurface, &d, clip, dstWeights, srcSurface, &s, srcBounds, srcWeights, extra, zero10, zero11, p,
                   toneOffsets, zero14, colourKey);
    } else if (cell->scaleX >= 0) {
      s.left = cell->srcX, s.right = Sat32(sx + w);
      d.left = Sat32(x - TruncF(ox * double{cell->scaleX}));
      d.right = Sat32(int64_t{d.left} + TruncF(w * double{cell->scaleX}));
      BlitSoftwareScaled(dstSurface, &d, clip, dstWeights, srcSurface, &s, srcBounds, srcWeights, extra, zero10, zero11,
                         p, toneOffsets, zero14, colourKey);
    } else {
      // A negative scale mirrors by running the source backwards with an exclusive end: sx = 40
      // and w = 10 give 49 down to 39. The destination still runs left to right.
      s.left = Sat32(sx + w - 1), s.right = Sat32(int64_t{s.left} - w);
      d.left = Sat32(x + TruncF((w - ox) * double{cell->scaleX}) - 1);
      d.right = Sat32(int64_t{d.left} - TruncF(w * double{cell->scaleX}));
      BlitSoftwareScaled(dstSurface, &d, clip, dstWeights, srcSurface, &s, srcBounds, srcWeights, extra, zero10, zero11,
                         p, toneOffsets, zero14, colourKey);
    }
    xo += static_cast<float>(spacing);
  }
  *cell = saved;
  return 1;
}
