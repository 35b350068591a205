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

#ifdef ZV_STEPPED_AVX2
// One destination row of the AVX2 lanes, tiles kFirst..kEnd-1: each tile's
// samples found sixteen at a time from its grid points in closed form
// (pixel i reads start + sign floor (i |d| / 16) on each axis) and gathered
// into one run of neighbouring pixels, which the rule B kernel blends at
// once; a tile whose shown or readable pixels leave a gap ends the run.
// Every sample lies in the surface and its offset fits 32 bits (the caller
// checks the surface's size); positions stay within 2^24, so i |d| fits too.
__attribute__((target("avx2"))) void MeshRowAvx2(const PixelSurface& ss, uint32_t* dstRow, const int32_t* px,
                                                 const int32_t* py, int32_t kFirst, int32_t kEnd, int64_t DL,
                                                 const RECT& cl, int64_t uLo, int64_t uHi, int64_t vLo, int64_t vHi,
                                                 const BlendSetup& bs) {
  constexpr int32_t kPad = 16, kRun = 1024;
  alignas(32) uint32_t buf[kPad + kRun + 16];
  int32_t runLen = 0;
  int64_t runStart = 0;
  const auto flush = [&] {
    BlendRowRuleB(dstRow + runStart, buf + kPad, runLen, bs, false);
    runLen = 0;
  };
  const __m256i lane0 = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), lane8 = _mm256_add_epi32(lane0, _mm256_set1_epi32(8));
  const __m256i stride = _mm256_set1_epi32(ss.stride);
  const int* const pixels = reinterpret_cast<const int*>(ss.pixels);
  for (int32_t k = kFirst; k < kEnd; ++k) {
    const int64_t x = DL + 16 * int64_t{k};
    if (x >= cl.right) break;
    const int32_t dxa = px[k + 1] - px[k], dya = py[k + 1] - py[k];
    const int32_t magX = dxa < 0 ? -dxa : dxa, magY = dya < 0 ? -dya : dya;
    const int32_t sgnX = (dxa > 0) - (dxa < 0), sgnY = (dya > 0) - (dya < 0);
    const auto at = [](int32_t start, int32_t sgn, int32_t mag, int64_t i) {
      return start + sgn * ((i * mag) >> 4);
    };
    const int64_t i0 = std::max<int64_t>(0, cl.left - x), i1 = std::min<int64_t>(16, cl.right - x);
    int64_t first = i0, end = i1;
    // The positions move one way across a tile: both ends inside means all.
    const int64_t ax = at(px[k], sgnX, magX, i0), bx = at(px[k], sgnX, magX, i1 - 1);
    const int64_t ay = at(py[k], sgnY, magY, i0), by = at(py[k], sgnY, magY, i1 - 1);
    if (!(ax >= uLo && ax < uHi && bx >= uLo && bx < uHi && ay >= vLo && ay < vHi && by >= vLo && by < vHi)) {
      int64_t a0, a1, b0, b1;
      StepsInside(px[k], Sixteenth(dxa), i0, i1, uLo, uHi, &a0, &a1);
      StepsInside(py[k], Sixteenth(dya), i0, i1, vLo, vHi, &b0, &b1);
      first = std::max(a0, b0), end = std::min(a1, b1);
    }
    if (first >= end) continue;
    if (runLen > 0 && (x + first != runStart + runLen || runLen + 16 > kRun)) flush();
    if (runLen == 0) runStart = x + first;
    const __m256i lo = _mm256_set1_epi32(static_cast<int32_t>(first) - 1), hi = _mm256_set1_epi32(static_cast<int32_t>(end));
    const auto sample = [&](__m256i lane) __attribute__((target("avx2"))) {
      const __m256i a = _mm256_add_epi32(
          _mm256_set1_epi32(px[k]),
          _mm256_sign_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(lane, _mm256_set1_epi32(magX)), 4), _mm256_set1_epi32(sgnX)));
      const __m256i b = _mm256_add_epi32(
          _mm256_set1_epi32(py[k]),
          _mm256_sign_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(lane, _mm256_set1_epi32(magY)), 4), _mm256_set1_epi32(sgnY)));
      const __m256i use = _mm256_and_si256(_mm256_cmpgt_epi32(lane, lo), _mm256_cmpgt_epi32(hi, lane));
      return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), pixels, _mm256_add_epi32(_mm256_mullo_epi32(b, stride), a),
                                         use, 4);
    };
    // Lane i lands at run position runLen + i - first: lanes before `first`
    // fall into the pad (a run only continues across a tile from its pixel 0).
    uint32_t* const to = buf + kPad + runLen - first;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), sample(lane0));
    if (end > 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + 8), sample(lane8));
    runLen += static_cast<int32_t>(end - first);
  }
  if (runLen > 0) flush();
}
#endif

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
  // The AVX2 lanes gather whole tiles; a source that is the destination
  // is read pixel by pixel in order instead.
  const bool gather16 = !aliased && GathersEight(ss);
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
      } else if (y >= cl.top && gather16) {
#ifdef ZV_STEPPED_AVX2
        const int32_t kFirst = static_cast<int32_t>(std::clamp<int64_t>((int64_t{cl.left} - DL) / 16, 0, across));
        MeshRowAvx2(ss, ds.Row(static_cast<int32_t>(y)), px, py, kFirst, across, DL, cl, uLo, uHi, vLo, vHi, bs);
#endif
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
