// Reading and writing the 32-bit pixels of surface slots in tests and
// benchmarks: the visible pixels by position, whatever the slot's pitch.
#pragma once

#include <cstdint>

#include "graphics/graphics.h"

namespace testsupport {

// Pixel (x, y) of slot n (locked for reading).
inline uint32_t SlotPixel(int32_t n, int32_t x, int32_t y) {
  const auto* p = reinterpret_cast<const uint32_t*>(LockSurfaceSlot(n, 1));
  return p[y * (SurfaceSlotTable[n]->pitch / 4) + x];
}

// Sets pixels (0..w-1, 0..h-1) of slot n to f(x, y); false when it cannot
// be locked.
template <class F>
bool FillSlot(int32_t n, int32_t w, int32_t h, F f) {
  auto* p = reinterpret_cast<uint32_t*>(LockSurfaceSlot(n, 1));
  if (!p) return false;
  const int32_t pw = SurfaceSlotTable[n]->pitch / 4;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[y * pw + x] = f(x, y);
  return true;
}

// A w x h 32-bit slot (flags as CreateSurfaceSlot takes them) whose pixels
// are f(x, y); false when it cannot be made.
template <class F>
bool MakeSlot(int32_t n, int32_t w, int32_t h, uint32_t flags, F f) {
  return CreateSurfaceSlot(n, w, h, flags) && FillSlot(n, w, h, f);
}

// Every pixel of slot n's rows, the pitch's padding included, set to colour.
void FillWholeSlot(int32_t n, uint32_t colour);

}  // namespace testsupport
