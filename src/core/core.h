// Services of the engine's core, below every subsystem: fixed-point
// trigonometry, the random generators, the application timer, input and
// virtual buttons, IME control and the text-edit helpers.
#pragma once

#include <cstdint>

// ---- Fixed-point trigonometry ---------------------------------------------
// Angles: 65536 units per turn, only the low 16 bits count.  Results 16.16.

int CosFixed(int angle);
int SinFixed(int angle);
// Angle of (x, y) in 0..65535 and its length × 256; either output may be null.
void Atan2LenFixed(int* outAngle, int* outLength, int x, int y);

// ---- Random numbers ---------------------------------------------------------

// The game generator's one word of state (0 until SeedRandom runs).  Some
// subsystems save and restore it around private sequences.
extern uint32_t RandomState;
void SeedRandom();
// 0..n-1 (0 when n is 0); always advances the state.
uint32_t Random(uint32_t n);
// The same generator on a state of the caller's own (a worker's private
// sequence, or a loop that keeps the game's state in a register and stores
// it back); RandomStep is one step of it.  Inline so that such loops run at
// the speed of the step's own dependency chain.
//
// The step is the linear congruence followed by four xor-shift tempering
// stages: t ^= t >> 11; t ^= (t << 7) & 0x9D2C5680; t ^= (t << 15) &
// 0xEFC60000; t ^= t >> 18.  Each stage is linear over bits, so two
// stages in a row expand into four shifted and masked copies of their input
// xored together: the same value, two cycles shorter on the chain of
// dependent steps a long draw waits on (twelve cycles a step instead of
// fourteen).
inline uint32_t RandomStep(uint32_t& state) {
  constexpr uint32_t kMask7 = 0x9D2C5680u, kMask15 = 0xEFC60000u;
  const uint32_t t = state * 1103515245u + 12345u;
  // Stages one and two: (t >> 11) << 7 is t >> 4 cut to the bits it keeps.
  const uint32_t a = (t ^ (t >> 11)) ^ (((t << 7) & kMask7) ^ ((t >> 4) & (kMask7 & (0xFFFFFFFFu >> 11 << 7))));
  // Stages three and four: ((a << 15) & m) >> 18 is (a >> 3) & (m >> 18).
  const uint32_t b = (a ^ (a >> 18)) ^ (((a << 15) & kMask15) ^ ((a >> 3) & (kMask15 >> 18)));
  state = b;
  return b;
}
// What RandomFrom gives for 1 <= n <= 0x10000 from the step's output t: a
// loop may draw its steps first and reduce them later.
inline uint32_t RandomBelow(uint32_t t, uint32_t n) { return (t >> 16) % n; }
inline uint32_t RandomFrom(uint32_t& state, uint32_t n) {
  const uint32_t t = RandomStep(state);
  if (n == 0) return 0;
  if (n <= 0x10000) return RandomBelow(t, n);
  // Wide ranges take the high half of a second step as their low half.
  return ((t & 0xFFFF0000u) + (RandomStep(state) >> 16)) % n;
}
// MT19937 output modulo n (0 when n is 0, drawing nothing).  Seeded with the
// standard 5489 on first use and never from the clock.
uint32_t Random2(uint32_t n);
void SeedMt(uint32_t seed);
uint32_t NextMt();

// ---- Application timer -------------------------------------------------------
// The application clock in seconds.  Commands: 0 reset, 1 start, 2 stop,
// 3 advance a stopped clock by 0.1 s, 4 absolute time, 5 app time (stands
// still while stopped), 6 time since the previous command 6.  0..3 return 0;
// any other command returns -1.  Kept in double inside; the clock never runs
// backwards.  AppTimerSeconds answers the same commands in double: the main
// loop takes every duration from it, since differences of float app times
// lose their milliseconds after a few hours of play.
enum AppTimerCommand : int {
  kTimerReset = 0,
  kTimerStart = 1,
  kTimerStop = 2,
  kTimerAdvance = 3,
  kTimerAbsolute = 4,
  kTimerAppTime = 5,
  kTimerElapsed = 6,
};
float ControlAppTimer(int command);
double AppTimerSeconds(int command);
// Back to the state before the first call (stopped, base 0), for tests.
void ResetAppTimerState();

// ---- Input and virtual buttons ------------------------------------------------
// Once per update step the keyboard, the mouse and two pads are sampled into
// 336 key slots (0x80 on, 0 off), folded into 32 virtual buttons through the
// ButtonMap, and published as held / pressed / released / repeat masks.
//
// Key slots: 1..255 keyboard by DirectInput key code; 257, 258, 260, 261, 262
// mouse left, right, middle, first and second extra button; 272..287 pad 0
// (272 left, 273 right, 274 up, 275 down, 276 + k button k), 288..303 pad 1;
// 320, 321 wheel turned up, down.  Slot 0 is never on.

constexpr int kKeySlotCount = 336;
constexpr int kSlotMouseLeft = 257, kSlotMouseRight = 258, kSlotMouseMiddle = 260;
constexpr int kSlotMouseExtra1 = 261, kSlotMouseExtra2 = 262;
constexpr int kSlotPad0 = 272, kSlotPad1 = 288;
constexpr int kSlotWheelUp = 320, kSlotWheelDown = 321;

extern uint8_t KeyHeld[kKeySlotCount];
extern uint8_t KeyHeldPrev[kKeySlotCount];
extern uint8_t KeyPressed[kKeySlotCount];
extern uint8_t KeyReleased[kKeySlotCount];

// 32 buttons × 8 slot numbers; 0 ends a button's list.
constexpr int kVirtualButtonCount = 32;
constexpr int kButtonMapSlots = 8;
extern uint16_t ButtonMap[kVirtualButtonCount][kButtonMapSlots];
extern const uint16_t DefaultButtonMap[kVirtualButtonCount][kButtonMapSlots];
void ResetButtonMap();  // ButtonMap := DefaultButtonMap

// Bit b = button b.
struct ButtonMaskSet {
  uint32_t held, pressed, released, repeatA, repeatB;
};
static_assert(sizeof(ButtonMaskSet) == 20);
extern ButtonMaskSet VirtualButtonMasks;      // after the precedence rules
extern ButtonMaskSet RawButtonMasks;          // before them
extern ButtonMaskSet PreviousButtonMasks;     // the two above one step earlier
extern ButtonMaskSet PreviousRawButtonMasks;
extern uint32_t& ButtonsHeld;  // the members of VirtualButtonMasks by name
extern uint32_t& ButtonsPressed;
extern uint32_t& ButtonsReleased;
extern uint32_t& ButtonsRepeatA;
extern uint32_t& ButtonsRepeatB;

// Mouse buttons only: bit 0 left, 1 right, 2 middle, 3 and 4 the extra ones.
struct MouseButtonMaskSet {
  uint32_t held, pressed, released, repeat;
};
static_assert(sizeof(MouseButtonMaskSet) == 16);
extern MouseButtonMaskSet MouseButtonMasks;

struct InputRepeatState {
  int delayA, intervalA;
  uint32_t lastHeldA;
  int delayB, intervalB;
  uint32_t lastHeldB;
  int mouseDelay, mouseInterval;
};
extern InputRepeatState InputRepeat;

// Positions are game coordinates (0..799 × 0..599 inside the game area), in
// windowed and full-screen mode alike.
struct MousePoint {
  int32_t x, y;
};
extern MousePoint MousePosition;     // what the engine uses
extern MousePoint MouseClientPos;    // sampled this step
extern MousePoint MouseClientPrev;   // the step before
struct MouseStateRecord {
  uint32_t buttons;
  int32_t clientX, clientY, screenX, screenY;
};
static_assert(sizeof(MouseStateRecord) == 20);
struct MouseClip {
  int32_t x, y, width, height;
};
extern MouseClip MouseClipRect;
extern int MouseClipEnabled;
extern uint32_t MouseButtonWord;
// High 16 bits ≠ 0: the mouse does not move MousePosition; low 16 bits ≠ 0:
// the arrow keys move the cursor.
extern uint32_t MouseKeyMode;

// For each of 16 pads {X low, X high, Y low, Y high} on 0..65535.
extern uint16_t JoystickAxisThresholds[16][4];

// The three device use flags (keyboard, mouse, joystick).
void SetInputDeviceUse(int keyboard, int mouse, int joystick);

// What the message window's skip and auto keys need of the script engine.
struct MessageKeyState {
  uint32_t vmFlags;
  uint32_t msgKeyFlags;
  int32_t register280;
  uint32_t cursorHideSetting;
  int32_t msgHidden;
  uint32_t msgKeyMasks[6];
};
// Seams to later layers, installed at start-up; null until then.
struct InputHookTable {
  // Pop-up menus (input handling on or off); none: 0.
  uint32_t (*updatePopupMenus)(int inputOn);
  // Fills the message-key state; none (or false): the skip and auto keys are not driven.
  bool (*getMessageKeyState)(MessageKeyState* out);
  void (*updateSkipFlags)(uint32_t flag, int set);
  // Full-screen mode; none: the window's own state.
  int (*isFullscreen)();
  // The viewport size; none: 800 × 600.
  void (*viewportSize)(int* width, int* height);
  // The window procedure's wheel accumulator, reset each step; none: nothing.
  int* wheelAccumulator;
};
extern InputHookTable InputHooks;

// window: the main window's handle (not used on this platform).  Returns 1.
int InitInput(void* window);
int ReinitInput(void* window);
void ReleaseInput();
void AcquireInputDevices(int on);
void UpdateInput();
void BeginInputFrame();
void SampleInputDevices();
uint32_t GetHeldButtonMask();
uint32_t GetPressedButtonMask();
uint32_t GetReleasedButtonMask();
// 1 when any slot of the buttons in `buttonMask` counts as held; keyboard and
// the first three mouse slots are asked asynchronously with `asyncMask`
// (0x8000 down now, 1 pressed since the last query).
int IsAnyMappedKeyHeld(uint32_t buttonMask, uint32_t asyncMask);
void ResetInputRepeat();
// Each non-zero argument clears one group: current → VirtualButtonMasks and
// MouseButtonMasks; raw; previous; previous raw.  Key slots stay.
void ResetInputState(int current, int raw, int previous, int previousRaw);
// rect null: only the enable flag changes.
void SetMouseClip(const MouseClip* rect, int enable);
void GetMouseState(MouseStateRecord* out);
// Moves the system pointer to a game position.
void SetMouseCursorPos(int x, int y);
// Reads every key once so that "pressed since last asked" starts clear.
void FlushAsyncKeyStates();
// Drops the keys buffered and not yet sampled and those held now (a
// display-mode switch by the user: the keys that made it are neither presses
// nor held keys for the game; a key held through it counts from its next
// press).
void DropHeldAndBufferedKeys();

// ---- IME control and text-edit helpers ----------------------------------------------
// The scripts' wishes steer the input method: 1 wanted on, 0 wanted off, any
// other value leaves it to the user.  Once per step SyncImeState brings the
// IME in line; the setters refuse to act against a wish.
enum ImeWishIndex : int { kImeWishEnable = 0, kImeWishOpen = 1, kImeWishInput = 2 };
extern int ImeWishes[3];
extern uint32_t ImeConversionWish;
extern uint32_t ImeSentenceWish;
extern int ImeCompositionLimit;  // bytes
extern int ImeRepaintFlag;
extern int ImeChangedFlag;  // while set, each step resets the input state

constexpr int kImeTextBytes = 1024;
constexpr int kImeSegmentCount = 7;
struct ImeCompositionRecord {
  char composition[kImeTextBytes];
  uint8_t compositionAttr[kImeTextBytes];
  uint32_t compositionClause[kImeTextBytes / 4];
  char reading[kImeTextBytes];
  uint8_t readingAttr[kImeTextBytes];
  uint32_t readingClause[kImeTextBytes / 4];
  int32_t compositionLength, compositionAttrLength, compositionClauseLength;
  int32_t readingLength, readingAttrLength, readingClauseLength;
  char result[kImeTextBytes];
  int32_t resultLength;
  char segments[kImeSegmentCount][kImeTextBytes];
  int32_t segmentLength[kImeSegmentCount];
  uint32_t segmentMask;  // bit n: segment n not empty; 0x80: a result string is present
  int32_t caret;
  int32_t busy;  // composition messages caused by our own resetting pass through
};
extern ImeCompositionRecord ImeCompositionState;
extern const uint8_t InputCharClassTable[256];

void ImeAttach(void* window);
void ImeDetach();
// Wishes, conversion and sentence wishes 0; the composition limit.
void ResetImeWishes(int compositionLimit);
int SyncImeState();
// 1 when the message was handled (the window procedure returns *result);
// lParam may be changed for the default processing.
int FilterImeMessage(void* window, uint32_t message, uint64_t wParam, int64_t* lParam, int64_t* result);
int EnableIme(int flag);
int IsImeEnabled();
int SetImeOpen(int flag);
int IsImeOpen();
int SetImeInputAllowed(int flag);
int IsImeInputAllowed();
int SetImeConversion(int conversion, int sentence);  // -1 keeps a value
void GetImeConversion(int* conversion, int* sentence);
int SetImeComposition(uint32_t kind, const void* comp, int compLength, const void* reading, int readingLength);
int NotifyIme(uint32_t action, uint32_t index);
// Length copied (NUL-terminated in the buffer when positive), -1 without a context.
int GetImeComposition(uint32_t index, void* buffer, int size);
int HandleImeComposition(int64_t lParam);
int HandleImeNotify(uint64_t wParam);

// Text-edit helpers over Shift-JIS text.  Positions are byte offsets.
int StepCharForward(int* size, int* size2, const char* text, int position);
int StepCharBackward(int* size, int* size2, const char* text, int position);
void LocateCaretLine(int* column, int* line, int* atEnd, int breakLimit, int width, const char* text, int stop);
void FindWrappedLineStart(int* position, int* atEnd, int breakLimit, int width, const char* text, int column, int line);
// Bytes of the longest start of `text` that fits a buffer of `cap` bytes
// with its terminator and never ends inside a double-byte character.
size_t WholeCharPrefix(const char* text, size_t cap);
// Stores that start of `text` (null: "") and a terminator in dst; the one way
// a name or string is cut to fit the field that keeps it.
void CopyWholeChars(char* dst, size_t cap, const char* text);
// destination must hold the text's length + 1 bytes.
void FilterInputChars(char* destination, const char* text);
// destination must hold twice the text's length + 1 bytes.
int EscapeTextTags(char* destination, const char* text);
