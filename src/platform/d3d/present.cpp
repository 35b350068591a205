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
// The next refresh at which a frame may be shown, in clock seconds; negative
// before the first frame.
double g_nextRefresh = -1;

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
  const double period = RefreshesPerFrame(interval) * kRefreshSeconds;
  double now = host::NowSeconds();
  if (g_nextRefresh < 0) {
    g_nextRefresh = now + period;
  } else if (now < g_nextRefresh) {
    host::SleepSeconds(g_nextRefresh - now);
    g_nextRefresh += period;
  } else if (now - g_nextRefresh < period) {
    // Late by less than a refresh: the next one stays on the same beat, so
    // the frames average the display's rate.
    g_nextRefresh += period;
  } else {
    g_nextRefresh = now + period;  // a stall: start the beat afresh
  }
}

void ResetRefreshBeat() { g_nextRefresh = -1; }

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
