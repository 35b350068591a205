// The cursor's kind and visibility, and the pointer warp.
#include <strings.h>

#include <cstring>

#include "script/display/display.h"
#include "script/message/message.h"
#include "script/save/save.h"
#include "core/core.h"

int32_t CursorMode = 0;
int32_t CursorForceVisible = 0;
int32_t CursorHandle = kCursorNone;
char CursorName[kCursorNameSize] = "";
CursorHooks TheCursorHooks;
CursorVisibilityState CursorVisibility;
void (*RetakeGuiInputHook)() = nullptr;

namespace {

bool HaveCursorSystem() { return TheCursorHooks.cursorSystemExists && TheCursorHooks.cursorSystemExists(); }

void CursorTail() {
  if (!HaveCursorSystem()) return;
  if (TheCursorHooks.buildCursorImages) TheCursorHooks.buildCursorImages();
  if (TheCursorHooks.updateCursor) TheCursorHooks.updateCursor(1);
}

}  // namespace

void ResetCursorState() {
  CursorMode = CursorForceVisible = 0;
  CursorHandle = kCursorNone;
  std::memset(CursorName, 0, sizeof CursorName);
  CursorVisibility = {0, 0, kCursorNone};
}

void SetCursorKind(const char* name) {
  if (name && strcasecmp(name, "_arrow_") == 0) {
    CursorHandle = kCursorArrow;
    return;
  }
  if (!HaveCursorSystem()) return;
  if (IsGlobalFlagSet(2)) {
    if (TheCursorHooks.setCursorMode) TheCursorHooks.setCursorMode(0, 0);
    // The Parts lower the show counter only to 0, where the system still
    // shows the pointer: an engine-drawn cursor hides the system one outright.
    if (TheCursorHooks.hideSystemCursors) TheCursorHooks.hideSystemCursors();
  } else if (TheCursorHooks.setCursorMode) {
    TheCursorHooks.setCursorMode(1, 1);
  }
  if (TheCursorHooks.updateCursor) TheCursorHooks.updateCursor(1);
}

void UpdateCursorVisibility(int force) {
  // The window manager draws the frame: the pointer over it is never ours to
  // shape, so it never counts as over the frame here.
  const int32_t overFrame = 0;
  const int32_t visible = (CursorForceVisible != 0 ||
                           (CursorMode != 0 && (CursorHideSetting & 0x101) == 0 && MsgHidden == 0)) &&
                          CursorHandle != kCursorNone;
  if (force || visible != CursorVisibility.lastVisible || overFrame != CursorVisibility.lastOverFrame) {
    CursorVisibility.lastVisible = visible;
    CursorVisibility.lastOverFrame = overFrame;
    const int32_t handle = overFrame ? kCursorArrow : visible ? CursorHandle : kCursorNone;
    CursorVisibility.lastSetCursor = handle;
    if (TheCursorHooks.setSystemCursor) TheCursorHooks.setSystemCursor(handle);
  }
  CursorTail();
}

int SetMousePos(int x, int y) {
  SetMouseCursorPos(x, y);
  return 1;
}
