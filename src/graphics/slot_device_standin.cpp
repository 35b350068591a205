// Device objects for the surface slots while the platform device is not part
// of the build: plain memory blocks with the description a device would
// report.  Replaced by the platform device as soon as it is available.
#include <new>
#include <vector>

#include "graphics/slot_device.h"

// Keeps a slot's pixels in ordinary memory, so slots can be created, locked and copied without a
// device. MakeObject checks the size and format and builds the block, the slot owns it through
// texture or surface, and SlotReleaseObjects deletes it. ObjectOf finds the block for locks and
// copies.
struct SurfaceObject {
  SurfaceDesc desc;
  std::vector<uint8_t> bits;
  int32_t locks = 0;
};

namespace {

SurfaceObject* MakeObject(int32_t width, int32_t height, uint32_t usage, uint32_t format, uint32_t pool,
                          uint32_t type) {
  const int32_t bpp = SurfaceFormatBits(format) / 8;
  // A format whose size comes out as 0 bytes is refused along with sides outside 1 to 16384.
  if (width <= 0 || height <= 0 || bpp <= 0 || width > 16384 || height > 16384) return nullptr;
  SurfaceObject* o = new (std::nothrow) SurfaceObject;
  if (!o) return nullptr;
  o->desc = SurfaceDesc{format, type, usage, pool, 0, 0, width, height};
  // Rows are packed and start out zero: 64 by 32 at 32 bits takes 64 * 32 * 4 = 8192 bytes.
  o->bits.assign(static_cast<size_t>(width) * height * bpp, 0);
  return o;
}

SurfaceObject* ObjectOf(const SurfaceSlot* s) { return s->texture ? s->texture : s->surface; }

}  // namespace

bool SlotDeviceReady() { return true; }
SlotTextureCaps SlotDeviceCaps() { return {false, false}; }

bool SlotCreateObject(SurfaceSlot* s, bool plain, int32_t width, int32_t height, uint32_t usage, uint32_t format,
                      uint32_t pool) {
  SurfaceObject* o = MakeObject(width, height, plain ? 0 : usage, format, pool, plain ? 1 : 3);
  if (!o) return false;
  (plain ? s->surface : s->texture) = o;
  s->desc = o->desc;
  return true;
}

void SlotReleaseObjects(SurfaceSlot* s) {
  delete s->surface;
  delete s->texture;
  s->surface = nullptr;
  s->texture = nullptr;
}

bool SlotHasObject(const SurfaceSlot* s) { return ObjectOf(s) != nullptr; }

uint8_t* SlotLockObject(SurfaceSlot* s) {
  SurfaceObject* o = ObjectOf(s);
  if (!o) return nullptr;
  // Locks are counted but exclude nobody; repeated locks return the same pointer.
  ++o->locks;
  return o->bits.data();
}

void SlotUnlockObject(SurfaceSlot* s) {
  SurfaceObject* o = ObjectOf(s);
  if (o && o->locks > 0) --o->locks;
}

bool SlotUpdateSurface(SurfaceSlot* src, SurfaceSlot* dst) {
  SurfaceObject* a = ObjectOf(src);
  SurfaceObject* b = ObjectOf(dst);
  // Copying requires equal formats and byte counts, so nothing is converted or cut off.
  if (!a || !b || a->desc.format != b->desc.format || a->bits.size() != b->bits.size()) return false;
  b->bits = a->bits;
  return true;
}

uint32_t SlotAvailableTextureMemory() { return 256u << 20; }

bool SlotProbePlain(int32_t width, int32_t height, uint32_t format, uint32_t pool) {
  SurfaceObject* o = MakeObject(width, height, 0, format, pool, 1);
  delete o;
  return o != nullptr;
}
