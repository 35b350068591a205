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
// True when frames reach a display someone can see: the SDL backend on a
// display server (not the headless backend, nor SDL's dummy and off-screen
// drivers).
bool ShowsOnDisplay();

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
// The headless counterpart: called with the step about to run before the
// window turns that step's tape lines into messages (a key-down of Return or
// F4 while Alt is down on the tape is also the system key message, as from a
// keyboard).  The input module installs it to buffer the step's keys first.
using TapeFeedHook = void (*)(long long step);
void SetTapeFeedHook(TapeFeedHook hook);

// Text entry: SDL's text-editing (composition) and text-input (result)
// events, and in the headless backend the tape's text and compose lines.  The
// ime module installs the hook and switches the system's text entry.
struct TextEvent {
  bool composing = false;  // true: the composition being typed; false: committed text
  const char* utf8 = "";
  int caret = 0, selection = 0;  // characters, for a composition
};
using TextEventHook = void (*)(const TextEvent& e);
void SetTextEventHook(TextEventHook hook);
void SetTextEntry(bool on);

// Shows a presented frame of packed BGRA rows, scaled to the window.
void PresentFrame(const uint8_t* bgra, int width, int height, int pitchBytes);

// The part of a winW × winH window that shows a gameW × gameH frame scaled by
// the largest factor that fits, centred; the rest are black bars.
struct Viewport {
  int x = 0, y = 0, w = 0, h = 0;
};
Viewport FrameViewport(int winW, int winH, int gameW, int gameH);

// Game coordinates of a window point (points on the bars lie outside the game
// area), and the first window pixel of a game pixel.  The arithmetic stays in
// integers so that both directions agree exactly.
void WindowToGame(int winX, int winY, int winW, int winH, int gameW, int gameH, int* gameX, int* gameY);
void GameToWindow(int gameX, int gameY, int winW, int winH, int gameW, int gameH, int* winX, int* winY);

// ---------------------------------------------------------------------------
// Window messages.  The same system events, translated into the message
// numbers the application's window procedure switches on (their public
// values, declared here).  PollEvent and PollMessage read one queue: use one
// of them.

enum : uint32_t {
  kWmDestroy = 0x0002,
  kWmSize = 0x0005,         // wParam: kSizeRestored, kSizeMinimized, kSizeMaximized
  kWmActivate = 0x0006,     // wParam: 1 active, 0 inactive
  kWmPaint = 0x000F,
  kWmClose = 0x0010,        // the immediate close
  kWmQuit = 0x0012,
  kWmActivateApp = 0x001C,  // wParam: 1 the application gained the focus, 0 lost it
  kWmSetCursor = 0x0020,
  kWmSysKeyDown = 0x0104,   // wParam: virtual key (kVkReturn, kVkF4) pressed with Alt
  kWmSysCommand = 0x0112,   // wParam: kScClose for the caption's close button
  kWmMouseMove = 0x0200,    // lParam: y << 16 | x in game coordinates
  kWmMouseWheel = 0x020A,   // wParam: signed delta (120 a notch) in the high word
  kWmEnterSizeMove = 0x0231,
  kWmExitSizeMove = 0x0232,
};
enum : uint32_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
enum : uint32_t { kVkReturn = 0x0D, kVkF4 = 0x73 };
enum : uint32_t { kScClose = 0xF060 };

struct Message {
  uint32_t message = 0;
  uint64_t wParam = 0;
  int64_t lParam = 0;
};
// Next pending message; false when none is waiting.
bool PollMessage(Message* m);
// Waits up to `timeoutSeconds` for a message (the headless backend never
// waits).  False when none came.
bool WaitMessage(Message* m, double timeoutSeconds);
// Queues a message as if the system had sent it (tests, and the application's
// own requests).
void InjectMessage(const Message& m);
// Drops every queued message and event.
void ClearMessages();

// ---------------------------------------------------------------------------
// Placement.  Positions are the window's outer top-left in screen pixels.

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};
struct Borders {
  int top = 0, left = 0, bottom = 0, right = 0;  // top includes the caption
};
void Hide();
bool IsVisible();
// Whether the game's window has the keyboard focus (always in headless runs),
// and a request to bring it to the front and give it the focus.
bool HasFocus();
void Raise();
void GetPosition(int* x, int* y);
void SetPosition(int x, int y);
// The size of the client area in screen pixels: the game's in windowed mode,
// the desktop's in full screen (the headless backend: its screen's).  A
// change of it (a desktop-sized window on a new display mode or another
// display) is reported once it has settled, as the end of a size-move
// (kWmEnterSizeMove, kWmExitSizeMove), like a move.
void GetClientSize(int* width, int* height);
Borders GetBorders();
Rect ScreenBounds();  // the display the window is on
Rect WorkArea();      // the part of it not taken by panels
// The headless backend's desktop, for tests (defaults: a 1920 × 1080 screen,
// the whole of it usable, no borders).
void SetHeadlessDesktop(const Rect& screen, const Rect& workArea, const Borders& borders);

// Full screen is a desktop-sized window showing the frame scaled and
// letterboxed; mouse positions stay game coordinates.  True when the switch
// was made.
bool SetFullscreen(bool on);
bool IsFullscreen();
// Confines the pointer to the window (full-screen clip) or frees it.
void SetGrab(bool on);
bool IsGrabbed();
// Moves the pointer to a position in game coordinates.
void WarpMouse(int x, int y);

// The system pointer over the window: the system arrow, or a colour picture
// (packed A8R8G8B8 rows, hot spot in its pixels), shown or hidden.  The
// headless backend keeps what was asked for (PointerState) and shows nothing.
void SetPointerArrow();
void SetPointerImage(const uint32_t* argb, int width, int height, int hotX, int hotY);
void ShowPointer(bool on);
struct PointerState {
  bool visible = true;
  bool arrow = true;
  int width = 0, height = 0, hotX = 0, hotY = 0;
  unsigned generation = 0;  // bumped at every change of the picture
};
PointerState CurrentPointer();
// False while another window has the keyboard focus or the pointer is not
// over the game's client area (the system arrow is shown then).
bool PointerOverClient();

// ---------------------------------------------------------------------------
// The harness's step count.  The loop reports every update step that ran;
// once ZORVELT_STEPS steps have run an immediate close is queued.

void NoteStep(long long step);
bool StepLimitReached();
// The exit status to return: 0 when the step limit ended the run, else `code`.
int HarnessExitCode(int code);

}  // namespace window
