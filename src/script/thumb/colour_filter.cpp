// The colour filter: a surface rectangle mapped through three
// piecewise-linear curves, blended with the original by a level.
#include <algorithm>

#include "script/catalog/catalog.h"
#include "script/thumb/thumb.h"

// Recolours a rectangle of one four-byte-per-pixel surface into another, or in place.
// ApplyColorFilter clips the rectangles, bakes ColorCurve and the level into lookup tables, and
// then runs the pixels through them. The curves come as twelve ints, four for each. A call whose
// source and destination are the same surface is also recorded, unless recording is suspended.
int32_t ColorFilterParams[12];

// The curve runs from y0 at 0 through y1 at k to y2 at 255. With {128, 0, 200, 255}, x = 64 gives
// 100 and x = 192 gives 200 + 55 * 64 / 127 = 227. If k is 0 or less, y0 has no effect.
int32_t ColorCurve(const int32_t c[4], int32_t x) {
  const int64_t k = c[0], y0 = c[1], y1 = c[2], y2 = c[3];
  int64_t y;
  if (k > 0 && x <= k) y = y0 + (y1 - y0) * x / k;
  else if (k >= 255) y = y1;  // no second segment
  else y = y1 + (y2 - y1) * (x - k) / (255 - k);
  return static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
}

namespace {

uint8_t Byte(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); }

bool Usable(const SurfaceSlot* s) { return s && (s->texture || s->surface) && s->bytesPerPixel == 4; }

}  // namespace

int ApplyColorFilter(int32_t dst, const RECT* dstRect, int32_t src, const RECT* srcRect, int32_t level,
                     int32_t mode, const int32_t params[12]) {
  const SurfaceSlot* d = GetSurfaceSlot(dst);
  const SurfaceSlot* s = GetSurfaceSlot(src);
  if (!Usable(d) || !Usable(s) || !params) return 0;
  RECT sr = srcRect ? *srcRect : RECT{0, 0, s->width, s->height};
  RECT dr = dstRect ? *dstRect : RECT{0, 0, d->width, d->height};
  // Both rectangles stay inside their surfaces, each moved with the other.
  RECT sBounds{0, 0, s->width, s->height}, dBounds{0, 0, d->width, d->height};
  if (!ClipRectPair(&dr, &sr, &sBounds)) return 1;
  // Only the destination's corner is kept; its size comes from the clipped source, so pixels are
  // copied one to one and never scaled.
  RECT dClip{dr.left, dr.top, dr.left + (sr.right - sr.left), dr.top + (sr.bottom - sr.top)};
  if (!ClipRectPair(&sr, &dClip, &dBounds)) return 1;
  const int32_t width = std::min(sr.right - sr.left, dClip.right - dClip.left);
  const int32_t height = std::min(sr.bottom - sr.top, dClip.bottom - dClip.top);
  const int kind = mode & 0xFF;
  // An unknown kind returns 1 like an empty rectangle; 0 is kept for unusable surfaces, missing
  // parameters and failed locks.
  if (kind != 0 && kind != 1) return 1;
  uint8_t* dp = LockSurfaceSlot(dst, 1);
  const uint8_t* sp = LockSurfaceSlot(src, 1);
  if (!dp || !sp) return 0;
  const int64_t lv = level, inv = 255 - lv;  // a script level may be any 32-bit value
  // One table per curve: the blend of x with its curve value.
  uint8_t lut[3][256];
  for (int c = 0; c < 3; ++c)
    for (int32_t x = 0; x < 256; ++x)
      lut[c][x] = Byte((inv * x + lv * ColorCurve(params + 4 * c, x)) / 255);
  const bool alphaAware = (mode & 0x8000) != 0;
  for (int32_t i = 0; i < height; ++i) {
    const uint8_t* srow = sp + static_cast<size_t>(sr.top + i) * static_cast<size_t>(s->pitch) +
                          static_cast<size_t>(sr.left) * 4;
    uint8_t* drow = dp + static_cast<size_t>(dClip.top + i) * static_cast<size_t>(d->pitch) +
                    static_cast<size_t>(dClip.left) * 4;
    for (int32_t j = 0; j < width; ++j) {
      const uint8_t* p = srow + 4 * j;
      uint8_t* q = drow + 4 * j;
      uint8_t b, g, r;
      const uint8_t a = p[3];
      if (kind == 0) {
        b = lut[0][p[0]], g = lut[1][p[1]], r = lut[2][p[2]];
      } else {
        const int32_t grey = (p[0] + p[1] + p[2]) / 3;
        // The grey kind takes the curves in reverse order: curve 0 drives r here, but b in the
        // other kind.
        b = lut[2][grey], g = lut[1][grey], r = lut[0][grey];
      }
      // Without bit 0x8000 the source alpha is copied along. With it, a pixel of alpha 0 leaves
      // the destination as it was, and every pixel written becomes opaque.
      if (!alphaAware) {
        q[0] = b, q[1] = g, q[2] = r, q[3] = a;
      } else if (a == 255) {
        q[0] = b, q[1] = g, q[2] = r, q[3] = 255;
      } else if (a != 0) {
        q[0] = Byte((a * b + inv * q[0]) / 255);
        q[1] = Byte((a * g + inv * q[1]) / 255);
        q[2] = Byte((a * r + inv * q[2]) / 255);
        q[3] = 255;
      }
    }
  }
  if (dst == src && !SurfaceRecordingSuspended) {
    uint8_t values[12];
    for (int i = 0; i < 12; ++i) values[i] = static_cast<uint8_t>(params[i]);
    RecordColourFilter(dst, level, mode, values);
  }
  return 1;
}
