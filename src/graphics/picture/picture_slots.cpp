// Pictures into surface slots: a new slot from a picture, or a picture
// painted over an existing slot.
#include <cstring>

#include "graphics/picture/picture.h"

PictureLoadedFn PictureLoadedHook = nullptr;
PicturePastedFn PicturePastedHook = nullptr;

namespace {

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
int64_t MinWide(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

// An out-of-range number returns before anything is freed. With a valid number the old slot goes
// first, before the file is looked up, so a failed load does not bring the old picture back.
bool LoadSurfaceSlot(int32_t number, const char* fileName, uint32_t flags) {
  if (number < 0 || number >= SurfaceSlotCount) return false;
  FreeSurfaceSlot(number);
  SurfaceSlot picture{};
  char path[PicturePathCapacity] = {};
  d3d::Texture* texture = nullptr;
  d3d::Surface* surface = nullptr;
  const d3d::HResult hr =
      (flags & SurfacePlain)
          ? LoadSurfaceFile(GraphicsDevice, fileName, &surface, &picture, path, SlotPixelFormat, flags)
          : LoadTextureFile(GraphicsDevice, fileName, &texture, &picture, path, SlotPixelFormat, flags);
  if (d3d::Failed(hr)) return false;
  // The slot is made only once the picture is loaded. If that fails, the texture or surface still
  // belongs to this function and must be released here.
  if (!NewSurfaceSlot(number)) {
    if (surface) surface->Release();
    if (texture) texture->Release();
    return false;
  }
  SurfaceSlot* s = SurfaceSlotTable[number];
  // Ownership passes to the slot. Exactly one of the two pointers is non-null, as SurfacePlain
  // chose above.
  s->texture = texture;
  s->surface = surface;
  s->desc = picture.desc;
  s->createFlags = flags;
  // The visible size is the picture's own, while desc describes the allocation: a 300 x 200
  // picture in a 512 x 256 texture keeps width 300 and height 200.
  s->width = picture.width;
  s->height = picture.height;
  SetSlotLayout(s);
  if (PictureLoadedHook) PictureLoadedHook(number, path, s->width, s->height, flags);
  return true;
}

// The picture is loaded into a temporary texture, blended row by row into the locked slot and
// released again. The slot keeps its own size and format.
bool LoadSurfaceSlotAdd(int32_t number, int32_t x, int32_t y, const char* fileName, uint32_t flags) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s || (!s->texture && !s->surface)) return false;
  flags |= SurfaceAddedPicture;
  SurfaceSlot picture{};
  char path[PicturePathCapacity] = {};
  d3d::Texture* texture = nullptr;
  // The paste source is loaded as a texture in every case. Only the argument loses SurfacePlain,
  // so the hook below still receives that bit if the caller set it.
  if (d3d::Failed(LoadTextureFile(GraphicsDevice, fileName, &texture, &picture, path, SlotPixelFormat,
                                  flags & ~SurfacePlain)))
    return false;
  d3d::LockedRect lr{};
  if (d3d::Failed(texture->LockRect(0, &lr, nullptr, d3d::D3DLOCK_NOSYSLOCK))) {
    texture->Release();
    return false;
  }
  uint8_t* dst = LockSurfaceSlot(number, 1);
  // Pixels are painted only between two objects of one pixel layout: after a
  // device change the picture may come in another format than the slot.
  const int32_t bpp = d3d::BytesPerPixel(picture.desc.format);
  const bool same = picture.desc.format == s->desc.format;
  const bool drawable = dst && same && (bpp == 4 || (bpp == 2 && s->desc.format == FormatA4R4G4B4));
  if (drawable) {
    // The smaller of visible and allocated size bounds the painting, so rows stay inside the
    // slot's memory.
    const int32_t slotW = Min(s->width, s->allocWidth), slotH = Min(s->height, s->allocHeight);
    // Only the part of the picture that lies on the slot is painted.
    const int32_t c0 = Max(x, 0), r0 = Max(y, 0);
    // The sum is taken in 64 bits because x near the int32 limit would overflow. With x = -20,
    // width 100 and a slot 64 wide, c0 is 0 and c1 is 64: 64 pixels are painted, starting 20
    // pixels into the picture row.
    const int32_t c1 = static_cast<int32_t>(MinWide(int64_t{x} + picture.width, slotW));
    const int32_t r1 = static_cast<int32_t>(MinWide(int64_t{y} + picture.height, slotH));
    // The c0 < c1 test skips pictures lying wholly left or right of the slot, which would
    // otherwise give a zero or negative pixel count.
    for (int32_t r = r0; c0 < c1 && r < r1; ++r) {
      const uint8_t* srcRow = static_cast<const uint8_t*>(lr.bits) + static_cast<size_t>(r - y) * lr.pitch +
                              static_cast<size_t>(c0 - x) * bpp;
      uint8_t* dstRow = dst + static_cast<size_t>(r) * s->pitch + static_cast<size_t>(c0) * bpp;
      if (bpp == 4)
        PaintOverRow32(reinterpret_cast<uint32_t*>(dstRow), reinterpret_cast<const uint32_t*>(srcRow), c1 - c0);
      else
        PaintOverRow16(reinterpret_cast<uint16_t*>(dstRow), reinterpret_cast<const uint16_t*>(srcRow), c1 - c0);
    }
  }
  texture->UnlockRect(0);
  texture->Release();
  if (PicturePastedHook) PicturePastedHook(number, path, picture.width, picture.height, x, y, flags);
  return true;
}
