// The scrambler of archive entries and save files.
//
// Form: payload (length L) padded with zeros to R = L rounded up to 4, then
// the trailer {u32 length word, u32 salt}; all R + 8 bytes are scrambled as
// little-endian 32-bit words, the trailer first, then the payload from its end
// back to the start.
//
// Arithmetic (our own; archives and saves of one build must share it):
//   mix(x)        a 32-bit avalanche finaliser (xor-shift / multiply, bijective)
//   trailer word j (0 = salt, 1 = length) uses k = mix(key ^ (0xA5A5A5A5 + j)),
//                 so the salt can be read back with the key alone;
//   payload word i uses k = mix(base + i * 0x9E3779B9),
//                 base = mix(key ^ mix(salt + 0x9E3779B9));
//   a word p becomes c = rotl(p + k, k >> 27) ^ (k * 0x2C1B3C6D), undone by
//                 p = rotr(c ^ (k * 0x2C1B3C6D), k >> 27) - k;
//   the length word stores L ^ tag, where tag is a keyed chain hash of the
//                 plain payload words (h = mix(h + p) ^ i, from
//                 mix(key ^ salt ^ 0x243F6A88), finished with mix(h ^ R)).
// Unscrambling recovers L only when key, salt and every payload bit are right:
// a flipped bit or a wrong key makes L fail the size check (about 1 in 2^30
// slips through), and the block is then scrambled back as it was.
#include "files/files.h"
#include "platform/host/host.h"

#include <cstring>

namespace {

int keyMode = kSeedValue;
int saltMode = kSeedValue;
uint32_t keySeed = 0;
uint32_t saltSeed = 0;

inline uint32_t Mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}
inline uint32_t Rotl(uint32_t x, unsigned r) { return r ? (x << r) | (x >> (32 - r)) : x; }
inline uint32_t Rotr(uint32_t x, unsigned r) { return r ? (x >> r) | (x << (32 - r)) : x; }
inline uint32_t Forward(uint32_t p, uint32_t k) { return Rotl(p + k, k >> 27) ^ (k * 0x2C1B3C6Du); }
inline uint32_t Backward(uint32_t c, uint32_t k) { return Rotr(c ^ (k * 0x2C1B3C6Du), k >> 27) - k; }

inline uint32_t Load(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint32_t TrailerKey(uint32_t key, uint32_t j) { return Mix(key ^ (0xA5A5A5A5u + j)); }
inline uint32_t PayloadBase(uint32_t key, uint32_t salt) { return Mix(key ^ Mix(salt + 0x9E3779B9u)); }
inline uint32_t PayloadKey(uint32_t base, uint32_t i) { return Mix(base + i * 0x9E3779B9u); }

uint32_t TagOf(const uint8_t* block, uint32_t words, uint32_t key, uint32_t salt) {
  uint32_t h = Mix(key ^ salt ^ 0x243F6A88u);
  for (uint32_t i = 0; i < words; ++i) h = Mix(h + Load(block + 4 * i)) ^ i;
  return Mix(h ^ (words * 4));
}

void ScramblePayload(uint8_t* block, uint32_t words, uint32_t key, uint32_t salt) {
  uint32_t base = PayloadBase(key, salt);
  for (uint32_t i = words; i-- > 0;) {
    uint8_t* p = block + 4 * i;
    Store(p, Forward(Load(p), PayloadKey(base, i)));
  }
}

void UnscramblePayload(uint8_t* block, uint32_t words, uint32_t key, uint32_t salt) {
  uint32_t base = PayloadBase(key, salt);
  for (uint32_t i = words; i-- > 0;) {
    uint8_t* p = block + 4 * i;
    Store(p, Backward(Load(p), PayloadKey(base, i)));
  }
}

uint32_t TextSeed(const char* text) {
  uint32_t h = 2166136261u;  // FNV-1a over at most 12 bytes
  for (int i = 0; text && i < 12 && text[i]; ++i) {
    h ^= static_cast<unsigned char>(text[i]);
    h *= 16777619u;
  }
  return h;
}

uint32_t ClockSeed() {
  host::SystemTimeFields t = host::SystemTimeUtc();
  uint32_t packed = uint32_t(t.year) << 20 ^ uint32_t(t.month) << 16 ^ uint32_t(t.day) << 11 ^
                    uint32_t(t.hour) << 6 ^ uint32_t(t.minute) ^ uint32_t(t.second) << 24 ^
                    uint32_t(t.milliseconds) << 4;
  return Mix(host::TickMilliseconds() ^ Mix(packed));
}

uint32_t MakeSeed(int mode, uint32_t value, const char* text) {
  switch (mode) {
    case kSeedText: return TextSeed(text);
    case kSeedClock: return ClockSeed();
    default: return value;
  }
}

}  // namespace

int SetKeySeedMode(int mode) {
  if (mode >= kSeedValue && mode <= kSeedClock) keyMode = mode;
  return keyMode;
}

int SetSaltSeedMode(int mode) {
  if (mode >= kSeedValue && mode <= kSeedClock) saltMode = mode;
  return saltMode;
}

uint32_t MakeKeySeed(uint32_t value, const char* text) { return keySeed = MakeSeed(keyMode, value, text); }
uint32_t MakeSaltSeed(uint32_t value, const char* text) { return saltSeed = MakeSeed(saltMode, value, text); }
uint32_t CurrentKeySeed() { return keySeed; }
uint32_t CurrentSaltSeed() { return saltSeed; }

int ScrambleBuffer(void* block, uint32_t* size, int mayGrow) {
  if (!block || !size || *size > 0xFFFFFFFFu - 11) return 0;
  uint32_t length = *size;
  uint32_t rounded = (length + 3) & ~3u;
  if (mayGrow && !ReallocHeapBlock(block, size_t(rounded) + 8, kReallocInPlaceOnly)) return 0;
  auto* b = static_cast<uint8_t*>(block);
  std::memset(b + length, 0, rounded - length);
  uint32_t words = rounded / 4;
  uint32_t tag = TagOf(b, words, keySeed, saltSeed);
  Store(b + rounded + 4, Forward(saltSeed, TrailerKey(keySeed, 0)));
  Store(b + rounded, Forward(length ^ tag, TrailerKey(keySeed, 1)));
  ScramblePayload(b, words, keySeed, saltSeed);
  *size = rounded + 8;
  return 1;
}

int UnscrambleBuffer(void* block, uint32_t* size) {
  if (!block || !size) return 0;
  uint32_t stored = *size;
  if (stored < 8 || stored % 4 != 0) return 0;
  auto* b = static_cast<uint8_t*>(block);
  uint32_t rounded = stored - 8;
  uint32_t words = rounded / 4;
  uint32_t salt = Backward(Load(b + rounded + 4), TrailerKey(keySeed, 0));
  uint32_t lengthWord = Backward(Load(b + rounded), TrailerKey(keySeed, 1));
  UnscramblePayload(b, words, keySeed, salt);
  uint32_t length = lengthWord ^ TagOf(b, words, keySeed, salt);
  if ((uint64_t(length) + 3) / 4 * 4 != rounded) {
    ScramblePayload(b, words, keySeed, salt);
    return 0;
  }
  *size = length;
  return 1;
}
