// The software pass into the work frames and the way of the shown frame into
// the back buffer.
#include <cstring>

#include "graphics/slot_device.h"
#include "graphics/surface_internal.h"

// Draws the 2D cells in software into one of two work frames and brings the shown frame to the
// back buffer. RunSoftwarePass copies the shown frame into the other, draws over that copy and
// then flips FrameSurfaceIndex, so PresentWorkFrame must run after it to show the new picture.
// PresentWorkFrame copies directly when the formats match and otherwise goes through
// ConvertWorkFrameRow and the staging slot. RunDirect3DPass draws the 3D cells in a scene of its
// own.
bool RunSoftwarePass() {
  if (CountRenderPass(0) <= 0) return false;
  // With FrameSurfaceIndex 0, slot SoftwareFrameSlots is shown and SoftwareFrameSlots + 1 is drawn
  // into.
  const int32_t shownNumber = SoftwareFrameSlots + (FrameSurfaceIndex ? 1 : 0);
  const int32_t otherNumber = SoftwareFrameSlots + (FrameSurfaceIndex ? 0 : 1);
  const SurfaceSlot* shown = GetSurfaceSlot(shownNumber);
  const SurfaceSlot* other = GetSurfaceSlot(otherNumber);
  if (!shown || !other) return false;
  const uint8_t* from = LockSurfaceSlot(shownNumber, 1);
  uint8_t* to = LockSurfaceSlot(otherNumber, 1);
  if (!from || !to) return false;
  // Both frames are made alike; a mismatch copies only what both hold.
  const int32_t bytes = shown->byteSize < other->byteSize ? shown->byteSize : other->byteSize;
  if (bytes > 0) std::memcpy(to, from, static_cast<size_t>(bytes));
  // Drawn inside the device's scene; a scene that cannot begin draws nothing.
  if (!GraphicsDevice) {
    DrawRenderPass(0);
  } else if (d3d::Succeeded(GraphicsDevice->BeginScene())) {
    DrawRenderPass(0);
    GraphicsDevice->EndScene();
  }
  // Flipped even when the scene could not begin; the other frame then holds a copy of the shown
  // one, so the picture stays.
  FrameSurfaceIndex = FrameSurfaceIndex ? 0 : 1;
  FrameDrawnLatch = 1;
  return true;
}

void ConvertWorkFrameRow(const uint32_t* src, uint8_t* dst, int32_t n, uint32_t format) {
  switch (format) {
    case FormatR8G8B8:
      for (int32_t x = 0; x < n; ++x) {
        // The low byte goes first: 0x00112233 is stored as 33, 22, 11.
        dst[3 * x] = static_cast<uint8_t>(src[x]);
        dst[3 * x + 1] = static_cast<uint8_t>(src[x] >> 8);
        dst[3 * x + 2] = static_cast<uint8_t>(src[x] >> 16);
      }
      break;
    case FormatA8R8G8B8:
    case FormatX8R8G8B8:
      std::memcpy(dst, src, static_cast<size_t>(n) * 4);
      break;
    case FormatR5G6B5:
      for (int32_t x = 0; x < n; ++x) {
        const uint32_t p = src[x];
        // Keeps the top 5, 6 and 5 bits: 0x00FF8040 becomes 0xF800 | 0x0400 | 0x0008 = 0xFC08.
        const uint16_t q = static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
        std::memcpy(dst + 2 * x, &q, 2);
      }
      break;
    case FormatX1R5G5B5:
    case FormatA1R5G5B5:
      for (int32_t x = 0; x < n; ++x) {
        const uint32_t p = src[x];
        // The top bit is set so that A1R5G5B5 pixels are opaque; 0x00FF8040 becomes 0xFE08.
        const uint16_t q = static_cast<uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F) |
                                                 0x8000);
        std::memcpy(dst + 2 * x, &q, 2);
      }
      break;
    default:
      break;  // other staging formats are passed on as they are
  }
}

bool PresentWorkFrame() {
  const int32_t shownNumber = SoftwareFrameSlots + (FrameSurfaceIndex ? 1 : 0);
  SurfaceSlot* shown = GetSurfaceSlot(shownNumber);
  SurfaceSlot* back = GetSurfaceSlot(BackBufferSlot);
  if (!shown || !back || !SlotHasObject(shown) || !SlotHasObject(back)) return false;
  if (shown->desc.format == back->desc.format) {
    // RunSoftwarePass leaves the frame locked, and Direct3D refuses to copy a locked surface.
    LockSurfaceSlot(shownNumber, 0);
    return SlotUpdateSurface(shown, back);
  }
  SurfaceSlot* staging = GetSurfaceSlot(StagingSlot);
  if (!staging || !SlotHasObject(staging) || shown->bytesPerPixel != 4) return false;
  const uint32_t* from = reinterpret_cast<const uint32_t*>(LockSurfaceSlot(shownNumber, 1));
  uint8_t* to = LockSurfaceSlot(StagingSlot, 1);
  if (!from || !to) return false;
  const int32_t w = shown->width < staging->width ? shown->width : staging->width;
  const int32_t h = shown->height < staging->height ? shown->height : staging->height;
  const int32_t stagingPitch = SlotRowBytes(staging);
  for (int32_t y = 0; y < h; ++y)
    ConvertWorkFrameRow(from + static_cast<size_t>(y) * (shown->pitch / 4), to + static_cast<size_t>(y) * stagingPitch, w,
               staging->desc.format);
  LockSurfaceSlot(StagingSlot, 0);
  return SlotUpdateSurface(staging, back);
}

void (*DrawCursorEffectsHook)() = nullptr;

void RunDirect3DPass() {
  const bool scene = GraphicsDevice != nullptr;
  // A scene that fails to begin skips the hook too; with no device both still run.
  if (scene && d3d::Failed(GraphicsDevice->BeginScene())) return;
  DrawRenderPass(1);
  if (DrawCursorEffectsHook) DrawCursorEffectsHook();
  if (scene) GraphicsDevice->EndScene();
}
