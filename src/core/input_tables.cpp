// The input layer's tables: key slots, the button map and its defaults, the
// mask sets, the mouse and pad records.
#include <cstring>

#include "core/core.h"

// The three arrays below share this layout: one byte per slot, non-zero meaning set. Mouse buttons
// have slots here as well as keys, so one index reaches any of them.
uint8_t KeyHeld[kKeySlotCount];
uint8_t KeyHeldPrev[kKeySlotCount];
uint8_t KeyPressed[kKeySlotCount];
uint8_t KeyReleased[kKeySlotCount];

namespace {
// Key codes of the keys the defaults name.
enum : uint16_t {
  kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kW = 0x11, kE = 0x12, kReturn = 0x1C, kLCtrl = 0x1D,
  kA = 0x1E, kS = 0x1F, kD = 0x20, kLShift = 0x2A, kZ = 0x2C, kX = 0x2D, kC = 0x2E, kRShift = 0x36,
  kPadMul = 0x37, kSpace = 0x39, kPad8 = 0x48, kPadMinus = 0x4A, kPad4 = 0x4B, kPad6 = 0x4D, kPadPlus = 0x4E,
  kPad2 = 0x50, kPad0 = 0x52, kPadEnter = 0x9C, kRCtrl = 0x9D, kPadDiv = 0xB5, kHome = 0xC7, kUp = 0xC8,
  kPageUp = 0xC9, kLeft = 0xCB, kRight = 0xCD, kEnd = 0xCF, kDown = 0xD0, kPageDown = 0xD1, kInsert = 0xD2,
  kDelete = 0xD3,
};
constexpr uint16_t kMl = kSlotMouseLeft, kMr = kSlotMouseRight, kMm = kSlotMouseMiddle;
constexpr uint16_t kMx1 = kSlotMouseExtra1, kMx2 = kSlotMouseExtra2, kM263 = 263;
// The first four pad slots are the directions, so the numbered buttons start four later: Pad(0) is
// kSlotPad0 + 4 and Pad(8) is kSlotPad0 + 12.
constexpr uint16_t Pad(int k) { return static_cast<uint16_t>(kSlotPad0 + 4 + k); }
constexpr uint16_t kPadL = kSlotPad0, kPadR = kSlotPad0 + 1, kPadU = kSlotPad0 + 2, kPadD = kSlotPad0 + 3;
}  // namespace

// A row's number is its bit in the button masks, so rows must keep their order. MaskFrom reads a
// row up to its first zero: short rows end by zero filling, and a zero in the middle would hide
// the slots after it. One key may serve several rows: Esc is in rows 5, 6, 7, 9 and 28, so alone
// it gives 0x100002E0.
const uint16_t DefaultButtonMap[kVirtualButtonCount][kButtonMapSlots] = {
    {kLeft, kPad4, kPadL},                                 // 0 left
    {kRight, kPad6, kPadR},                                // 1 right
    {kUp, kPad8, kPadU},                                   // 2 up
    {kDown, kPad2, kPadD},                                 // 3 down
    {kReturn, kPadEnter, kSpace, Pad(0), kMl, kZ},         // 4 decide
    {kEsc, kPad0, Pad(1), kMr, kX},                        // 5 cancel
    {kEsc, Pad(8)},                                        // 6
    {kEsc, Pad(8)},                                        // 7
    {kReturn, kPadEnter, kSpace, Pad(0), kMl, kZ},         // 8
    {kEsc, kPad0, Pad(1), kMr, kX},                        // 9
    {kM263, kDelete, Pad(2), kC},                          // 10
    {kInsert, Pad(3), kPadDiv, kA},                        // 11
    {kEnd, kPadMul, Pad(4), kS},                           // 12
    {kMx1, kHome, Pad(5), kPadMinus, kD},                  // 13
    {kMx2, Pad(6), kW},                                    // 14
    {kMm, kPadPlus, Pad(7), kE},                           // 15
    {kMl},                                                 // 16
    {kMr},                                                 // 17
    {kMm},                                                 // 18
    {kLCtrl, kRCtrl},                                      // 19
    {kLShift, kRShift},                                    // 20
    {},                                                    // 21
    {kMm, kM263, kDelete, Pad(2), kC},                     // 22
    {kPadPlus, Pad(7), kE},                                // 23
    {kDelete},                                             // 24
    {kBackspace},                                          // 25
    {kTab, Pad(7)},                                        // 26
    {kReturn, kPadEnter},                                  // 27
    {kEsc},                                                // 28
    {},                                                    // 29
    {kSlotWheelUp, kPageUp, kDelete, Pad(2), kC},          // 30
    {kSlotWheelDown, kPageDown},                           // 31
};

// The live map that MaskFrom reads. Until the defaults are copied in, its rows are empty and no
// slot can set a button.
uint16_t ButtonMap[kVirtualButtonCount][kButtonMapSlots] = {};

void ResetButtonMap() { std::memcpy(ButtonMap, DefaultButtonMap, sizeof ButtonMap); }

namespace {
// The constructor copies the defaults during static initialization, so no explicit call is needed.
// The order against static constructors in other source files is not fixed, so those must not rely
// on the map.
struct DefaultMapInstaller {
  DefaultMapInstaller() { ResetButtonMap(); }
} g_installDefaults;
}  // namespace

ButtonMaskSet VirtualButtonMasks;
// Holds the same step as VirtualButtonMasks but without the precedence rules, so a silenced button
// still shows here.
ButtonMaskSet RawButtonMasks;
ButtonMaskSet PreviousButtonMasks;
ButtonMaskSet PreviousRawButtonMasks;
// These references are aliases into VirtualButtonMasks, not copies. UpdateInput assigns that
// struct in place, which keeps them bound to the current step.
uint32_t& ButtonsHeld = VirtualButtonMasks.held;
uint32_t& ButtonsPressed = VirtualButtonMasks.pressed;
uint32_t& ButtonsReleased = VirtualButtonMasks.released;
uint32_t& ButtonsRepeatA = VirtualButtonMasks.repeatA;
uint32_t& ButtonsRepeatB = VirtualButtonMasks.repeatB;
MouseButtonMaskSet MouseButtonMasks;

// The values must match the constants ResetInputRepeat uses, in the same order, or repeats would
// run at another pace before the first reset than after it.
InputRepeatState InputRepeat = {41, 6, 0, 62, 20, 0, 41, 6};

MousePoint MousePosition;
MousePoint MouseClientPos;
MousePoint MouseClientPrev;
MouseClip MouseClipRect;
int MouseClipEnabled = 0;
uint32_t MouseButtonWord = 0;
// Two 16-bit halves. While the high half is zero, the device position is published; a non-zero low
// half lets keys move the cursor. Bit 0 from the popup hook overrides both in favour of the
// device.
uint32_t MouseKeyMode = 0;

// 0x4000 and 0xC000 are a quarter and three quarters of the 16-bit range, equally far from its
// middle, 0x8000.
uint16_t JoystickAxisThresholds[16][4] = {
    {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000},
    {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000},
    {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000},
    {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000},
    {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000}, {0x4000, 0xC000, 0x4000, 0xC000},
    {0x4000, 0xC000, 0x4000, 0xC000},
};

// Hooks start null and the input routine tests for that: without them the message keys do nothing,
// the popup flags read as 0 and the cursor area is 800 by 600.
InputHookTable InputHooks = {};
