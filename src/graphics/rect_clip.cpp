/*
 * Clips rectangles to bounds and hands out a slot's pixels as 32-bit words once its layout has
 * been checked. ClipRectPair moves two rectangles in step and falls back on the back buffer's
 * visible area, while IntersectRect trims just one. For both, a false result means an empty
 * rectangle, and the edges have already been changed by then.
 */
#include "graphics/surface_internal.h"
#include "shell/core/checked.h"

using checked::Sat32;

bool ClipRectPair(RECT* paired, RECT* clipped, const RECT* bounds) {
  RECT b;
  if (bounds) {
    b = *bounds;
  } else if (const SurfaceSlot* s = GetSurfaceSlot(BackBufferSlot)) {
    b = SlotVisibleRect(s);
  } else {
    b = RECT{0, 0, 800, 600};  // the screen, when no back buffer is registered
  }
  if (b.left > clipped->left) {
    // Both edges move by the same number of pixels: with bounds left 0, clipped left -10 and
    // paired left 5, paired left becomes 15. The 64-bit sum is saturated, so extreme coordinates
    // do not wrap.
    paired->left = Sat32(int64_t{paired->left} + b.left - clipped->left);
    clipped->left = b.left;
  }
  if (b.top > clipped->top) {
    paired->top = Sat32(int64_t{paired->top} + b.top - clipped->top);
    clipped->top = b.top;
  }
  if (b.right < clipped->right) {
    paired->right = Sat32(int64_t{paired->right} + b.right - clipped->right);
    clipped->right = b.right;
  }
  if (b.bottom < clipped->bottom) {
    paired->bottom = Sat32(int64_t{paired->bottom} + b.bottom - clipped->bottom);
    clipped->bottom = b.bottom;
  }
  return clipped->right > clipped->left && clipped->bottom > clipped->top;
}

RECT SlotVisibleRect(const SurfaceSlot* s) { return RECT{0, 0, s->width, s->height}; }

bool IntersectRect(RECT* r, const RECT& b) {
  if (r->left < b.left) r->left = b.left;
  if (r->top < b.top) r->top = b.top;
  if (r->right > b.right) r->right = b.right;
  if (r->bottom > b.bottom) r->bottom = b.bottom;
  return r->right > r->left && r->bottom > r->top;
}

uint32_t* LockPixels32(int32_t number) {
  const SurfaceSlot* s = GetSurfaceSlot(number);
  // Null unless pixels are 4 bytes, a row's pitch in bytes holds the visible width and the visible
  // height fits the allocation.
  if (!s || s->bytesPerPixel != 4 || s->pitch < 4 * s->width || s->height > s->allocHeight) return nullptr;
  return reinterpret_cast<uint32_t*>(LockSurfaceSlot(number, 1));
}
