// The message loop, the idle pass with its fixed steps, and the frame.
#include <cstdio>

#include "movie/movie.h"
#include "platform/host/host.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/core/core.h"

int AppFrame::Run() {
  // Idle headless passes with the application paused and no message to wake
  // it would spin for ever: nothing in a headless run can resume it.
  long long idlePausedPasses = 0;
  while (!quitPosted_) {
    window::Message m;
    bool got = paused_ ? window::WaitMessage(&m, 0.1) : window::PollMessage(&m);
    if (got) {
      idlePausedPasses = 0;
      HandleWindowMessage(m.message, m.wParam, m.lParam);
      continue;
    }
    if (deviceLost_) AppSleep(100);
    if (paused_) {
      if (window::IsHeadless() && ++idlePausedPasses > 1000) {
        std::fprintf(stderr, "headless run paused with nothing to resume it: closing\n");
        HandleWindowMessage(window::kWmClose, 0, 0);
      }
      continue;
    }
    // The headless clock moves exactly one pass at a time.
    if (host::IsVirtualClock()) host::AdvanceVirtualClock(host::kVirtualPassSeconds);
    if (RunFrame(true) < 0) HandleWindowMessage(window::kWmClose, 0, 0);
  }
  return quitCode_;
}

HResult AppFrame::RunFrame(bool render) {
  if (deviceLost_) {
    HResult hr = TestCooperativeLevel();
    if (hr == kErrDeviceLost) return kSOk;
    if (hr == kErrDeviceNotReset) {
      if (windowed_ && display_) {
        DisplayModeInfo desktop;
        if (display_->AdapterDisplayMode(ChosenSettings().adapter, &desktop) >= 0)
          presentParams_.backBufferFormat = desktop.format;
      }
      // The pass ends with the reset; the next one finds the device usable,
      // clears the lost flag and goes on.
      return ResetDisplayDevice();
    }
    if (hr < 0) return hr;
    deviceLost_ = false;
  }
  int playing = PollMovies();
  // Every loop time is a double: differences of float app times lose their
  // milliseconds after a few hours, and the catch-up rule compares them.
  const double t = AppTimerSeconds(kTimerAppTime);
  const double e = AppTimerSeconds(kTimerElapsed);
  if (e <= 0.0) return kSOk;
  bool stepped = false;
  if (render) {
    appTime_ = t;
    elapsedTime_ = e;
    FrameAccumulator += e;
    const double cap = 1.0 / UpdateRates[2];
    if (FrameAccumulator > cap) FrameAccumulator = cap;
    const double stepLength = 1.0 / UpdateRates[0];
    if (FrameAccumulator >= stepLength) {
      stepTime_ = 0.0;
      const bool single = FrameAccumulator < 1.0 / UpdateRates[1];
      for (;;) {
        const double start = AppTimerSeconds(kTimerAppTime);
        HResult hr = UpdateFrame();
        if (hr < 0) return hr;
        const double d = AppTimerSeconds(kTimerAppTime) - start;
        stepTime_ += d;
        elapsedTime_ = 0.0;
        FrameAccumulator -= stepLength;
        window::NoteStep(++stepCount_);
        if (single || FrameAccumulator <= 0.0 || d >= lastRenderTime_ * 0.5) break;
        // No further step once the program is closing or paused (an error
        // report pauses it), or the harness has had its steps.
        if (!AppAlive || paused_ || quitPosted_ || window::StepLimitReached()) break;
      }
      stepped = true;
    }
  }
  if (!AppAlive || quitPosted_) return kSOk;
  if (playing) {
    RenderFrameLocked();
    return kSOk;
  }
  if (render && !stepped) {
    const double wait = (1.0 / UpdateRates[1] - FrameAccumulator) * 1000.0;
    AppSleep(wait > 0.0 ? static_cast<unsigned>(wait) : 0u);
    return kSOk;
  }
  return RenderAndPresent();
}

HResult AppFrame::RenderAndPresent() {
  const double start = AppTimerSeconds(kTimerAppTime);
  lastRenderTime_ = start;
  HResult hr = RenderScene();
  if (hr < 0) return hr;
  UpdateStats();
  if (device_ && device_->Present(nullptr, nullptr, nullptr, nullptr) == kErrDeviceLost) deviceLost_ = true;
  lastRenderTime_ = AppTimerSeconds(kTimerAppTime) - start;
  return kSOk;
}
