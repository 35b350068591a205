// Locked pixels of the slots and the common rectangle step.
#include <algorithm>

#include "raster/effectframe/effectframe.h"

int32_t RedirectExtraSurface(int32_t number) {
  if (number != BackBufferSlot) return number;
  if (!GetSurfaceSlot(SoftwareFrameSlots) || !GetSurfaceSlot(SoftwareFrameSlots + 1)) return number;
  // Frame index 0 selects the second frame slot and any other index the first; if either slot is
  // missing, the number is passed back unchanged.
  return SoftwareFrameSlots + (FrameSurfaceIndex == 0 ? 1 : 0);
}

bool SurfaceExists(int32_t number) { return GetSurfaceSlot(number) != nullptr; }

bool LockPixelSurface(int32_t number, PixelSurface* out) {
  const SurfaceSlot* slot = GetSurfaceSlot(number);
  // Rows must not overlap: a surface 100 pixels wide needs a pitch of at least 400 bytes, and a
  // pitch of 416 gives a stride of 104 pixels.
  if (!slot || slot->bytesPerPixel != 4 || slot->pitch < 4 * slot->width) return false;
  uint8_t* p = LockSurfaceSlot(number, 1);
  if (!p) return false;
  out->pixels = reinterpret_cast<uint32_t*>(p);
  out->stride = slot->pitch / 4;
  out->width = slot->width;
  out->height = slot->height;
  return true;
}

bool IntersectInto(RECT* r, const RECT& b) {
  r->left = std::max(r->left, b.left);
  r->top = std::max(r->top, b.top);
  r->right = std::min(r->right, b.right);
  r->bottom = std::min(r->bottom, b.bottom);
  // The rectangle is changed even when the result is false, and may then be inverted.
  return !RectEmpty(*r);
}

namespace {

// Keeps a far edge from wrapping: left 2147483600 plus width 100 stops at 2147483647, leaving that
// rectangle 47 wide while its partner is still 100.
int32_t Sat32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

bool PrepareEffectRects(const RECT* dstRect, const RECT* clip, const RECT* srcRect, const RECT* srcBounds, RECT* s,
                        RECT* d) {
  if (!dstRect || !srcRect) return false;
  *s = *srcRect;
  *d = RECT{dstRect->left, dstRect->top, Sat32(int64_t{dstRect->left} + s->right - s->left),
            Sat32(int64_t{dstRect->top} + s->bottom - s->top)};
  if (RectEmpty(*s) || RectEmpty(*d)) return false;
  // The source is clipped first, so the clip below works on a destination that has already moved
  // with it.
  if (srcBounds && !ClipRectPair(d, s, srcBounds)) return false;
  if (clip && !ClipRectPair(s, d, clip)) return false;
  return !RectEmpty(*s) && !RectEmpty(*d);
}

bool KeepPairInside(RECT* s, RECT* d, const PixelSurface& src, const PixelSurface& dst) {
  const RECT sb = SurfaceRect(src), db = SurfaceRect(dst);
  if (!ClipRectPair(d, s, &sb) || !ClipRectPair(s, d, &db)) return false;
  // Saturated edges can leave the two a pixel apart: keep what both agree on.
  const int32_t w = std::min(s->right - s->left, d->right - d->left);
  const int32_t h = std::min(s->bottom - s->top, d->bottom - d->top);
  if (w <= 0 || h <= 0) return false;
  // Only right and bottom shrink, so the two left-top corners still match; widths of 10 and 9 both
  // become 9.
  s->right = s->left + w, d->right = d->left + w;
  s->bottom = s->top + h, d->bottom = d->top + h;
  return true;
}
