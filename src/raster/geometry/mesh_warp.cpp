// Effect 21: an inverse mesh warp over 16 x 16 destination tiles whose grid
// points carry source positions moved by the vectors of a grid table.  The
// window of grid points must lie inside the table's grid, or nothing is
// drawn; samples are read only inside the cell's source rectangle and the
// source surface.
#include <algorithm>
#include <cstring>

#include "raster/geometry/geometry.h"
#include "raster/geometry/stepping.h"

namespace {

constexpr int32_t kMaxPoints = 256;
constexpr int64_t kPositionLimit = 1 << 24;

// FixedStep(d, 16) by shifts.
inline FixedStepRecord Sixteenth(int32_t d) {
  FixedStepRecord r{0, 0, 0, 0};
  if (d == 0) return r;
  const int32_t mag = d < 0 ? -d : d;
  r.sign = d < 0 ? -1 : 1;
  r.whole = r.sign * (mag >> 4);
  r.fraction = (mag & 15) << 12;
  return r;
}

}  // namespace

int32_t DrawMeshWarp(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t srcSurface,
                     const RECT*, const RECT*, const int32_t*, int32_t, int32_t, int32_t, const int32_t* p,
                     const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  const CellDrawParams* cell = CurrentDrawCell;
  if (!dstRect || !p || !cell) return 1;
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface)) return 0;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  const int32_t c0 = p[1], r0 = p[2], across = p[3], down = p[4];
  if (across < 1 || down < 1 || across >= kMaxPoints || c0 < 0 || r0 < 0) return 1;
  const DataTableView t = LookupDataTable(p[0]);
  if (!t.data || t.size < 4) return 1;
  uint16_t colsU;
  int16_t rowsS;
  std::memcpy(&colsU, t.data, 2);
  std::memcpy(&rowsS, t.data + 2, 2);
  const int64_t cols = colsU, rows = rowsS;
  if (int64_t{c0} + across >= cols || int64_t{r0} + down >= rows || 4 + 4 * cols * rows > t.size) return 1;
  const auto vec = [&](int64_t r, int64_t k, int32_t* vx, int32_t* vy) {
    int16_t xy[2];
    std::memcpy(xy, t.data + 4 + 4 * ((r0 + r) * cols + (c0 + k)), 4);
    *vx = xy[0], *vy = xy[1];
  };
  const int64_t SX0 = cell->srcX, SY0 = cell->srcY;
  const int64_t SX1 = SX0 + cell->width, SY1 = SY0 + cell->height;
  const int64_t uLo = std::max<int64_t>(SX0, 0), uHi = std::min<int64_t>(SX1, ss.width);
  const int64_t vLo = std::max<int64_t>(SY0, 0), vHi = std::min<int64_t>(SY1, ss.height);
  const auto point = [&](int64_t r, int64_t k, int32_t* x, int32_t* y) {
    int32_t vx, vy;
    vec(r, k, &vx, &vy);
    *x = static_cast<int32_t>(std::clamp<int64_t>(SX0 + p[5] + 16 * k + vx, -kPositionLimit, kPositionLimit));
    *y = static_cast<int32_t>(std::clamp<int64_t>(SY0 + p[6] + 16 * r + vy, -kPositionLimit, kPositionLimit));
  };
  RECT cl = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&cl, SurfaceRect(ds))) return 1;
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  const bool aliased = srcSurface == dstSurface;
  // The reference steps every pixel from the grid's left edge; the other
  // lanes start each row at its first tile on screen.
  const bool walkAll = EffectLaneImpl() == LaneImpl::Scalar;
  const int64_t DL = dstRect->left, DT = dstRect->top;
  const int64_t XE = DL + 16 * int64_t{across}, YE = DT + 16 * int64_t{down};
  int32_t px[kMaxPoints], py[kMaxPoints];
  FixedStepRecord ex[kMaxPoints], ey[kMaxPoints];
  for (int32_t k = 0; k <= across; ++k) point(0, k, &px[k], &py[k]);
  int64_t y = DT;
  for (int32_t r = 0; r < down; ++r) {
    if (y >= YE || y >= cl.bottom) break;
    if (y + 16 <= cl.top) {
      // A tile row wholly above the clip ends exactly on the next grid row.
      for (int32_t k = 0; k <= across; ++k) point(r + 1, k, &px[k], &py[k]);
      y += 16;
      continue;
    }
    for (int32_t k = 0; k <= across; ++k) {
      int32_t nx, ny;
      point(r + 1, k, &nx, &ny);
      ex[k] = Sixteenth(nx - px[k]);
      ey[k] = Sixteenth(ny - py[k]);
    }
    for (int32_t j = 0; j < 16; ++j, ++y) {
      if (y >= YE || y >= cl.bottom) return 1;
      if (y >= cl.top && walkAll) {
        RuleBRowGather row(ds.Row(static_cast<int32_t>(y)), bs, aliased);
        int32_t a = px[0], b = py[0];
        int64_t x = DL;
        for (int32_t k = 0; k < across && x < XE; ++k) {
          if (x >= cl.right) break;
          FixedStepRecord sx = Sixteenth(px[k + 1] - px[k]), sy = Sixteenth(py[k + 1] - py[k]);
          for (int32_t i = 0; i < 16; ++i, ++x) {
            if (x >= XE || x >= cl.right) break;
            if (x >= cl.left && a >= uLo && a < uHi && b >= vLo && b < vHi)
              row.Put(static_cast<int32_t>(x), ss.Row(b) + a);
            AdvanceFixedStep(&a, &sx);
            AdvanceFixedStep(&b, &sy);
          }
        }
      } else if (y >= cl.top) {
        // Each tile starts at its grid points exactly: tiles off the clip
        // are passed over, and a tile's pixels that are shown and read the
        // source are found in closed form.
        uint32_t* const dstRow = ds.Row(static_cast<int32_t>(y));
        const int32_t kFirst = static_cast<int32_t>(std::clamp<int64_t>((int64_t{cl.left} - DL) / 16, 0, across));
        for (int32_t k = kFirst; k < across; ++k) {
          const int64_t x = DL + 16 * int64_t{k};
          if (x >= cl.right || x >= XE) break;
          const FixedStepRecord sx = Sixteenth(px[k + 1] - px[k]), sy = Sixteenth(py[k + 1] - py[k]);
          const int64_t i0 = std::max<int64_t>(0, cl.left - x), i1 = std::min<int64_t>(16, cl.right - x);
          int64_t a0, a1, b0, b1;
          StepsInside(px[k], sx, i0, i1, uLo, uHi, &a0, &a1);
          StepsInside(py[k], sy, i0, i1, vLo, vHi, &b0, &b1);
          const int64_t first = std::max(a0, b0), end = std::min(a1, b1);
          if (first < end)
            DrawSteppedRun(ss, dstRow, x + first, end - first, static_cast<int32_t>(px[k] + SteppedBy(sx, first)),
                           static_cast<int32_t>(py[k] + SteppedBy(sy, first)), SteppedRecord(sx, first),
                           SteppedRecord(sy, first), bs, aliased);
        }
      }
      for (int32_t k = 0; k <= across; ++k) {
        AdvanceFixedStep(&px[k], &ex[k]);
        AdvanceFixedStep(&py[k], &ey[k]);
      }
    }
  }
  return 1;
}
