/*
 * Fills height rows of pitch / 4 pixels each; a slot that cannot be locked stays untouched.
 */
#include "support/slot_pixels.h"

namespace testsupport {

void FillWholeSlot(int32_t n, uint32_t colour) {
  auto* p = reinterpret_cast<uint32_t*>(LockSurfaceSlot(n, 1));
  if (!p) return;
  const SurfaceSlot* s = SurfaceSlotTable[n];
  for (int32_t i = 0; i < s->pitch / 4 * s->height; ++i) p[i] = colour;
}

}  // namespace testsupport
