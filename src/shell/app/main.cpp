// Scaffolding entry point: takes the single-instance lock, opens the window
// (or runs headless) and presents a cleared 800 × 600 frame every 1/60 s
// until the window is closed or the harness's step count is reached.
// The game application and its main loop replace this file.
#include <cstdint>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/host/host.h"
#include "platform/window/window.h"

int main() {
  if (!host::AcquireSingleInstance("ZORVELT_GAMES_CLASS")) return 0;
  if (!window::Open("Zorvelt", 800, 600)) return 1;
  window::Show();
  std::vector<uint8_t> frame(800 * 600 * 4);
  for (size_t i = 0; i < frame.size(); i += 4) {
    frame[i + 0] = 0x40;  // B
    frame[i + 1] = 0x20;  // G
    frame[i + 2] = 0x10;  // R
    frame[i + 3] = 0xFF;
  }
  const long long steps = host::Settings().steps;
  long long step = 0;
  double next = host::NowSeconds();
  bool running = true;
  while (running) {
    window::Event e;
    while (window::PollEvent(&e))
      if (e.kind == window::EventKind::UserClose || e.kind == window::EventKind::InternalClose) running = false;
    if (!running) break;
    ++step;
    headless::NoteStep(step);
    window::PresentFrame(frame.data(), 800, 600, 800 * 4);
    if (steps >= 0 && step >= steps) break;
    if (host::IsVirtualClock()) {
      host::AdvanceVirtualClock(host::kVirtualPassSeconds);
    } else {
      next += 1.0 / 60.0;
      double now = host::NowSeconds();
      if (next > now) host::SleepSeconds(next - now);
      else next = now;
    }
  }
  window::Close();
  host::ReleaseSingleInstance();
  return 0;
}
