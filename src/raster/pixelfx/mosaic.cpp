// Effect 20: a grid over the cell, each grid cell filled with one colour
// picked at random among samples around its centre.  Sizes and steps below 1,
// more samples than the candidate list holds and grids beyond the screen are
// the limits; they are enforced so no list, surface or loop runs away.
#include <algorithm>

#include "raster/pixelfx/pixelfx.h"
#include "shell/core/core.h"

namespace {

constexpr int32_t kCandidates = 256;
constexpr int64_t kMaxGridSteps = 4096;
constexpr int64_t kMaxGridCells = int64_t{1} << 20;
constexpr int64_t kMaxSamples = int64_t{1} << 24;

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
  const int64_t perCell = std::min<int64_t>(kCandidates, ((int64_t{p[8]} + p[10] - 1) / p[10]) *
                                                            ((int64_t{p[9]} + p[11] - 1) / p[11]));
  if ((qx + 1) * (qy + 1) > kMaxGridCells || (qx + 1) * (qy + 1) * std::max<int64_t>(perCell, 1) > kMaxSamples)
    return 1;
  const int64_t ox = px - hw - sx, oy = py - hh - sy;
  const bool inDest = extra == dstSurface;
  const int64_t bx = inDest ? px - sx : 0, by = inDest ? py - sy : 0;
  RECT sr = inDest ? *clip : RECT{static_cast<int32_t>(sx), static_cast<int32_t>(sy),
                                  static_cast<int32_t>(std::clamp<int64_t>(sx + sw, INT32_MIN, INT32_MAX)),
                                  static_cast<int32_t>(std::clamp<int64_t>(sy + sh, INT32_MIN, INT32_MAX))};
  // Clamped sample positions never leave the sample surface.
  if (!IntersectInto(&sr, SurfaceRect(sample))) return 1;
  uint32_t cand[kCandidates];
  for (int64_t j = 0; j <= qy; ++j) {
    const int64_t gy = sy + f + j * H;
    for (int64_t k = 0; k <= qx; ++k) {
      const int64_t gx = sx + e + k * W;
      if (gated) {
        const bool inside = gx >= sx && gx < sx + sw && gy >= sy && gy < sy + sh;
        const int32_t t = inside ? -1 : p[4];
        if (t == 0) continue;
        if (t < 0) {
          // A centre outside the gate surface counts as a key pixel.
          if (gx < 0 || gy < 0 || gx >= gate.width || gy >= gate.height) continue;
          if (gate.Row(static_cast<int32_t>(gy))[gx] == colourKey) continue;
        }
      }
      // At most 256 samples are taken in a window, whatever it asks for.
      int32_t n = 0, taken = 0;
      const int64_t y0 = gy + by + p[7], x0 = gx + bx + p[6];
      for (int64_t y = y0; y < y0 + p[9] && taken < kCandidates; y += p[11]) {
        const int32_t cy = static_cast<int32_t>(std::clamp<int64_t>(y, sr.top, sr.bottom - 1));
        const uint32_t* row = sample.Row(cy);
        for (int64_t x = x0; x < x0 + p[8] && taken < kCandidates; x += p[10], ++taken) {
          const uint32_t c = row[std::clamp<int64_t>(x, sr.left, sr.right - 1)];
          if (c != static_cast<uint32_t>(p[5])) cand[n++] = c;
        }
      }
      if (n == 0) continue;
      const uint32_t colour = cand[Random(static_cast<uint32_t>(n)) % static_cast<uint32_t>(n)];
      RECT r{static_cast<int32_t>(std::clamp<int64_t>(gx + ox, INT32_MIN, INT32_MAX)),
             static_cast<int32_t>(std::clamp<int64_t>(gy + oy, INT32_MIN, INT32_MAX)),
             static_cast<int32_t>(std::clamp<int64_t>(gx + ox + W, INT32_MIN, INT32_MAX)),
             static_cast<int32_t>(std::clamp<int64_t>(gy + oy + H, INT32_MIN, INT32_MAX))};
      if (!IntersectInto(&r, *clip)) continue;
      FillSurfaceRect(dstSurface, &r, colour);
    }
  }
  return 1;
}
