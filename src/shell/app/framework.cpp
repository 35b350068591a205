// The framework's start-up, the display device's life and the switch between
// windowed and full screen.
#include "movie/movie.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"
#include "shell/core/core.h"

namespace {

// Brings the display up, rebuilds it on a mode switch and takes it down, in an order the resource
// hooks depend on. Create gathers the display's abilities, opens the window and runs InitScene
// before CreateDisplayDevice makes the device and then its resources in two stages. The flags
// deviceObjectsCreated_ and deviceObjectsRestored_ record which stages are complete, and
// DestroyDisplayDevice undoes them in reverse. ResetDisplayDevice repeats just the restore stage
// on the same device, while ToggleFullscreen replaces the device altogether. The wanted mode
// travels in chosenWindowed_, which CreateDisplayDevice copies to windowed_.
void ApplyCursorClip(const AppFrame& app) {
  if (app.clipCursor_) window::SetGrab(!app.windowed_);
}

// The work format: the first format of the list whose channel bits are the
// preferred ones and whose size per pixel is the back buffer's; else the last
// one with the preferred channel bits; else the back buffer's own.
int ChooseWorkFormat(int backBufferFormat, unsigned colorBits, unsigned alphaBits) {
  static const int kCandidates[] = {kFmtA16B16G16R16, kFmtA8R8G8B8, kFmtX8R8G8B8, kFmtA8B8G8R8, kFmtX8B8G8R8,
                                    kFmtA2B10G10R10,  kFmtA2R10G10B10, kFmtR8G8B8,  kFmtR5G6B5,   kFmtX1R5G5B5,
                                    kFmtA1R5G5B5,     kFmtA4R4G4B4, kFmtR3G3B2,   kFmtA8R3G3B2, kFmtX4R4G4B4};
  int chosen = backBufferFormat;
  // With 8 colour and 8 alpha bits preferred and a 32-bit back buffer, A8R8G8B8 matches in both
  // respects and ends the search. With 4 and 4 preferred, A4R4G4B4 is taken but has 16 bits, not
  // 32, so the loop runs on and it stays chosen for want of a better one.
  for (int f : kCandidates) {
    if (GetColorChannelBits(f) != colorBits || GetAlphaChannelBits(f) != alphaBits) continue;
    chosen = f;
    if (GetFormatBitsPerPixel(f) == GetFormatBitsPerPixel(backBufferFormat)) break;
  }
  return chosen;
}

bool CheckDeviceCallback(const DeviceCapsInfo& caps, int vertexKind, int adapterFormat, int backBufferFormat) {
  // Without an application object there is no one to object, so the combination passes. Otherwise
  // a negative result from CheckDeviceCaps rejects it.
  if (!TheAppFrame) return true;
  return TheAppFrame->CheckDeviceCaps(caps.textureCaps, VertexKindBehaviorFlags(vertexKind), adapterFormat,
                                      backBufferFormat) >= 0;
}

}  // namespace

d3d::PresentParameters ToDevicePresentParameters(const PresentParams& pp) {
  d3d::PresentParameters d;
  d.backBufferWidth = pp.backBufferWidth;
  d.backBufferHeight = pp.backBufferHeight;
  d.backBufferFormat = static_cast<d3d::Format>(pp.backBufferFormat);
  d.backBufferCount = pp.backBufferCount;
  d.multiSampleType = static_cast<d3d::MultiSample>(pp.multiSampleType);
  d.multiSampleQuality = pp.multiSampleQuality;
  // With this swap effect the back buffer's contents are undefined after a present, so a frame
  // can't build on the previous one.
  d.swapEffect = d3d::D3DSWAPEFFECT_DISCARD;
  d.deviceWindow = MainWindow;
  d.windowed = pp.windowed ? 1 : 0;
  d.enableAutoDepthStencil = pp.enableAutoDepthStencil ? 1 : 0;
  d.autoDepthStencilFormat = static_cast<d3d::Format>(pp.autoDepthStencilFormat);
  d.flags = pp.flags;
  d.fullScreenRefreshRate = pp.fullScreenRefreshRate;
  d.presentationInterval = pp.presentationInterval;
  return d;
}

namespace {

// GetBackBuffer adds a reference, which has to be released here because an outstanding one would
// make a later Reset fail. On failure desc keeps its old contents.
bool ReadBackBufferDesc(d3d::Device* device, d3d::SurfaceDesc* desc) {
  d3d::Surface* bb = nullptr;
  if (device->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &bb) < 0 || !bb) return false;
  bb->GetDesc(desc);
  bb->Release();
  return true;
}

}  // namespace

HResult AppFrame::CreateDisplayDevice() {
  // A caller picks the mode through chosenWindowed_; a value put in windowed_ alone is overwritten
  // here. The game's AdjustWindowForChange also resets the preferred channel bits that
  // ChooseWorkFormat reads further down.
  windowed_ = chosenWindowed_;
  AdjustWindowForChange();
  BuildPresentParameters();
  const ModeSettings& s = ChosenSettings();
  d3d::Device* device = nullptr;
  HResult hr = CreateDisplayDeviceObject(display_, s.adapter, s.deviceType,
                                         VertexKindBehaviorFlags(s.vertexKind) | kCreateMultithreaded, presentParams_,
                                         &device);
  if (hr < 0) return hr;
  if (!device) return kEFail;
  device_ = device;
  GraphicsDevice = device_;
  // The window shows the 800 × 600 frame in both modes; full screen scales it.
  window::SetFullscreen(!windowed_);
  window::GetClientSize(&clientSize_[0], &clientSize_[1]);
  if (!ReadBackBufferDesc(device_, &backBufferDesc_)) {
    DestroyDisplayDevice();
    return kEFail;
  }
  backBufferFormat_ = ChooseWorkFormat(backBufferDesc_.format, enumeration_.preferredColorChannelBits,
                                       enumeration_.preferredAlphaChannelBits);
  BackBufferFormat = static_cast<uint32_t>(backBufferFormat_);
  ApplyCursorClip(*this);
  hr = CreateDeviceResources();
  // The created flag is still false, so DestroyDisplayDevice would skip the deletion; a partly
  // finished create stage is cleaned up by hand first. The restore stage below follows the same
  // pattern, but there the created flag is already set and DestroyDisplayDevice does the deleting.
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
  // RestoreDeviceResources has already made the work frames, so the substitute format reaches only
  // what reads it from here on.
  if (!ProbeTextureCreation()) {
    backBufferFormat_ = GetFormatBitsPerPixel(backBufferFormat_) == 32 ? kFmtX8R8G8B8 : kFmtR5G6B5;
    BackBufferFormat = static_cast<uint32_t>(backBufferFormat_);
  }
  deviceObjectsRestored_ = true;
  return kSOk;
}

HResult AppFrame::ResetDisplayDevice() {
  if (!device_) return kEFail;
  // Reset fails while back buffer references are held, and InvalidateDeviceResources gives them
  // up. Clearing the flag first means that a retry after a failed Reset doesn't invalidate a
  // second time. Resources of the create stage stay alive throughout.
  if (deviceObjectsRestored_) {
    deviceObjectsRestored_ = false;
    InvalidateDeviceResources();
  }
  d3d::PresentParameters pp = ToDevicePresentParameters(presentParams_);
  HResult hr = device_->Reset(&pp);
  if (hr < 0) return hr;
  ReadBackBufferDesc(device_, &backBufferDesc_);
  ApplyCursorClip(*this);
  hr = RestoreDeviceResources();
  if (hr < 0) {
    InvalidateDeviceResources();
    return hr;
  }
  deviceObjectsRestored_ = true;
  return kSOk;
}

void AppFrame::SimulateDeviceLoss(int lostPolls) {
  if (device_) d3d::SimulateDeviceLoss(device_, lostPolls);
}

HResult AppFrame::TestCooperativeLevel() { return device_ ? device_->TestCooperativeLevel() : kEFail; }

void AppFrame::DestroyDisplayDevice() {
  // Calling this twice does no harm, which Create relies on: its fallbacks call it even when
  // CreateDisplayDevice has already cleaned up after itself.
  if (!device_) return;
  if (deviceObjectsRestored_) {
    deviceObjectsRestored_ = false;
    InvalidateDeviceResources();
  }
  if (deviceObjectsCreated_) {
    deviceObjectsCreated_ = false;
    DeleteDeviceResources();
  }
  // The device's own reference to the Direct3D object goes with it; a
  // reference left over is a leak to report (the box has no text).
  GraphicsDevice = nullptr;
  uint32_t left = device_->Release();
  if (left > 0) ShowFrameworkError(kFwNonZeroRefCount, true);
  device_ = nullptr;
}

HResult AppFrame::HandleSizeChange() {
  // ToggleFullscreen sets this flag while it changes the window, so size changes caused by the
  // switch itself are ignored.
  if (ignoreSizeChange_) return kSOk;
  int w = 0, h = 0;
  window::GetClientSize(&w, &h);
  if (w == clientSize_[0] && h == clientSize_[1]) return kSOk;
  Pause(true);
  clientSize_[0] = w;
  clientSize_[1] = h;
  // The back buffer keeps the game's size whatever the window's: windowed it
  // is the client area, full screen the desktop-sized window shows it scaled
  // and letterboxed.  So a new client size needs no new back buffer, and no
  // device reset (which would close the movies for nothing); what follows the
  // window is the pointer's confinement to it in full screen.
  ApplyCursorClip(*this);
  Pause(false);
  return kSOk;
}

HResult AppFrame::ToggleFullscreen(int mode) {
  Pause(true);
  ignoreSizeChange_ = true;
  // Only a windowed position is worth keeping; it is put back when full screen is left.
  if (windowed_) window::GetPosition(&savedX_, &savedY_);
  bool wasWindowed = windowed_;
  // -1 flips the mode, 1 asks for full screen and 0 for windowed. Any other value keeps the mode,
  // yet the device is still rebuilt.
  if (mode == -1) windowed_ = !windowed_;
  else if (mode == 1) windowed_ = false;
  else if (mode == 0) windowed_ = true;
  chosenWindowed_ = windowed_;
  // Movies are suspended before the device goes, since the game's InvalidateDeviceResources closes
  // them all, and resumed once the new device exists.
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
  // GameApp::Create reads global flag 11 as the full-screen setting, so it has to follow the mode
  // now in use.
  if (windowed_) ClearGlobalFlag(11);
  else SetGlobalFlag(11);
  window::Show();
  Pause(false);
  return kSOk;
}

void AppFrame::ReleaseDisplay() {
  if (display_) ReleaseDisplayQueries(display_);
  display_ = nullptr;
  // The enumeration holds the same pointer, which would dangle after the release.
  enumeration_.queries = nullptr;
}

HResult AppFrame::Create(void*) {
  display_ = CreateDisplayQueries();
  if (!display_) return ShowFrameworkError(kFwNoDirect3D, true);
  enumeration_.queries = display_;
  enumeration_.check = CheckDeviceCallback;
  HResult hr = EnumerateDisplay(&enumeration_);
  if (hr < 0) {
    ReleaseDisplay();
    return ShowFrameworkError(hr, true);
  }
  if (!window::IsOpen()) {
    if (!window::Open(caption_, clientWidth_, clientHeight_)) {
      ReleaseDisplay();
      return ShowFrameworkError(kFwNoDirect3D, true);
    }
    window::Hide();
  }
  window::GetClientSize(&clientSize_[0], &clientSize_[1]);
  hr = ChooseInitialSettings();
  if (hr < 0) {
    ReleaseDisplay();
    return ShowFrameworkError(hr, true);
  }
  ControlAppTimer(kTimerStart);
  // InitScene has to precede the device: the game's version sets MainWindow, which becomes the
  // device window, and lowers hardware vertex processing to mixed in the settings
  // CreateDisplayDevice uses.
  hr = InitScene();
  if (hr < 0) {
    ReleaseDisplay();
    return ShowFrameworkError(hr, true);
  }
  PlaceMainWindow(0);
  hr = CreateDisplayDevice();
  // Fallbacks run in turn while hr is negative: the best full-screen mode, then full screen again
  // with IgnoreDesktopFormat set, which lowers the game's preferred channel bits from 8 to 4, and
  // finally windowed with that setting still in force.
  if (hr < 0) {
    DestroyDisplayDevice();
    chosenWindowed_ = false;
    AdjustWindowForChange();
    hr = FindBestFullscreenMode(false, false) ? CreateDisplayDevice() : kEFail;
  }
  if (hr < 0) {
    DestroyDisplayDevice();
    IgnoreDesktopFormat = 1;
    AdjustWindowForChange();
    hr = FindBestFullscreenMode(false, false) ? CreateDisplayDevice() : kEFail;
  }
  if (hr < 0) {
    DestroyDisplayDevice();
    chosenWindowed_ = true;
    AdjustWindowForChange();
    hr = FindBestWindowedMode(false, false) ? CreateDisplayDevice() : kEFail;
  }
  if (hr < 0) {
    DestroyDisplayDevice();
    ReleaseDisplay();
    // No error box is shown here; GameApp::Create examines FrameworkStatus afterwards and tells
    // the player.
    FrameworkStatus |= kStatusNoDevice;
    return kEFail;
  }
  if (!ProbeTextureCreation()) {
    backBufferFormat_ = GetFormatBitsPerPixel(backBufferFormat_) == 32 ? kFmtX8R8G8B8 : kFmtR5G6B5;
    BackBufferFormat = static_cast<uint32_t>(backBufferFormat_);
    DestroyDisplayDevice();
    ReleaseDisplay();
    FrameworkStatus |= kStatusTextureTestFailed;
    return kEFail;
  }
  // Missing movie support is only noted, and start-up carries on.
  if (!TestMovieSupport()) FrameworkStatus |= kStatusNoMovies;
  Pause(false);
  return kSOk;
}
