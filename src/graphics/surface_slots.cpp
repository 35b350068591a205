// The surface slot table: creation, release, locks and the pixel copy kept
// while the device objects are deleted and created again.
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/slot_device.h"
#include "graphics/surface_internal.h"

// Owns the table of surface slots and keeps their device objects, locks and saved pixels
// consistent. CreateSurfaceSlot makes the device object first and then installs it in a fresh
// slot, while FreeSurfaceSlot unlocks, releases and deletes. To survive the loss of device
// objects, SaveAllSurfaceSlotPixels copies the pixels out and releases the objects, and
// RestoreAllSurfaceSlotPixels later creates them again from the kept layout and copies the pixels
// back. LockSurfaceSlot keeps one lock per slot in lockedPixels.
SurfaceSlot* SurfaceSlotTable[SurfaceSlotCount];
uint32_t BackBufferFormat = FormatA8R8G8B8;
void (*SurfaceCreatedHook)(int32_t number, int32_t width, int32_t height, uint32_t flags) = nullptr;
// Called after the table entry is cleared, so GetSurfaceSlot gives null for that number inside the
// hook.
void (*SurfaceFreedHook)(int32_t number) = nullptr;

int32_t SurfaceFormatBits(uint32_t format) { return 8 * d3d::BytesPerPixel(static_cast<d3d::Format>(format)); }

SurfaceSlot* GetSurfaceSlot(int32_t number) {
  if (number < 0 || number >= SurfaceSlotCount) return nullptr;
  return SurfaceSlotTable[number];
}

namespace {

// 300 gives 512, 256 stays 256, and 0 or less gives 1.
int32_t RoundUpPow2(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

}  // namespace

// Needs desc and height set beforehand. The pitch follows the allocated width, but byteSize counts
// visible rows: 200 by 100 inside 256 by 128 at 4 bytes gives a pitch of 1024 and 102400 bytes.
void SetSlotLayout(SurfaceSlot* s) {
  s->allocWidth = static_cast<int32_t>(s->desc.width);
  s->allocHeight = static_cast<int32_t>(s->desc.height);
  s->bitsPerPixel = SurfaceFormatBits(s->desc.format);
  s->bytesPerPixel = s->bitsPerPixel / 8;
  s->pitch = s->bytesPerPixel * s->allocWidth;
  s->byteSize = s->pitch * s->height;
}

bool NewSurfaceSlot(int32_t number) {
  if (number < 0 || number >= SurfaceSlotCount) return false;
  FreeSurfaceSlot(number);
  SurfaceSlot* s = new (std::nothrow) SurfaceSlot{};
  if (!s) return false;
  SurfaceSlotTable[number] = s;
  return true;
}

bool CreateSurfaceSlot(int32_t number, int32_t width, int32_t height, uint32_t flags) {
  if (number < 0 || number >= SurfaceSlotCount) return false;
  // The old slot goes before the size check, so a refused or failed creation leaves the number
  // empty.
  FreeSurfaceSlot(number);
  if (width <= 0 || height <= 0 || width > MaxSurfaceSide || height > MaxSurfaceSide) return false;
  const bool plain = (flags & SurfacePlain) != 0;
  const SlotTextureCaps caps = SlotDeviceCaps();
  int32_t w = width, h = height;
  if ((flags & SurfacePow2) || (!plain && caps.pow2)) {
    w = RoundUpPow2(w);
    h = RoundUpPow2(h);
  }
  // Squaring comes after the rounding, so both sides stay powers of two: 300 by 100 becomes 512 by
  // 128, then 512 by 512.
  if ((flags & SurfaceSquare) || (!plain && caps.squareOnly)) w = h = (w > h ? w : h);
  const uint32_t format = (flags & SurfaceFloatFormat) ? FormatA32B32G32R32F : SlotPixelFormat;
  SurfaceSlot made{};
  bool ok;
  if (plain) {
    ok = SlotCreateObject(&made, true, w, h, 0, format, (flags & SurfaceSystemMem) ? PoolSystemMem : PoolDefault);
  } else {
    const uint32_t usage = (flags & SurfaceRenderTarget) ? UsageRenderTarget : 0;
    // Direct3D allows render targets just in the default pool, so that flag wins over
    // SurfaceSystemMem.
    const uint32_t pool = (flags & SurfaceRenderTarget) ? PoolDefault
                          : (flags & SurfaceSystemMem) ? PoolSystemMem : PoolManaged;
    ok = SlotCreateObject(&made, false, w, h, usage, format, pool);
  }
  if (!ok) return false;
  if (!NewSurfaceSlot(number)) {
    // No slot took the objects over, so without this they would leak.
    SlotReleaseObjects(&made);
    return false;
  }
  SurfaceSlot* s = SurfaceSlotTable[number];
  s->texture = made.texture;
  s->surface = made.surface;
  s->desc = made.desc;
  s->createFlags = flags;
  s->width = width;
  s->height = height;
  SetSlotLayout(s);
  if (SurfaceCreatedHook) SurfaceCreatedHook(number, width, height, flags);
  return true;
}

bool FreeSurfaceSlot(int32_t number) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s) return false;
  // Unlocking needs the object, so it comes before the release.
  LockSurfaceSlot(number, 0);
  SlotReleaseObjects(s);
  if (s->cellTableFlags & CellTableOwned) std::free(s->cellTable);
  std::free(s->pixelCopy);
  delete s;
  SurfaceSlotTable[number] = nullptr;
  if (SurfaceFreedHook) SurfaceFreedHook(number);
  return true;
}

int32_t ReleaseSurfaceSlots() {
  for (int32_t i = 0; i < GeneralSlotCount; ++i) FreeSurfaceSlot(i);
  FreeSurfaceSlot(BackBufferSlot);
  FreeSurfaceSlot(ReservedSlot);
  return 1;
}

int32_t ResetSurfaceSlots() { return ReleaseSurfaceSlots(); }

// Uses the allocated size, not the visible one. The slot must hold no object, because
// SlotCreateObject overwrites the pointer without releasing it.
bool RecreateSurfaceSlot(int32_t number) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s) return false;
  const bool plain = (s->createFlags & SurfacePlain) != 0;
  if (!SlotCreateObject(s, plain, s->allocWidth, s->allocHeight, s->desc.usage, s->desc.format, s->desc.pool))
    return false;
  SetSlotLayout(s);
  return true;
}

uint8_t* LockSurfaceSlot(int32_t number, int32_t lock) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s) return nullptr;
  if (lock) {
    // However often a slot is locked, the object is locked once, and a single call with 0 ends it.
    if (s->lockedPixels) return s->lockedPixels;
    if (!SlotHasObject(s)) return nullptr;
    s->lockedPixels = SlotLockObject(s);
    return s->lockedPixels;
  }
  if (s->lockedPixels) {
    if (SlotHasObject(s)) SlotUnlockObject(s);
    s->lockedPixels = nullptr;
  }
  return nullptr;
}

bool SaveSurfaceSlotPixels(int32_t number) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s || !SlotHasObject(s)) return false;
  std::free(s->pixelCopy);
  s->pixelCopy = nullptr;
  const size_t row = static_cast<size_t>(s->bytesPerPixel) * (s->width > 0 ? s->width : 0);
  const size_t rows = s->height > 0 ? static_cast<size_t>(s->height) : 0;
  const size_t bytes = row * rows;
  // At least one byte is requested, so a null result means failure even for an empty slot.
  uint8_t* copy = static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1));
  if (!copy) return false;
  // A slot that cannot be locked keeps a blank copy.
  if (const uint8_t* px = LockSurfaceSlot(number, 1)) {
    const int32_t visibleRows = s->height < s->allocHeight ? s->height : s->allocHeight;
    const size_t visibleRow = s->width <= s->allocWidth ? row : static_cast<size_t>(s->pitch);
    for (int32_t y = 0; y < visibleRows; ++y)
      std::memcpy(copy + y * row, px + static_cast<size_t>(y) * s->pitch, visibleRow);
  }
  LockSurfaceSlot(number, 0);
  SlotReleaseObjects(s);
  s->pixelCopy = copy;
  return true;
}

bool RestoreSurfaceSlotPixels(int32_t number) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s || !s->pixelCopy) return false;
  // If creating the object fails, this snapshot is put back, and the pixel copy is still there for
  // a later attempt.
  const SurfaceSlot saved = *s;
  if (!SlotHasObject(s)) {
    s->pixelCopy = nullptr;
    s->cellTableFlags = 0;
    s->cellTable = nullptr;
    s->lockedPixels = nullptr;
    if (!RecreateSurfaceSlot(number)) {
      SlotReleaseObjects(s);
      *s = saved;
      return false;
    }
  }
  uint8_t* px = SlotLockObject(s);
  if (!px) {
    SlotReleaseObjects(s);
    *s = saved;
    return false;
  }
  // The device may have come back in another format; copy what fits.
  const size_t row = static_cast<size_t>(saved.bytesPerPixel) * (saved.width > 0 ? saved.width : 0);
  // Copy rows are packed while surface rows are pitch apart: 200 pixels of 4 bytes are read every
  // 800 bytes and written every 1024 for an allocated width of 256.
  const size_t destRow = static_cast<size_t>(s->pitch);
  const int32_t rows = saved.height < s->allocHeight ? saved.height : s->allocHeight;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(px + y * destRow, saved.pixelCopy + y * row, row < destRow ? row : destRow);
  SlotUnlockObject(s);
  std::free(saved.pixelCopy);
  s->pixelCopy = nullptr;
  // The cell table was detached before the recreation and goes back to its slot here.
  s->cellTableFlags = saved.cellTableFlags;
  s->cellTable = saved.cellTable;
  s->cellTableCount = saved.cellTableCount;
  return true;
}

void SaveAllSurfaceSlotPixels() {
  for (int32_t i = 0; i < SurfaceSlotCount; ++i)
    if (SurfaceSlotTable[i]) SaveSurfaceSlotPixels(i);
}

void RestoreAllSurfaceSlotPixels() {
  for (int32_t i = 0; i < SurfaceSlotCount; ++i)
    if (SurfaceSlotTable[i]) RestoreSurfaceSlotPixels(i);
}

uint32_t GetAvailableTextureMemory() { return SlotDeviceReady() ? SlotAvailableTextureMemory() : 0; }

bool ProbeTextureCreation() {
  return SlotProbePlain(16, 16, BackBufferFormat, PoolSystemMem);
}
