// Save files against their checks and the restore.  The first byte picks:
// a mutated snapshot (a valid capture changed at the word positions and to
// the values the input names) restored as a load would, now and then sealed
// into a whole slot file first; raw bytes as a slot file; raw bytes as a
// global save, or its blocks behind a valid header and checksum.
#include <cstring>
#include <vector>

#include "files/files.h"
#include "script/save/snapshot.h"
#include "script/support/script_fixture.h"

namespace {
ScriptTestWorld g_world;
std::vector<uint32_t> g_base;
const uint8_t kSlotMagic[8] = {'Q', 'Z', '7', 'M', 'S', '1', '0', '0'};
const uint8_t kGlobalMagic[8] = {'Q', 'Z', '7', 'M', 'G', '1', '0', '0'};

// The snapshot in a slot file: checksum, a time, the magic, scrambled.
std::vector<uint8_t> Seal(const std::vector<uint32_t>& s) {
  std::vector<uint8_t> f(24 + s.size() * 4 + 64);
  std::memcpy(f.data() + 24, s.data(), s.size() * 4);
  const uint32_t sum = SaveWordSum(f.data() + 24, s.size());
  std::memcpy(f.data(), &sum, 4);
  f[6] = 5;  // a month
  std::memcpy(f.data() + 16, kSlotMagic, 8);
  uint32_t size = static_cast<uint32_t>(24 + s.size() * 4);
  ScrambleBuffer(f.data(), &size, 0);
  f.resize(size);
  return f;
}

void Snapshot(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> s;
  s = g_base;
  for (size_t i = 1; i + 6 <= size; i += 6) {
    uint32_t word = (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8) * 53517u / 65536u;
    // Bias half the writes to the blocks that hold indexes and names.
    if (data[i] & 1) word = (word % 6000) + (data[i + 1] & 0x80 ? uint32_t(SnapCallStacks) : 0u);
    uint32_t value;
    std::memcpy(&value, data + i + 2, 4);
    s[word % kPageSnapshotWords] = value;
  }
  if (data[0] % 64 == 0) {
    std::vector<uint8_t> file = Seal(s);
    uint32_t* words = s.data();
    if (!DecodeSlotSave(file, kSlotMagic, nullptr, words)) __builtin_trap();  // a whole file is taken
  }
  RestoreSnapshot(s.data());
}

void SlotFile(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> s(kPageSnapshotWords);
  std::vector<uint8_t> file(data, data + size);
  SaveTime t{};
  if (DecodeSlotSave(file, kSlotMagic, &t, s.data())) RestoreSnapshot(s.data());
}

void GlobalSave(const uint8_t* data, size_t size) {
  if (data[0] & 1) {
    AcceptGlobalSave(data + 1, size - 1, kGlobalMagic);
    return;
  }
  // The blocks of the input behind a header that passes, the checksum made
  // right unless the input's second byte says otherwise.
  static std::vector<uint8_t> f(kGlobalSaveFileSize + 64);
  std::fill(f.begin(), f.end(), 0);
  std::memcpy(f.data() + 12, kGlobalMagic, 8);
  uint32_t header = 20;
  ScrambleBuffer(f.data(), &header, 0);
  const size_t body = size - 1 < kGlobalSaveFileSize - 32 ? size - 1 : kGlobalSaveFileSize - 32;
  std::memcpy(f.data() + 28, data + 1, body);
  uint32_t sum = SaveWordSum(f.data() + 28, (kGlobalSaveFileSizeWithoutChecksum - 28) / 4);
  if (size > 1 && data[1] == 0xFF) ++sum;
  std::memcpy(f.data() + kGlobalSaveFileSizeWithoutChecksum, &sum, 4);
  if (!AcceptGlobalSave(f.data(), kGlobalSaveFileSize, kGlobalMagic) != (size > 1 && data[1] == 0xFF))
    __builtin_trap();  // taken exactly when the checksum is right
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ResetScriptEngine(&g_world);
  g_world.files["Script\\main.qvs"] = "*start\r\nIPageStart 1\r\n*loop\r\nWait 1\r\nJump loop\r\n";
  StartWith("main");
  std::strcpy(CurrentScriptName, "main");
  AllocSpriteObject(2)->draw.srcSurface = 1;
  CapturePageSnapshot(0);
  g_base.assign(CurrentPageSnapshot, CurrentPageSnapshot + kPageSnapshotWords);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 3) {
    case 0: Snapshot(data, size); break;
    case 1: SlotFile(data + 1, size - 1); break;
    default: GlobalSave(data, size); break;
  }
  return 0;
}
