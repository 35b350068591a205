// Fills and copies between slots.  Rectangles from scripts are kept inside
// both surfaces: a copy takes the part that lies in both.
#include <algorithm>
#include <cstring>

#include "graphics/slot_device.h"
#include "graphics/surface_internal.h"

namespace {

uint16_t ToA4R4G4B4(uint32_t c) {
  return static_cast<uint16_t>(((c >> 28) & 0xF) << 12 | ((c >> 20) & 0xF) << 8 | ((c >> 12) & 0xF) << 4 |
                               ((c >> 4) & 0xF));
}

uint32_t FromA4R4G4B4(uint16_t c) {
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) r |= static_cast<uint32_t>(((c >> (4 * i)) & 0xF) * 17) << (8 * i);
  return r;
}

}  // namespace

bool FillSurfaceRect(int32_t number, const RECT* rect, uint32_t colour) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s || !SlotHasObject(s)) return false;
  if (s->bytesPerPixel != 4 && s->bytesPerPixel != 2) return false;
  RECT r = rect ? *rect : SlotVisibleRect(s);
  if (!IntersectRect(&r, SlotVisibleRect(s))) return true;
  // A slot that software drawing holds locked is filled through the same
  // pointer (the mosaic effect fills the frame it is drawing).
  const bool wasLocked = s->lockedPixels != nullptr;
  uint8_t* px = wasLocked ? s->lockedPixels : SlotLockObject(s);
  if (!px) return false;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    uint8_t* row = px + static_cast<size_t>(y) * s->pitch;
    if (s->bytesPerPixel == 4) {
      uint32_t* p = reinterpret_cast<uint32_t*>(row);
      for (int32_t x = r.left; x < r.right; ++x) p[x] = colour;
    } else {
      uint16_t* p = reinterpret_cast<uint16_t*>(row);
      const uint16_t c = ToA4R4G4B4(colour);
      for (int32_t x = r.left; x < r.right; ++x) p[x] = c;
    }
  }
  if (!wasLocked) SlotUnlockObject(s);
  return true;
}

bool CopySurfaceRect(int32_t dst, const RECT* dstRect, int32_t src, const RECT* srcRect) {
  SurfaceSlot* d = GetSurfaceSlot(dst);
  SurfaceSlot* s = GetSurfaceSlot(src);
  if (!d || !s || !SlotHasObject(d) || !SlotHasObject(s)) return false;
  RECT dr = dstRect ? *dstRect : SlotVisibleRect(d);
  RECT sr = srcRect ? *srcRect : SlotVisibleRect(s);
  const RECT dBounds = SlotVisibleRect(d), sBounds = SlotVisibleRect(s);
  if (!ClipRectPair(&sr, &dr, &dBounds)) return true;
  if (!ClipRectPair(&dr, &sr, &sBounds)) return true;
  // Callers pass rectangles of one size; anything else copies the overlap.
  const int64_t w = std::min(int64_t{sr.right} - sr.left, int64_t{dr.right} - dr.left);
  const int64_t h = std::min(int64_t{sr.bottom} - sr.top, int64_t{dr.bottom} - dr.top);
  if (w <= 0 || h <= 0) return true;
  const int32_t sb = s->bytesPerPixel, db = d->bytesPerPixel;
  if (!((sb == 4 || sb == 2) && (db == 4 || db == 2))) return false;
  uint8_t* sp = LockSurfaceSlot(src, 1);
  uint8_t* dp = LockSurfaceSlot(dst, 1);
  if (!sp || !dp) return false;
  // Within one slot, rows are taken in the order that reads each before it is
  // overwritten.
  const bool upward = dst == src && dr.top > sr.top;
  for (int32_t i = 0; i < h; ++i) {
    const int32_t y = static_cast<int32_t>(upward ? h - 1 - i : i);
    const uint8_t* srow = sp + static_cast<size_t>(sr.top + y) * s->pitch + static_cast<size_t>(sr.left) * sb;
    uint8_t* drow = dp + static_cast<size_t>(dr.top + y) * d->pitch + static_cast<size_t>(dr.left) * db;
    if (sb == db) {
      std::memmove(drow, srow, static_cast<size_t>(w) * sb);
    } else if (sb == 4) {
      const uint32_t* sq = reinterpret_cast<const uint32_t*>(srow);
      uint16_t* dq = reinterpret_cast<uint16_t*>(drow);
      for (int32_t x = 0; x < w; ++x) dq[x] = ToA4R4G4B4(sq[x]);
    } else {
      const uint16_t* sq = reinterpret_cast<const uint16_t*>(srow);
      uint32_t* dq = reinterpret_cast<uint32_t*>(drow);
      for (int32_t x = 0; x < w; ++x) dq[x] = FromA4R4G4B4(sq[x]);
    }
  }
  return true;
}

int32_t BlitSurfaceRect(int32_t src, const RECT* srcRect, int32_t dst, const RECT* dstRect, uint32_t colourKey) {
  if (!srcRect || !dstRect) return 0;
  // Outside cell drawing there is no cell to take settings from: BlitSoftware
  // then makes a plain copy that skips the key.
  CellDrawParams* const saved = CurrentDrawCell;
  CurrentDrawCell = nullptr;
  const int32_t r = BlitSoftware(dst, dstRect, nullptr, nullptr, src, srcRect, nullptr, nullptr, 0, 0, 0,
                                 nullptr, nullptr, 0, colourKey);
  CurrentDrawCell = saved;
  return r;
}
