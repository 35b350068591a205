// DrawCell: a cell's drawing parameters turned into rectangles, weights, tone
// offsets and an operation number, and one call through a raster-op table.
#include <climits>

#include "graphics/surface_internal.h"

int32_t FrameSurfaceIndex = 0;

namespace {

// Products with a scale are truncated toward zero, computed in double as the
// 53-bit FPU did; values a script can make absurd (huge scales, NaN) are
// limited so that the conversion to int stays defined.
int32_t TruncProduct(double a, double scale) {
  const double p = a * scale;
  if (!(p == p)) return 0;
  constexpr double Limit = 1 << 28;
  if (p > Limit) return static_cast<int32_t>(Limit);
  if (p < -Limit) return -static_cast<int32_t>(Limit);
  return static_cast<int32_t>(p);
}

// Rectangle edges from script values, kept from wrapping around.
int32_t Edge(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
}

// One axis of a scaled cell: source [s0, s1) and destination [d0, d1).
void ScaledAxis(int32_t pos, int32_t src, int32_t size, int32_t origin, float scale, int32_t* s0, int32_t* s1,
                int32_t* d0, int32_t* d1) {
  if (scale >= 0) {
    *s0 = src;
    *s1 = Edge(int64_t{src} + size);
    *d0 = Edge(int64_t{pos} - TruncProduct(origin, scale));
    *d1 = Edge(int64_t{*d0} + TruncProduct(size, scale));
  } else {
    // The source runs backwards: from its last pixel to one before its first.
    *s0 = Edge(int64_t{src} + size - 1);
    *s1 = Edge(int64_t{src} - 1);
    *d0 = Edge(int64_t{TruncProduct(static_cast<double>(size) - origin, scale)} + pos - 1);
    *d1 = Edge(int64_t{*d0} - TruncProduct(size, scale));
  }
}

int32_t RedirectWorkFrame(int32_t number) {
  if (number != BackBufferSlot) return number;
  if (!GetSurfaceSlot(SoftwareFrameSlots) || !GetSurfaceSlot(SoftwareFrameSlots + 1)) return number;
  return SoftwareFrameSlots + (FrameSurfaceIndex == 0 ? 1 : 0);
}

const int32_t NoEffectParams[EffectParamCount] = {};

}  // namespace

void DrawCell(int32_t dstSurface, int32_t cellId, const RECT* clipArg) {
  DrawCellRecord(dstSurface, LookupCell(cellId), clipArg);
}

void DrawCellRecord(int32_t dstSurface, CellDrawParams* cell, const RECT* clipArg) {
  if (!cell || cell->visibleCount <= 0 || cell->blendAmount == 0) return;

  const int32_t dst = RedirectWorkFrame(dstSurface);
  const int32_t src = RedirectWorkFrame(cell->srcSurface);
  const SurfaceSlot* ds = GetSurfaceSlot(dst);
  if (!ds) return;

  RECT clip = clipArg ? *clipArg : SlotVisibleRect(ds);
  if (cell->clipIndex >= 0 && cell->clipIndex < ClipRectCount) {
    // Each edge only moves inward.
    const RECT& t = ClipRectTable[cell->clipIndex];
    RECT unused = clip;
    ClipRectPair(&unused, &clip, &t);
  }
  RECT bounds{};
  const SurfaceSlot* ss = GetSurfaceSlot(src);
  if (ss) bounds = SlotVisibleRect(ss);

  RECT s, d;
  int32_t op = 0;
  const bool scaled = !(cell->scaleX == 1.0f && cell->scaleY == 1.0f);
  if (!scaled) {
    s = RECT{cell->srcX, cell->srcY, Edge(int64_t{cell->srcX} + cell->width),
             Edge(int64_t{cell->srcY} + cell->height)};
    d.left = Edge(int64_t{cell->x} - cell->originX);
    d.top = Edge(int64_t{cell->y} - cell->originY);
    d.right = Edge(int64_t{d.left} + cell->width);
    d.bottom = Edge(int64_t{d.top} + cell->height);
  } else {
    op |= RasterOpScaled;
    ScaledAxis(cell->x, cell->srcX, cell->width, cell->originX, cell->scaleX, &s.left, &s.right, &d.left, &d.right);
    ScaledAxis(cell->y, cell->srcY, cell->height, cell->originY, cell->scaleY, &s.top, &s.bottom, &d.top, &d.bottom);
  }

  int32_t srcW[4] = {255, 255, 255, 0};
  int32_t dstW[4] = {0, 0, 0, 0};
  const int32_t a = cell->blendAmount;
  switch (cell->blendMode) {
    case 1:
      if (a < 255) {
        for (int i = 0; i < 4; ++i) srcW[i] = a, dstW[i] = Edge(int64_t{255} - a);
        op |= RasterOpBlended | RasterOpToned;
      } else if (scaled) {
        for (int i = 0; i < 4; ++i) srcW[i] = 255;
        op |= RasterOpBlended | RasterOpToned;
      }
      break;
    case 2:
    case 3:
      if (a < 1) return;
      for (int i = 0; i < 4; ++i) srcW[i] = cell->blendMode == 2 ? a : -a, dstW[i] = 255;
      op |= RasterOpBlended | RasterOpToned;
      break;
    default:
      break;
  }

  int32_t tone[4] = {0, 0, 0, 0};
  if (cell->toneStrength != 255) {
    // Weights scale by the strength as it stands; the offsets use it clamped,
    // so that no strength a script sets can push a toned lane past 255.
    const int64_t st = cell->toneStrength;
    for (int i = 0; i < 3; ++i) srcW[i] = Edge(srcW[i] * st / 255);
    const int32_t sc = st < 0 ? 0 : (st > 255 ? 255 : static_cast<int32_t>(st));
    for (int i = 0; i < 3; ++i) tone[i] = static_cast<int32_t>((cell->toneColour >> (8 * i)) & 0xFF) * (255 - sc) / 255;
    op |= RasterOpToned;
  }
  if (cell->colourKey != 0x00FFFFFFu) op |= RasterOpKeyed;

  int32_t extra = 0;
  const int32_t* params = nullptr;
  // An effect field outside 1..48 names no effect and draws as a plain cell.
  if (cell->effect >= 1 && cell->effect <= EffectKindCount) {
    op = EffectOpBase + cell->effect - 1;
    // A cell whose slot could not be allocated gets zero parameters.
    if (const EffectParamSlot* slot = GetEffectParamSlot(cell->effectSlot)) {
      extra = slot->extra;
      params = slot->params;
    } else {
      params = NoEffectParams;
    }
  }

  const int32_t movie = FindMovieBySurfaceHook ? FindMovieBySurfaceHook(src) : -1;
  if (movie >= 0 && MovieFrameLockHook) MovieFrameLockHook(movie, true);
  CurrentDrawCell = cell;
  const RasterOp fn = RasterOpTablePointers[RasterPassSelector == 1 ? 1 : 0][op];
  fn(dst, &d, &clip, dstW, src, &s, ss ? &bounds : nullptr, srcW, extra, 0, 0, params, tone, 0, cell->colourKey);
  CurrentDrawCell = nullptr;
  if (movie >= 0 && MovieFrameLockHook) MovieFrameLockHook(movie, false);
}
