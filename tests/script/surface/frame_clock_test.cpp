// A long picture load inside one update step, on the application's own loop
// and the virtual clock: with the loader's time taken off the frame clock the
// next pass runs one step, not a burst of catch-up steps.
#include <gtest/gtest.h>

#include "graphics/picture/picture.h"
#include "graphics/picture/picture_fixture.h"
#include "platform/host/host.h"
#include "script/surface/surface.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"
#include "core/core.h"

namespace {

PictureLoadedFn g_record;
void SlowLoad(int32_t n, const char* path, int32_t w, int32_t h, uint32_t flags) {
  host::AdvanceVirtualClock(0.5);  // the load takes half a second
  if (g_record) g_record(n, path, w, h, flags);
}
void NoSleep(unsigned) {}

struct LoopFrame : AppFrame {
  int steps = 0;
  bool loadNext = false;
  HResult UpdateFrame() override {
    ++steps;
    if (loadNext) {
      loadNext = false;
      CmdLoadPic("1, \"bg\"");
    }
    return kSOk;
  }
  // A frame costs a little, so the catch-up rule (steps while they are cheap
  // against the render) has something to compare with.
  HResult RenderScene() override {
    host::AdvanceVirtualClock(0.005);
    return kSOk;
  }
};

class FrameClock : public picturetest::PictureWorld {
 protected:
  void SetUp() override {
    PictureWorld::SetUp();
    WireSubsystems();
    g_record = PictureLoadedHook;
    PictureLoadedHook = SlowLoad;
    host::SetVirtualClock(true);
    ResetAppTimerState();
    AppSleep = NoSleep;
    AppAlive = 1;
    frame.UpdateRates[0] = 60.0f;
    frame.UpdateRates[1] = 30.0f;
    frame.UpdateRates[2] = 7.5f;
    frame.Pause(false);
    frame.lastRenderTime_ = 0.010f;
  }
  void TearDown() override {
    PictureLoadedHook = g_record;
    FrameClockCorrectionHook = nullptr;
    ResetAppTimerState();
    host::SetVirtualClock(false);
    PictureWorld::TearDown();
  }
  // Steps run by the pass after the one whose step loads the picture.
  int StepsAfterLoad() {
    frame.loadNext = true;
    host::AdvanceVirtualClock(0.020);
    EXPECT_EQ(frame.RunFrame(true), kSOk);
    EXPECT_EQ(frame.steps, 1);
    EXPECT_NE(GetSurfaceSlot(1), nullptr);
    const int before = frame.steps;
    host::AdvanceVirtualClock(0.020);
    EXPECT_EQ(frame.RunFrame(true), kSOk);
    return frame.steps - before;
  }
  LoopFrame frame;
};

TEST_F(FrameClock, AHalfSecondLoadCausesNoCatchUpSteps) {
  EXPECT_EQ(StepsAfterLoad(), 1);
}

TEST_F(FrameClock, WithoutTheCorrectionTheLoopCatchesUp) {
  FrameClockCorrectionHook = nullptr;
  EXPECT_GE(StepsAfterLoad(), 7);
}

}  // namespace
