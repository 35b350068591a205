// Sampling the devices into the key slots: the keyboard's buffered events and
// state, the mouse's buttons, wheel and position, and two pads.
#include <cstring>
#include <initializer_list>

#include "platform/input/input.h"
#include "shell/core/checked.h"
#include "shell/core/core.h"

namespace {

bool g_useKeyboard = true, g_useMouse = true, g_useJoystick = true;
bool g_haveKeyboard = false, g_haveMouse = false, g_haveJoysticks = false;

input::KeyEvent g_keyEvents[input::kBufferSize];
input::PadEvent g_padEvents[input::kBufferSize];

bool IsFullscreenMode() {
  if (InputHooks.isFullscreen) return InputHooks.isFullscreen() != 0;
  return input::IsFullscreen();
}

// Edges of a slot range from this step's state against the previous one.
void EdgesFromState(int first, int last) {
  for (int s = first; s <= last; ++s) {
    if (KeyHeld[s] && !KeyHeldPrev[s]) KeyPressed[s] = 0x80;
    if (!KeyHeld[s] && KeyHeldPrev[s]) KeyReleased[s] = 0x80;
  }
}

void ClearPadSlots() {
  for (uint8_t* a : {KeyHeld, KeyPressed, KeyReleased}) std::memset(a + kSlotPad0, 0, 319 - kSlotPad0 + 1);
}

void CreateJoysticks() {
  g_haveJoysticks = g_useJoystick;
  input::ResetPads();
}

void ReleaseDevices() {
  for (int d = 0; d < input::kPad0 + input::kMaxPads; ++d) input::Unacquire(d);
  g_haveKeyboard = g_haveMouse = g_haveJoysticks = false;
}

void CreateDevices() {
  g_haveKeyboard = g_useKeyboard;
  ResetInputRepeat();
  g_haveMouse = g_useMouse;
  CreateJoysticks();
}

// A device read that fails is retried once after acquiring the device; a
// failed acquire gives no input from the device this step.
template <typename Read>
bool ReadAcquiring(int device, Read read) {
  if (read()) return true;
  if (!input::Acquire(device)) return false;
  return read();
}

void SampleKeyboard() {
  if (!g_haveKeyboard) return;
  int n = 0;
  uint8_t state[256];
  if (!ReadAcquiring(input::kKeyboard, [&] { return input::ReadKeyboard(g_keyEvents, &n, state); })) return;
  std::memcpy(KeyHeld, state, 256);
  for (int i = 0; i < n; ++i) (g_keyEvents[i].down & 0x80 ? KeyPressed : KeyReleased)[g_keyEvents[i].code] = 0x80;
}

// The clip comes from MClip: its far edges are summed in 64 bits.
void ClampToClip(MousePoint* p) {
  const MouseClip& c = MouseClipRect;
  const int64_t right = int64_t{c.x} + c.width, bottom = int64_t{c.y} + c.height;
  if (p->x < c.x) p->x = c.x;
  if (p->x >= right) p->x = checked::Sat32(right - 1);
  if (p->y < c.y) p->y = c.y;
  if (p->y >= bottom) p->y = checked::Sat32(bottom - 1);
}

void SampleMouse() {
  MouseClientPrev = MouseClientPos;
  if (g_haveMouse) {
    input::MouseSample m{};
    if (ReadAcquiring(input::kMouse, [&] { return input::ReadMouse(&m); })) {
      MouseButtonWord |= m.buttons & 0x1F;
      const int slots[5] = {kSlotMouseLeft, kSlotMouseRight, kSlotMouseMiddle, kSlotMouseExtra1, kSlotMouseExtra2};
      for (int b = 0; b < 5; ++b) KeyHeld[slots[b]] = (MouseButtonWord >> b) & 1 ? 0x80 : 0;
      EdgesFromState(256, 271);
      // A notch holds its wheel slot for the step; it also presses it, so
      // that bindings to the wheel see a press like any other button.
      if (m.wheelUp) KeyHeld[kSlotWheelUp] = 0x80;
      if (m.wheelDown) KeyHeld[kSlotWheelDown] = 0x80;
      EdgesFromState(kSlotWheelUp, kSlotWheelDown);
      int x = 0, y = 0;
      input::PointerPosition(&x, &y);
      MouseClientPos = {x, y};
      if (IsFullscreenMode() && MouseClipEnabled) ClampToClip(&MouseClientPos);
    }
  }
  if (InputHooks.wheelAccumulator) *InputHooks.wheelAccumulator = 0;
}

bool Beyond(uint16_t v, uint16_t low, uint16_t high, int side) { return side == 0 ? v < low : v > high; }

void SamplePad(int p) {
  const int base = p == 0 ? kSlotPad0 : kSlotPad1;
  int n = 0;
  input::PadState st;
  if (!g_haveJoysticks || p >= input::PadCount() ||
      !ReadAcquiring(input::kPad0 + p, [&] { return input::ReadPad(p, g_padEvents, &n, &st); })) {
    EdgesFromState(base, base + 15);
    return;
  }
  const uint16_t* t = JoystickAxisThresholds[p];
  KeyHeld[base + 0] = st.x < t[0] ? 0x80 : 0;
  KeyHeld[base + 1] = st.x > t[1] ? 0x80 : 0;
  KeyHeld[base + 2] = st.y < t[2] ? 0x80 : 0;
  KeyHeld[base + 3] = st.y > t[3] ? 0x80 : 0;
  for (int k = 0; k < 10; ++k) KeyHeld[base + 4 + k] = st.buttons[k] & 0x80;
  // Edges from the buffered events.  An axis direction counts as on from the
  // event that crossed its threshold until one that leaves that side, so a
  // push and return within one step gives a press and a release.
  uint8_t on[4] = {KeyHeldPrev[base], KeyHeldPrev[base + 1], KeyHeldPrev[base + 2], KeyHeldPrev[base + 3]};
  for (int i = 0; i < n; ++i) {
    const input::PadEvent& e = g_padEvents[i];
    if (e.what == 2) {
      if (e.button < 10) (e.value & 0x80 ? KeyPressed : KeyReleased)[base + 4 + e.button] = 0x80;
      continue;
    }
    const int d0 = e.what == 0 ? 0 : 2;  // left / up
    const uint16_t low = t[d0], high = t[d0 + 1];
    for (int side = 0; side < 2; ++side) {
      bool now = Beyond(e.value, low, high, side);
      if (now && !on[d0 + side]) KeyPressed[base + d0 + side] = 0x80;
      if (!now && on[d0 + side]) KeyReleased[base + d0 + side] = 0x80;
      on[d0 + side] = now ? 0x80 : 0;
    }
  }
}

}  // namespace

void SetInputDeviceUse(int keyboard, int mouse, int joystick) {
  g_useKeyboard = keyboard != 0;
  g_useMouse = mouse != 0;
  g_useJoystick = joystick != 0;
}

int ReinitInput(void*) {
  ReleaseDevices();
  CreateDevices();
  std::memset(KeyHeld, 0, sizeof KeyHeld);
  BeginInputFrame();
  return 1;
}

int InitInput(void* window) {
  input::Start();
  return ReinitInput(window);
}

void ReleaseInput() {
  ReleaseDevices();
  input::Stop();
}

void AcquireInputDevices(int on) {
  auto apply = [on](bool have, int device) {
    if (!have) return;
    if (on) input::Acquire(device);
    else input::Unacquire(device);
  };
  apply(g_haveKeyboard, input::kKeyboard);
  apply(g_haveMouse, input::kMouse);
  for (int p = 0; p < input::PadCount(); ++p) apply(g_haveJoysticks, input::kPad0 + p);
}

void BeginInputFrame() {
  std::memcpy(KeyHeldPrev, KeyHeld, sizeof KeyHeld);
  std::memset(KeyHeld, 0, sizeof KeyHeld);
  std::memset(KeyPressed, 0, sizeof KeyPressed);
  std::memset(KeyReleased, 0, sizeof KeyReleased);
  MouseButtonWord = 0;
}

void SampleInputDevices() {
  input::FeedTapeForComingStep();
  SampleKeyboard();
  SampleMouse();
  if (g_useJoystick) {
    // Attaching or detaching a pad re-creates the joystick devices.
    if (input::TakePadsChanged()) {
      CreateJoysticks();
      ClearPadSlots();
    }
    SamplePad(0);
    SamplePad(1);
  }
  KeyHeld[0] = KeyPressed[0] = KeyReleased[0] = 0;
}

void SetMouseClip(const MouseClip* rect, int enable) {
  if (rect) MouseClipRect = *rect;
  MouseClipEnabled = enable;
}

void GetMouseState(MouseStateRecord* out) {
  out->buttons = MouseButtonWord;
  out->clientX = MouseClientPos.x;
  out->clientY = MouseClientPos.y;
  // Full screen shows the game letterboxed, so the screen position in game
  // coordinates is the client one.
  out->screenX = MouseClientPos.x;
  out->screenY = MouseClientPos.y;
}

void SetMouseCursorPos(int x, int y) { input::WarpPointer(x, y); }

int IsAnyMappedKeyHeld(uint32_t buttonMask, uint32_t asyncMask) {
  for (int b = 0; b < kVirtualButtonCount; ++b) {
    if (!(buttonMask >> b & 1)) continue;
    for (int i = 0; i < kButtonMapSlots; ++i) {
      const int s = ButtonMap[b][i];
      if (s == 0) break;
      bool counts = false;
      if ((s >= 261 && s <= 265) || (s >= 272 && s <= 285) || (s >= 288 && s <= 301) || s == kSlotWheelUp ||
          s == kSlotWheelDown) {
        counts = KeyPressed[s] || KeyHeld[s];
      } else if (s == kSlotMouseLeft || s == kSlotMouseRight || s == kSlotMouseMiddle) {
        const int button = s == kSlotMouseLeft ? 0 : s == kSlotMouseRight ? 1 : 2;
        counts = (input::AsyncButtonState(button) & asyncMask) != 0;
      } else if (s < 256) {
        counts = (input::AsyncKeyState(s) & asyncMask) != 0;
      }
      if (counts) return 1;
    }
  }
  return 0;
}

void DropHeldAndBufferedKeys() { input::DropHeldAndBufferedKeys(); }

void FlushAsyncKeyStates() {
  for (int k = 1; k < 256; ++k) input::AsyncKeyState(k);
  for (int b = 0; b < 5; ++b) input::AsyncButtonState(b);
}
