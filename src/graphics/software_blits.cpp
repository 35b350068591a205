// The two general raster ops of the software pass.  Settings come from the
// cell being drawn; the arithmetic is the lanes folder's.  Every rectangle is
// also kept inside both surfaces, so a cell whose source reaches past its
// picture reads nothing outside it.
#include <algorithm>
#include <climits>

#include "graphics/surface_internal.h"
#include "graphics/lanes/lanes.h"

namespace {

BlendSetup SetupForCall(uint32_t key, const int32_t* toneOffsets) {
  const CellDrawParams* c = CurrentDrawCell;
  // No cell (BlitSurfaceRect): a plain copy that skips the key.
  if (!c) return MakeBlendSetup(CellFlagConstantAlpha, 255, 255, BlendOpaque, key, key, nullptr);
  return MakeBlendSetup(c->flags, c->toneStrength, c->blendAmount, c->blendMode, c->colourKey, key, toneOffsets);
}

int32_t Sat32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

StepLine StepFor(int64_t sourceSpan, int64_t destSpan) {
  // FixedStep((source << 16) / dest, 65536), in 64 bits: the fraction of a
  // 65536 denominator is the low 16 bits of the magnitude.
  const int64_t num = (sourceSpan * 65536) / destSpan;
  const int64_t mag = num < 0 ? -num : num;
  StepLine st;
  st.sign = num < 0 ? -1 : (num > 0 ? 1 : 0);
  st.whole = (mag >> 16) * st.sign;
  st.frac = static_cast<uint32_t>(mag & 0xFFFF);
  return st;
}

}  // namespace

int32_t BlitSoftware(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*,
                     int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t*, int32_t,
                     int32_t, int32_t, const int32_t*, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  RECT s = *srcRect;
  RECT d{dstRect->left, dstRect->top, Sat32(int64_t{dstRect->left} + s.right - s.left),
         Sat32(int64_t{dstRect->top} + s.bottom - s.top)};
  if (srcBounds && !ClipRectPair(&d, &s, srcBounds)) return 1;
  if (clip && !ClipRectPair(&s, &d, clip)) return 1;
  const SurfaceSlot* ss = GetSurfaceSlot(srcSurface);
  const SurfaceSlot* ds = GetSurfaceSlot(dstSurface);
  if (!ss || !ds) return 0;
  const RECT sb = SlotVisibleRect(ss), db = SlotVisibleRect(ds);
  if (!ClipRectPair(&d, &s, &sb) || !ClipRectPair(&s, &d, &db)) return 1;
  const uint32_t* sp = LockPixels32(srcSurface);
  uint32_t* dp = LockPixels32(dstSurface);
  if (!sp || !dp) return 0;
  const BlendSetup setup = SetupForCall(colourKey, toneOffsets);
  // A cell drawing its own surface reads what it has already written, pixel
  // by pixel in order: only the scalar kernels keep that order.
  const LaneImpl impl = srcSurface == dstSurface ? LaneImpl::Scalar : BestLaneImpl();
  const SpanKernel kernel = SelectSpanKernel(setup, impl);
  // Both rectangles have one size unless extreme edges saturated; take the
  // part both agree on.
  const int64_t w64 = std::min(int64_t{s.right} - s.left, int64_t{d.right} - d.left);
  const int64_t h64 = std::min(int64_t{s.bottom} - s.top, int64_t{d.bottom} - d.top);
  if (w64 <= 0 || h64 <= 0) return 1;
  const int32_t w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
  const size_t spw = static_cast<size_t>(ss->pitch / 4), dpw = static_cast<size_t>(ds->pitch / 4);
  for (int32_t y = 0; y < h; ++y)
    kernel(dp + (d.top + y) * dpw + d.left, sp + (s.top + y) * spw + s.left, w, setup);
  return 1;
}

int32_t BlitSoftwareScaled(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t*,
                           int32_t srcSurface, const RECT* srcRect, const RECT*, const int32_t*, int32_t, int32_t,
                           int32_t, const int32_t*, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  if (!dstRect || !srcRect) return 0;
  const RECT d = *dstRect;
  if (d.right <= d.left || d.bottom <= d.top) return 1;
  const SurfaceSlot* ss = GetSurfaceSlot(srcSurface);
  const SurfaceSlot* ds = GetSurfaceSlot(dstSurface);
  if (!ss || !ds) return 0;
  const uint32_t* sp = LockPixels32(srcSurface);
  uint32_t* dp = LockPixels32(dstSurface);
  if (!sp || !dp) return 0;
  RECT c = clip ? *clip : SlotVisibleRect(ds);
  if (!IntersectRect(&c, SlotVisibleRect(ds))) return 1;
  const RECT s = *srcRect;
  const int64_t dw = int64_t{d.right} - d.left, dh = int64_t{d.bottom} - d.top;
  const StepLine cols = StepFor(int64_t{s.right} - s.left, dw);
  const StepLine rows = StepFor(int64_t{s.bottom} - s.top, dh);
  // Destination columns k = x - d.left and rows k = y - d.top that are both
  // inside the clip and read a pixel inside the source surface.
  int64_t kx0, kx1, ky0, ky1;
  StepRangeInside(s.left, cols, dw, ss->width, &kx0, &kx1);
  StepRangeInside(s.top, rows, dh, ss->height, &ky0, &ky1);
  kx0 = std::max<int64_t>(kx0, int64_t{c.left} - d.left);
  kx1 = std::min<int64_t>(kx1, int64_t{c.right} - d.left);
  ky0 = std::max<int64_t>(ky0, int64_t{c.top} - d.top);
  ky1 = std::min<int64_t>(ky1, int64_t{c.bottom} - d.top);
  if (kx0 >= kx1 || ky0 >= ky1) return 1;
  const BlendSetup setup = SetupForCall(colourKey, toneOffsets);
  const LaneImpl impl = srcSurface == dstSurface ? LaneImpl::Scalar : BestLaneImpl();
  const int64_t spw = ss->pitch / 4, dpw = ds->pitch / 4;
  const int32_t n = static_cast<int32_t>(kx1 - kx0);
  if (impl == LaneImpl::Scalar) {
    for (int64_t ky = ky0; ky < ky1; ++ky) {
      const int64_t sy = StepIndex(s.top, rows, ky);
      BlendSteppedSpan(dp + (d.top + ky) * dpw + d.left + kx0, sp + sy * spw, s.left, cols, kx0, n, setup, impl);
    }
    return 1;
  }
  // Every row takes the same columns: their indices are stepped once per
  // band of columns, then each row is gathered through them.
  constexpr int32_t Band = 1024;
  int32_t idx[Band];
  for (int32_t c0 = 0; c0 < n; c0 += Band) {
    const int32_t m = n - c0 < Band ? n - c0 : Band;
    FillStepIndices(idx, s.left, cols, kx0 + c0, m);
    for (int64_t ky = ky0; ky < ky1; ++ky) {
      const int64_t sy = StepIndex(s.top, rows, ky);
      BlendIndexedSpan(dp + (d.top + ky) * dpw + d.left + kx0 + c0, sp + sy * spw, idx, m, setup, impl);
    }
  }
  return 1;
}
