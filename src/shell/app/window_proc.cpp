// The window procedure: what each window message does to the application.
#include "movie/movie.h"
#include "platform/ime/ime.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"

void AppFrame::CloseOnce() {
  if (!AppAlive) return;
  ScriptsRunning = 0;
  ClosingFlag = 1;
  Pause(true);
  BeginShutdown();
  DestroyDisplayDevice();
  ReleaseDisplay();
  ShutdownApp();
  AppAlive = 0;
  PostQuit(1);
}

namespace {

// Alt+Enter and the focus loss in full screen switch the display mode the
// same way.  The script tick is held off around the switch and then given
// back as it was (a tick that was off, because the start script failed or the
// program is closing, stays off).  The keys buffered before the switch, and
// those still held, are dropped: the Return of Alt+Enter reached the input
// layer before this message, and the next sample would take it for a decide
// press (or, held, for a newly held decide button).
void SwitchDisplayModeForUser(AppFrame* app, bool keepFullscreenFlagWhenClosing) {
  int wasRunning = ScriptsRunning;
  ScriptsRunning = 0;
  app->ToggleFullscreen(-1);
  GlobalRegisters[kRegDisplaySwitched] = 1;
  FullscreenSetting = !FullscreenSetting;
  if (keepFullscreenFlagWhenClosing && ClosingFlag) SetGlobalFlag(11);
  DropHeldAndBufferedKeys();
  ResetInputState(1, 1, 0, 0);
  ScriptsRunning = AppAlive ? wasRunning : 0;
}

// The eleven messages of the input method: only these go through the IME
// filter (and its state sync); every other message is the window's own.
bool IsImeMessage(uint32_t message) {
  switch (message) {
    case ime::kWmImeStartComposition:
    case ime::kWmImeEndComposition:
    case ime::kWmImeComposition:
    case ime::kWmImeSetContext:
    case ime::kWmImeNotify:
    case ime::kWmImeControl:
    case ime::kWmImeCompositionFull:
    case ime::kWmImeSelect:
    case ime::kWmImeChar:
    case ime::kWmImeKeyDown:
    case ime::kWmImeKeyUp: return true;
    default: return false;
  }
}

}  // namespace

int64_t AppFrame::HandleWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
  if (IsImeMessage(message)) {
    int64_t imeResult = 0;
    if (FilterImeMessage(MainWindow, message, wParam, &lParam, &imeResult)) return imeResult;
    return 0;
  }
  switch (message) {
    case window::kWmClose:
      CloseOnce();
      return 0;
    case window::kWmDestroy:
      CloseOnce();
      PostQuit(1);
      return 0;
    case window::kWmSize:
      if (wParam == window::kSizeMinimized) {
        if (!windowed_ && clipCursor_) window::SetGrab(false);
        Pause(true);
        minimized_ = true;
        maximized_ = false;
      } else if (wParam == window::kSizeMaximized) {
        if (minimized_) Pause(false);
        minimized_ = false;
        maximized_ = true;
        HandleSizeChange();
      } else if (wParam == window::kSizeRestored) {
        if (maximized_) {
          maximized_ = false;
          HandleSizeChange();
        } else if (minimized_) {
          Pause(false);
          minimized_ = false;
          // The pointer was freed for the minimise; a device lost with it
          // would confine it again when reset, this one is never lost.
          if (!windowed_ && clipCursor_) window::SetGrab(true);
          HandleSizeChange();
        }
      }
      return 0;
    case window::kWmActivate:
      AcquireInputDevices((wParam & 0xFFFF) != 0 ? 1 : 0);
      return 0;
    case window::kWmPaint:
      if (device_ && paused_ && windowed_ && deviceObjectsCreated_ && deviceObjectsRestored_) {
        RenderScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
      }
      return 0;
    case window::kWmActivateApp:
      if (wParam == 0 && !windowed_ && !paused_ && !MovieClosingFlag) SwitchDisplayModeForUser(this, true);
      return 0;
    case window::kWmSetCursor:
      CursorUpdateCursor(0);
      return 1;
    case window::kWmSysKeyDown:
      if (wParam == window::kVkReturn) {
        SwitchDisplayModeForUser(this, false);
        return 0;
      }
      if (wParam == window::kVkF4) {
        GlobalRegisters[kQuitRequestRegister] = 1;
        return 0;
      }
      return 0;
    case window::kWmSysCommand:
      if ((wParam & 0xFFF0) == window::kScClose) {
        if (GlobalRegisters[kQuitRequestRegister] != 0) return 0;
        uint32_t status = OperatePopupMenus(2, 1, 0);
        if (status & 0x40000000u) QueuePopupEvent(0x1F1);
        QueuePopupEvent(0x101);
      }
      return 0;
    case window::kWmMouseMove:
      if (!paused_ && device_) {
        cursorX_ = static_cast<int16_t>(lParam & 0xFFFF);
        cursorY_ = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        device_->SetCursorPosition(cursorX_, cursorY_, 0);
      }
      return 0;
    case window::kWmMouseWheel:
      wheelAccumulator_ += static_cast<int16_t>((wParam >> 16) & 0xFFFF);
      return 0;
    case window::kWmEnterSizeMove:
      Pause(true);
      return 0;
    case window::kWmExitSizeMove:
      Pause(false);
      HandleSizeChange();
      if (!paused_ && windowed_) {
        int x, y;
        window::GetPosition(&x, &y);
        savedX_ = x;
        savedY_ = y;
        StoreWindowPosition(x, y);
      }
      return 0;
    default: return 0;
  }
}
