// Plain pixel frames of the present path: the back buffer, the staging
// surface and the two work frames, with packed rows (pitch = width × bytes
// per pixel).  Formats are the device's public format codes.
#pragma once

#include <cstdint>
#include <vector>

enum PixelFormat : int {
  kFmtUnknown = 0,
  kFmtR8G8B8 = 20,
  kFmtA8R8G8B8 = 21,
  kFmtX8R8G8B8 = 22,
  kFmtR5G6B5 = 23,
  kFmtX1R5G5B5 = 24,
  kFmtA1R5G5B5 = 25,
  kFmtA4R4G4B4 = 26,
  kFmtR3G3B2 = 27,
  kFmtA8 = 28,
  kFmtA8R3G3B2 = 29,
  kFmtX4R4G4B4 = 30,
  kFmtA2B10G10R10 = 31,
  kFmtA8B8G8R8 = 32,
  kFmtX8B8G8R8 = 33,
  kFmtA2R10G10B10 = 35,
  kFmtA16B16G16R16 = 36,
  kFmtD32 = 71,
  kFmtD15S1 = 73,
  kFmtD24S8 = 75,
  kFmtD24X8 = 77,
  kFmtD24X4S4 = 79,
  kFmtD16 = 80,
};

struct FrameSurface {
  int format = kFmtUnknown;
  int width = 0, height = 0;
  int bytesPerPixel = 0;
  int pitch = 0;
  std::vector<uint8_t> pixels;

  bool Valid() const { return !pixels.empty(); }
};

// Bytes per pixel of the formats the present path handles (0 otherwise).
int FrameBytesPerPixel(int format);
// A zeroed frame; false (and an empty frame) for a format it cannot hold.
bool MakeFrameSurface(FrameSurface* s, int width, int height, int format);
void FreeFrameSurface(FrameSurface* s);

// Converts rows of 32-bit pixels (0xAARRGGBB words) into `format`; formats
// without a conversion are left untouched and return false.
bool ConvertFrameRows(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width, int height,
                      int format);
// The same one pixel at a time, kept as the reference for the row loops.
uint32_t ConvertPixelReference(uint32_t p, int format);
