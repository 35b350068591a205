/*
 * Supplies pseudo-random numbers from two generators that share no state: a one-word state seeded
 * from the clock and tick count, and the 32-bit Mersenne Twister MT19937. Seeding one leaves the
 * other's sequence unchanged.
 */
#include "platform/host/host.h"
#include "core/core.h"

uint32_t RandomState = 0;

namespace {

uint32_t MtState[624];
int MtIndex = 625;  // 625 = never seeded

}  // namespace

void SeedRandom() {
  host::SystemTimeFields t = host::SystemTimeUtc();
  RandomState = host::TickMilliseconds() + static_cast<uint32_t>(t.month * t.day) +
                static_cast<uint32_t>(t.dayOfWeek * t.hour) - static_cast<uint32_t>(t.minute * t.second) +
                static_cast<uint32_t>(t.year);
}

uint32_t Random(uint32_t n) { return RandomFrom(RandomState, n); }

void SeedMt(uint32_t seed) {
  MtState[0] = seed;
  for (int i = 1; i < 624; ++i) {
    uint32_t w = MtState[i - 1];
    MtState[i] = 1812433253u * (w ^ (w >> 30)) + static_cast<uint32_t>(i);
  }
  MtIndex = 624;
}

uint32_t NextMt() {
  if (MtIndex >= 624) {
    // Without a call to SeedMt the generator takes the usual default seed 5489, so Random2 then
    // gives the same sequence in each run.
    if (MtIndex == 625) SeedMt(5489);
    for (int i = 0; i < 624; ++i) {
      uint32_t y = (MtState[i] & 0x80000000u) | (MtState[(i + 1) % 624] & 0x7FFFFFFFu);
      MtState[i] = MtState[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? 0x9908B0DFu : 0u);
    }
    MtIndex = 0;
  }
  uint32_t y = MtState[MtIndex++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

uint32_t Random2(uint32_t n) {
  if (n == 0) return 0;
  return NextMt() % n;
}
