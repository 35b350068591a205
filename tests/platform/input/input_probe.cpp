// A small program for the real-window test: opens the game window, runs the
// input routine every 1/60 s and prints what changes (pointer position, key
// slots pressed and released, the held buttons), one line each, flushed.
// Arguments: [fullscreen] [seconds].
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/host.h"
#include "platform/window/window.h"
#include "core/core.h"

int main(int argc, char** argv) {
  bool fullscreen = argc > 1 && std::strcmp(argv[1], "fullscreen") == 0;
  double seconds = argc > 2 ? std::atof(argv[2]) : 20.0;
  if (!window::Open("input-probe", 800, 600) || window::IsHeadless()) {
    std::printf("no-display\n");
    return 2;
  }
  window::Show();
  SDL_Window* w = nullptr;
  for (uint32_t id = 1; id < 16 && !w; ++id) w = SDL_GetWindowFromID(id);
  if (fullscreen && w) {
    // Full screen is a borderless desktop-sized window showing the frame
    // letterboxed.  Made by hand, since a bare X server has no window
    // manager to honour a full-screen request.
    SDL_Rect bounds;
    SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(w), &bounds);
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowPosition(w, bounds.x, bounds.y);
    SDL_SetWindowSize(w, bounds.w, bounds.h);
  }
  InitInput(nullptr);
  std::vector<uint8_t> frame(800 * 600 * 4, 0x20);
  MousePoint last{-100000, -100000};
  uint32_t lastHeld = 0xFFFFFFFF;
  double end = host::NowSeconds() + seconds;
  bool announced = false;
  while (host::NowSeconds() < end) {
    window::Event e;
    bool closing = false;
    while (window::PollEvent(&e)) {
      if (e.kind == window::EventKind::Activate) AcquireInputDevices(e.a);
      if (e.kind == window::EventKind::UserClose || e.kind == window::EventKind::InternalClose) closing = true;
    }
    if (closing) break;
    UpdateInput();
    window::PresentFrame(frame.data(), 800, 600, 800 * 4);
    if (!announced) {
      int ww = 0, wh = 0;
      if (w) SDL_GetWindowSize(w, &ww, &wh);
      if (!fullscreen || ww > 800) {
        std::printf("ready %d %d\n", ww, wh);
        announced = true;
      }
    }
    if (MousePosition.x != last.x || MousePosition.y != last.y) {
      last = MousePosition;
      std::printf("mouse %d %d\n", last.x, last.y);
    }
    for (int s = 1; s < kKeySlotCount; ++s) {
      if (KeyPressed[s]) std::printf("press %d\n", s);
      if (KeyReleased[s]) std::printf("release %d\n", s);
    }
    if (ButtonsHeld != lastHeld) {
      lastHeld = ButtonsHeld;
      std::printf("held %#x\n", lastHeld);
    }
    std::fflush(stdout);
    SDL_Delay(16);
  }
  ReleaseInput();
  window::Close();
  return 0;
}
