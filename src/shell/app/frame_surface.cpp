/*
 * Allocates frame buffers in a chosen pixel format and converts 32-bit frames into them.
 * FrameBytesPerPixel decides which formats a surface can have and so sets its pitch.
 * ConvertFrameRows then works on raw pointers and pitches, so it can also write to memory that is
 * not a FrameSurface.
 */
#include "shell/app/frame_surface.h"

#include <cstring>

int FrameBytesPerPixel(int format) {
  switch (format) {
    case kFmtR8G8B8: return 3;
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8: return 4;
    case kFmtR5G6B5:
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5:
    case kFmtA4R4G4B4: return 2;
    default: return 0;
  }
}

// The surface is reset first, so a refused format or size leaves it empty and not with old pixels.
// Rows are packed without padding: 5 pixels of R8G8B8 give a pitch of 15.
bool MakeFrameSurface(FrameSurface* s, int width, int height, int format) {
  *s = FrameSurface{};
  int bpp = FrameBytesPerPixel(format);
  if (bpp == 0 || width <= 0 || height <= 0) return false;
  s->format = format;
  s->width = width;
  s->height = height;
  s->bytesPerPixel = bpp;
  s->pitch = width * bpp;
  s->pixels.assign(static_cast<size_t>(s->pitch) * height, 0);
  return true;
}

void FreeFrameSurface(FrameSurface* s) { *s = FrameSurface{}; }

// Converts one pixel by cutting off low bits, without rounding. 0xFFFF8040 becomes 0xFC08 in
// R5G6B5 and 0xFE08 in the 555 formats, whose top bit is set so that A1R5G5B5 comes out opaque.
uint32_t ConvertPixelReference(uint32_t p, int format) {
  switch (format) {
    case kFmtR8G8B8: return p & 0xFFFFFF;
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8: return p;
    case kFmtR5G6B5: return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5: return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F) | 0x8000;
    default: return p;
  }
}

namespace {

// Copying the bytes allows a source row at any alignment.
inline uint32_t Load32(const uint8_t* s) {
  uint32_t p;
  std::memcpy(&p, s, 4);
  return p;
}

// Rows are found from the pitches, so padding is skipped. Each dst row must be aligned for 16-bit
// writes.
template <uint32_t (*Pack)(uint32_t)>
void Rows16(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * srcPitch;
    uint16_t* d = reinterpret_cast<uint16_t*>(dst + static_cast<size_t>(y) * dstPitch);
    for (int x = 0; x < width; ++x) d[x] = static_cast<uint16_t>(Pack(Load32(s + 4 * x)));
  }
}

uint32_t Pack565(uint32_t p) { return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F); }
uint32_t Pack555(uint32_t p) { return ((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x001F) | 0x8000; }

}  // namespace

bool ConvertFrameRows(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width, int height,
                      int format) {
  switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
      // Copied row by row because the two pitches may differ.
      for (int y = 0; y < height; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * dstPitch, src + static_cast<size_t>(y) * srcPitch,
                    static_cast<size_t>(width) * 4);
      return true;
    case kFmtR8G8B8:
      for (int y = 0; y < height; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcPitch;
        uint8_t* d = dst + static_cast<size_t>(y) * dstPitch;
        for (int x = 0; x < width; ++x) {
          // Keeps the three low-address bytes of each pixel and drops the fourth.
          d[3 * x + 0] = s[4 * x + 0];
          d[3 * x + 1] = s[4 * x + 1];
          d[3 * x + 2] = s[4 * x + 2];
        }
      }
      return true;
    case kFmtR5G6B5: Rows16<Pack565>(src, srcPitch, dst, dstPitch, width, height); return true;
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5: Rows16<Pack555>(src, srcPitch, dst, dstPitch, width, height); return true;
    // Nothing has been written to dst in this case, so the caller must check the result.
    default: return false;
  }
}
