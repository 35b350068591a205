/*
 * Two raster ops draw through function pointers that start out null. One forwards the whole draw
 * to its hook; the other asks its hook where a map object's picture lies, then blends the cell's
 * source pixels over that picture and writes the result to the destination. CurrentDrawCell must
 * be set before either runs. A missing cell, hook or surface gives 0, while a region clipped away
 * to nothing still gives 1.
 */
#include <algorithm>

#include "raster/battlefx/battlefx.h"

int32_t (*BattleFieldRenderHook)() = nullptr;
bool (*BattleRegionHook)(int32_t, BattleRegion*) = nullptr;

int32_t DrawSlgScene(RASTER_OP_ARGS) {
  (void)dstSurface, (void)dstRect, (void)clip, (void)dstWeights, (void)srcSurface, (void)srcRect, (void)srcBounds,
      (void)srcWeights, (void)extra, (void)zero10, (void)zero11, (void)params, (void)toneOffsets, (void)zero14,
      (void)colourKey;
  if (!CurrentDrawCell || !BattleFieldRenderHook) return 0;
  return BattleFieldRenderHook() ? 1 : 0;
}

int32_t DrawSlgRegion(RASTER_OP_ARGS) {
  (void)dstWeights, (void)srcWeights, (void)extra, (void)zero10, (void)zero11, (void)params, (void)zero14;
  const CellDrawParams* cell = CurrentDrawCell;
  BattleRegion r{};
  if (!cell || !BattleRegionHook || !BattleRegionHook(cell->work[0], &r)) return 0;
  RECT s, d;
  if (!PrepareEffectRects(dstRect, clip, srcRect, srcBounds, &s, &d)) return 1;
  if (!SurfaceExists(srcSurface) || !SurfaceExists(dstSurface) || !SurfaceExists(r.surface)) return 0;
  PixelSurface ss, ds, gs;
  if (!LockPixelSurface(srcSurface, &ss) || !LockPixelSurface(dstSurface, &ds) || !LockPixelSurface(r.surface, &gs))
    return 0;
  if (!KeepPairInside(&s, &d, ss, ds)) return 1;
  // The object's frame on the destination, cut to where its background
  // pixels lie inside the background surface.
  const int64_t fx = int64_t(r.x) - r.originX, fy = int64_t(r.y) - r.originY;
  const int64_t bx = int64_t(r.u) - fx, by = int64_t(r.v) - fy;  // background = destination + (bx, by)
  // Each bound is the tightest of three limits. With r.x 100, originX 20 and u 10, fx is 80 and bx
  // is -70, so destination column 80 reads background column 10, and -bx = 70 is the first column
  // whose background index is not negative.
  const int64_t left = std::max({int64_t(d.left), fx, -bx});
  const int64_t top = std::max({int64_t(d.top), fy, -by});
  const int64_t right = std::min({int64_t(d.right), fx + r.width, int64_t(gs.width) - bx});
  const int64_t bottom = std::min({int64_t(d.bottom), fy + r.height, int64_t(gs.height) - by});
  if (left >= right || top >= bottom) return 1;
  // One offset per axis is enough because KeepPairInside left both rectangles the same size.
  const int64_t sx = int64_t(s.left) - d.left, sy = int64_t(s.top) - d.top;  // source = destination + (sx, sy)
  const BlendSetup bs = CellBlendSetup(toneOffsets, colourKey);
  DispatchVariant(bs, [&](auto v) {
    using V = decltype(v);
    for (int64_t y = top; y < bottom; ++y) {
      const uint32_t* sr = ss.Row(static_cast<int32_t>(y + sy));
      const uint32_t* br = gs.Row(static_cast<int32_t>(y + by));
      uint32_t* dr = ds.Row(static_cast<int32_t>(y));
      // Read before written: the destination's old pixel never enters the result.
      for (int64_t x = left; x < right; ++x) RuleBPixelOver<V>(dr + x, br[x + bx], sr[x + sx], bs);
    }
  });
  return 1;
}

void InstallBattleFieldEffectOps() {
  InstallSoftwareEffect(31, DrawSlgScene);
  InstallSoftwareEffect(33, DrawSlgRegion);
}
