// The idle pass's timing rules on the virtual clock.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <vector>

#include "fakes.h"
#include "platform/host/host.h"
#include "shell/app/app.h"
#include "shell/core/core.h"

namespace {

std::vector<unsigned> g_sleeps;
void RecordSleep(unsigned ms) { g_sleeps.push_back(ms); }

struct LoopFrame : AppFrame {
  int steps = 0, frames = 0;
  double stepCost = 0, renderCost = 0;  // virtual seconds each one takes
  int closeAtStep = -1;
  HResult UpdateFrame() override {
    ++steps;
    host::AdvanceVirtualClock(stepCost);
    if (steps == closeAtStep) AppAlive = 0;
    return kSOk;
  }
  HResult RenderScene() override {
    ++frames;
    host::AdvanceVirtualClock(renderCost);
    return kSOk;
  }
};

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetVirtualClock(true);
    ResetAppTimerState();
    g_sleeps.clear();
    AppSleep = RecordSleep;
    AppAlive = 1;
    f.UpdateRates[0] = 60.0f;
    f.UpdateRates[1] = 30.0f;
    f.UpdateRates[2] = 7.5f;
    f.Pause(false);  // construction leaves it paused with the clock stopped
    f.lastRenderTime_ = 0.010f;
  }
  void TearDown() override {
    AppAlive = 1;
    ResetAppTimerState();
  }
  HResult Pass(double seconds) {
    host::AdvanceVirtualClock(seconds);
    return f.RunFrame(true);
  }
  LoopFrame f;
};

TEST_F(MainLoop, TwentyMillisecondsRunOneStepAndOneFrame) {
  ASSERT_EQ(Pass(0.020), kSOk);
  EXPECT_EQ(f.steps, 1);
  EXPECT_EQ(f.frames, 1);
  EXPECT_NEAR(f.FrameAccumulator, 0.020 - 1.0 / 60.0, 1e-5);
  EXPECT_TRUE(g_sleeps.empty());
}

TEST_F(MainLoop, TenMillisecondsSleepForTheRestOfTheBudget) {
  ASSERT_EQ(Pass(0.010), kSOk);
  EXPECT_EQ(f.steps, 0);
  EXPECT_EQ(f.frames, 0);
  ASSERT_EQ(g_sleeps.size(), 1u);
  EXPECT_EQ(g_sleeps[0], 23u);
}

TEST_F(MainLoop, AStallIsCappedAndCaughtUpInOnePass) {
  f.lastRenderTime_ = 1.0f;  // steps are cheap against the render
  ASSERT_EQ(Pass(1.0), kSOk);
  // The cap of 1/7.5 s holds eight steps; float rounding leaves a sliver
  // above zero after the eighth, and the loop drains to zero or below.
  EXPECT_EQ(f.steps, 9);
  EXPECT_EQ(f.frames, 1);
  EXPECT_LE(f.FrameAccumulator, 0.0f);
}

// The same stall after hours of play: the step and render durations the rule
// compares are measured on a clock that has run for that long.
TEST_F(MainLoop, TheCatchUpRuleHoldsAfterHoursOfPlay) {
  f.stepCost = 0.0005;
  f.renderCost = 0.003;
  for (double hours : {0.0, 5.0, 100.0, 10000.0}) {
    SCOPED_TRACE(hours);
    const double played = hours * 3600.0 - AppTimerSeconds(kTimerAppTime);
    if (played > 0) host::AdvanceVirtualClock(played);
    AppTimerSeconds(kTimerElapsed);  // that time went by before this pass
    f.FrameAccumulator = 0.0;
    ASSERT_EQ(Pass(0.020), kSOk);  // a normal pass measures the render
    EXPECT_NEAR(f.lastRenderTime_, 0.003, 1e-6);
    f.steps = f.frames = 0;
    ASSERT_EQ(Pass(1.0), kSOk);
    EXPECT_EQ(f.steps, 9);
    EXPECT_EQ(f.frames, 1);
    EXPECT_NEAR(f.stepTime_, 9 * 0.0005, 1e-6);
  }
}

TEST_F(MainLoop, SlowStepsStopTheCatchUp) {
  f.lastRenderTime_ = 0.006f;
  f.stepCost = 0.004;  // at least half the render time
  ASSERT_EQ(Pass(0.1), kSOk);
  EXPECT_EQ(f.steps, 1);
  EXPECT_EQ(f.frames, 1);
}

TEST_F(MainLoop, RatesWithAHighThresholdRunOneStepPerPass) {
  f.UpdateRates[1] = 0.1f;
  f.UpdateRates[2] = 60.0f;
  for (double gap : {1.0, 0.05, 0.017}) {
    f.steps = 0;
    ASSERT_EQ(Pass(gap), kSOk);
    EXPECT_EQ(f.steps, 1) << gap;
  }
}

TEST_F(MainLoop, AStepThatClosesTheProgramEndsThePass) {
  f.lastRenderTime_ = 1.0f;
  f.closeAtStep = 1;
  ASSERT_EQ(Pass(1.0), kSOk);
  EXPECT_EQ(f.steps, 1);
  EXPECT_EQ(f.frames, 0);
}

TEST_F(MainLoop, PauseIsCounted) {
  f.Pause(true);
  f.Pause(true);
  f.Pause(false);
  EXPECT_TRUE(f.paused_);
  float t = ControlAppTimer(kTimerAppTime);
  host::AdvanceVirtualClock(1.0);
  EXPECT_EQ(ControlAppTimer(kTimerAppTime), t);  // the clock stands still
  f.Pause(false);
  EXPECT_FALSE(f.paused_);
  host::AdvanceVirtualClock(1.0);
  EXPECT_NEAR(ControlAppTimer(kTimerAppTime) - t, 1.0f, 1e-5);
}

TEST_F(MainLoop, RealClockRunsSixtyStepsASecondWithoutSpinning) {
  host::SetVirtualClock(false);
  ResetAppTimerState();
  AppSleep = [](unsigned ms) { host::SleepSeconds(ms / 1000.0); };
  f.stepCost = f.renderCost = 0;
  ControlAppTimer(kTimerStart);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  double start = host::NowSeconds();
  while (host::NowSeconds() - start < 1.0) ASSERT_GE(f.RunFrame(true), 0);
  getrusage(RUSAGE_SELF, &after);
  auto cpu = [](const rusage& r) {
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
  };
  EXPECT_GE(f.steps, 54);
  EXPECT_LE(f.steps, 62);
  EXPECT_LT(cpu(after) - cpu(before), 0.3);
  host::SetVirtualClock(true);
}

}  // namespace
