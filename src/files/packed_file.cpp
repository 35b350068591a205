// Decoder of packed files.  Every code is checked against both buffers before
// it is carried out, so corrupt data ends the decode with a failure instead of
// reading or writing outside them.  Decoding ends at the block end that brings
// the output to the unpacked size.
#include "files/files.h"

#include <cstring>

namespace {

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// No code yields more than 2083 bytes from 3 data bytes and a quarter of a
// control byte, so a claimed size beyond 700 bytes per packed byte is a lie;
// refusing it spares a huge allocation before the decode would fail anyway.
constexpr uint64_t kMaxExpansion = 700;

bool HasHeader(const uint8_t* p, size_t size) {
  if (size < sizeof(PackedFileHeader) || p[0] != 'F' || p[1] != 'B' || p[2] != 'X' || p[3] != 1) return false;
  return Le32(p + 12) <= uint64_t(size - sizeof(PackedFileHeader)) * kMaxExpansion;
}

// The back-reference copy: forward, so a distance shorter than the length
// repeats the last `distance` bytes.
inline void CopyForward(uint8_t* dst, const uint8_t* src, size_t count) {
  if (src + count <= dst) {
    std::memcpy(dst, src, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) dst[i] = src[i];
}

struct Decoder {
  const uint8_t* src;
  size_t srcSize;
  size_t sp;
  uint8_t* dst;
  size_t cap;
  size_t out;

  bool Literals(size_t from, size_t n) {
    if (from > srcSize || n > srcSize - from || n > cap - out) return false;
    std::memcpy(dst + out, src + from, n);
    out += n;
    return true;
  }
  bool Reference(size_t length, size_t distance) {
    if (distance > out || length > cap - out) return false;
    uint8_t* to = dst + out;
    if (distance >= 8 && cap - out >= length + 8) {
      // Eight bytes at a time: each chunk reads bytes written before it, and
      // the few bytes past the end stay inside the capacity and are
      // overwritten by what follows (or lie past the unpacked size).
      const uint8_t* from = to - distance;
      for (size_t i = 0; i < length; i += 8) std::memcpy(to + i, from + i, 8);
    } else if (distance == 1) {
      std::memset(to, to[-1], length);
    } else {
      CopyForward(to, to - distance, length);
    }
    out += length;
    return true;
  }
  bool Need(size_t n) const { return n <= srcSize - sp; }

  // One block: codes until the second end marker in a row.  False on corrupt
  // data.
  bool Block() {
    int ends = 0;
    for (;;) {
      if (!Need(1)) return false;
      unsigned control = src[sp++];
      for (int k = 0; k < 4; ++k, control >>= 2) {
        unsigned code = control & 3;
        if (code == 0) {
          if (!Need(1) || !Literals(sp, 1)) return false;
          sp += 1;
          ends = 0;
        } else if (code == 1) {
          if (!Need(1)) return false;
          size_t n = size_t(src[sp]) + 2;
          if (!Literals(sp + 1, n)) return false;
          sp += 1 + n;
          ends = 0;
        } else if (code == 2) {
          if (!Need(2)) return false;
          unsigned b0 = src[sp], b1 = src[sp + 1];
          sp += 2;
          if (!Reference((b1 & 31) + 4, b0 * 8 + (b1 >> 5) + 1)) return false;
          ends = 0;
        } else {
          if (!Need(1)) return false;
          unsigned b0 = src[sp];
          if (b0 < 0x40) {
            if (!Need(2)) return false;
            size_t n = (b0 & 63) * 256 + src[sp + 1] + 258;
            if (!Literals(sp + 2, n)) return false;
            sp += 2 + n;
            ends = 0;
          } else if (b0 < 0x80) {
            if (!Need(3)) return false;
            unsigned b1 = src[sp + 1], b2 = src[sp + 2];
            sp += 3;
            if (!Reference((((b0 & 63) << 5) | (b2 & 31)) + 36, b1 * 8 + (b2 >> 5) + 1)) return false;
            ends = 0;
          } else if (b0 < 0xC0) {
            sp += 1;  // no operation; the count of end markers stands
          } else {
            size_t skip = b0 & 63;
            if (!Need(1 + skip)) return false;
            sp += 1 + skip;
            if (++ends == 2) return true;
            break;  // the rest of this control byte is dropped
          }
        }
      }
    }
  }
};

}  // namespace

uint32_t GetPackedFileSize(const void* buffer, size_t size) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  if (!p || !HasHeader(p, size)) return 0;
  return Le32(p + 12);
}

int UnpackFile(void* destination, size_t capacity, const void* packed, size_t packedSize,
               char* outExtension) {
  const auto* p = static_cast<const uint8_t*>(packed);
  if (!p || !HasHeader(p, packedSize)) return 0;
  if (outExtension) {
    std::memcpy(outExtension, p + 4, 3);
    outExtension[3] = 0;
  }
  uint32_t unpacked = Le32(p + 12);
  if (unpacked == 0) return 1;
  if (!destination) return 0;
  Decoder d{p, packedSize, sizeof(PackedFileHeader), static_cast<uint8_t*>(destination), capacity, 0};
  while (d.out < unpacked) {
    if (!d.Block()) return 0;
  }
  return 1;
}
