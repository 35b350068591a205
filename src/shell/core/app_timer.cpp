// The application clock.  The counter is the platform's monotonic clock (the
// virtual one in headless runs); values are kept in double seconds so that
// differences stay exact over long sessions.  The loop reads the clock in
// double; the script commands see the float form.
#include "platform/host/host.h"
#include "shell/core/core.h"

namespace {

struct AppTimerState {
  bool stopped = true;
  double base = 0;
  double stopTime = 0;
  double lastElapsed = 0;
};
AppTimerState g_timer;

}  // namespace

void ResetAppTimerState() { g_timer = AppTimerState{}; }

double AppTimerSeconds(int command) {
  AppTimerState& t = g_timer;
  // A stopped clock reads its stop time, except when starting it or when the
  // absolute time is asked for.  The stopped flag (not a stop time of 0)
  // decides, so a clock stopped at counter 0 still reads as stopped.
  double now = (t.stopped && command != kTimerStart && command != kTimerAbsolute) ? t.stopTime : host::NowSeconds();
  switch (command) {
    case kTimerReset:
      t.base = t.lastElapsed = now;
      t.stopTime = 0;
      t.stopped = false;
      return 0.0;
    case kTimerStart:
      if (t.stopped) t.base += now - t.stopTime;
      t.stopTime = 0;
      t.lastElapsed = now;
      t.stopped = false;
      return 0.0;
    case kTimerStop:
      if (!t.stopped) {
        t.stopTime = t.lastElapsed = now;
        t.stopped = true;
      }
      return 0.0;
    case kTimerAdvance:
      // Stepping only makes sense on a stopped clock; a running clock would
      // otherwise read as frozen at a made-up time.
      if (t.stopped) t.stopTime += 0.1;
      return 0.0;
    case kTimerAbsolute: return now;
    case kTimerAppTime: return now - t.base;
    case kTimerElapsed: {
      double e = now - t.lastElapsed;
      t.lastElapsed = now;
      return e;
    }
    default: return -1.0;
  }
}

float ControlAppTimer(int command) { return static_cast<float>(AppTimerSeconds(command)); }
