// Mutated snapshots against the checks and the restore: a valid capture is
// changed at the word positions and to the values the input names.
#include <cstring>
#include <vector>

#include "script/save/snapshot.h"
#include "script/support/script_fixture.h"

namespace {
ScriptTestWorld g_world;
std::vector<uint32_t> g_base;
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
  static std::vector<uint32_t> s;
  s = g_base;
  for (size_t i = 0; i + 6 <= size; i += 6) {
    uint32_t word = (uint32_t(data[i]) | uint32_t(data[i + 1]) << 8) * 53517u / 65536u;
    // Bias half the writes to the blocks that hold indexes and names.
    if (data[i] & 1) word = (word % 6000) + (data[i + 1] & 0x80 ? uint32_t(SnapCallStacks) : 0u);
    uint32_t value;
    std::memcpy(&value, data + i + 2, 4);
    s[word % kPageSnapshotWords] = value;
  }
  if (ValidatePageSnapshot(s.data())) RestoreSnapshot(s.data());
  return 0;
}
