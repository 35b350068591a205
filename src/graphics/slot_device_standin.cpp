// Device objects for the surface slots while the platform device is not part
// of the build: plain memory blocks with the description a device would
// report.  Replaced by the platform device as soon as it is available.
#include <new>
#include <vector>

#include "graphics/slot_device.h"

struct SurfaceObject {
  SurfaceDesc desc;
  std::vector<uint8_t> bits;
  int32_t locks = 0;
};

namespace {

SurfaceObject* MakeObject(int32_t width, int32_t height, uint32_t usage, uint32_t format, uint32_t pool,
                          uint32_t type) {
  const int32_t bpp = SurfaceFormatBits(format) / 8;
  if (width <= 0 || height <= 0 || bpp <= 0 || width > 16384 || height > 16384) return nullptr;
  SurfaceObject* o = new (std::nothrow) SurfaceObject;
  if (!o) return nullptr;
  o->desc = SurfaceDesc{format, type, usage, pool, 0, 0, width, height};
  o->bits.assign(static_cast<size_t>(width) * height * bpp, 0);
  return o;
}

}  // namespace

bool SlotDeviceReady() { return true; }
SlotTextureCaps SlotDeviceCaps() { return {false, false}; }

SurfaceObject* SlotCreateTexture(int32_t width, int32_t height, uint32_t usage, uint32_t format, uint32_t pool) {
  return MakeObject(width, height, usage, format, pool, 3);
}

SurfaceObject* SlotCreatePlain(int32_t width, int32_t height, uint32_t format, uint32_t pool) {
  return MakeObject(width, height, 0, format, pool, 1);
}

void SlotReleaseObject(SurfaceObject* object) { delete object; }

bool SlotObjectDesc(SurfaceObject* object, SurfaceDesc* desc) {
  if (!object) return false;
  *desc = object->desc;
  return true;
}

uint8_t* SlotLockObject(SurfaceObject* object) {
  if (!object) return nullptr;
  ++object->locks;
  return object->bits.data();
}

void SlotUnlockObject(SurfaceObject* object) {
  if (object && object->locks > 0) --object->locks;
}

uint32_t SlotAvailableTextureMemory() { return 256u << 20; }

bool SlotUpdateSurface(SurfaceObject* src, SurfaceObject* dst) {
  if (!src || !dst || src->desc.format != dst->desc.format || src->bits.size() != dst->bits.size()) return false;
  dst->bits = src->bits;
  return true;
}
