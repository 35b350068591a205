// Cells with arbitrary drawing parameters (as scripts and saves can set them)
// drawn through the real software table onto small surfaces: no access may
// leave a surface or a table.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "support/test_device.h"

namespace {

// A device as the framework makes it, for the slots.
d3d::Device* MakeGraphicsDevice() {
  static testsupport::TestDevice device;
  testsupport::OpenTestDevice(&device);
  return device.device;
}

CellDrawParams cell;
CellDrawParams* Lookup(int32_t id) { return id == 7 ? &cell : nullptr; }

void Setup() {
  GraphicsDevice = MakeGraphicsDevice();
  CellLookupHook = &Lookup;
  CreateSurfaceSlot(1, 37, 23, 0);
  CreateSurfaceSlot(2, 64, 48, SurfacePlain);
  CreateSurfaceSlot(BackBufferSlot, 50, 40, SurfacePlain);
  CreateSurfaceSlot(SoftwareFrameSlots, 50, 40, SurfacePlain | SurfaceSystemMem);
  CreateSurfaceSlot(SoftwareFrameSlots + 1, 50, 40, SurfacePlain | SurfaceSystemMem);
  // 2-byte pixels, as a 16-bit back buffer would register them.
  d3d::Surface* twoByte = nullptr;
  GraphicsDevice->CreateOffscreenPlainSurface(16, 16, d3d::D3DFMT_A4R4G4B4, d3d::D3DPOOL_SYSTEMMEM, &twoByte);
  RegisterSurfaceSlot(3, twoByte);
  if (twoByte) twoByte->Release();
  CreateSurfaceSlot(4, 8, 8, SurfaceFloatFormat);  // 16-byte pixels
  for (int32_t n : {1, 2, 3, 4}) FillSurfaceRect(n, nullptr, 0x80402010u * static_cast<uint32_t>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  SetCellDrawDefaults(&cell);
  std::memcpy(&cell, data, size < sizeof cell ? size : sizeof cell);
  // Keep the surfaces among the interesting ones most of the time, so that
  // the blits run instead of stopping at a free slot.
  static const int32_t numbers[] = {1, 2, 3, BackBufferSlot, 1, 2, 4, -1};
  if (size > sizeof cell) {
    const uint8_t b = data[sizeof cell];
    cell.srcSurface = numbers[b & 7];
    cell.destSurface = numbers[(b >> 3) & 7];
    FrameSurfaceIndex = (b >> 6) & 1;
    // Small positions and sizes so that something lands on the surfaces.
    cell.x %= 80;
    cell.y %= 80;
    cell.width %= 120;
    cell.height %= 120;
    cell.srcX %= 70;
    cell.srcY %= 70;
    cell.effect = 0;
  }
  cell.visibleCount = 1;
  const RECT clip{-5, -5, 45, 35};
  DrawCell(cell.destSurface, 7, (size & 1) ? &clip : nullptr);
  CopySurfaceRect(cell.destSurface, reinterpret_cast<const RECT*>(&cell.x), cell.srcSurface,
                  reinterpret_cast<const RECT*>(&cell.srcX));
  FillSurfaceRect(cell.srcSurface, reinterpret_cast<const RECT*>(&cell.work[0]), cell.toneColour);
  // The scaled blit with raw rectangles, as effects hand them over.
  CurrentDrawCell = &cell;
  BlitSoftwareScaled(cell.destSurface, reinterpret_cast<const RECT*>(&cell.x), reinterpret_cast<const RECT*>(&cell.work[0]),
                     nullptr, cell.srcSurface, reinterpret_cast<const RECT*>(&cell.srcX), nullptr, nullptr, 0, 0, 0,
                     nullptr, reinterpret_cast<const int32_t*>(&cell.rotationX), 0, cell.colourKey);
  CurrentDrawCell = nullptr;
  return 0;
}
