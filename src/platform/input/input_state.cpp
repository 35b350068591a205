// The devices' state as the event path leaves it: key and button state,
// buffered events per device, the async latches and the attached pads.
#include <algorithm>
#include <cstring>

#include "platform/input/input.h"
#include "platform/input/input_backend.h"

namespace input {
namespace {

// A fixed-size queue that is filled one event at a time and emptied in one go, so it needs no read
// position.
template <typename T>
struct EventBuffer {
  T items[kBufferSize];
  int count = 0;
  // A full buffer drops the newest events, as a device buffer that overflows does.
  void Push(const T& e) {
    if (count < kBufferSize) items[count++] = e;
  }
  // Copies the events in order of arrival and empties the buffer. The caller's array needs room
  // for kBufferSize entries, since a full buffer is copied whole.
  int Take(T* out) {
    int n = count;
    std::memcpy(out, items, sizeof(T) * static_cast<size_t>(n));
    count = 0;
    return n;
  }
};

// One attached joystick. Its id is the system's number for the device, while callers address it by
// its place in g_pads.
struct Pad {
  int id = 0;
  PadState state;
  EventBuffer<PadEvent> buffer;
  bool acquired = false;
};

constexpr int kDeviceCount = kPad0 + kMaxPads;

bool g_focus = true;
bool g_acquired[kDeviceCount] = {};
uint8_t g_keyDown[256] = {};
// Set by a press and cleared only by a query or a reset, not by the release, so a tap that falls
// between two queries is still seen.
uint8_t g_asyncLatch[256] = {};
EventBuffer<KeyEvent> g_keyBuffer;
uint32_t g_buttons = 0;
uint8_t g_buttonLatch[5] = {};
int g_wheelUp = 0, g_wheelDown = 0;
int g_pointerX = 0, g_pointerY = 0;
// While true, move events no longer tell where the pointer is, and PointerPosition asks the system
// instead.
bool g_pointerOutside = false;
Pad g_pads[kMaxPads];
int g_padCount = 0;
bool g_padsChanged = false;

int FindPad(int id) {
  for (int i = 0; i < g_padCount; ++i)
    if (g_pads[i].id == id) return i;
  return -1;
}

// Empties what is waiting to be read but keeps the current state, such as pad axes and buttons.
void DropBuffers() {
  g_keyBuffer.count = 0;
  g_wheelUp = g_wheelDown = 0;
  for (int i = 0; i < g_padCount; ++i) g_pads[i].buffer.count = 0;
}

}  // namespace

// Attached pads are forgotten as well, so each must be announced again with PadAdded. Assigning
// Pad{} puts the axes back to their centre, 0x8000, which a memset to zero would not.
void ResetState(bool focus) {
  g_focus = focus;
  std::memset(g_acquired, 0, sizeof g_acquired);
  std::memset(g_keyDown, 0, sizeof g_keyDown);
  std::memset(g_asyncLatch, 0, sizeof g_asyncLatch);
  std::memset(g_buttonLatch, 0, sizeof g_buttonLatch);
  g_keyBuffer.count = 0;
  g_buttons = 0;
  g_wheelUp = g_wheelDown = 0;
  g_pointerX = g_pointerY = 0;
  g_pointerOutside = false;
  for (Pad& p : g_pads) p = Pad{};
  g_padCount = 0;
  g_padsChanged = false;
}

// Applies one event to the state and, where the device has a buffer, queues it for the next read.
// Events with an unknown pad or an index out of range are ignored.
void FeedEvent(const Event& e) {
  switch (e.kind) {
    case EventKind::KeyDown:
    case EventKind::KeyUp: {
      // Code 0 means a scancode without a key, and the upper limit keeps the index inside the
      // 256-entry tables.
      if (e.a <= 0 || e.a > 255) return;
      bool down = e.kind == EventKind::KeyDown;
      // Without the focus only releases count (they clear the state).
      if (down && !g_focus) return;
      g_keyDown[e.a] = down ? 0x80 : 0;
      if (down) g_asyncLatch[e.a] = 1;
      // Events reach the buffer while the window has the focus; the device
      // picks them up once it is acquired (it is, on the first read).
      if (g_focus) g_keyBuffer.Push(KeyEvent{static_cast<uint8_t>(e.a), static_cast<uint8_t>(down ? 0x80 : 0)});
      break;
    }
    case EventKind::MouseMove:
      g_pointerX = e.a;
      g_pointerY = e.b;
      break;
    case EventKind::ButtonDown:
    case EventKind::ButtonUp:
      if (e.a < 0 || e.a > 4) return;
      if (e.kind == EventKind::ButtonDown) {
        if (!g_focus) return;
        g_buttons |= 1u << e.a;
        g_buttonLatch[e.a] = 1;
      } else {
        // A release counts even without the focus, so a button cannot stay down because its
        // release came late.
        g_buttons &= ~(1u << e.a);
      }
      break;
    case EventKind::Wheel:
      if (!g_focus) return;
      // Counts events, not distance: a delta of 240 adds one, just as 120 does.
      if (e.a > 0) ++g_wheelUp;
      if (e.a < 0) ++g_wheelDown;
      break;
    case EventKind::FocusGained:
      g_focus = true;
      break;
    case EventKind::FocusLost:
      // A foreground device loses its acquisition with the focus; what it had
      // buffered is gone, and so is the state of keys still held.
      g_focus = false;
      std::memset(g_acquired, 0, sizeof g_acquired);
      std::memset(g_keyDown, 0, sizeof g_keyDown);
      g_buttons = 0;
      DropBuffers();
      break;
    case EventKind::PadAdded:
      // A repeated id is ignored, so one device never takes two places. A pad beyond kMaxPads is
      // not stored, and its later events find no entry.
      if (FindPad(e.a) >= 0 || g_padCount >= kMaxPads) return;
      g_pads[g_padCount] = Pad{};
      g_pads[g_padCount].id = e.a;
      ++g_padCount;
      g_padsChanged = true;
      break;
    case EventKind::PadRemoved: {
      int i = FindPad(e.a);
      if (i < 0) return;
      // Later pads move down one place, keeping the list free of gaps and in order of attachment.
      // A pad's index can therefore change, which g_padsChanged reports.
      for (int k = i + 1; k < g_padCount; ++k) g_pads[k - 1] = g_pads[k];
      --g_padCount;
      g_pads[g_padCount] = Pad{};
      g_padsChanged = true;
      break;
    }
    case EventKind::PadAxis: {
      int i = FindPad(e.a);
      if (i < 0 || e.b < 0 || e.b > 1) return;
      // Clamping comes before the cast because 65536 would otherwise wrap round to 0, the opposite
      // end of the axis.
      uint16_t v = static_cast<uint16_t>(std::clamp(e.c, 0, 65535));
      Pad& p = g_pads[i];
      (e.b == 0 ? p.state.x : p.state.y) = v;
      // The state follows the stick in any case; only the buffered event needs focus and
      // acquisition. A pad acquired later thus reads its present position at once.
      if (g_focus && p.acquired) p.buffer.Push(PadEvent{static_cast<uint8_t>(e.b), 0, v});
      break;
    }
    case EventKind::PadButton: {
      int i = FindPad(e.a);
      if (i < 0 || e.b < 0 || e.b >= kPadButtons) return;
      Pad& p = g_pads[i];
      uint8_t v = e.c ? 0x80 : 0;
      p.state.buttons[e.b] = v;
      if (g_focus && p.acquired) p.buffer.Push(PadEvent{2, static_cast<uint8_t>(e.b), v});
      break;
    }
    case EventKind::PointerLeft:
      g_pointerOutside = true;
      break;
    case EventKind::PointerEntered:
      g_pointerOutside = false;
      break;
  }
}

bool HasFocus() { return g_focus; }

// Buffers are left as they are, so keys pressed before the first acquisition are still delivered
// by the read that follows it.
bool Acquire(int device) {
  if (device < 0 || device >= kDeviceCount) return false;
  if (device >= kPad0 && device - kPad0 >= g_padCount) return false;
  if (!g_focus) return false;
  g_acquired[device] = true;
  if (device >= kPad0) g_pads[device - kPad0].acquired = true;
  return true;
}

// Buffered input is discarded, but held keys, buttons and axis positions stay, since the event
// path goes on updating them.
void Unacquire(int device) {
  if (device < 0 || device >= kDeviceCount) return;
  g_acquired[device] = false;
  if (device == kKeyboard) g_keyBuffer.count = 0;
  if (device == kMouse) g_wheelUp = g_wheelDown = 0;
  if (device >= kPad0 && device - kPad0 < g_padCount) {
    g_pads[device - kPad0].acquired = false;
    g_pads[device - kPad0].buffer.count = 0;
  }
}

bool IsAcquired(int device) {
  if (device < 0 || device >= kDeviceCount) return false;
  return g_acquired[device] && g_focus;
}

// On failure the count is 0 and the other outputs are untouched.
bool ReadKeyboard(KeyEvent* events, int* count, uint8_t* state256) {
  *count = 0;
  if (!IsAcquired(kKeyboard)) return false;
  *count = g_keyBuffer.Take(events);
  // The snapshot comes from the key table and not from the events, so it is right even when a full
  // buffer has dropped some.
  std::memcpy(state256, g_keyDown, 256);
  return true;
}

void DropHeldAndBufferedKeys() {
  g_keyBuffer.count = 0;
  std::memset(g_asyncLatch, 0, sizeof g_asyncLatch);
  std::memset(g_keyDown, 0, sizeof g_keyDown);
}

bool ReadMouse(MouseSample* out) {
  *out = MouseSample{};
  if (!IsAcquired(kMouse)) {
    g_wheelUp = g_wheelDown = 0;
    return false;
  }
  out->buttons = g_buttons;
  out->wheelUp = g_wheelUp;
  out->wheelDown = g_wheelDown;
  g_wheelUp = g_wheelDown = 0;
  return true;
}

// The answer is stored over the old position, so the last known place stays current after the
// pointer comes back and before it moves.
void PointerPosition(int* x, int* y) {
  if (g_pointerOutside) QuerySystemPointer(&g_pointerX, &g_pointerY);
  *x = g_pointerX;
  *y = g_pointerY;
}

void WarpPointer(int x, int y) {
  // Stored at once, so a query sees the new place without waiting for a move event.
  g_pointerX = x;
  g_pointerY = y;
  WarpSystemPointer(x, y);
}

int PadCount() { return g_padCount; }

// Several changes between two calls are reported as one, so the caller should look at the whole
// pad list again.
bool TakePadsChanged() {
  bool c = g_padsChanged;
  g_padsChanged = false;
  return c;
}

// The pads stay attached with their axis and button state, but each has to be acquired again
// before ReadPad gives anything.
void ResetPads() {
  for (int i = 0; i < g_padCount; ++i) {
    g_pads[i].acquired = false;
    g_pads[i].buffer.count = 0;
  }
  for (int d = kPad0; d < kDeviceCount; ++d) g_acquired[d] = false;
}

bool ReadPad(int index, PadEvent* events, int* count, PadState* state) {
  *count = 0;
  // The index is tested against the attached pads first, so a slot past the last one is never
  // read.
  if (index < 0 || index >= g_padCount || !IsAcquired(kPad0 + index)) return false;
  Pad& p = g_pads[index];
  *count = p.buffer.Take(events);
  *state = p.state;
  return true;
}

uint16_t AsyncKeyState(int keyCode) {
  if (keyCode <= 0 || keyCode > 255) return 0;
  // A key held since before its first query gives 0x8001 and then 0x8000; one tapped and released
  // gives 0x0001 and then 0.
  uint16_t r = static_cast<uint16_t>((g_keyDown[keyCode] ? 0x8000 : 0) | g_asyncLatch[keyCode]);
  g_asyncLatch[keyCode] = 0;
  return r;
}

uint16_t AsyncButtonState(int button) {
  if (button < 0 || button > 4) return 0;
  // The shift brings the asked button to bit 0: with only the right button down, g_buttons is 2
  // and button 1 gives 0x8000, plus the latch.
  uint16_t r = static_cast<uint16_t>(((g_buttons >> button) & 1 ? 0x8000 : 0) | g_buttonLatch[button]);
  g_buttonLatch[button] = 0;
  return r;
}

}  // namespace input
