// The system side: SDL events from the window's raw event hook, joysticks
// opened and closed as they come and go, the system pointer; in the headless
// backend the input tape instead.
#include <SDL2/SDL.h>

#include "platform/headless/headless.h"
#include "platform/host/host.h"
#include "platform/input/input.h"
#include "platform/input/input_backend.h"
#include "platform/window/window.h"

namespace input {
namespace {

constexpr int kGameW = 800, kGameH = 600;

bool g_started = false;
bool g_sdl = false;
bool g_joystickOpen = false;
uint32_t g_windowId = 0;
long long g_tapeFedThrough = 0;
size_t g_tapeCursor = 0;  // no line before it is still to be fed

struct OpenPad {
  SDL_Joystick* joystick = nullptr;
  SDL_JoystickID id = -1;
};
OpenPad g_open[kMaxPads];

SDL_Window* GameWindow() {
  if (!g_sdl) return nullptr;
  SDL_Window* w = g_windowId ? SDL_GetWindowFromID(g_windowId) : nullptr;
  if (!w) w = SDL_GetKeyboardFocus();
  if (!w) w = SDL_GetMouseFocus();
  return w;
}

int MouseButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

void OpenJoystick(int deviceIndex) {
  for (OpenPad& p : g_open) {
    if (p.joystick) continue;
    p.joystick = SDL_JoystickOpen(deviceIndex);
    if (!p.joystick) return;
    p.id = SDL_JoystickInstanceID(p.joystick);
    for (const OpenPad& q : g_open)
      if (&q != &p && q.joystick && q.id == p.id) {  // already open
        SDL_JoystickClose(p.joystick);
        p = OpenPad{};
        return;
      }
    FeedEvent(Event{EventKind::PadAdded, p.id});
    return;
  }
}

void CloseJoystick(SDL_JoystickID id) {
  for (OpenPad& p : g_open)
    if (p.joystick && p.id == id) {
      SDL_JoystickClose(p.joystick);
      p = OpenPad{};
      FeedEvent(Event{EventKind::PadRemoved, id});
    }
}

// Where the pointer is over the window now, for when the window changed size
// under a pointer that did not move.
void ResamplePointer() {
  SDL_Window* w = GameWindow();
  if (!w || SDL_GetMouseFocus() != w) return;
  int x = 0, y = 0, ww = 0, wh = 0;
  SDL_GetMouseState(&x, &y);
  SDL_GetWindowSize(w, &ww, &wh);
  window::WindowToGame(x, y, ww, wh, kGameW, kGameH, &x, &y);
  FeedEvent(Event{EventKind::MouseMove, x, y});
}

void OnRawEvent(const void* raw) {
  const SDL_Event& ev = *static_cast<const SDL_Event*>(raw);
  switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (ev.key.repeat) return;  // typematic repeats are not key presses
      uint8_t code = KeyCodeFromScancode(ev.key.keysym.scancode);
      if (code) FeedEvent(Event{ev.type == SDL_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp, code});
      break;
    }
    case SDL_MOUSEMOTION:
      if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
      FeedEvent(Event{EventKind::MouseMove, ev.motion.x, ev.motion.y});
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int b = MouseButtonIndex(ev.button.button);
      FeedEvent(Event{EventKind::MouseMove, ev.button.x, ev.button.y});
      if (b >= 0) FeedEvent(Event{ev.type == SDL_MOUSEBUTTONDOWN ? EventKind::ButtonDown : EventKind::ButtonUp, b});
      break;
    }
    case SDL_MOUSEWHEEL: {
      int y = ev.wheel.y;
      if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y) FeedEvent(Event{EventKind::Wheel, y * 120});
      break;
    }
    case SDL_WINDOWEVENT:
      g_windowId = ev.window.windowID;
      switch (ev.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: FeedEvent(Event{EventKind::FocusGained}); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: FeedEvent(Event{EventKind::FocusLost}); break;
        case SDL_WINDOWEVENT_ENTER: FeedEvent(Event{EventKind::PointerEntered}); break;
        case SDL_WINDOWEVENT_LEAVE: FeedEvent(Event{EventKind::PointerLeft}); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: ResamplePointer(); break;
        default: break;
      }
      break;
    case SDL_JOYDEVICEADDED: OpenJoystick(ev.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: CloseJoystick(ev.jdevice.which); break;
    case SDL_JOYAXISMOTION:
      FeedEvent(Event{EventKind::PadAxis, ev.jaxis.which, ev.jaxis.axis, ev.jaxis.value + 32768});
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      FeedEvent(Event{EventKind::PadButton, ev.jbutton.which, ev.jbutton.button, ev.type == SDL_JOYBUTTONDOWN});
      break;
    default: break;
  }
}

}  // namespace

void Start() {
  if (g_started) return;
  g_started = true;
  g_sdl = window::IsOpen() && !window::IsHeadless();
  g_tapeFedThrough = 0;
  g_tapeCursor = 0;
  ResetState(g_sdl ? SDL_GetKeyboardFocus() != nullptr : true);
  if (!g_sdl) {
    // The tape's keys of a step are buffered before the window turns that
    // step's lines into messages, as a system delivers key events first.
    window::SetTapeFeedHook(FeedTapeUpTo);
    return;
  }
  window::SetRawEventHook(OnRawEvent);
  // Attached pads announce themselves with device events on the next pump.
  g_joystickOpen = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
  SDL_Window* w = GameWindow();
  if (w && SDL_GetMouseFocus() == w) ResamplePointer();
  else FeedEvent(Event{EventKind::PointerLeft});
}

void Stop() {
  if (!g_started) return;
  g_started = false;
  window::SetTapeFeedHook(nullptr);
  if (g_sdl) {
    window::SetRawEventHook(nullptr);
    for (OpenPad& p : g_open)
      if (p.joystick) {
        SDL_JoystickClose(p.joystick);
        p = OpenPad{};
      }
    if (g_joystickOpen) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_joystickOpen = false;
  }
  ResetState(true);
  g_sdl = false;
  g_windowId = 0;
}

void FeedTapeUpTo(long long step) {
  if (g_sdl || step <= g_tapeFedThrough) return;
  const std::vector<headless::TapeEvent>& tape = headless::Tape();
  // The scan starts at the first line still to come, so a long tape costs
  // little per step; lines out of step order are still fed in their step.
  if (g_tapeCursor > tape.size()) g_tapeCursor = 0;
  size_t firstLeft = tape.size();
  for (size_t i = g_tapeCursor; i < tape.size(); ++i) {
    const headless::TapeEvent& t = tape[i];
    if (t.step > step) {
      if (firstLeft == tape.size()) firstLeft = i;
      continue;
    }
    if (t.step <= g_tapeFedThrough) continue;
    switch (t.kind) {
      case headless::TapeKind::KeyDown: FeedEvent(Event{EventKind::KeyDown, t.a}); break;
      case headless::TapeKind::KeyUp: FeedEvent(Event{EventKind::KeyUp, t.a}); break;
      case headless::TapeKind::Mouse: FeedEvent(Event{EventKind::MouseMove, t.a, t.b}); break;
      case headless::TapeKind::ButtonDown: FeedEvent(Event{EventKind::ButtonDown, t.a}); break;
      case headless::TapeKind::ButtonUp: FeedEvent(Event{EventKind::ButtonUp, t.a}); break;
      case headless::TapeKind::Wheel: FeedEvent(Event{EventKind::Wheel, t.a}); break;
      default: break;  // text belongs to the IME, close to the window
    }
  }
  g_tapeCursor = firstLeft;
  g_tapeFedThrough = step;
}

void FeedTapeForComingStep() { FeedTapeUpTo(headless::CurrentStep() + 1); }

bool IsFullscreen() {
  SDL_Window* w = GameWindow();
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
}

void QuerySystemPointer(int* x, int* y) {
  SDL_Window* w = GameWindow();
  if (!w) return;
  // The system's cursor position relative to the client area, as the
  // window would report it if the pointer were inside.
  int gx = 0, gy = 0, wx = 0, wy = 0, ww = 0, wh = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w, &wx, &wy);
  SDL_GetWindowSize(w, &ww, &wh);
  window::WindowToGame(gx - wx, gy - wy, ww, wh, kGameW, kGameH, x, y);
}

void WarpSystemPointer(int x, int y) {
  SDL_Window* w = GameWindow();
  if (!w) return;
  int ww = 0, wh = 0, wx = 0, wy = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  window::GameToWindow(x, y, ww, wh, kGameW, kGameH, &wx, &wy);
  SDL_WarpMouseInWindow(w, wx, wy);
}

}  // namespace input
