// Picture loading: pictures from the "Graph" category into surface slots, as
// a new slot (LoadPic) or painted over an existing one (LoadPicAdd), and the
// picture-size query that reads BMP, PNG and DDS headers without decoding.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"

constexpr int32_t PicturePathCapacity = 260;

// Kinds GetImageFileSize reports.
constexpr uint32_t ImageKindBmpOrDds = 0x1000000;
constexpr uint32_t ImageKindPng = 0x2000000;

// Reads the picture's size from its header (BMP, PNG or DDS).  With a record,
// fills its width, height, bitsPerPixel, bytesPerPixel, pitch and byteSize as
// the file stores them.  False, and nothing written, for anything else or a
// header cut short.
bool GetImageFileSize(uint32_t* kind, SurfaceSlot* record, const void* bytes, size_t count);

// A texture from a picture file found in "Graph" (archives and AltFolder
// included).  With a record: its visible size (the picture's own) and the
// texture's description.  outPath (PicturePathCapacity bytes) receives the
// located path.  Flags: 0x10 render target, 0x1 system memory, bit 31 the
// float format.  E_FAIL when the file cannot be located or read.
d3d::HResult LoadTextureFile(d3d::Device* device, const char* fileName, d3d::Texture** out, SurfaceSlot* record,
                             char* outPath, uint32_t format, uint32_t flags);
// The same into an off-screen plain surface (flag 0x1: system memory, else
// the default pool).  The format argument is not used: plain surfaces are
// made in the slots' format (SlotPixelFormat).
d3d::HResult LoadSurfaceFile(d3d::Device* device, const char* fileName, d3d::Surface** out, SurfaceSlot* record,
                             char* outPath, uint32_t format, uint32_t flags);

// Frees the slot and loads the picture into it (0x20: a plain surface, else
// a texture).  False when the picture cannot be loaded; the slot is then free.
bool LoadSurfaceSlot(int32_t number, const char* fileName, uint32_t flags);
// Paints the picture over the existing slot with its top-left corner at
// (x, y), "over" with straight alpha.  False, slot unchanged, when the slot
// is missing or the picture cannot be loaded.
bool LoadSurfaceSlotAdd(int32_t number, int32_t x, int32_t y, const char* fileName, uint32_t flags);

// The snapshot layer installs these to record which picture went into a slot
// (located path; sizes of the picture; the slot's create flags, with 0x800
// for a pasted picture).  Empty hooks record nothing.
using PictureLoadedFn = void (*)(int32_t number, const char* locatedPath, int32_t width, int32_t height,
                                 uint32_t flags);
using PicturePastedFn = void (*)(int32_t number, const char* locatedPath, int32_t width, int32_t height, int32_t x,
                                 int32_t y, uint32_t flags);
extern PictureLoadedFn PictureLoadedHook;
extern PicturePastedFn PicturePastedHook;

// "Over" of one picture row onto one slot row of count pixels: A8R8G8B8-like
// 4-byte pixels, and A4R4G4B4 2-byte pixels.
void PaintOverRow32(uint32_t* dst, const uint32_t* src, int32_t count);
void PaintOverRow16(uint16_t* dst, const uint16_t* src, int32_t count);
