#include "platform/d3d/present.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/d3d/d3d.h"
#include "platform/host/host.h"

namespace d3d {
namespace {

std::mutex g_mutex;
PresentSink g_sink = nullptr;
void* g_user = nullptr;
bool g_keep = true;
std::vector<uint8_t> g_last;
int g_width = 0, g_height = 0;
// When the last frame was handed over, in clock seconds; negative before the
// first frame.
double g_lastShown = -1;

}  // namespace

int RefreshesPerFrame(uint32_t interval) {
  switch (interval) {
    case D3DPRESENT_INTERVAL_TWO: return 2;
    case D3DPRESENT_INTERVAL_THREE: return 3;
    case D3DPRESENT_INTERVAL_FOUR: return 4;
    default: return 1;
  }
}

void WaitForRefresh(uint32_t interval) {
  // The virtual clock of headless runs has no display to wait for.
  if (host::IsVirtualClock()) return;
  // A frame is shown no sooner than a refresh (or the interval's refreshes)
  // after the one before it.  Counting from the last frame rather than from
  // a fixed beat keeps the loop's step accumulator at a full step or more
  // after every frame, so each frame follows exactly one step; a beat would
  // let the passes drift to either side of it and fall into the idle sleep,
  // which then runs two steps for one frame.
  const double period = RefreshesPerFrame(interval) * kRefreshSeconds;
  if (g_lastShown >= 0) {
    const double due = g_lastShown + period, now = host::NowSeconds();
    if (now < due) host::SleepSeconds(due - now);
  }
  g_lastShown = host::NowSeconds();
}

void ResetRefreshBeat() { g_lastShown = -1; }

void KeepPresentedFrames(bool on) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_keep = on;
  if (!on) {
    g_last = std::vector<uint8_t>();
    g_width = g_height = 0;
  }
}

void SetPresentSink(PresentSink sink, void* user) {
  std::lock_guard<std::mutex> g(g_mutex);
  g_sink = sink;
  g_user = user;
}

void HandOverFrame(const uint8_t* bgra, int width, int height, int pitchBytes) {
  PresentSink sink;
  void* user;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    if (g_keep) {
      g_last.resize(size_t(width) * height * 4);
      for (int y = 0; y < height; ++y)
        std::memcpy(g_last.data() + size_t(y) * width * 4, bgra + size_t(y) * pitchBytes, size_t(width) * 4);
      g_width = width;
      g_height = height;
    }
    sink = g_sink;
    user = g_user;
  }
  if (sink) sink(bgra, width, height, pitchBytes, user);
}

bool LastPresentedFrame(std::vector<uint8_t>* bgra, int* width, int* height) {
  std::lock_guard<std::mutex> g(g_mutex);
  if (g_last.empty()) return false;
  if (bgra) *bgra = g_last;
  if (width) *width = g_width;
  if (height) *height = g_height;
  return true;
}

}  // namespace d3d
