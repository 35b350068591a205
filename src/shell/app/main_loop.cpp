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
      hr = ResetDisplayDevice();
      if (hr < 0) return hr;
    } else if (hr < 0) {
      return hr;
    }
    deviceLost_ = false;
  }
  int playing = PollMovies();
  float t = ControlAppTimer(kTimerAppTime);
  float e = ControlAppTimer(kTimerElapsed);
  if (e <= 0.0f) return kSOk;
  bool stepped = false;
  if (render) {
    appTime_ = t;
    elapsedTime_ = e;
    FrameAccumulator += e;
    const float cap = 1.0f / UpdateRates[2];
    if (FrameAccumulator > cap) FrameAccumulator = cap;
    const float stepLength = 1.0f / UpdateRates[0];
    if (FrameAccumulator >= stepLength) {
      stepTime_ = 0.0f;
      const bool single = FrameAccumulator < 1.0f / UpdateRates[1];
      for (;;) {
        float start = ControlAppTimer(kTimerAppTime);
        HResult hr = UpdateFrame();
        if (hr < 0) return hr;
        float d = ControlAppTimer(kTimerAppTime) - start;
        stepTime_ += d;
        elapsedTime_ = 0.0f;
        FrameAccumulator -= stepLength;
        window::NoteStep(++stepCount_);
        if (single || FrameAccumulator <= 0.0f || d >= lastRenderTime_ * 0.5f) break;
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
    float wait = (1.0f / UpdateRates[1] - FrameAccumulator) * 1000.0f;
    AppSleep(wait > 0.0f ? static_cast<unsigned>(wait) : 0u);
    return kSOk;
  }
  return RenderAndPresent();
}

HResult AppFrame::RenderAndPresent() {
  float start = ControlAppTimer(kTimerAppTime);
  lastRenderTime_ = start;
  HResult hr = RenderScene();
  if (hr < 0) return hr;
  UpdateStats();
  if (device_ && device_->Present(nullptr, nullptr, nullptr, nullptr) == kErrDeviceLost) deviceLost_ = true;
  lastRenderTime_ = ControlAppTimer(kTimerAppTime) - start;
  return kSOk;
}
