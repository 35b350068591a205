/*
 * Tests the packed-file decoder on streams written by hand, then on the packer's own output.
 * Packed puts a header before a body, and Unpack decodes it with a guard byte behind the buffer,
 * so both wrong text and a write past the end are caught. The round trips cover packer and decoder
 * together, and CodeKinds walks a packed stream on its own to show that the mixed input exercises
 * every code.
 */
#include <random>

#include "file_fixture.h"

namespace {

// The header is 16 bytes: magic, version 1, three extension characters at offset 4, and the
// unpacked size at offset 12, low byte first, so 258 is stored as 02 01 00 00. `unpacked` need not
// match what `body` decodes to, and `ext` must have at least three characters.
Bytes Packed(const char* ext, uint32_t unpacked, const Bytes& body) {
  Bytes out = {'F', 'B', 'X', 1, uint8_t(ext[0]), uint8_t(ext[1]), uint8_t(ext[2]), 0, 0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(unpacked >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Unpacks into a buffer of exactly `capacity` bytes; "<fail>" on failure.
std::string Unpack(const Bytes& packed, size_t capacity) {
  std::vector<uint8_t> out(capacity + 1, 0xEE);
  if (!UnpackFile(out.data(), capacity, packed.data(), packed.size())) return "<fail>";
  EXPECT_EQ(out[capacity], 0xEE) << "wrote past the capacity";
  // The length comes from the header, not from the bytes written, so what a run spilled into the
  // slack is dropped.
  return std::string(out.begin(), out.begin() + GetPackedFileSize(packed.data(), packed.size()));
}

struct Vector {
  const char* what;
  uint32_t unpacked;
  Bytes body;
  std::string expected;  // "<fail>" for corrupt data
};

TEST(PackedFile, HandMadeVectors) {
  // 0x0F holds the two-bit codes 3, 3, 0, 0, lowest first. The first takes 00 00 as a long run of
  // 0 * 256 + 0 + 258 = 258 bytes, the second takes C0 as an end marker. The next control byte,
  // 03, brings the second end marker, and the pair ends the block.
  Bytes longRun = {0x0F, 0x00, 0x00};
  for (int i = 0; i < 258; ++i) longRun.push_back(uint8_t('a' + i % 26));
  longRun.insert(longRun.end(), {0xC0, 0x03, 0xC0});
  std::string longRunText;
  for (int i = 0; i < 258; ++i) longRunText += char('a' + i % 26);

  // In the first row 0x38 reads as codes 0, 2, 3: literal `A`, a reference that copies 4 bytes
  // from distance 1, then an end marker, 5 bytes in all. In the overlap row `AB` is followed by 6
  // bytes from distance 2, so the copy must go forward byte by byte and reread what it has just
  // written.
  const Vector vectors[] = {
      {"literal, distance-1 reference, end markers", 5, {0x38, 0x41, 0x00, 0x00, 0xC0, 0x03, 0xC0}, "AAAAA"},
      {"short literal run", 3, {0x0D, 0x01, 'a', 'b', 'c', 0xC0, 0x03, 0xC0}, "abc"},
      {"long literal run", 258, longRun, longRunText},
      {"long reference", 37, {0x3C, 'x', 0x40, 0x00, 0x00, 0xC0, 0x03, 0xC0}, Repeat('x', 37)},
      {"overlapping copy repeats a pattern", 8, {0x39, 0x00, 'A', 'B', 0x00, 0x22, 0xC0, 0x03, 0xC0}, "ABABABAB"},
      {"end marker skips its bytes", 1, {0x0C, 'A', 0xC3, 0xFF, 0xFF, 0xFF, 0x03, 0xC0}, "A"},
      {"no-op between end markers keeps the end", 1, {0x0C, 'A', 0xC0, 0x0F, 0x80, 0xC0}, "A"},
      {"literal between end markers prevents it", 2, {0x0C, 'A', 0xC0, 0x0C, 'B', 0xC0}, "<fail>"},
      {"... and the block ends at the next pair", 2, {0x0C, 'A', 0xC0, 0x0C, 'B', 0xC0, 0x03, 0xC0}, "AB"},
      {"reference into the previous block", 5, {0x0C, 'A', 0xC0, 0x03, 0xC0, 0x0E, 0x00, 0x00, 0xC0, 0x03, 0xC0},
       "AAAAA"},
      {"unpacked size 0", 0, {}, ""},
      {"reference before the start", 4, {0x0E, 0x00, 0x00, 0xC0, 0x03, 0xC0}, "<fail>"},
      {"long reference before the start", 36, {0x3C, 'x', 0x40, 0x01, 0x00, 0xC0, 0x03, 0xC0}, "<fail>"},
      {"literal run past the source", 7, {0x01, 0x05, 'A'}, "<fail>"},
      {"long literal run past the source", 300, {0x03, 0x00, 0x10, 'A', 'B'}, "<fail>"},
      {"reference data past the source", 9, {0x02, 0x00}, "<fail>"},
      {"end marker skip past the source", 1, {0x0C, 'A', 0xFF}, "<fail>"},
      {"only no-ops runs out of source", 1, {0xFF, 0x80, 0x80, 0x80, 0x80}, "<fail>"},
      {"no control byte at all", 1, {}, "<fail>"},
  };
  for (const Vector& v : vectors) {
    EXPECT_EQ(Unpack(Packed("TXT", v.unpacked, v.body), v.unpacked + kPackedSlack), v.expected) << v.what;
  }
}

TEST(PackedFile, StopsAtTheCapacity) {
  // A three-byte run for a one-byte file fits only the slack the loaders give.
  Bytes p = Packed("BIN", 1, {0x0D, 0x01, 'a', 'b', 'c', 0xC0, 0x03, 0xC0});
  // The capacity is the write limit, not the header's size: the run's three bytes fail in 2 and
  // fit in 3, where Unpack then keeps the one byte the header claims.
  EXPECT_EQ(Unpack(p, 2), "<fail>");
  EXPECT_EQ(Unpack(p, 3), "a");
}

TEST(PackedFile, HeaderChecksAndExtension) {
  Bytes good = Packed("BMP", 5, {0x38, 0x41, 0x00, 0x00, 0xC0, 0x03, 0xC0});
  char ext[4] = {};
  uint8_t out[5 + kPackedSlack];
  EXPECT_EQ(GetPackedFileSize(good.data(), good.size()), 5u);
  EXPECT_EQ(UnpackFile(out, sizeof(out), good.data(), good.size(), ext), 1);
  EXPECT_STREQ(ext, "BMP");
  Bytes badVersion = good, badMagic = good;
  badVersion[3] = 2;
  badMagic[0] = 'G';
  for (const Bytes* b : {&badVersion, &badMagic}) {
    // A size of 0 also belongs to a valid empty file, as the round trip of an empty input shows,
    // so only the result of UnpackFile tells a refused header apart.
    EXPECT_EQ(GetPackedFileSize(b->data(), b->size()), 0u);
    EXPECT_EQ(UnpackFile(out, sizeof(out), b->data(), b->size()), 0);
  }
  EXPECT_EQ(GetPackedFileSize(good.data(), 15), 0u);  // shorter than a header
  // A size no packed data of this length could produce is refused up front.
  Bytes huge = Packed("BIN", 0xF0000000u, {0x03, 0x7F, 0xFF, 0xFF});
  EXPECT_EQ(GetPackedFileSize(huge.data(), huge.size()), 0u);
  EXPECT_EQ(UnpackFile(out, sizeof(out), huge.data(), huge.size()), 0);
}

// Collects the code kinds a packed stream uses (0..6: literal, run, short
// reference, long run, long reference, no-op, end marker).
std::vector<int> CodeKinds(const Bytes& p) {
  std::vector<int> seen(7, 0);
  size_t sp = 16;
  // Each control byte holds four codes, lowest bits first, and code 3 splits further by the range
  // of its first data byte. An end marker drops the codes left in its control byte, hence the
  // break. The lengths are taken as they stand, so the stream has to be well formed.
  while (sp < p.size()) {
    unsigned control = p[sp++];
    for (int k = 0; k < 4 && sp < p.size(); ++k, control >>= 2) {
      unsigned code = control & 3, b0 = p[sp];
      if (code == 0) { seen[0]++; sp += 1; }
      else if (code == 1) { seen[1]++; sp += 1 + b0 + 2; }
      else if (code == 2) { seen[2]++; sp += 2; }
      else if (b0 < 0x40) { seen[3]++; sp += 2 + (b0 & 63) * 256 + p[sp + 1] + 258; }
      else if (b0 < 0x80) { seen[4]++; sp += 3; }
      else if (b0 < 0xC0) { seen[5]++; sp += 1; }
      else { seen[6]++; sp += 1 + (b0 & 63); break; }
    }
  }
  return seen;
}

TEST(PackedFile, PackerRoundTrips) {
  std::mt19937 rng(7);
  auto random = [&](size_t n) {
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
  };
  Bytes mixed = random(400);                       // long literal run
  mixed.insert(mixed.end(), 3000, 'z');            // long references
  for (int i = 0; i < 200; ++i) {                  // short references and short runs
    Bytes word = random(1 + rng() % 6);
    mixed.insert(mixed.end(), word.begin(), word.end());
    mixed.insert(mixed.end(), {'a', 'b', 'c', 'd', 'e'});
  }
  std::vector<Bytes> inputs = {{}, {'q'}, random(5), random(70000), Bytes(100000, 0), mixed};
  std::string pattern;
  while (pattern.size() < 50000) pattern += "abcabd";
  inputs.push_back(ToBytes(pattern));
  for (const Bytes& in : inputs) {
    Bytes p = PackFileBytes(in.data(), in.size(), "DAT");
    ASSERT_EQ(GetPackedFileSize(p.data(), p.size()), in.size());
    // The extra byte gives an empty input a real buffer. The capacity passed is the exact size
    // without slack, so the packer's runs must end right at the last byte.
    Bytes out(in.size() + 1);
    ASSERT_EQ(UnpackFile(out.data(), in.size(), p.data(), p.size()), 1) << in.size();
    out.resize(in.size());
    EXPECT_EQ(out, in) << in.size();
  }
  // Index 4 is the block of 100000 zeros, so the order of `inputs` matters here.
  Bytes zeros = PackFileBytes(inputs[4].data(), inputs[4].size(), "DAT");
  EXPECT_LT(zeros.size(), 1000u);
  std::vector<int> kinds = CodeKinds(PackFileBytes(mixed.data(), mixed.size(), "DAT"));
  for (int k = 0; k < 7; ++k) EXPECT_GT(kinds[k], 0) << "code kind " << k;
}

}  // namespace
