// The cursor's block of the page snapshot: its name, mode and forced flag.
#include <cstring>

#include "script/display/display.h"
#include "script/save/snapshot.h"

void InstallCursorSnapshot() {
  static_assert(SnapCursorMode - SnapCursorName == kCursorNameSize / 4);
  SnapshotBlockHook& h = SnapshotBlockHooks[SnapBlockCursor];
  h.capture = [](uint32_t* s) {
    std::memcpy(s + SnapCursorName, CursorName, kCursorNameSize);
    s[SnapCursorMode] = static_cast<uint32_t>(CursorMode);
    s[SnapCursorForceVisible] = static_cast<uint32_t>(CursorForceVisible);
  };
  // The name must end inside its 32 bytes.
  h.validate = [](const uint32_t* s) {
    return std::memchr(reinterpret_cast<const char*>(s + SnapCursorName), 0, kCursorNameSize) != nullptr;
  };
  h.restore = [](const uint32_t* s) {
    std::memcpy(CursorName, s + SnapCursorName, kCursorNameSize);
    CursorName[kCursorNameSize - 1] = 0;
    CursorMode = static_cast<int32_t>(s[SnapCursorMode]);
    CursorForceVisible = static_cast<int32_t>(s[SnapCursorForceVisible]);
    SetCursorKind(CursorName);
    UpdateCursorVisibility(1);
  };
}
