// Packer for the fbx tool and the fixtures: greedy LZ matching over a 2048-byte
// window with hash chains.  Each block ends with an end marker, a no-op and a
// second end marker, so every file it writes carries every code of the format
// and readers of our files meet them all.
#include "files/files.h"

#include <algorithm>
#include <cstring>

namespace {

// A reference keeps distance - 1 in 11 bits, so 2048 is the farthest distance that fits.
constexpr size_t kWindow = 2048;
constexpr size_t kMinMatch = 4;
// The long form holds length - 36 in 11 bits: 36 + 2047 = 2083.
constexpr size_t kMaxMatch = 2083;
constexpr size_t kBlockBytes = 16384;
constexpr int kChainDepth = 48;
constexpr int kMaxHashBits = 15;

// Packs four 2-bit codes into a control byte, lowest bits first, ahead of their data. The byte is
// kept as an index, since growing the vector may move its storage.
struct CodeWriter {
  std::vector<uint8_t>& out;
  size_t controlPos = 0;
  // 4 means no control byte is open, so the next code starts one.
  int used = 4;

  void Code(unsigned code, std::initializer_list<uint8_t> data) {
    if (used == 4) {
      controlPos = out.size();
      out.push_back(0);
      used = 0;
    }
    out[controlPos] = uint8_t(out[controlPos] | code << (2 * used));
    ++used;
    out.insert(out.end(), data);
  }
  void EndMarker() {
    Code(3, {0xC0});
    used = 4;  // the rest of the control byte is dropped
  }
  void EndBlock() {
    EndMarker();
    Code(3, {0x80});
    EndMarker();
  }
  // Splits a run by length: one byte, 2 to 257, or 258 to 16641 with a 14-bit count. A run of 300
  // stores 300 - 258 = 42 as bytes 0 and 42.
  void Literals(const uint8_t* p, size_t n) {
    while (n > 0) {
      size_t take;
      if (n >= 258) {
        take = std::min<size_t>(n, 16641);
        size_t v = take - 258;
        Code(3, {uint8_t(v >> 8), uint8_t(v & 255)});
      } else if (n >= 2) {
        take = n;
        Code(1, {uint8_t(take - 2)});
      } else {
        take = 1;
        Code(0, {});
      }
      out.insert(out.end(), p, p + take);
      p += take;
      n -= take;
    }
  }
  // Lengths 4 to 35 take two bytes, longer ones three. Length 40 at distance 100 gives l = 4 and d
  // = 99, so the bytes are 0x40, 12 and 0x64. The first byte stays within 0x40 to 0x7F, apart from
  // both markers.
  void Reference(size_t length, size_t distance) {
    unsigned d = unsigned(distance - 1);
    if (length <= 35) {
      Code(2, {uint8_t(d >> 3), uint8_t((d & 7) << 5 | (length - 4))});
    } else {
      unsigned l = unsigned(length - 36);
      Code(3, {uint8_t(0x40 | l >> 5), uint8_t(d >> 3), uint8_t((d & 7) << 5 | (l & 31))});
    }
  }
};

// Reads four bytes, so callers check that many remain.
inline uint32_t Hash4(const uint8_t* p, int bits) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - bits);
}

}  // namespace

std::vector<uint8_t> PackFileBytes(const uint8_t* data, size_t size, const char* extension) {
  std::vector<uint8_t> out(sizeof(PackedFileHeader), 0);
  out[0] = 'F';
  out[1] = 'B';
  out[2] = 'X';
  out[3] = 1;
  for (int i = 0; i < 3 && extension && extension[i]; ++i) out[4 + i] = uint8_t(extension[i]);
  uint32_t u = uint32_t(size);
  for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(u >> (8 * i));
  // Empty input gives the header alone, without a block or end marker.
  if (size == 0) return out;
  out.reserve(size + size / 64 + 64);

  // A table about the input's size: small files stay cheap to pack.
  int bits = 8;
  while (bits < kMaxHashBits && (size_t(1) << bits) < size) ++bits;
  std::vector<int64_t> head(size_t(1) << bits, -1);
  std::vector<int64_t> prev(size, -1);
  CodeWriter w{out};
  size_t pos = 0, literalStart = 0, blockStart = 0;
  auto insert = [&](size_t i) {
    if (i + kMinMatch > size) return;
    uint32_t h = Hash4(data + i, bits);
    prev[i] = head[h];
    head[h] = int64_t(i);
  };
  while (pos < size) {
    size_t bestLen = 0, bestDist = 0;
    if (pos + kMinMatch <= size) {
      size_t limit = std::min(kMaxMatch, size - pos);
      int64_t cand = head[Hash4(data + pos, bits)];
      // Chains run from newest to oldest, so the first candidate beyond the window ends the
      // search.
      for (int depth = 0; cand >= 0 && depth < kChainDepth; ++depth, cand = prev[size_t(cand)]) {
        size_t dist = pos - size_t(cand);
        if (dist > kWindow) break;
        size_t len = 0;
        while (len < limit && data[size_t(cand) + len] == data[pos + len]) ++len;
        // A strict comparison keeps the nearest of equally long matches.
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == limit) break;
        }
      }
    }
    if (bestLen >= kMinMatch) {
      w.Literals(data + literalStart, pos - literalStart);
      w.Reference(bestLen, bestDist);
      // Positions inside the match are entered too, so later data can refer to them.
      for (size_t i = 0; i < bestLen; ++i) insert(pos + i);
      pos += bestLen;
      literalStart = pos;
    } else {
      insert(pos);
      ++pos;
    }
    // A match is not cut at the block size, so a block may reach 16383 + 2083 bytes. Pending
    // literals must go out before the markers.
    if (pos - blockStart >= kBlockBytes || pos == size) {
      w.Literals(data + literalStart, pos - literalStart);
      literalStart = pos;
      w.EndBlock();
      blockStart = pos;
    }
  }
  return out;
}
