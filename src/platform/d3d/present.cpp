#include "platform/d3d/present.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/d3d/d3d.h"

namespace d3d {
namespace {

std::mutex g_mutex;
PresentSink g_sink = nullptr;
void* g_user = nullptr;
std::vector<uint8_t> g_last;
int g_width = 0, g_height = 0;

}  // namespace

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
    g_last.resize(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
      std::memcpy(g_last.data() + size_t(y) * width * 4, bgra + size_t(y) * pitchBytes, size_t(width) * 4);
    g_width = width;
    g_height = height;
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
