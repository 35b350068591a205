// The window module: the game's one window (SDL) or, without a display, the
// headless backend.  It shows presented frames and turns the system's events
// into the engine's own message codes.
#pragma once

#include <cstdint>
#include <string_view>

namespace window {

// Opens the window with an 800 × 600 (or given) client area, or selects the
// headless backend when no display can be opened (or ZORVELT_BACKEND says so).
// The window starts hidden.
bool Open(std::string_view captionCp932, int clientWidth, int clientHeight);
void Show();
void SetCaption(std::string_view captionCp932);
void Close();
bool IsOpen();
bool IsHeadless();

enum class EventKind {
  None,
  UserClose,      // the caption's close button / the system menu's Close
  InternalClose,  // an immediate close request (signals, internal requests)
  Activate,       // a: 1 active, 0 inactive
  Minimize,
  Restore,
  Expose,
};
struct Event {
  EventKind kind = EventKind::None;
  int a = 0, b = 0;
};
// Next pending event; false when none is waiting.  In the headless backend
// the input tape's close lines for the current step come out here.
bool PollEvent(Event* e);
// Queues an immediate close (what a posted close message does).
void PostInternalClose();

// Every raw system event (an SDL_Event) is handed to this hook before the
// window translates it; the input module installs it.
using RawEventHook = void (*)(const void* sdlEvent);
void SetRawEventHook(RawEventHook hook);

// Shows a presented frame of packed BGRA rows, scaled to the window.
void PresentFrame(const uint8_t* bgra, int width, int height, int pitchBytes);

}  // namespace window
