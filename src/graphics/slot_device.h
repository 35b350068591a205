// Inside the graphics folder: what the surface slots need of the device.  One
// file implements it over the platform device; nothing else in the folder
// touches device objects.
#pragma once

#include "graphics/surface_internal.h"

struct SlotTextureCaps {
  bool pow2;        // sides must be powers of two
  bool squareOnly;  // sides must be equal
};

bool SlotDeviceReady();
SlotTextureCaps SlotDeviceCaps();
// Makes the slot's texture (or its plain surface) and reads its description
// into s->desc.  False, and nothing stored, on failure.
bool SlotCreateObject(SurfaceSlot* s, bool plain, int32_t width, int32_t height, uint32_t usage, uint32_t format,
                      uint32_t pool);
// Releases the surface, then the texture.
void SlotReleaseObjects(SurfaceSlot* s);
bool SlotHasObject(const SurfaceSlot* s);
// Locks the whole surface (level 0 of a texture) with packed rows; counted
// and re-entrant, the same pointer every time.  Null on failure.
uint8_t* SlotLockObject(SurfaceSlot* s);
void SlotUnlockObject(SurfaceSlot* s);
// Whole-surface copy between two slots of one format (the present step).
bool SlotUpdateSurface(SurfaceSlot* src, SurfaceSlot* dst);
uint32_t SlotAvailableTextureMemory();
// Creates and releases a plain surface: the start-up texture test.
bool SlotProbePlain(int32_t width, int32_t height, uint32_t format, uint32_t pool);
