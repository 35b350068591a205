/*
 * Tests that scrambling a buffer and unscrambling it gives back the bytes and the size, and that a
 * failed check changes neither. Payload makes repeatable random bytes and Scrambled turns them
 * into a finished block. Both directions depend on the key seed set by the base fixture, so a test
 * that changes the key can no longer read its earlier blocks; the salt matters only when
 * scrambling.
 */
#include <random>

#include "file_fixture.h"

namespace {

class Scrambler : public FileLayerTest {};

Bytes Payload(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(rng());
  return b;
}

// Scrambles a copy (with room for the trailer) and returns it at its new size.
Bytes Scrambled(const Bytes& plain) {
  Bytes b = plain;
  // The worst case is 3 bytes to reach a multiple of four plus 8 more, hence 11. `size` goes in as
  // the plain length and comes back as the scrambled one: 101 becomes 104 + 8 = 112.
  b.resize(plain.size() + 11);
  uint32_t size = uint32_t(plain.size());
  EXPECT_EQ(ScrambleBuffer(b.data(), &size, 0), 1);
  b.resize(size);
  return b;
}

TEST_F(Scrambler, RoundTripsAndSizes) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 17; ++n) lengths.push_back(n);
  lengths.insert(lengths.end(), {100, 101, 214092, 1 << 20});
  for (size_t n : lengths) {
    Bytes plain = Payload(n, uint32_t(n));
    Bytes s = Scrambled(plain);
    EXPECT_EQ(s.size(), (n + 3) / 4 * 4 + 8) << n;
    uint32_t size = uint32_t(s.size());
    ASSERT_EQ(UnscrambleBuffer(s.data(), &size), 1) << n;
    EXPECT_EQ(size, n);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), s.begin())) << n;
  }
  EXPECT_EQ(Scrambled(Payload(100, 1)).size(), 108u);
  EXPECT_EQ(Scrambled(Payload(101, 1)).size(), 112u);
}

TEST_F(Scrambler, DamageOrAWrongKeyFailsAndLeavesTheBlock) {
  Bytes s = Scrambled(Payload(101, 3));
  // Flips one bit in a 112-byte block: in the first byte, in the middle, in byte 103 just before
  // the last eight, and in the final byte.
  for (size_t bit : {size_t(0), size_t(8 * 50 + 3), size_t(8 * 103 + 7), 8 * s.size() - 1}) {
    Bytes damaged = s;
    damaged[bit / 8] ^= uint8_t(1 << (bit % 8));
    uint32_t size = uint32_t(damaged.size());
    Bytes before = damaged;
    EXPECT_EQ(UnscrambleBuffer(damaged.data(), &size), 0) << "bit " << bit;
    EXPECT_EQ(size, s.size());
    EXPECT_EQ(damaged, before) << "a failed check must leave the block as it was";
  }
  MakeKeySeed(kStartupKeySeedValue + 1);
  Bytes copy = s;
  uint32_t size = uint32_t(copy.size());
  EXPECT_EQ(UnscrambleBuffer(copy.data(), &size), 0);
  // Sizes the form cannot have.
  for (uint32_t bad : {0u, 4u, 7u, 13u}) {
    uint32_t n = bad;
    EXPECT_EQ(UnscrambleBuffer(copy.data(), &n), 0) << bad;
  }
}

TEST_F(Scrambler, SaltChangesTheBytesAndTravelsInTheBlock) {
  Bytes plain = Payload(64, 9);
  Bytes a = Scrambled(plain);
  MakeSaltSeed(0x9999);
  Bytes b = Scrambled(plain);
  EXPECT_NE(a, b);
  MakeSaltSeed(0);  // unscrambling needs only the key
  uint32_t size = uint32_t(a.size());
  EXPECT_EQ(UnscrambleBuffer(a.data(), &size), 1);
}

TEST_F(Scrambler, SeedModes) {
  EXPECT_EQ(SetKeySeedMode(7), kSeedValue);  // out of range keeps the mode
  EXPECT_EQ(MakeKeySeed(42), 42u);
  EXPECT_EQ(SetKeySeedMode(kSeedText), kSeedText);
  uint32_t t = MakeKeySeed(0, "0123456789AB");
  // The number differs from the call before (5 against 0) but the seed does not, so text mode
  // ignores it.
  EXPECT_EQ(MakeKeySeed(5, "0123456789ABCDEF"), t) << "only 12 characters count";
  EXPECT_NE(MakeKeySeed(0, "other"), t);
  EXPECT_EQ(SetSaltSeedMode(kSeedClock), kSeedClock);
  MakeSaltSeed(0);  // any value; must not fail
  SetKeySeedMode(kSeedValue);
}

TEST_F(Scrambler, GrowsHeapBlocksInPlace) {
  void* block = AllocHeapBlock(101);
  std::memset(block, 0x5A, 101);
  uint32_t size = 101;
  // The last argument lets the call enlarge the block, which must come from AllocHeapBlock.
  // `block` is passed by value, so the address has to stay valid while 101 bytes grow to 112.
  ASSERT_EQ(ScrambleBuffer(block, &size, 1), 1);
  EXPECT_EQ(size, 112u);
  ASSERT_EQ(UnscrambleBuffer(block, &size), 1);
  EXPECT_EQ(size, 101u);
  EXPECT_EQ(static_cast<uint8_t*>(block)[100], 0x5A);
  FreeFile(block);
}

}  // namespace
