// The framework's start-up, the display device's life and the switch between
// windowed and full screen.
#include "movie/movie.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"
#include "shell/core/core.h"

int AppDeviceCreateFailures = 0;

namespace {

void ApplyCursorClip(const AppFrame& app) {
  if (app.clipCursor_) window::SetGrab(!app.windowed_);
}

// The work format: the first format of the list with the preferred channel
// bits and the back buffer's size per pixel, else the last one with the
// preferred channel bits.
int ChooseWorkFormat(int backBufferFormat, int colorBits, int alphaBits) {
  static const int kCandidates[] = {kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtA4R4G4B4};
  auto colour = [](int f) { return f == kFmtA8R8G8B8 || f == kFmtX8R8G8B8 ? 8 : f == kFmtA4R4G4B4 ? 4 : f == kFmtR5G6B5 || f == kFmtX1R5G5B5 || f == kFmtA1R5G5B5 ? 5 : 0; };
  auto alpha = [](int f) { return f == kFmtA8R8G8B8 ? 8 : f == kFmtA4R4G4B4 ? 4 : f == kFmtA1R5G5B5 ? 1 : 0; };
  int chosen = backBufferFormat;
  for (int f : kCandidates) {
    if (colour(f) != colorBits || alpha(f) != alphaBits) continue;
    chosen = f;
    if (FrameBytesPerPixel(f) == FrameBytesPerPixel(backBufferFormat)) break;
  }
  return chosen;
}

}  // namespace

HResult AppFrame::CreateDisplayDevice() {
  windowed_ = chosenWindowed_;
  AdjustWindowForChange();
  if (AppDeviceCreateFailures > 0) {
    --AppDeviceCreateFailures;
    return kEFail;
  }
  window::SetFullscreen(!windowed_);
  // The device shows an 800 × 600 frame in both modes; full screen scales it.
  if (!MakeFrameSurface(&backBuffer_, clientWidth_, clientHeight_, kFmtX8R8G8B8)) return kEOutOfMemory;
  hasDevice_ = true;
  backBufferFormat_ = ChooseWorkFormat(backBuffer_.format, preferredColorBits_, preferredAlphaBits_);
  ApplyCursorClip(*this);
  HResult hr = CreateDeviceResources();
  if (hr < 0) {
    DeleteDeviceResources();
    DestroyDisplayDevice();
    return hr;
  }
  deviceObjectsCreated_ = true;
  hr = RestoreDeviceResources();
  if (hr < 0) {
    InvalidateDeviceResources();
    DestroyDisplayDevice();
    return hr;
  }
  if (!ProbeTextureCreation()) backBufferFormat_ = FrameBytesPerPixel(backBufferFormat_) == 4 ? kFmtX8R8G8B8 : kFmtR5G6B5;
  deviceObjectsRestored_ = true;
  return kSOk;
}

HResult AppFrame::ResetDisplayDevice() {
  if (deviceObjectsRestored_) {
    deviceObjectsRestored_ = false;
    InvalidateDeviceResources();
  }
  ApplyCursorClip(*this);
  HResult hr = RestoreDeviceResources();
  if (hr < 0) {
    InvalidateDeviceResources();
    return hr;
  }
  deviceObjectsRestored_ = true;
  return kSOk;
}

void AppFrame::DestroyDisplayDevice() {
  if (!hasDevice_) return;
  if (deviceObjectsRestored_) {
    deviceObjectsRestored_ = false;
    InvalidateDeviceResources();
  }
  if (deviceObjectsCreated_) {
    deviceObjectsCreated_ = false;
    DeleteDeviceResources();
  }
  FreeFrameSurface(&backBuffer_);
  hasDevice_ = false;
}

HResult AppFrame::HandleSizeChange() {
  // The client area keeps its 800 × 600 in both modes (full screen scales the
  // frame), so there is never a new size to reset the device for.
  return kSOk;
}

HResult AppFrame::ToggleFullscreen(int mode) {
  Pause(true);
  ignoreSizeChange_ = true;
  if (windowed_) window::GetPosition(&savedX_, &savedY_);
  bool wasWindowed = windowed_;
  if (mode == -1) windowed_ = !windowed_;
  else if (mode == 1) windowed_ = false;
  else if (mode == 0) windowed_ = true;
  chosenWindowed_ = windowed_;
  SuspendMovies();
  AdjustWindowForChange();
  DestroyDisplayDevice();
  HResult hr = CreateDisplayDevice();
  if (hr < 0) {
    HResult code = hr == kErrOutOfVideoMemory ? hr : kFwResetFailed;
    ignoreSizeChange_ = false;
    if (!windowed_) {
      windowed_ = chosenWindowed_ = true;
      AdjustWindowForChange();
      window::SetFullscreen(false);
      window::SetPosition(savedX_, savedY_);
      window::Hide();
    }
    ShowFrameworkError(code, true);
    return code;
  }
  ignoreSizeChange_ = false;
  if (windowed_) {
    if (!wasWindowed) window::SetPosition(savedX_, savedY_);
    RestoreDesktopLayout();
  }
  ResumeMovies();
  if (windowed_) ClearGlobalFlag(11);
  else SetGlobalFlag(11);
  window::Show();
  Pause(false);
  return kSOk;
}

HResult AppFrame::Create(void*) {
  if (!window::IsOpen()) {
    if (!window::Open(caption_, clientWidth_, clientHeight_)) return ShowFrameworkError(kFwNoDirect3D, true);
    window::Hide();
  }
  // Both modes are always available: the windowed one on the desktop, the
  // full-screen one as a scaled desktop-sized window.
  chosenWindowed_ = !startFullscreen_;
  ControlAppTimer(kTimerStart);
  HResult hr = InitScene();
  if (hr < 0) return ShowFrameworkError(hr, true);
  PlaceMainWindow(0);
  hr = CreateDisplayDevice();
  if (hr < 0) {
    DestroyDisplayDevice();
    chosenWindowed_ = false;
    AdjustWindowForChange();
    hr = CreateDisplayDevice();
  }
  if (hr < 0) {
    DestroyDisplayDevice();
    IgnoreDesktopFormat = 1;
    AdjustWindowForChange();
    hr = CreateDisplayDevice();
  }
  if (hr < 0) {
    DestroyDisplayDevice();
    chosenWindowed_ = true;
    AdjustWindowForChange();
    hr = CreateDisplayDevice();
  }
  if (hr < 0) {
    DestroyDisplayDevice();
    FrameworkStatus |= kStatusNoDevice;
    return kEFail;
  }
  if (!ProbeTextureCreation()) {
    backBufferFormat_ = FrameBytesPerPixel(backBufferFormat_) == 4 ? kFmtX8R8G8B8 : kFmtR5G6B5;
    DestroyDisplayDevice();
    FrameworkStatus |= kStatusTextureTestFailed;
    return kEFail;
  }
  if (!TestMovieSupport()) FrameworkStatus |= kStatusNoMovies;
  Pause(false);
  return kSOk;
}
