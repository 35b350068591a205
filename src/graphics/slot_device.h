// Inside the graphics folder: what the surface slots need of the device.  One
// file implements it over the platform device; nothing else in the folder
// touches device objects.
#pragma once

#include "graphics/graphics.h"

struct SlotTextureCaps {
  bool pow2;        // sides must be powers of two
  bool squareOnly;  // sides must be equal
};

bool SlotDeviceReady();
SlotTextureCaps SlotDeviceCaps();
SurfaceObject* SlotCreateTexture(int32_t width, int32_t height, uint32_t usage, uint32_t format, uint32_t pool);
SurfaceObject* SlotCreatePlain(int32_t width, int32_t height, uint32_t format, uint32_t pool);
void SlotReleaseObject(SurfaceObject* object);
bool SlotObjectDesc(SurfaceObject* object, SurfaceDesc* desc);
// Locks the whole surface (level 0 of a texture); rows are packed.  Re-entrant:
// a locked object returns the same pointer.  Null on failure.
uint8_t* SlotLockObject(SurfaceObject* object);
void SlotUnlockObject(SurfaceObject* object);
uint32_t SlotAvailableTextureMemory();
// Whole-surface copy between two objects of one format (the present step).
bool SlotUpdateSurface(SurfaceObject* src, SurfaceObject* dst);
