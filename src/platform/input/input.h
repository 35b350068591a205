// The input module: keyboard, mouse and joysticks as the engine's input layer
// expects to find them.  Keys are DirectInput key codes (PC scan-code set 1,
// 0x80 added for extended keys); presses and releases come from buffered
// events only, so holding a key gives no typematic repeats; a device that
// cannot be acquired (the window lacks focus) gives nothing.
//
// Every source of input (SDL events through the window's raw event hook, the
// headless backend's input tape, tests) goes through one path: FeedEvent.
// Everything runs on the main thread.
#pragma once

#include <cstdint>

namespace input {

// ---- Key codes ----------------------------------------------------------------

// The key code of an SDL scancode (0 when the key has none).
uint8_t KeyCodeFromScancode(int sdlScancode);
// The scancode table's size: SDL scancodes 0..kScancodeCount-1 are mapped.
constexpr int kScancodeCount = 512;

// ---- The one event path ------------------------------------------------------

enum class EventKind : uint8_t {
  KeyDown,      // a: key code (repeats are dropped before they get here)
  KeyUp,        // a: key code
  MouseMove,    // a, b: position in game coordinates
  ButtonDown,   // a: 0 left, 1 right, 2 middle, 3 first extra, 4 second extra
  ButtonUp,     // a: as ButtonDown
  Wheel,        // a: signed delta, 120 a notch (positive: away from the user)
  FocusGained,
  FocusLost,
  PadAdded,     // a: the system's id of the device (tests: any distinct number)
  PadRemoved,   // a: that id
  PadAxis,      // a: device id, b: axis (0 X, 1 Y; others ignored), c: 0..65535
  PadButton,    // a: device id, b: button, c: 1 down, 0 up
  PointerLeft,  // the pointer left the window: its position is asked of the system
  PointerEntered,
};
struct Event {
  EventKind kind;
  int a = 0, b = 0, c = 0;
};
void FeedEvent(const Event& e);

// Installs the raw event hook on the window and opens the joystick subsystem
// (SDL backend), or selects the input tape (headless).  Idempotent.
void Start();
// Closes every joystick and forgets all state.
void Stop();
// The headless backend's input tape: feeds the events of every tape step up
// to `step` not fed yet.  The engine calls it once before sampling a step.
void FeedTapeUpTo(long long step);
// The same for the update step about to run (the one after the step the loop
// last reported to the headless backend).  Nothing in the SDL backend.
void FeedTapeForComingStep();

// ---- Devices -------------------------------------------------------------------
// The acquire model: a device gives input only while acquired, and it can be
// acquired only while the window has the focus.  Events that happen while a
// device is not acquired are not buffered.

bool HasFocus();
enum Device : int { kKeyboard = 0, kMouse = 1, kPad0 = 2 };  // pads: kPad0 + index
constexpr int kMaxPads = 16;
// False when the window lacks focus (the device then stays unacquired).
bool Acquire(int device);
void Unacquire(int device);
bool IsAcquired(int device);

constexpr int kBufferSize = 256;
struct KeyEvent {
  uint8_t code;
  uint8_t down;  // 0x80 pressed, 0 released
};
// Reads and removes up to kBufferSize buffered key events and copies the key
// state (0x80 = down) into state[0..255].  False when not acquired.
bool ReadKeyboard(KeyEvent* events, int* count, uint8_t* state256);
// Forgets the keyboard's buffered events, its async "pressed since last
// asked" latches and the keys down now, as a focus change does: a key held
// through it counts again from its next press.  A display-mode switch drops
// the keys that made it (Alt+Enter), so they never reach the game.
void DropHeldAndBufferedKeys();

struct MouseSample {
  uint32_t buttons;   // bit 0 left, 1 right, 2 middle, 3 and 4 the extra buttons
  int wheelUp;        // buffered wheel events since the last read, by direction
  int wheelDown;
};
// False when not acquired (buffered wheel events are then dropped).
bool ReadMouse(MouseSample* out);
// Where the pointer is, in game coordinates; outside the window in windowed
// mode it can be outside 0..799 × 0..599.  Works without focus, as the
// system's cursor position does.
void PointerPosition(int* x, int* y);
// Moves the pointer to a game position (the system cursor, and the position
// reported from then on).
void WarpPointer(int x, int y);
// True while the window is in full screen.
bool IsFullscreen();

// Joysticks, numbered 0.. in the order they were attached.
int PadCount();
// Set by every attach or detach; read and cleared here.
bool TakePadsChanged();
// Forgets the pads' buffered events and acquired flags, as re-creating the
// devices does.
void ResetPads();
struct PadEvent {
  uint8_t what;    // 0 X axis, 1 Y axis, 2 button
  uint8_t button;  // for buttons
  uint16_t value;  // axis 0..65535; button 0x80 down, 0 up
};
constexpr int kPadButtons = 32;
struct PadState {
  uint16_t x = 0x8000, y = 0x8000;
  uint8_t buttons[kPadButtons] = {};  // 0x80 down
};
// Reads and removes up to kBufferSize buffered events and the state of pad
// `index`.  False when there is no such pad or it is not acquired.
bool ReadPad(int index, PadEvent* events, int* count, PadState* state);

// ---- The async key query ----------------------------------------------------------
// bit 15: down now; bit 0: pressed since the last query of the same key
// (the query clears it).  Keys by key code; mouse buttons 0..4 separately.
uint16_t AsyncKeyState(int keyCode);
uint16_t AsyncButtonState(int button);

}  // namespace input
