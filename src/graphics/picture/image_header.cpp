// Picture sizes read straight from BMP, PNG and DDS headers.  Every read is
// checked against the byte count: the bytes may come from a damaged archive.
#include <cstring>

#include "graphics/picture/picture.h"

namespace {

uint32_t U16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t U32(const uint8_t* p) { return U16(p) | U16(p + 2) << 16; }
uint32_t B32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Sizes from a header may be anything: the product wraps instead of
// overflowing, and only sane pictures are ever allocated from it.
int64_t Product(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

struct Header {
  uint32_t kind;
  int32_t width, height, bits, pitch;
  int64_t byteSize;
};

bool ReadBmp(const uint8_t* b, size_t n, Header* h) {
  if (n < 30 || b[0] != 'B' || b[1] != 'M' || U32(b + 2) != n) return false;
  h->kind = ImageKindBmpOrDds;
  h->width = static_cast<int32_t>(U32(b + 18));
  h->height = static_cast<int32_t>(U32(b + 22));
  h->bits = static_cast<int32_t>(U16(b + 28));
  const int64_t bpp = (h->bits + 7) / 8;
  const int64_t pitch = (bpp * h->width + 3) & ~int64_t{3};
  h->pitch = static_cast<int32_t>(pitch);
  h->byteSize = Product(pitch, h->height);
  return true;
}

bool ReadPng(const uint8_t* b, size_t n, Header* h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n < 33 || std::memcmp(b, kSignature, 8) != 0 || B32(b + 8) != 13 || std::memcmp(b + 12, "IHDR", 4) != 0)
    return false;
  // Walk the chunks after IHDR.  A walk that runs off the end without meeting
  // IEND is accepted; IEND must end exactly at the end.  Offsets are 64-bit so
  // no length can wrap the walk back or hold it in place.
  uint64_t at = 33;
  while (at + 8 <= n) {
    const uint64_t length = B32(b + at);
    if (std::memcmp(b + at + 4, "IEND", 4) == 0) {
      if (at + length + 12 != n) return false;
      break;
    }
    at += length + 12;
  }
  int32_t channels;
  switch (b[25]) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: channels = 0; break;
  }
  h->kind = ImageKindPng;
  h->width = static_cast<int32_t>(B32(b + 16));
  h->height = static_cast<int32_t>(B32(b + 20));
  h->bits = b[24] * channels;
  const int64_t bpp = (h->bits + 7) / 8;
  h->pitch = static_cast<int32_t>(bpp * h->width);
  h->byteSize = Product(h->pitch, h->height);
  return true;
}

bool ReadDds(const uint8_t* b, size_t n, Header* h) {
  if (n < 92 || std::memcmp(b, "DDS ", 4) != 0 || U32(b + 4) != 124) return false;
  h->kind = ImageKindBmpOrDds;
  h->width = static_cast<int32_t>(U32(b + 16));
  h->height = static_cast<int32_t>(U32(b + 12));
  h->bits = static_cast<int32_t>(U32(b + 88));
  h->pitch = static_cast<int32_t>(U32(b + 20));
  h->byteSize = Product(h->height, h->pitch);
  return true;
}

}  // namespace

bool GetImageFileSize(uint32_t* kind, SurfaceSlot* record, const void* bytes, size_t count) {
  if (!bytes) return false;
  const auto* b = static_cast<const uint8_t*>(bytes);
  Header h{};
  if (!ReadBmp(b, count, &h) && !ReadPng(b, count, &h) && !ReadDds(b, count, &h)) return false;
  if (kind) *kind = h.kind;
  if (record) {
    record->width = h.width;
    record->height = h.height;
    record->bitsPerPixel = h.bits;
    record->bytesPerPixel = static_cast<int32_t>((int64_t{h.bits} + 7) / 8);
    record->pitch = h.pitch;
    record->byteSize = static_cast<int32_t>(h.byteSize);
  }
  return true;
}
