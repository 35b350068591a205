// The input routine driven through the input module's event path: key slots,
// virtual-button masks, repeats, precedence, focus, the game area, pads, the
// mouse and the keyboard cursor, the message window's skip keys.
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/input.h"
#include "core/core.h"

namespace {

using input::Event;
using input::EventKind;

constexpr int kLeft = 0xCB, kRight = 0xCD, kUp = 0xC8, kReturn = 0x1C, kEsc = 0x01, kC = 0x2E, kW = 0x11,
              kE = 0x12, kLShift = 0x2A, kLCtrl = 0x1D;

Event Down(int code) { return {EventKind::KeyDown, code}; }
Event Up(int code) { return {EventKind::KeyUp, code}; }
Event Move(int x, int y) { return {EventKind::MouseMove, x, y}; }

uint32_t Bit(int b) { return 1u << b; }

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseInput();
    InputHooks = {};
    MouseKeyMode = 0;
    MouseClipEnabled = 0;
    ResetButtonMap();
    ResetInputState(1, 1, 1, 1);
    SetInputDeviceUse(1, 1, 1);
    InitInput(nullptr);
    input::FeedEvent(Move(400, 300));
  }
  void TearDown() override {
    ReleaseInput();
    InputHooks = {};
  }
  void Step(std::initializer_list<Event> events = {}) {
    for (const Event& e : events) input::FeedEvent(e);
    UpdateInput();
  }
};

// One row: the events fed before a step, then what that step shows for one
// key slot and for the virtual buttons.
struct Row {
  std::vector<Event> events;
  int slot;
  uint8_t held, pressed, released;
  uint32_t buttonsHeld, buttonsPressed, buttonsReleased;
};

void RunRows(const std::vector<Row>& rows, const char* name) {
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    for (const Event& e : r.events) input::FeedEvent(e);
    UpdateInput();
    SCOPED_TRACE(std::string(name) + " step " + std::to_string(i));
    EXPECT_EQ(KeyHeld[r.slot], r.held);
    EXPECT_EQ(KeyPressed[r.slot], r.pressed);
    EXPECT_EQ(KeyReleased[r.slot], r.released);
    EXPECT_EQ(ButtonsHeld, r.buttonsHeld);
    EXPECT_EQ(ButtonsPressed, r.buttonsPressed);
    EXPECT_EQ(ButtonsReleased, r.buttonsReleased);
  }
}

TEST_F(InputTest, KeySlotsAndButtonMasksPerStep) {
  const uint32_t right = Bit(1);
  // Return is decide (4, 8) and 27.
  const uint32_t ret = Bit(4) | Bit(8) | Bit(27);
  RunRows({
              {{Down(kRight)}, kRight, 0x80, 0x80, 0, right, right, 0},
              {{}, kRight, 0x80, 0, 0, right, 0, 0},
              {{Up(kRight)}, kRight, 0, 0, 0x80, 0, 0, right},
              {{}, kRight, 0, 0, 0, 0, 0, 0},
              // A tap within one step: pressed and released, held for that step.
              {{Down(kReturn), Up(kReturn)}, kReturn, 0, 0x80, 0x80, ret, ret, ret},
              {{}, kReturn, 0, 0, 0, 0, 0, 0},
              // Slots without a key never light.
              {{Down(0), Down(300)}, 0, 0, 0, 0, 0, 0, 0},
          },
          "keys");
}

TEST_F(InputTest, RepeatTimings) {
  ResetInputRepeat();
  std::vector<int> a, b;
  for (int s = 0; s < 120; ++s) {
    Step(s == 0 ? std::initializer_list<Event>{Down(kRight)} : std::initializer_list<Event>{});
    if (ButtonsRepeatA & Bit(1)) a.push_back(s);
    if (ButtonsRepeatB & Bit(1)) b.push_back(s);
  }
  EXPECT_EQ(a, (std::vector<int>{0, 46, 52, 58, 64, 70, 76, 82, 88, 94, 100, 106, 112, 118}));
  EXPECT_EQ(b, (std::vector<int>{0, 81, 101}));
  // The raw masks carry the same repeats.
  EXPECT_EQ(RawButtonMasks.repeatA, ButtonsRepeatA);

  // A change of the held mask restarts the delay but not the interval
  // counter: two steps after the repeat at 118 it stands at 5, so the first
  // repeat of the new mask comes 40 + 5 steps after the change.
  std::vector<int> after;
  for (int s = 120; s < 200; ++s) {
    Step(s == 120 ? std::initializer_list<Event>{Down(kUp)} : std::initializer_list<Event>{});
    if (ButtonsRepeatA & Bit(2)) after.push_back(s);
  }
  ASSERT_GE(after.size(), 3u);
  EXPECT_EQ(after[0], 120);
  EXPECT_EQ(after[1], 120 + 40 + 5);
  EXPECT_EQ(after[2], 120 + 40 + 5 + 6);
}

TEST_F(InputTest, MouseRepeatRunsFreelyFromReset) {
  ResetInputRepeat();
  std::vector<int> fired;
  for (int s = 0; s < 60; ++s) {
    Step(s == 10 ? std::initializer_list<Event>{{EventKind::ButtonDown, 0}} : std::initializer_list<Event>{});
    if (MouseButtonMasks.repeat & 1) fired.push_back(s);
  }
  // No change test and no restart on the first step: the 41st step after the
  // reset (step 40) starts the interval, so it fires at 45, 51, … whenever
  // the button happens to be down.
  EXPECT_EQ(fired, (std::vector<int>{45, 51, 57}));
}

TEST_F(InputTest, PrecedenceRules) {
  struct Case {
    std::vector<int> keys;
    uint32_t kept, cleared;
  } cases[] = {
      {{kW}, Bit(14), 0},                           // alone, 14 stays
      {{kW, kUp}, Bit(2), Bit(14)},                 // a direction silences 14 and 15
      {{kE, kLeft}, Bit(0) | Bit(15), 0},           // left and right are not in the rule
      {{kUp, kC}, Bit(2) | Bit(10) | Bit(30), 0},   // C keeps its own buttons
      {{kReturn, kEsc}, Bit(4), Bit(5)},            // decide silences cancel
      {{kE, kEsc}, Bit(5), Bit(15)},                // 15 goes first, so cancel stays
      {{kW, kE}, Bit(14) | Bit(15), 0},
  };
  for (const Case& c : cases) {
    SetUp();
    for (int k : c.keys) input::FeedEvent(Down(k));
    Step();
    SCOPED_TRACE(testing::Message() << "keys " << c.keys[0] << "+" << c.keys.back());
    EXPECT_EQ(ButtonsHeld & c.kept, c.kept);
    EXPECT_EQ(ButtonsHeld & c.cleared, 0u);
    EXPECT_EQ(ButtonsPressed & c.cleared, 0u);
    EXPECT_EQ(ButtonsRepeatA & c.cleared, 0u);
    EXPECT_EQ(ButtonsRepeatB & c.cleared, 0u);
    EXPECT_EQ(RawButtonMasks.held & c.cleared, c.cleared);  // raw masks are untouched
  }
}

TEST_F(InputTest, FocusLossGivesNothing) {
  Step({Down(kRight)});
  EXPECT_EQ(ButtonsHeld, Bit(1));
  // Losing the focus: no state, and no release edge for the key held then.
  Step({{EventKind::FocusLost}, Up(kRight)});
  EXPECT_EQ(KeyHeld[kRight], 0);
  EXPECT_EQ(KeyReleased[kRight], 0);
  EXPECT_EQ(ButtonsHeld | ButtonsReleased, 0u);
  // Keys struck while the window lacks focus never arrive.
  Step({Down(kUp), Up(kUp), {EventKind::ButtonDown, 0}});
  EXPECT_EQ(KeyPressed[kUp], 0);
  EXPECT_EQ(KeyHeld[kSlotMouseLeft], 0);
  EXPECT_EQ(ButtonsHeld | ButtonsPressed, 0u);
  Step({{EventKind::FocusGained}, Down(kLeft)});
  EXPECT_EQ(ButtonsPressed, Bit(0));
}

TEST_F(InputTest, PointerOutsideTheGameAreaClearsTheMasks) {
  Step({Down(kRight)});
  for (auto [x, y] : {std::pair{800, 300}, {-1, 300}, {400, 600}, {400, -5}}) {
    Step({Move(x, y)});
    SCOPED_TRACE(testing::Message() << x << "," << y);
    EXPECT_EQ(KeyHeld[kRight], 0x80);  // the key slots stay
    EXPECT_EQ(ButtonsHeld | ButtonsRepeatA | RawButtonMasks.held | RawButtonMasks.repeatA, 0u);
  }
  Step({Move(799, 599)});
  EXPECT_EQ(ButtonsHeld, Bit(1));
  EXPECT_EQ(MousePosition.x, 799);
  EXPECT_EQ(MousePosition.y, 599);
}

TEST_F(InputTest, MouseButtonsAndWheel) {
  Step({{EventKind::ButtonDown, 0}});
  EXPECT_EQ(KeyHeld[kSlotMouseLeft], 0x80);
  EXPECT_EQ(KeyPressed[kSlotMouseLeft], 0x80);
  EXPECT_EQ(ButtonsHeld, Bit(4) | Bit(8) | Bit(16));
  EXPECT_EQ(MouseButtonMasks.pressed, 1u);
  Step({{EventKind::ButtonUp, 0}, {EventKind::ButtonDown, 4}});
  EXPECT_EQ(KeyReleased[kSlotMouseLeft], 0x80);
  EXPECT_EQ(KeyPressed[kSlotMouseExtra2], 0x80);
  EXPECT_EQ(MouseButtonMasks.held, Bit(4));
  EXPECT_EQ(ButtonsHeld, Bit(14));
  Step({{EventKind::ButtonUp, 4}, {EventKind::Wheel, -120}, {EventKind::Wheel, -120}});
  EXPECT_EQ(KeyHeld[kSlotWheelDown], 0x80);
  EXPECT_EQ(KeyPressed[kSlotWheelDown], 0x80);
  EXPECT_EQ(ButtonsPressed, Bit(31));
  Step({{EventKind::Wheel, 120}});
  EXPECT_EQ(KeyReleased[kSlotWheelDown], 0x80);
  EXPECT_EQ(ButtonsHeld, Bit(30));
  Step();
  EXPECT_EQ(ButtonsHeld, 0u);
  EXPECT_EQ(ButtonsReleased, Bit(30));
}

TEST_F(InputTest, PadAxesAndButtons) {
  input::FeedEvent({EventKind::PadAdded, 7});
  input::FeedEvent({EventKind::PadAdded, 9});
  Step();
  struct R {
    std::vector<Event> events;
    int slot;
    uint8_t held, pressed, released;
  } rows[] = {
      {{{EventKind::PadAxis, 7, 0, 0x3FFF}}, 272, 0x80, 0x80, 0},  // past X low: left
      {{{EventKind::PadAxis, 7, 0, 0x4000}}, 272, 0, 0, 0x80},     // at the threshold: off
      {{{EventKind::PadAxis, 7, 0, 0xC001}}, 273, 0x80, 0x80, 0},  // right
      {{{EventKind::PadAxis, 7, 0, 0}}, 273, 0, 0, 0x80},          // straight across: right released …
      {{}, 272, 0x80, 0, 0},                                        // … and left held from then on
      {{{EventKind::PadAxis, 7, 1, 0xFFFF}, {EventKind::PadAxis, 7, 0, 0x8000}}, 275, 0x80, 0x80, 0},  // down
      {{{EventKind::PadAxis, 7, 1, 0}, {EventKind::PadAxis, 7, 1, 0x8000}}, 274, 0, 0x80, 0x80},  // up and back
      {{{EventKind::PadButton, 7, 1, 1}}, 277, 0x80, 0x80, 0},
      {{{EventKind::PadButton, 7, 1, 0}, {EventKind::PadButton, 7, 9, 1}}, 277, 0, 0, 0x80},
      {{}, 285, 0x80, 0, 0},                                        // button 9 is the last one read
      {{{EventKind::PadButton, 7, 10, 1}}, 286, 0, 0, 0},
      {{{EventKind::PadButton, 9, 0, 1}}, 292, 0x80, 0x80, 0},     // the second pad
      {{{EventKind::PadAxis, 9, 0, 0xFFFF}}, 289, 0x80, 0x80, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    for (const Event& e : rows[i].events) input::FeedEvent(e);
    UpdateInput();
    SCOPED_TRACE(i);
    EXPECT_EQ(KeyHeld[rows[i].slot], rows[i].held);
    EXPECT_EQ(KeyPressed[rows[i].slot], rows[i].pressed);
    EXPECT_EQ(KeyReleased[rows[i].slot], rows[i].released);
  }
}

TEST_F(InputTest, PadButtonsDriveVirtualButtonsAndDetachClearsSlots) {
  input::FeedEvent({EventKind::PadAdded, 1});
  input::FeedEvent({EventKind::PadAdded, 2});
  Step();
  Step({{EventKind::PadButton, 1, 0, 1}, {EventKind::PadButton, 2, 1, 1}});
  EXPECT_EQ(ButtonsHeld & (Bit(4) | Bit(5)), Bit(4));  // pad 1's button 1 is not cancel
  EXPECT_EQ(KeyHeld[kSlotPad1 + 5], 0x80);
  // Pad 0 goes: the other becomes pad 0 and the slots start clean.
  Step({{EventKind::PadRemoved, 1}});
  EXPECT_EQ(KeyHeld[kSlotPad0 + 4], 0);
  EXPECT_EQ(KeyReleased[kSlotPad0 + 4], 0);
  EXPECT_EQ(KeyHeld[kSlotPad1 + 5], 0);
  Step();
  EXPECT_EQ(KeyHeld[kSlotPad0 + 5], 0x80);
  EXPECT_EQ(ButtonsHeld & (Bit(4) | Bit(5)), Bit(5));
}

TEST_F(InputTest, MouseKeyModes) {
  Step({Move(100, 200)});
  EXPECT_EQ(MousePosition.x, 100);
  MouseKeyMode = 0x10000;
  Step({Move(300, 250)});
  EXPECT_EQ(MousePosition.x, 100);
  EXPECT_EQ(MousePosition.y, 200);
  // A shown pop-up menu hands the pointer back to the mouse.
  InputHooks.updatePopupMenus = [](int inputOn) -> uint32_t { return inputOn ? 0 : 1; };
  Step();
  EXPECT_EQ(MousePosition.x, 300);
  InputHooks.updatePopupMenus = nullptr;

  MouseKeyMode = 0x10001;
  struct Case {
    std::vector<int> keys;
    int dx, dy;
  } cases[] = {
      {{kRight}, 12, 0},
      {{kLeft, kLShift}, -4, 0},
      {{kUp, kLCtrl}, 0, -36},
      {{kUp, kLShift, kLCtrl}, 0, -36},  // Ctrl wins
  };
  for (const Case& c : cases) {
    for (int k = 1; k < 256; ++k) input::FeedEvent(Up(k));
    Step();
    const MousePoint at = MousePosition;
    for (int k : c.keys) input::FeedEvent(Down(k));
    Step();
    SCOPED_TRACE(c.keys[0]);
    EXPECT_EQ(MousePosition.x - at.x, c.dx);
    EXPECT_EQ(MousePosition.y - at.y, c.dy);
    // The system pointer went there too: the next sample sees it.
    int px, py;
    input::PointerPosition(&px, &py);
    EXPECT_EQ(px, MousePosition.x);
    EXPECT_EQ(py, MousePosition.y);
  }
  // Edges: left stops at 0, right at the viewport's last column (the mouse
  // moves the position again, so the warps below place it).
  MouseKeyMode = 1;
  for (int k = 1; k < 256; ++k) input::FeedEvent(Up(k));
  input::WarpPointer(5, 10);
  Step({Down(kLeft)});
  EXPECT_EQ(MousePosition.x, 0);
  input::FeedEvent(Up(kLeft));
  input::WarpPointer(790, 10);
  Step({Down(kRight)});
  EXPECT_EQ(MousePosition.x, 799);
}

TEST_F(InputTest, FullScreenClipClampsThePointer) {
  MouseClip clip{100, 100, 200, 100};
  SetMouseClip(&clip, 1);
  Step({Move(50, 400)});
  EXPECT_EQ(MousePosition.x, 50);  // windowed: no clamp
  InputHooks.isFullscreen = [] { return 1; };
  Step();
  EXPECT_EQ(MousePosition.x, 100);
  EXPECT_EQ(MousePosition.y, 199);
  Step({Move(300, 100)});
  EXPECT_EQ(MousePosition.x, 299);
  SetMouseClip(nullptr, 0);
  Step();
  EXPECT_EQ(MousePosition.x, 300);
  EXPECT_EQ(MouseClipRect.width, 200);
}

TEST_F(InputTest, AnyMappedKeyHeldAskedAsynchronously) {
  // Decide is Return, … , Z; a tap between two queries counts once with
  // "pressed since last asked", never with "down now" alone.
  input::FeedEvent(Down(kReturn));
  input::FeedEvent(Up(kReturn));
  EXPECT_EQ(IsAnyMappedKeyHeld(Bit(4), 0x8000), 0);
  input::FeedEvent(Down(kReturn));
  input::FeedEvent(Up(kReturn));
  EXPECT_EQ(IsAnyMappedKeyHeld(Bit(4), 0x8001), 1);
  EXPECT_EQ(IsAnyMappedKeyHeld(Bit(4), 0x8001), 0);
  input::FeedEvent({EventKind::ButtonDown, 1});
  EXPECT_EQ(IsAnyMappedKeyHeld(Bit(17), 0x8000), 1);
  // Pad and wheel slots count by the key slots.
  input::FeedEvent({EventKind::PadAdded, 3});
  Step();
  Step({{EventKind::PadButton, 3, 2, 1}});
  EXPECT_EQ(IsAnyMappedKeyHeld(Bit(10), 0), 1);
  EXPECT_EQ(IsAnyMappedKeyHeld(Bit(21) | Bit(29), 0x8001), 0);  // empty lists
  FlushAsyncKeyStates();
  input::FeedEvent({EventKind::ButtonUp, 1});
  EXPECT_EQ(IsAnyMappedKeyHeld(Bit(17), 0x8001), 0);
}

TEST_F(InputTest, ResetInputStateClearsGroups) {
  Step({Down(kRight)});
  Step({Down(kUp)});
  ResetInputState(0, 1, 0, 1);
  EXPECT_NE(ButtonsHeld, 0u);
  EXPECT_NE(PreviousButtonMasks.held, 0u);
  EXPECT_EQ(RawButtonMasks.held | PreviousRawButtonMasks.held, 0u);
  ResetInputState(1, 0, 1, 0);
  EXPECT_EQ(ButtonsHeld | PreviousButtonMasks.held | MouseButtonMasks.held, 0u);
  EXPECT_EQ(KeyHeld[kRight], 0x80);
}

// The message window's skip and auto keys, against fake script state.
std::vector<std::pair<uint32_t, int>> g_skipCalls;
MessageKeyState g_msgState;

TEST_F(InputTest, MessageSkipAndAutoKeys) {
  InputHooks.getMessageKeyState = [](MessageKeyState* out) {
    *out = g_msgState;
    return true;
  };
  InputHooks.updateSkipFlags = [](uint32_t flag, int set) { g_skipCalls.push_back({flag, set}); };
  const MessageKeyState base{0, 0, 0, 0, 0, {0xA010, 0xA010, 0x10, 0x8000, 0x2000, 0xA03F}};
  using Calls = std::vector<std::pair<uint32_t, int>>;
  struct Case {
    const char* name;
    uint32_t vm, mkf;
    std::vector<Event> events;
    Calls want;
  } cases[] = {
      {"skip stops on decide", 0x10000, 8, {Down(kReturn)}, {{0x100000, 1}}},
      {"skip stops on a held stop key", 0x10000, 8, {Down(kE)}, {{0x100000, 1}}},
      {"skip goes on without keys", 0x10000, 8, {}, {}},
      {"skip start on release", 0x1000000, 4, {Down(kReturn), Up(kReturn)}, {{0x10000, 1}}},
      {"skip start ends auto", 0x1000200, 4, {Down(kReturn), Up(kReturn)}, {{0x20000, 0}, {0x200, 0}, {0x10000, 1}}},
      {"auto stops", 0x20000, 0x80, {Down(kEsc)}, {{0x200000, 1}}},
      {"auto start", 0x2000000, 0x40, {Down(kW), Up(kW)}, {}},  // W is 14: no key of entry 4
      {"auto start on 13", 0x2000000, 0x40, {Down(0x20), Up(0x20)}, {{0x20000, 1}}},
      {"auto start ends skip", 0x2000100, 0x40, {Down(0x20), Up(0x20)}, {{0x10000, 0}, {0x100, 0}}},
  };
  for (const Case& c : cases) {
    SetUp();
    InputHooks.getMessageKeyState = [](MessageKeyState* out) {
      *out = g_msgState;
      return true;
    };
    InputHooks.updateSkipFlags = [](uint32_t flag, int set) { g_skipCalls.push_back({flag, set}); };
    g_msgState = base;
    g_msgState.vmFlags = c.vm;
    g_msgState.msgKeyFlags = c.mkf;
    g_skipCalls.clear();
    FlushAsyncKeyStates();
    for (const Event& e : c.events) input::FeedEvent(e);
    UpdateInput();
    EXPECT_EQ(g_skipCalls, c.want) << c.name;
  }
  // Hidden message window: no skip start.
  SetUp();
  InputHooks.getMessageKeyState = [](MessageKeyState* out) {
    *out = g_msgState;
    return true;
  };
  InputHooks.updateSkipFlags = [](uint32_t flag, int set) { g_skipCalls.push_back({flag, set}); };
  g_msgState = base;
  g_msgState.vmFlags = 0x1000000;
  g_msgState.msgKeyFlags = 4;
  g_msgState.msgHidden = 1;
  g_skipCalls.clear();
  Step({Down(kReturn), Up(kReturn)});
  EXPECT_TRUE(g_skipCalls.empty());
}

}  // namespace
