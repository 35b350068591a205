#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "core/core.h"

namespace {

class AppTimer : public ::testing::Test {
 protected:
  void SetUp() override {
    host::SetVirtualClock(true);
    ResetAppTimerState();
  }
  void TearDown() override { ResetAppTimerState(); }
};

TEST_F(AppTimer, StartStopAndElapsed) {
  EXPECT_EQ(ControlAppTimer(kTimerStart), 0.0f);
  host::AdvanceVirtualClock(0.5);
  EXPECT_NEAR(ControlAppTimer(kTimerAppTime), 0.5f, 1e-6);
  EXPECT_NEAR(ControlAppTimer(kTimerElapsed), 0.5f, 1e-6);
  EXPECT_EQ(ControlAppTimer(kTimerElapsed), 0.0f);  // twice in a row: nothing in between

  // Stopped, the app time stands still while the counter moves on.
  EXPECT_EQ(ControlAppTimer(kTimerStop), 0.0f);
  host::AdvanceVirtualClock(2.0);
  EXPECT_NEAR(ControlAppTimer(kTimerAppTime), 0.5f, 1e-6);
  // Advancing a stopped clock steps it by 0.1 s.
  ControlAppTimer(kTimerAdvance);
  EXPECT_NEAR(ControlAppTimer(kTimerAppTime), 0.6f, 1e-6);
  // Started again, it goes on from where it stood.
  ControlAppTimer(kTimerStart);
  host::AdvanceVirtualClock(0.25);
  EXPECT_NEAR(ControlAppTimer(kTimerAppTime), 0.85f, 1e-6);

  ControlAppTimer(kTimerReset);
  EXPECT_NEAR(ControlAppTimer(kTimerAppTime), 0.0f, 1e-6);
}

TEST_F(AppTimer, UnknownCommandsGiveMinusOne) {
  for (int c : {-1, 7, 100}) EXPECT_EQ(ControlAppTimer(c), -1.0f) << c;
}

TEST_F(AppTimer, AdvanceOnARunningClockNeverFreezesOrReversesIt) {
  ControlAppTimer(kTimerStart);
  host::AdvanceVirtualClock(1.0);
  float before = ControlAppTimer(kTimerAppTime);
  ControlAppTimer(kTimerAdvance);
  host::AdvanceVirtualClock(1.0);
  float after = ControlAppTimer(kTimerAppTime);
  EXPECT_NEAR(after - before, 1.0f, 1e-5);
}

TEST_F(AppTimer, StoppedAtCounterZeroStillReadsAsStopped) {
  // The virtual clock can stand at 0 exactly: a stop there must hold.
  host::SetVirtualClock(true);
  ControlAppTimer(kTimerStart);
  ControlAppTimer(kTimerStop);
  host::AdvanceVirtualClock(3.0);
  EXPECT_LT(ControlAppTimer(kTimerAppTime), 1e-6f);
}

TEST_F(AppTimer, LongSessionsKeepMillisecondDifferences) {
  // Ten hours in, a 16.7 ms step must still measure as such.
  ControlAppTimer(kTimerStart);
  host::AdvanceVirtualClock(36000.0);
  ControlAppTimer(kTimerElapsed);
  host::AdvanceVirtualClock(1.0 / 60.0);
  EXPECT_NEAR(ControlAppTimer(kTimerElapsed), 1.0f / 60.0f, 1e-5);
}

}  // namespace
