// Slot save files: a checksummed header and the page snapshot, scrambled
// whole with a fresh salt.
#include <cstring>
#include <vector>

#include "files/files.h"
#include "script/save/save.h"
#include "script/save/save_stamp.h"

uint32_t CurrentPageSnapshot[kPageSnapshotWords];
int CurrentPageSnapshotValid = 0;

namespace {

// Bytes 0 to 3 hold the page sum, 4 to 15 the date, 16 to 23 the magic bytes, and the page words
// start at 24. Scrambling adds 8 bytes, so 214092 becomes a 214100-byte file.
constexpr uint32_t kSlotPlainSize = 24 + kPageSnapshotWords * 4;  // 214092
static_assert(kSlotPlainSize + 8 == kSlotSaveFileSize);

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t SnapshotChecksum(const uint8_t* words) { return SaveWordSum(words, kPageSnapshotWords); }

}  // namespace

// The words are put together low byte first, so the sum does not depend on alignment or byte
// order; it wraps at 32 bits.
uint32_t SaveWordSum(const uint8_t* bytes, size_t words) {
  uint32_t sum = 0;
  for (size_t i = 0; i < words; ++i) sum += LoadU32(bytes + 4 * i);
  return sum;
}

bool IsSlotNumber(int slot) { return slot >= 0 && slot <= 0xFFFF; }

int WriteSlotSave(int slot) {
  // Only real slots: a negative number would otherwise name the global save
  // or the ring, and a snapshot that was never captured restores nothing.
  if (!IsSlotNumber(slot) || !CurrentPageSnapshotValid) return 0;
  uint8_t* block = static_cast<uint8_t*>(AllocHeapBlock(kSlotSaveFileSize));
  if (!block) return 0;
  char path[260];
  uint8_t magic[8];
  BuildSaveFilePath(path, magic, slot, 1);
  std::memcpy(block + 24, CurrentPageSnapshot, sizeof(CurrentPageSnapshot));
  StoreU32(block, SnapshotChecksum(block + 24));
  SaveTime t = CurrentLocalSaveTime();
  // Only the low byte of the slot picks the entry, so slots 44 and 300 share one.
  SlotSaveTimes[slot & 0xFF] = t;
  StoreSaveStamp(block + 4, t);
  std::memcpy(block + 16, magic, 8);
  MakeSaltSeed(0);
  // Goes in as the plain length and must come back as the file length; the block was allocated at
  // that larger size.
  uint32_t size = kSlotPlainSize;
  int ok = ScrambleBuffer(block, &size, 0) && size == kSlotSaveFileSize && WriteWholeFile(path, block, size);
  FreeFile(block);
  return ok ? 1 : 0;
}

int ReadSlotSave(int slot, SaveTime* outTime, uint32_t* outSnapshot) {
  bool found = false;
  return ReadSlotSave(slot, outTime, outSnapshot, &found);
}

// `*found` separates the two failures: false when no file could be read, true when one was read
// but did not decode.
int ReadSlotSave(int slot, SaveTime* outTime, uint32_t* outSnapshot, bool* found) {
  *found = false;
  if (!IsSlotNumber(slot)) return 0;
  char path[260];
  uint8_t magic[8];
  BuildSaveFilePath(path, magic, slot, 0);
  std::vector<uint8_t> file;
  if (!ReadSaveFile(path, &file)) return 0;
  *found = true;
  SaveTime t = SlotSaveTimes[slot & 0xFF];  // the day of the week stays as it was
  if (!DecodeSlotSave(file, magic, &t, outSnapshot)) return 0;
  if (outTime) *outTime = t;
  return 1;
}

// Works in place, so `file` ends up resized and unscrambled. The outputs are written only after
// size, sum and magic have all matched; a failure leaves them as they were.
int DecodeSlotSave(std::vector<uint8_t>& file, const uint8_t magic[8], SaveTime* time, uint32_t* outSnapshot) {
  if (file.size() != kSlotSaveFileSize) return 0;
  file.resize(kSlotSaveFileSize + 16);  // room the unscrambler may touch
  uint32_t size = kSlotSaveFileSize;
  if (!UnscrambleBuffer(file.data(), &size) || size != kSlotPlainSize) return 0;
  const uint8_t* b = file.data();
  if (LoadU32(b) != SnapshotChecksum(b + 24)) return 0;
  if (std::memcmp(b + 16, magic, 8) != 0) return 0;
  if (time) LoadSaveStamp(b + 4, time);
  if (outSnapshot) std::memcpy(outSnapshot, b + 24, kPageSnapshotWords * 4);
  return 1;
}
