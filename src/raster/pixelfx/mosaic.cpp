// Effect 20: a grid over the cell, each grid cell filled with one colour
// picked at random among samples around its centre.  Sizes and steps below 1,
// more samples than the candidate list holds and grids beyond any surface are
// the limits; they are enforced so no list, surface or loop runs away.
//
// The reference visits every sample of every window.  The other lanes find
// the same candidate from counts, drawing the same Random (count) in the same
// order: a dense grid as mosaic_counted.cpp draws it, a sparse grid here from
// summed counts over the sample area alone, clamped windows taken apart row
// by row.  Either way every grid cell gets the same colour and the random
// sequence ends where the reference leaves it.
#include <algorithm>
#include <cmath>

#include "raster/pixelfx/mosaic_grid.h"
#include "core/core.h"

namespace {

using namespace mosaicgrid;

constexpr int64_t kMaxGridCells = int64_t{1} << 22;

// The candidates of one window, clamped to SR, at most 256 samples taken
// in row order: the reference sampling.
int32_t SampleWindow(const PixelSurface& sample, const RECT& sr, int64_t x0, int64_t y0, const int32_t* p,
                     uint32_t* cand) {
  int32_t n = 0, taken = 0;
  for (int64_t y = y0; y < y0 + p[9] && taken < kCandidates; y += p[11]) {
    const int32_t cy = static_cast<int32_t>(std::clamp<int64_t>(y, sr.top, sr.bottom - 1));
    const uint32_t* row = sample.Row(cy);
    for (int64_t x = x0; x < x0 + p[8] && taken < kCandidates; x += p[10], ++taken) {
      const uint32_t c = row[std::clamp<int64_t>(x, sr.left, sr.right - 1)];
      if (c != static_cast<uint32_t>(p[5])) cand[n++] = c;
    }
  }
  return n;
}

// Candidate counts summed over the lattice of the sample steps: entry
// (x, y) counts the candidates at (x - i sx, y - j sy) inside SR.
struct SummedCounts {
  Scratch<int32_t, 10> store;
  int32_t* at = nullptr;
  int64_t left = 0, top = 0, width = 0, height = 0, sx = 1, sy = 1;
  ~SummedCounts() { Scratch<int32_t, 10>::Give(store); }
  bool Build(const PixelSurface& sample, const RECT& sr, int64_t stepX, int64_t stepY, uint32_t never) {
    left = sr.left, top = sr.top, width = int64_t{sr.right} - sr.left, height = int64_t{sr.bottom} - sr.top;
    sx = stepX, sy = stepY;
    if (width <= 0 || height <= 0 || width * height > kMaxCountedArea) return false;
    at = Scratch<int32_t, 10>::Take(store, size_t(width * height));
    if (!at) return false;
    // Entry (x, y) is the row's running count along its lattice phase plus
    // the entry sy rows up; each phase's count runs on in a register (one
    // read back from the entry just stored would wait on the store).
    for (int64_t y = 0; y < height; ++y) {
      const uint32_t* row = sample.Row(static_cast<int32_t>(top + y)) + left;
      int32_t* out = at + y * width;
      const int32_t* up = y >= sy ? at + (y - sy) * width : nullptr;
      for (int64_t phase = 0; phase < std::min(sx, width); ++phase) {
        int32_t sum = 0;
        if (up) {
          for (int64_t x = phase; x < width; x += sx) sum += row[x] != never, out[x] = sum + up[x];
        } else {
          for (int64_t x = phase; x < width; x += sx) sum += row[x] != never, out[x] = sum;
        }
      }
    }
    return true;
  }
  // The entry at sample position (x, y); 0 left of or above the area.
  int32_t At(int64_t x, int64_t y) const {
    x -= left, y -= top;
    return x < 0 || y < 0 ? 0 : at[y * width + x];
  }
  // Candidates of the lattice rectangle x0..x1, y0..y1 (the last positions).
  int32_t Rect(int64_t x0, int64_t y0, int64_t x1, int64_t y1) const {
    return At(x1, y1) - At(x0 - sx, y1) - At(x1, y0 - sy) + At(x0 - sx, y0 - sy);
  }

};

// How one axis of a window clamps to SR: of its n positions start + i step,
// the first `before` clamp to the first line, [before, inside) lie within,
// the rest clamp to the last line.
struct AxisClamp {
  int64_t before, inside;
  static int64_t Below(int64_t start, int64_t step, int64_t limit, int64_t n) {
    if (start >= limit) return 0;
    return std::min(n, (limit - start + step - 1) / step);
  }
  AxisClamp(int64_t start, int64_t step, int64_t n, int64_t lo, int64_t hi) {
    if (start >= lo && start + (n - 1) * step < hi) {
      before = 0, inside = n;  // the usual window, wholly inside
    } else {
      before = Below(start, step, lo, n);
      inside = std::max(before, Below(start, step, hi, n));
    }
  }
};

// One window from the summed counts.  Across, tl positions clamp to the
// left column, the run [tl, tB) lies inside, the rest clamp to the right
// column; down likewise with the top and bottom rows.  Each row's
// candidates are tl (left column's) + the run's + tr (right column's), and
// the inside rows add up from the counts too.
struct WindowCounts {
  const SummedCounts& c;
  const PixelSurface& sample;
  uint32_t never;
  int64_t x0, y0, sx, sy, nx, ny, L, R, T, B;
  int64_t tl, tB, tr, ul, uB, ur;

  WindowCounts(const SummedCounts& counts, const PixelSurface& s, uint32_t never, int64_t x, int64_t y,
               int64_t across, int64_t down, const AxisClamp& cx, const AxisClamp& cy)
      : c(counts), sample(s), never(never), x0(x), y0(y), sx(counts.sx), sy(counts.sy), nx(across), ny(down) {
    L = c.left, R = c.left + c.width, T = c.top, B = c.top + c.height;
    tl = cx.before, tB = cx.inside, tr = nx - tB;
    ul = cy.before, uB = cy.inside, ur = ny - uB;
  }
  // Candidates of one row of the window, or of its inside rows ya..yb.
  int32_t Rows(int64_t ya, int64_t yb) const {
    int32_t n = 0;
    if (tl) n += static_cast<int32_t>(tl) * c.Rect(L, ya, L, yb);
    if (tB > tl) n += c.Rect(x0 + tl * sx, ya, x0 + (tB - 1) * sx, yb);
    if (tr) n += static_cast<int32_t>(tr) * c.Rect(R - 1, ya, R - 1, yb);
    return n;
  }
  int64_t InsideRow(int64_t u) const { return y0 + u * sy; }
  int32_t Total() const {
    if (ul == 0 && ur == 0) return Rows(y0, InsideRow(ny - 1));
    int32_t n = 0;
    if (ul) n += static_cast<int32_t>(ul) * Rows(T, T);
    if (uB > ul) n += Rows(InsideRow(ul), InsideRow(uB - 1));
    if (ur) n += static_cast<int32_t>(ur) * Rows(B - 1, B - 1);
    return n;
  }
  // The candidate number r (0-based) of row y.
  uint32_t InRow(int64_t y, int32_t r) const {
    const uint32_t* row = sample.Row(static_cast<int32_t>(y));
    if (tl && row[L] != never) {
      if (r < tl) return row[L];
      r -= static_cast<int32_t>(tl);
    }
    if (tB > tl) {
      const int64_t xa = x0 + tl * sx;
      const int32_t run = c.Rect(xa, y, x0 + (tB - 1) * sx, y);
      if (r < run) {
        // The first position of the run whose count so far passes r.
        int64_t a = tl, b = tB - 1;
        while (a < b) {
          const int64_t m = a + (b - a) / 2;
          if (c.Rect(xa, y, x0 + m * sx, y) > r) b = m; else a = m + 1;
        }
        return row[x0 + a * sx];
      }
      r -= run;
    }
    return row[R - 1];
  }
  // The candidate number r of the window, rows first.
  uint32_t Pick(int32_t r, int32_t total) const {
    if (total == nx * ny) {
      // Every position holds a candidate: the pick's place is the pick.
      const int64_t u = r / nx, t = r % nx;
      const int64_t y = u < ul ? T : u < uB ? InsideRow(u) : B - 1;
      const int64_t x = t < tl ? L : t < tB ? x0 + t * sx : R - 1;
      return sample.Row(static_cast<int32_t>(y))[x];
    }
    if (ul) {
      const int32_t top = Rows(T, T);
      if (r < ul * top) return InRow(T, r % top);
      r -= static_cast<int32_t>(ul) * top;
    }
    if (uB > ul) {
      const int64_t ya = InsideRow(ul);
      const int32_t inside = Rows(ya, InsideRow(uB - 1));
      if (r < inside) {
        int64_t a = ul, b = uB - 1;
        while (a < b) {
          const int64_t m = a + (b - a) / 2;
          if (Rows(ya, InsideRow(m)) > r) b = m; else a = m + 1;
        }
        if (a > ul) r -= Rows(ya, InsideRow(a - 1));
        return InRow(InsideRow(a), r);
      }
      r -= inside;
    }
    return InRow(B - 1, r % Rows(B - 1, B - 1));
  }
};

}  // namespace

int32_t DrawMosaic(int32_t dstSurface, const RECT*, const RECT* clip, const int32_t*, int32_t srcSurface, const RECT*,
                   const RECT*, const int32_t*, int32_t extra, int32_t, int32_t, const int32_t* p, const int32_t*,
                   int32_t, uint32_t colourKey) {
  const CellDrawParams* cell = CurrentDrawCell;
  extra = RedirectExtraSurface(extra);
  if (extra < 0 || !SurfaceExists(extra)) return 0;
  if (!p || !cell || !clip) return 1;
  PixelSurface sample;
  if (!LockPixelSurface(extra, &sample)) return 0;
  PixelSurface gate{};
  const bool gated = srcSurface >= 0 && LockPixelSurface(srcSurface, &gate);
  const int32_t W = p[2], H = p[3];
  if (W < 1 || H < 1 || p[10] < 1 || p[11] < 1 || p[8] < 1 || p[9] < 1) return 1;
  const int64_t hw = W / 2, hh = H / 2;
  const auto phase = [](int64_t p0, int64_t size, int64_t half) {
    const int64_t r = (p0 - half) % size;
    return r > 0 ? r - half : r + half;
  };
  const int64_t e = phase(p[0], W, hw), f = phase(p[1], H, hh);
  const int64_t px = cell->x, py = cell->y, sx = cell->srcX, sy = cell->srcY, sw = cell->width, sh = cell->height;
  const int64_t qx = (sw - e + hw + W - 1) / W, qy = (sh - f + hh + H - 1) / H;
  if (qx < 0 || qy < 0 || qx > kMaxGridSteps || qy > kMaxGridSteps) return 1;
  if ((qx + 1) * (qy + 1) > kMaxGridCells) return 1;
  const int64_t ox = px - hw - sx, oy = py - hh - sy;
  const bool inDest = extra == dstSurface;
  const int64_t bx = inDest ? px - sx : 0, by = inDest ? py - sy : 0;
  RECT sr = inDest ? *clip : RECT{static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                                  static_cast<int32_t>(std::clamp<int64_t>(sx + sw, INT32_MIN, INT32_MAX)),
                                  static_cast<int32_t>(std::clamp<int64_t>(sy + sh, INT32_MIN, INT32_MAX))};
  // Clamped sample positions never leave the sample surface.
  if (!IntersectInto(&sr, SurfaceRect(sample))) return 1;

  // Positions a window asks for across and down; more than the candidate
  // list holds leave the windows to the reference sampling.
  const int64_t nx = (int64_t{p[8]} + p[10] - 1) / p[10], ny = (int64_t{p[9]} + p[11] - 1) / p[11];
  const int64_t spanX = (nx - 1) * p[10], spanY = (ny - 1) * p[11], all = nx * ny;
  const uint32_t never = static_cast<uint32_t>(p[5]);
  // A destination the pass holds locked is filled through its pixels, as
  // FillSurfaceRect fills it; any other through FillSurfaceRect.
  const SurfaceSlot* out = GetSurfaceSlot(dstSurface);
  uint32_t* outPixels = out && out->lockedPixels && out->bytesPerPixel == 4
                            ? reinterpret_cast<uint32_t*>(out->lockedPixels)
                            : nullptr;
  const RECT outRect = out ? RECT{0, 0, out->width, out->height} : RECT{0, 0, 0, 0};
  const GridDraw g{&sample, sr, W, H, e, f, qx, qy, sx, sy, sw, sh, bx, by, p[6], p[7], ox, oy, nx, ny, p[10], p[11],
                   never, gated ? &gate : nullptr, p[4], colourKey, *clip, outPixels, out ? out->pitch / 4 : 0,
                   outRect, dstSurface};

  // The counts serve only a sample surface the fills leave alone, and a
  // gate they leave alone: the counted draws test a row's gate pixels
  // before they fill the cells of the row above, where a gate that is the
  // destination would have to see each earlier cell's fill.
  const bool gateFilled = gated && (srcSurface == dstSurface || (outPixels && outPixels == gate.pixels));
  const bool countable = EffectLaneImpl() != LaneImpl::Scalar && all <= kCandidates && extra != dstSurface &&
                         (!outPixels || outPixels != sample.pixels) && !gateFilled;
  // The widened tables pay when the windows sample more than the tables
  // hold; a sparse grid counts over the sample area alone.
  const double widened = (double(sr.right) - sr.left + 2.0 * spanX + 2 + p[10]) *
                         (double(sr.bottom) - sr.top + 2.0 * spanY + 2 + p[11]);
  const bool dense = double(qx + 1) * double(qy + 1) * double(all) > 2 * widened;
  if (countable && dense && DrawCountedGrid(g)) return 1;

  SummedCounts counts;
  const bool counted = countable && counts.Build(sample, sr, p[10], p[11], never);
  const uint32_t across = static_cast<uint32_t>(nx);
  uint32_t cand[kCandidates];
  for (int64_t j = 0; j <= qy; ++j) {
    const int64_t gy = sy + f + j * H;
    // The rows of this grid row's windows clamp alike.
    const AxisClamp down(gy + by + p[7], p[11], ny, sr.top, sr.bottom);
    const bool rowsInside = down.before == 0 && down.inside == ny;
    for (int64_t k = 0; k <= qx; ++k) {
      const int64_t gx = sx + e + k * W;
      if (GatedAway(g, gx, gy)) continue;
      const int64_t y0 = gy + by + p[7], x0 = gx + bx + p[6];
      uint32_t colour;
      if (counted && rowsInside && x0 >= sr.left && x0 + spanX < sr.right) {
        // The usual window, wholly inside: one lattice rectangle.
        const int32_t n = counts.Rect(x0, y0, x0 + spanX, y0 + spanY);
        if (n == 0) continue;
        const int32_t r = static_cast<int32_t>(Random(static_cast<uint32_t>(n)) % static_cast<uint32_t>(n));
        if (n == all) {
          const uint32_t u = static_cast<uint32_t>(r) / across, t = static_cast<uint32_t>(r) - u * across;
          colour = sample.Row(static_cast<int32_t>(y0 + int64_t{u} * p[11]))[x0 + int64_t{t} * p[10]];
        } else {
          const WindowCounts wc(counts, sample, never, x0, y0, nx, ny, AxisClamp(x0, p[10], nx, sr.left, sr.right),
                                down);
          colour = wc.Pick(r, n);
        }
      } else if (counted) {
        const WindowCounts wc(counts, sample, never, x0, y0, nx, ny, AxisClamp(x0, p[10], nx, sr.left, sr.right),
                              down);
        const int32_t n = wc.Total();
        if (n == 0) continue;
        colour = wc.Pick(static_cast<int32_t>(Random(static_cast<uint32_t>(n)) % static_cast<uint32_t>(n)), n);
      } else {
        const int32_t n = SampleWindow(sample, sr, x0, y0, p, cand);
        if (n == 0) continue;
        colour = cand[Random(static_cast<uint32_t>(n)) % static_cast<uint32_t>(n)];
      }
      FillGridCell(g, gx, gy, colour);
    }
  }
  return 1;
}


