// The two register files and the register-string convention, with every
// register number checked: scripts may name any number.
#include <cstring>

#include "script/vm/vm.h"

// Stores the global registers shared by all contexts and one bank of local registers per sprite
// object, chosen by CurrentContextId at the moment of access. Reads outside the range give 0 and
// writes there are dropped without a report. Strings lie in the global registers, four bytes to a
// register from the low byte up, and the string functions work through the byte functions.
MusicRecord CurrentMusicRecord{};
int32_t GlobalRegisters[kGlobalRegisterCount];
int32_t LocalRegisters[kSpriteObjectCount * kLocalRegisterCount];

int32_t GetGlobalRegister(int64_t n) {
  return (n >= 0 && n < kGlobalRegisterCount) ? GlobalRegisters[n] : 0;
}

void SetGlobalRegister(int64_t n, int32_t value) {
  if (n >= 0 && n < kGlobalRegisterCount) GlobalRegisters[n] = value;
}

static int64_t LocalIndex(int64_t n) {
  if (n < 0 || n >= kLocalRegisterCount) return -1;
  if (CurrentContextId < 0 || CurrentContextId >= kSpriteObjectCount) return -1;
  return int64_t{CurrentContextId} * kLocalRegisterCount + n;
}

int32_t GetLocalRegister(int64_t n) {
  int64_t i = LocalIndex(n);
  return i < 0 ? 0 : LocalRegisters[i];
}

void SetLocalRegister(int64_t n, int32_t value) {
  int64_t i = LocalIndex(n);
  if (i >= 0) LocalRegisters[i] = value;
}

int32_t* GlobalRegisterArea(int64_t n, int64_t count) {
  // Subtracting instead of adding n and count keeps a huge count from overflowing.
  if (n < 0 || count < 0 || n > kGlobalRegisterCount || count > kGlobalRegisterCount - n) return nullptr;
  return GlobalRegisters + n;
}

uint8_t GetRegisterByte(int64_t n, int64_t byteIndex) {
  if (byteIndex < 0) return 0;
  // Byte 6 counted from register 10 is in register 11, shifted by 16 bits.
  int64_t r = n + byteIndex / 4;
  if (n < 0 || r >= kGlobalRegisterCount) return 0;
  return static_cast<uint8_t>(static_cast<uint32_t>(GlobalRegisters[r]) >> (8 * (byteIndex % 4)));
}

void SetRegisterByte(int64_t n, int64_t byteIndex, uint8_t value) {
  if (byteIndex < 0) return;
  int64_t r = n + byteIndex / 4;
  if (n < 0 || r >= kGlobalRegisterCount) return;
  int shift = 8 * static_cast<int>(byteIndex % 4);
  uint32_t w = static_cast<uint32_t>(GlobalRegisters[r]);
  w = (w & ~(0xFFu << shift)) | (uint32_t{value} << shift);
  GlobalRegisters[r] = static_cast<int32_t>(w);
}

size_t ReadRegisterString(int64_t n, char* out, size_t cap) {
  if (!out || cap == 0) return 0;
  size_t len = 0;
  if (n >= 0 && n < kGlobalRegisterCount) {
    int64_t maxBytes = (kGlobalRegisterCount - n) * 4;
    // Stops at the end of the register file too, as a string there may have no terminator.
    while (len + 1 < cap && static_cast<int64_t>(len) < maxBytes) {
      uint8_t b = GetRegisterByte(n, static_cast<int64_t>(len));
      if (!b) break;
      out[len++] = static_cast<char>(b);
    }
  }
  out[len] = 0;
  return len;
}

void WriteRegisterString(int64_t n, const char* text, size_t len) {
  if (n < 0 || n >= kGlobalRegisterCount) return;
  size_t i = 0;
  for (; i < len; ++i) SetRegisterByte(n, static_cast<int64_t>(i), static_cast<uint8_t>(text[i]));
  // The terminator and the rest of the last register.
  do {
    // Length 5 clears bytes 5 to 7; length 4 clears 4 to 7, a whole further register.
    SetRegisterByte(n, static_cast<int64_t>(i), 0);
    ++i;
  } while (i % 4 != 0);
}
