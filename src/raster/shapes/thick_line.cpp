// Effect 6: an antialiased band between two points, scan-converted as a
// four-cornered polygon with 16.16 walkers; across the band the coverage
// ramps over one pixel on each side, along it the band is cut hard.
// Coordinates, lengths and widths whose products would leave 32 bits draw
// nothing.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "raster/shapes/shapes.h"

namespace {

constexpr int64_t kMaxSpan = 2047;         // differences, lengthening
constexpr int64_t kMaxWidth = 2045;
constexpr int64_t kMaxCoordinate = 1 << 20;

int32_t Rnd16(int64_t v) { return static_cast<int32_t>(v >= 0 ? (v + 32768) >> 16 : -((32768 - v) >> 16)); }

struct Corner {
  int32_t x, y;
  int s, n;  // 0 = min side, 1 = max side
};

}  // namespace

int32_t DrawThickLine(int32_t dstSurface, const RECT*, const RECT* clip, const int32_t* dstWeights, int32_t,
                      const RECT*, const RECT*, const int32_t*, int32_t, int32_t, int32_t, const int32_t* p,
                      const int32_t* toneOffsets, int32_t, uint32_t) {
  if (!p) return 1;
  if (!SurfaceExists(dstSurface)) return 0;
  PixelSurface ds;
  if (!LockPixelSurface(dstSurface, &ds)) return 0;
  const int64_t x1 = p[1], y1 = p[2], dx = int64_t{p[3]} - x1, dy = int64_t{p[4]} - y1, w = p[5];
  const int64_t p6 = p[6], p7 = p[7];
  if (std::llabs(dx) > kMaxSpan || std::llabs(dy) > kMaxSpan || w > kMaxWidth || std::llabs(p6) > kMaxSpan ||
      std::llabs(p7) > kMaxSpan || std::llabs(x1) > kMaxCoordinate || std::llabs(y1) > kMaxCoordinate)
    return 1;
  const int64_t L16 = static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * 16.0);
  if (w <= 0 || L16 <= 0 || L16 + 16 * (p6 + p7) <= 0) return 1;
  const int64_t Nx = static_cast<int32_t>((dy * (1 << 20)) / L16), Ny = static_cast<int32_t>((-dx * (1 << 20)) / L16);
  const int64_t nmin = -(w / 2 + 1), nmax = w / 2 + 1;
  const int64_t smin = -p6 - 1, smax = (L16 + 16 * (p7 + 2)) / 16 - 1;
  const int32_t E = static_cast<int32_t>(16 * (w + 2)), H = static_cast<int32_t>(L16 + 16 * (p6 + p7 + 2));
  Corner k[4];
  for (int i = 0; i < 4; ++i) {
    const int si = i >> 1, ni = i & 1;
    const int64_t s = si ? smax : smin, n = ni ? nmax : nmin;
    k[i] = Corner{static_cast<int32_t>(x1 + Rnd16(n * Nx - s * Ny)), static_cast<int32_t>(y1 + Rnd16(n * Ny + s * Nx)),
                  si, ni};
  }
  int pi = 0;
  for (int i = 1; i < 4; ++i)
    if (k[i].y < k[pi].y || (k[i].y == k[pi].y && k[i].x < k[pi].x)) pi = i;
  const Corner P = k[pi], S = k[3 - pi];
  Corner Q = k[pi ^ 1], R = k[pi ^ 2];
  if (int64_t{R.y - P.y} * (Q.x - P.x) - int64_t{Q.y - P.y} * (R.x - P.x) < 0) std::swap(Q, R);
  FixedStepRecord lx[2], rx[2], sv[2], su[2], dV, dU;
  FixedStep(&lx[0], R.x - P.x, R.y - P.y);
  FixedStep(&lx[1], S.x - R.x, S.y - R.y + 1);
  FixedStep(&rx[0], Q.x - P.x, Q.y - P.y);
  FixedStep(&rx[1], S.x - Q.x, S.y - Q.y + 1);
  const auto valueV = [&](const Corner& c) { return c.n ? E : 0; };
  const auto valueU = [&](const Corner& c) { return c.s ? H : 0; };
  int32_t V = valueV(P), U = valueU(P);
  const bool firstMovesV = P.n != R.n;
  sv[0] = sv[1] = su[0] = su[1] = FixedStepRecord{0, 0, 0, 0};
  if (firstMovesV) {
    FixedStep(&sv[0], valueV(R) - valueV(P), R.y - P.y);
    FixedStep(&su[1], valueU(S) - valueU(R), S.y - R.y + 1);
  } else {
    FixedStep(&su[0], valueU(R) - valueU(P), R.y - P.y);
    FixedStep(&sv[1], valueV(S) - valueV(R), S.y - R.y + 1);
  }
  FixedStep(&dV, static_cast<int32_t>((Nx * E) / (nmax - nmin)), 65536);
  FixedStep(&dU, static_cast<int32_t>(-((Ny * H) / (smax - smin))), 65536);
  const CellDrawParams* cell = CurrentDrawCell;
  const int32_t mode = cell ? cell->blendMode : 0;
  const int64_t strength = mode == 0 ? 255 : (mode == 3 ? -255 : (cell ? cell->blendAmount : 255));
  // Strengths and weights far outside their ranges are held where the
  // products below still fit 32 bits.
  const int32_t St = static_cast<int32_t>(
      std::clamp<int64_t>((int64_t{cell ? cell->toneStrength : 255} * strength) / 255, -65536, 65536));
  const int32_t D0 = std::clamp<int32_t>(dstWeights ? dstWeights[0] : 0, -65536, 65536);
  int16_t off[4];
  for (int i = 0; i < 4; ++i) off[i] = toneOffsets ? Sat16(toneOffsets[i]) : 0;
  const int32_t c = p[0];
  int32_t cl[4];
  for (int i = 0; i < 4; ++i) cl[i] = (static_cast<uint32_t>(c) >> (8 * i)) & 0xFF;
  RECT cr = clip ? *clip : SurfaceRect(ds);
  if (!IntersectInto(&cr, SurfaceRect(ds))) return 1;
  const int32_t w16 = static_cast<int32_t>(16 * w), w16b = static_cast<int32_t>(16 * (w + 1));
  // Both weights and the colour's share depend on the coverage alone: one
  // table entry per coverage value instead of two divisions per pixel.
  int16_t colourTerm[256][4];
  int32_t destWeight[256];
  for (int32_t Wc = 0; Wc < 256; ++Wc) {
    const int32_t a = ((Wc * St) / 255 + 1) >> 1;
    destWeight[Wc] = ((255 - ((255 - D0) * Wc) / 255) + 1) >> 1;
    for (int i = 0; i < 4; ++i) colourTerm[Wc][i] = Sat16((cl[i] * a) >> 7);
  }
  int32_t xl = P.x, xr = Q.y == P.y ? Q.x : P.x;
  int ls = 0, rs = 0;
  for (int32_t y = P.y; y < S.y && y < cr.bottom; ++y) {
    if (y >= cr.top) {
      int32_t g = 0;
      const FixedStepRecord& lseg = lx[ls];
      const FixedStepRecord& vseg = sv[ls];
      if (vseg.sign == 0 && vseg.whole == 0 && vseg.fraction == 0 && lseg.whole == 0) {
        const int32_t f = (lseg.accumulator * 16) >> 16;
        g = lseg.sign * dV.sign < 0 ? f : -f;
      }
      int32_t v = V, u = U;
      FixedStepRecord sV = dV, sU = dU;
      sV.accumulator = sU.accumulator = 0;
      uint32_t* row = ds.Row(y);
      for (int32_t x = xl; x <= xr && x < cr.right; ++x) {
        if (x >= cr.left) {
          const int32_t Vp = g + v, Up = u;
          int32_t Wc;
          if (Vp < 0 || Up < 16 || Up >= H - 16) Wc = 0;
          else if (Vp < 16) Wc = (255 * Vp) >> 4;
          else if (Vp < w16) Wc = 255;
          else if (Vp < w16b) Wc = (255 * (w16b - Vp)) >> 4;
          else Wc = 0;
          const int32_t b = destWeight[Wc];
          const uint32_t d = row[x];
          uint32_t out = 0;
          for (int i = 0; i < 4; ++i) {
            const int32_t dl = static_cast<int32_t>((d >> (8 * i)) & 0xFF);
            int32_t t = Sat16(Sat16(colourTerm[Wc][i] + Sat16((dl * b) >> 7)) + off[i]);
            t = t < 0 ? 0 : (t > 255 ? 255 : t);
            out |= static_cast<uint32_t>(t) << (8 * i);
          }
          row[x] = out;
        }
        AdvanceFixedStep(&v, &sV);
        AdvanceFixedStep(&u, &sU);
      }
    }
    if (y == R.y) ls = 1;
    if (y == Q.y) rs = 1;
    AdvanceFixedStep(&V, &sv[ls]);
    AdvanceFixedStep(&U, &su[ls]);
    AdvanceFixedStep(&xl, &lx[ls]);
    AdvanceFixedStep(&xr, &rx[rs]);
  }
  return 1;
}
