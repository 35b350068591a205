// Clocks.  The real clock is CLOCK_MONOTONIC; the virtual clock of the
// headless backend moves only when the loop advances it.
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cmath>

#include "platform/host/host.h"

namespace host {
namespace {

std::atomic<bool> g_virtual{false};
// Virtual time in nanoseconds, kept as an integer so repeated 1/60 s passes
// add up exactly the same way in every run.
std::atomic<long long> g_virtualNs{0};
long long g_virtualRemainder = 0;  // sub-nanosecond carry of 1/60 s steps, in 1/60 ns units
std::atomic<void (*)(long long)> g_clockListener{nullptr};

void NotifyClockListener() {
  if (auto fn = g_clockListener.load()) fn(g_virtualNs.load());
}

long long RealNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

const long long g_realStart = RealNs();

long long NowNs() {
  return g_virtual ? g_virtualNs.load() : RealNs() - g_realStart;
}

}  // namespace

double NowSeconds() { return static_cast<double>(NowNs()) * 1e-9; }

uint32_t TickMilliseconds() { return static_cast<uint32_t>(NowNs() / 1000000LL); }

void SleepSeconds(double seconds) {
  if (g_virtual || !(seconds > 0)) return;
  if (seconds > 3600) seconds = 3600;
  timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

bool IsVirtualClock() { return g_virtual; }

void SetVirtualClock(bool on) { g_virtual = on; }

void AdvanceVirtualClock(double seconds) {
  if (!(seconds > 0)) return;
  // 1/60 s is not a whole number of nanoseconds: carry the fraction so that
  // sixty passes make exactly one second.
  if (seconds == kVirtualPassSeconds) {
    g_virtualRemainder += 1000000000LL;  // in 1/60 ns
    long long whole = g_virtualRemainder / 60;
    g_virtualRemainder -= whole * 60;
    g_virtualNs += whole;
    NotifyClockListener();
    return;
  }
  g_virtualNs += static_cast<long long>(std::llround(seconds * 1e9));
  NotifyClockListener();
}

void SetVirtualClockListener(void (*listener)(long long virtualNs)) { g_clockListener = listener; }

namespace {

SystemTimeFields CalendarTime(bool local) {
  time_t t;
  long ms;
  if (g_virtual) {
    // 2026-01-01 00:00:00 UTC plus the virtual time: the same in every run.
    long long ns = g_virtualNs.load();
    t = static_cast<time_t>(1767225600LL + ns / 1000000000LL);
    ms = static_cast<long>((ns / 1000000LL) % 1000);
  } else {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    t = ts.tv_sec;
    ms = ts.tv_nsec / 1000000L;
  }
  tm parts{};
  if (local && !g_virtual)
    localtime_r(&t, &parts);
  else
    gmtime_r(&t, &parts);
  return SystemTimeFields{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_wday, parts.tm_mday,
                          parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<int>(ms)};
}

}  // namespace

SystemTimeFields SystemTimeUtc() { return CalendarTime(false); }
SystemTimeFields SystemTimeLocal() { return CalendarTime(true); }

SystemTime16 SystemTime16Local() {
  const SystemTimeFields t = SystemTimeLocal();
  SystemTime16 s{};
  s.wYear = static_cast<uint16_t>(t.year);
  s.wMonth = static_cast<uint16_t>(t.month);
  s.wDayOfWeek = static_cast<uint16_t>(t.dayOfWeek);
  s.wDay = static_cast<uint16_t>(t.day);
  s.wHour = static_cast<uint16_t>(t.hour);
  s.wMinute = static_cast<uint16_t>(t.minute);
  s.wSecond = static_cast<uint16_t>(t.second);
  s.wMilliseconds = static_cast<uint16_t>(t.milliseconds);
  return s;
}

}  // namespace host
