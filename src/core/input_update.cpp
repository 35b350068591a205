// The per-step input routine: key slots folded into virtual buttons, the
// repeat masks, the precedence rules between buttons, the message window's
// skip and auto keys, the published mouse position and the keyboard cursor.
#include <algorithm>

#include "core/core.h"

namespace {

constexpr int kRepeatDelayA = 41, kRepeatIntervalA = 6;
constexpr int kRepeatDelayB = 62, kRepeatIntervalB = 20;
constexpr int kMouseRepeatDelay = 41, kMouseRepeatInterval = 6;

constexpr int kGameWidth = 800, kGameHeight = 600;

// One set slot is enough for a button, so the scan of a row stops at the first hit. Button numbers
// must stay below 32, the width of the mask.
uint32_t MaskFrom(const uint8_t* slots) {
  uint32_t mask = 0;
  for (int b = 0; b < kVirtualButtonCount; ++b)
    for (int i = 0; i < kButtonMapSlots; ++i) {
      const int s = ButtonMap[b][i];
      if (s == 0) break;
      // The range test comes before the read because a map entry is a 16-bit value and could lie
      // past the slot array. Such an entry is passed over and the rest of the row still counts.
      if (s < kKeySlotCount && slots[s]) {
        mask |= 1u << b;
        break;
      }
    }
  return mask;
}

// A repeat mask fires on every change of the held mask, then after `delay`
// unchanged steps every `interval` steps.  The interval counter runs on across
// changes, so the first repeat after a change comes delay - 1 + v steps later.
uint32_t StepRepeat(int* delay, int* interval, uint32_t* lastHeld, uint32_t held, int delayStart, int intervalStart) {
  uint32_t repeat = 0;
  --*delay;
  if (held != *lastHeld) {
    *delay = delayStart;
    // Any difference counts as a change, a release too: letting go of one of two buttons fires the
    // other again, and letting go of the last gives an empty mask.
    repeat = held;
  } else if (*delay <= 0) {
    if (--*interval <= 0) {
      *interval = intervalStart;
      repeat = held;
    }
    // Gives back the step just taken, so the delay rests at 1 and reaches 0 again on the next
    // unchanged step. With delay 41 and interval 6 at a change, unchanged steps 41 to 46 count the
    // interval down to 0; the repeat fires on step 46, then on 52 and 58.
    ++*delay;
  }
  *lastHeld = held;
  return repeat;
}

// Both the tests and the clearing cover all five masks, so a button that was only released in this
// step still silences others. The first rule's mask is bits 2, 3, 5, 13, 30 and 31: up and down
// are in it, left and right are not.
void ApplyPrecedence(ButtonMaskSet* m) {
  uint32_t* all[5] = {&m->held, &m->pressed, &m->released, &m->repeatA, &m->repeatB};
  auto any = [&](uint32_t bits) {
    for (uint32_t* v : all)
      if (*v & bits) return true;
    return false;
  };
  // Directions, cancel and the page keys silence buttons 14 and 15; then
  // decide (or 14, 15) silences cancel.
  if (any(0xC000202Cu))
    for (uint32_t* v : all) *v &= ~0xC000u;
  // This rule must come second. With cancel and button 14 both down, the first rule has already
  // removed 14, so cancel survives; in the other order 14 would remove cancel.
  if (any(0xC010u))
    for (uint32_t* v : all) *v &= ~0x20u;
}

// Turns button activity into flag changes through the updateSkipFlags hook. It runs after
// ApplyPrecedence, so silenced buttons do not act here.
void DriveMessageKeys() {
  if (!InputHooks.getMessageKeyState || !InputHooks.updateSkipFlags) return;
  MessageKeyState st{};
  if (!InputHooks.getMessageKeyState(&st)) return;
  auto skip = [](uint32_t flag, int set) { InputHooks.updateSkipFlags(flag, set); };
  const uint32_t vm = st.vmFlags, mkf = st.msgKeyFlags;
  const uint32_t* e = st.msgKeyMasks;
  const uint32_t held = VirtualButtonMasks.held, released = VirtualButtonMasks.released;
  const uint32_t either = held | released;
  const bool windowShown = (st.cursorHideSetting & 0xFF00) == 0 && st.msgHidden == 0;

  if ((vm & 0x10000) && !(vm & 0x100000) && (mkf & 8) && st.register280 == 0) {
    // A non-zero e[3] lets decide (0x10) or a bit of e[2] stop, even a bit that e[3] itself lacks.
    // The remaining bits of e[3] are tested through IsAnyMappedKeyHeld.
    bool stop = ((either & (e[2] | 0x10)) != 0 && e[3] != 0) ||
                IsAnyMappedKeyHeld(e[3] & ~(e[2] | 0x10), 0x8001) == 1;
    if (stop) {
      bool keepA = (vm & 0x1000000) && (vm & 0x10000) && !(vm & 0x10000000) && (mkf & 4) && windowShown &&
                   (either & e[2]);
      bool keepB = (vm & 0x2000000) && (vm & 0x20000) && !(vm & 0x20000000) && (mkf & 0x40) && windowShown &&
                   (either & e[4]);
      // If either keep condition holds, the stop is dropped and control goes on to the chain
      // below. Otherwise the return makes the stop the only change in this step.
      if (!keepA && !keepB) {
        skip(0x100000, 1);
        return;
      }
    }
  }
  // At most one branch of this chain runs in a step. The e[2] and e[4] branches act on release, so
  // holding the button does not fire them over and over; the e[5] branch also accepts a held
  // button.
  if ((vm & 0x1000000) && !(vm & 0x10000) && !(vm & 0x10000000) && (mkf & 4) && windowShown && (released & e[2])) {
    if (vm & 0x200) {
      skip(0x20000, 0);
      skip(0x200, 0);
    }
    skip(0x10000, 1);
  } else if ((vm & 0x20000) && !(vm & 0x200000) && (mkf & 0x80) && (either & e[5])) {
    skip(0x200000, 1);
  } else if ((vm & 0x2000000) && !(vm & 0x20000) && (mkf & 0x40) && windowShown && (released & e[4])) {
    if (vm & 0x100) {
      skip(0x10000, 0);
      skip(0x100, 0);
    } else {
      skip(0x20000, 1);
    }
  }
}

// A missing hook counts as no popup. UpdateInput calls this twice in a step, so the hook must bear
// being run twice.
uint32_t PopupMenus() { return InputHooks.updatePopupMenus ? InputHooks.updatePopupMenus(0) : 0; }

void MoveCursorByKeys() {
  int step = 12;
  if ((ButtonsHeld & (1u << 14)) || KeyHeld[0x2A] || KeyHeld[0x36] || KeyHeld[0x10]) step = 4;
  // Tested last, so 36 wins when keys for both speeds are down. The direct KeyHeld reads matter
  // because up and down clear buttons 14 and 15: Shift with up still gives step 4.
  if ((ButtonsHeld & (1u << 15)) || KeyHeld[0x1D] || KeyHeld[0x9D] || KeyHeld[0x11]) step = 36;
  int width = kGameWidth, height = kGameHeight;
  if (InputHooks.viewportSize) InputHooks.viewportSize(&width, &height);
  int x = MousePosition.x, y = MousePosition.y;
  const uint32_t r = ButtonsRepeatA;
  // Taking away the smaller of the position and the step stops at 0: from x = 5 a step of 12 moves
  // by 5.
  if (r & 1) x -= std::min(x, step);
  if (r & 4) y -= std::min(y, step);
  // The inner limit stops at the edge: 795 + 12 becomes 799 for width 800. The outer max keeps a
  // cursor already past the edge from jumping back, so 850 stays 850.
  if (r & 2) x = std::max(x, std::min(x + step, width - 1));
  if (r & 8) y = std::max(y, std::min(y + step, height - 1));
  if (x != MousePosition.x || y != MousePosition.y) {
    MousePosition = {x, y};
    SetMouseCursorPos(x, y);
  }
}

}  // namespace

uint32_t GetHeldButtonMask() { return MaskFrom(KeyHeld); }
uint32_t GetPressedButtonMask() { return MaskFrom(KeyPressed); }
uint32_t GetReleasedButtonMask() { return MaskFrom(KeyReleased); }

void ResetInputRepeat() {
  InputRepeat = {kRepeatDelayA, kRepeatIntervalA, 0, kRepeatDelayB, kRepeatIntervalB, 0, kMouseRepeatDelay,
                 kMouseRepeatInterval};
}

// Each argument selects a mask set to clear, and the mouse masks go with the current set. Key
// arrays and repeat counters are left alone, so a key still held shows up again on the next step.
void ResetInputState(int current, int raw, int previous, int previousRaw) {
  if (current) {
    VirtualButtonMasks = {};
    MouseButtonMasks = {};
  }
  if (raw) RawButtonMasks = {};
  if (previous) PreviousButtonMasks = {};
  if (previousRaw) PreviousRawButtonMasks = {};
}

void UpdateInput() {
  BeginInputFrame();
  SampleInputDevices();
  MouseStateRecord state;
  GetMouseState(&state);

  // The copies must be taken before the new masks are stored, or the previous sets would equal the
  // current ones.
  PreviousButtonMasks = VirtualButtonMasks;
  PreviousRawButtonMasks = RawButtonMasks;

  // A tap within one step is pressed and released but never sampled held;
  // it counts as held for that step.
  const uint32_t pressed = GetPressedButtonMask();
  const uint32_t released = GetReleasedButtonMask();
  const uint32_t held = GetHeldButtonMask() | pressed;

  const int mouseSlots[5] = {kSlotMouseLeft, kSlotMouseRight, kSlotMouseMiddle, kSlotMouseExtra1, kSlotMouseExtra2};
  MouseButtonMaskSet mouse{};
  for (int b = 0; b < 5; ++b) {
    if (KeyPressed[mouseSlots[b]]) mouse.pressed |= 1u << b;
    if (KeyReleased[mouseSlots[b]]) mouse.released |= 1u << b;
    if (KeyHeld[mouseSlots[b]]) mouse.held |= 1u << b;
  }
  mouse.held |= mouse.pressed;

  InputRepeatState& r = InputRepeat;
  // The repeat sees the held mask before precedence, so a silenced button does not disturb the
  // timing; its bit is cleared from the result later.
  const uint32_t repeatA = StepRepeat(&r.delayA, &r.intervalA, &r.lastHeldA, held, kRepeatDelayA, kRepeatIntervalA);
  const uint32_t repeatB = StepRepeat(&r.delayB, &r.intervalB, &r.lastHeldB, held, kRepeatDelayB, kRepeatIntervalB);

  // The mouse repeat has no change test: it runs freely from the last reset.
  if (--r.mouseDelay <= 0) {
    if (--r.mouseInterval <= 0) {
      r.mouseInterval = kMouseRepeatInterval;
      // Only buttons held on the firing step appear, so a short click between two firings leaves
      // no trace in this mask.
      mouse.repeat = mouse.held;
    }
    ++r.mouseDelay;
  }
  MouseButtonMasks = mouse;

  RawButtonMasks = {held, pressed, released, repeatA, repeatB};
  VirtualButtonMasks = RawButtonMasks;
  ApplyPrecedence(&VirtualButtonMasks);

  DriveMessageKeys();

  if ((PopupMenus() & 1) || (MouseKeyMode >> 16) == 0) MousePosition = {state.clientX, state.clientY};
  if (!(PopupMenus() & 1) && (MouseKeyMode & 0xFFFF) != 0) MoveCursorByKeys();

  // Outside the game area the current masks are emptied, while the previous sets keep the last
  // step. DriveMessageKeys has already run by now and has seen the buttons.
  if (MousePosition.x < 0 || MousePosition.x >= kGameWidth || MousePosition.y < 0 || MousePosition.y >= kGameHeight)
    ResetInputState(1, 1, 0, 0);
}
