// Inside the graphics folder: helpers the slot files share.
#pragma once

#include "graphics/graphics.h"

constexpr uint32_t CellTableOwned = 0x80000000u;
constexpr int32_t MaxSurfaceSide = 16384;

// Bytes of one row of a slot (its pitch).
inline int32_t SlotRowBytes(const SurfaceSlot* s) { return s->pitch; }
// {0, 0, width, height} of a slot.
RECT SlotVisibleRect(const SurfaceSlot* s);
// Intersects r with bounds in place; true when r is not empty.
bool IntersectRect(RECT* r, const RECT& bounds);
// The locked pixels of a slot that holds 4-byte pixels, null otherwise.
uint32_t* LockPixels32(int32_t number);
