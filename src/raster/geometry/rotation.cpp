// Effect 3: the source rectangle mapped onto the destination rectangle and
// turned about a pivot, rasterised as a quadrilateral with 16.16 walkers and
// nearest-pixel samples.  Samples are read only inside both the source
// rectangle and the source surface; corners whose offsets would overflow the
// 32-bit products draw nothing.
#include <algorithm>
#include <cstdlib>

#include "raster/geometry/geometry.h"
#include "raster/geometry/stepping.h"
#include "shell/core/core.h"

namespace {

struct QuadVertex {
  int32_t x, y, corner;
};

int32_t Q16(int64_t v) { return static_cast<int32_t>(v >= 0 ? v / 65536 : -((-v) / 65536)); }
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

int32_t DrawRotated(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*, int32_t srcSurface,
                    const RECT* srcRect, const RECT*, const int32_t*, int32_t, int32_t, int32_t, const int32_t* p,
                    const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect || !p) return 1;
  if (dstRect->left == dstRect->right || dstRect->top == dstRect->bottom) return 1;
  if (!SurfaceExists(dstSurface) || !SurfaceExists(srcSurface)) return 0;
  PixelSurface ss, ds;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds)) return 0;
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  const int64_t L = dstRect->left, T = dstRect->top;
  const int64_t W = int64_t{dstRect->right} - L, H = int64_t{dstRect->bottom} - T;
  const int32_t SL = srcRect->left, ST = srcRect->top, SR = srcRect->right, SB = srcRect->bottom;
  const int64_t SW = int64_t{SR} - SL, SH = int64_t{SB} - ST;
  if (SW == 0 || SH == 0) return 1;
  // Rectangles beyond any surface, or sides whose steps would overflow the
  // walkers, draw nothing.
  constexpr int64_t kFar = int64_t{1} << 24;
  for (int64_t v : {L, T, int64_t{SL}, int64_t{ST}, int64_t{SR}, int64_t{SB}})
    if (v < -kFar || v > kFar) return 1;
  if (std::llabs(SW) >= 32768 || std::llabs(SH) >= 32768) return 1;
  const int64_t S = SinFixed(p[0] & 0xFFFF), C = CosFixed(p[0] & 0xFFFF);
  const int64_t px = p[1] * W / SW, py = p[2] * H / SH;
  const int64_t off[4][2] = {{-px, -py}, {W - px, -py}, {-px, H - py}, {W - px, H - py}};
  QuadVertex v[4];
  for (int i = 0; i < 4; ++i) {
    const int64_t xr = off[i][0], yr = off[i][1];
    if (std::llabs(xr) + std::llabs(yr) >= 32768) return 1;
    v[i] = QuadVertex{Clamp32(L + px + Q16(xr * C - yr * S)), Clamp32(T + py + Q16(xr * S + yr * C)), i};
  }
  for (int i = 0; i < 3; ++i) {
    int best = i;
    for (int j = i + 1; j < 4; ++j)
      if (v[j].y < v[best].y || (v[j].y == v[best].y && v[j].x < v[best].x)) best = j;
    if (best != i) std::swap(v[i], v[best]);
  }
  if (v[2].x > v[1].x) std::swap(v[1], v[2]);
  const int32_t X0 = v[0].x, Y0 = v[0].y, X1 = v[1].x, Y1 = v[1].y, X2 = v[2].x, Y2 = v[2].y, X3 = v[3].x,
                Y3 = v[3].y;
  FixedStepRecord l0, l1, r0, r1, b0, b1, spanX, spanY;
  FixedStep(&l0, X2 - X0, Y2 - Y0);
  FixedStep(&l1, X3 - X2, Y3 - Y2 + 1);
  FixedStep(&r0, X1 - X0, Y1 - Y0);
  FixedStep(&r1, X3 - X1, Y3 - Y1 + 1);
  // The source border walker: its start and which coordinate each of its
  // two segments moves (0 = u, 1 = v) by how much.
  const int32_t sw = static_cast<int32_t>(SW), sh = static_cast<int32_t>(SH);
  int32_t u = 0, w = 0, axis0 = 0, axis1 = 0, d0 = 0, d1 = 0;
  const int c = v[0].corner, r = v[1].corner;
  switch (c) {
    case 0: u = SL, w = ST; if (r == 1) axis0 = 1, d0 = sh, axis1 = 0, d1 = sw; else axis0 = 0, d0 = sw, axis1 = 1, d1 = sh; break;
    case 1: u = SR - 1, w = ST; if (r == 0) axis0 = 1, d0 = sh, axis1 = 0, d1 = -sw; else axis0 = 0, d0 = -sw, axis1 = 1, d1 = sh; break;
    case 2: u = SL, w = SB - 1; if (r == 3) axis0 = 1, d0 = -sh, axis1 = 0, d1 = sw; else axis0 = 0, d0 = sw, axis1 = 1, d1 = -sh; break;
    default: u = SR - 1, w = SB - 1; if (r == 2) axis0 = 1, d0 = -sh, axis1 = 0, d1 = -sw; else axis0 = 0, d0 = -sw, axis1 = 1, d1 = -sh; break;
  }
  FixedStep(&b0, d0, Y2 - Y0);
  FixedStep(&b1, d1, Y3 - Y2 + 1);
  FixedStep(&spanX, Clamp32(SW * C / W), 65536);
  FixedStep(&spanY, Clamp32(-(SH * S / H)), 65536);
  // Samples must lie in the source rectangle and in the surface.
  const int32_t uLo = std::max(SL, 0), uHi = std::min(SR, ss.width), vLo = std::max(ST, 0), vHi = std::min(SB, ss.height);
  RECT cl = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&cl, SurfaceRect(ds))) return 1;
  const bool aliased = srcSurface == dstSurface;
  // The reference walks every pixel of a row from its left edge; the other
  // lanes start at the first pixel that is on screen and reads the source
  // (the walkers in closed form), so a picture zoomed far past the screen
  // costs what is shown.
  const bool walkAll = EffectLaneImpl() == LaneImpl::Scalar, gather8 = GathersEight(ss);
  int32_t lx = X0, rx = Y1 == Y0 ? X1 : X0;
  FixedStepRecord *ls = &l0, *rs = &r0, *bsr = &b0;
  int32_t axis = axis0;
  for (int32_t y = Y0; y < Y3; ++y) {
    if (y >= cl.bottom) break;
    if (y < cl.top && !walkAll) {
      // Rows above the clip draw nothing: the walkers jump to the clip's
      // top, or to the row where one of them changes sides if that is
      // sooner.
      int64_t next = std::min<int64_t>(cl.top, Y3);
      if (Y2 >= y) next = std::min<int64_t>(next, Y2);
      if (Y1 >= y) next = std::min<int64_t>(next, Y1);
      if (next > y) {
        const int64_t k = next - y;
        AdvanceFixedSteps(axis == 0 ? &u : &w, bsr, k);
        AdvanceFixedSteps(&lx, ls, k);
        AdvanceFixedSteps(&rx, rs, k);
        y = static_cast<int32_t>(next - 1);
        continue;
      }
    }
    if (y >= cl.top && lx < rx && walkAll) {
      int32_t a = u, b = w;
      FixedStepRecord sx = spanX, sy = spanY;
      sx.accumulator = sy.accumulator = 0;
      RuleBRowGather row(ds.Row(y), bs, aliased);
      for (int32_t x = lx; x < rx; ++x) {
        if (x >= cl.right) break;
        if (x >= cl.left && a >= uLo && a < uHi && b >= vLo && b < vHi) row.Put(x, ss.Row(b) + a);
        AdvanceFixedStep(&a, &sx);
        AdvanceFixedStep(&b, &sy);
      }
    } else if (y >= cl.top && lx < rx) {
      const int64_t k0 = std::max<int64_t>(0, int64_t{cl.left} - lx), k1 = std::min<int64_t>(rx, cl.right) - lx;
      int64_t a0, a1, b0k, b1k;
      StepsInside(u, spanX, k0, k1, uLo, uHi, &a0, &a1);
      StepsInside(w, spanY, k0, k1, vLo, vHi, &b0k, &b1k);
      const int64_t first = std::max(a0, b0k), end = std::min(a1, b1k);
      if (first < end) {
        DrawSteppedRun(ss, ds.Row(y), lx + first, end - first, static_cast<int32_t>(u + SteppedBy(spanX, first)),
                       static_cast<int32_t>(w + SteppedBy(spanY, first)), SteppedRecord(spanX, first),
                       SteppedRecord(spanY, first), bs, aliased, gather8);
      }
    }
    if (y == Y2) ls = &l1, bsr = &b1, axis = axis1;
    if (y == Y1) rs = &r1;
    AdvanceFixedStep(axis == 0 ? &u : &w, bsr);
    AdvanceFixedStep(&lx, ls);
    AdvanceFixedStep(&rx, rs);
  }
  return 1;
}
