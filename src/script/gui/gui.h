// GUI windows: the widget layer for screens built from sprites, used by the
// scripts' own dialogs (MenuCtrl) and by the battle's panels.  A window is a
// record of ints with up to 64 controls; each control owns a cell whose look
// the engine animates, tests against the pointer through a hit image whose
// pixel colours carry data, and binds to the 32 virtual buttons.  Every field
// is addressed by int index, so the layout below is part of the interface.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/core.h"

constexpr int kGuiWindowCount = 64;
constexpr int kGuiControlCount = 64;
constexpr int kGuiHeaderInts = 285;
constexpr int kGuiControlInts = 499;
constexpr int kGuiParamCount = 16;
constexpr int kGuiStringCount = 16;
constexpr int kGuiStringSize = 1024;

struct GuiControl {
  int32_t v[kGuiControlInts];
};
struct GuiWindow {
  int32_t h[kGuiHeaderInts];
  GuiControl controls[kGuiControlCount];
};
static_assert(sizeof(GuiControl) == 499 * 4);
static_assert(sizeof(GuiWindow) == 128884, "GuiWindow layout");

// Header ints.
enum GuiHeaderInt : int {
  kGwNumber = 0,
  kGwValue = 1,
  kGwName = 2,      // 32 bytes
  kGwText = 10,     // 260 bytes
  kGwFlags = 75,
  kGwExtra = 77,    // 4 values of command 0
  kGwState = 81,
  kGwCell = 92,
  kGwScripts = 93,  // 8 names of 32 bytes
  kGwLabels = 157,  // 8 labels of 64 bytes
};
// Control ints.
enum GuiControlInt : int {
  kGcNumber = 0,
  kGcType = 1,
  kGcName = 2,  // 32 bytes
  kGcText = 10,  // 256 bytes
  kGcFlags = 74,
  kGcLink = 75,
  kGcGroup = 76,
  kGcNavX = 77,
  kGcNavY = 78,
  kGcNavZ = 79,
  kGcValueA = 80,  // A0..A3
  kGcState = 84,
  kGcHitData = 85,  // blue, green, red byte or pointer offset x, y
  kGcHitColour = 88,
  kGcPrevious = 89,  // ints 85..88 of the previous tick
  kGcCell = 109,
  kGcImageSurface = 110,
  kGcLooks = 111,  // 8 rows x 8 frames x {cell-table index, -, duration, skip}
  kGcFrame = 367,
  kGcFrameCounter = 368,
  kGcHitSurface = 369,
  kGcHitCellIndex = 370,
  kGcBindings = 371,  // 32 x {condition, argument 1, 2, 3}
};

// Window flags and state.
constexpr uint32_t kGuiDefined = 0x1;
constexpr uint32_t kGuiEnabled = 0x2;
constexpr uint32_t kGuiDisabled = 0x20;
constexpr uint32_t kGuiLockMask = 0xF00;
constexpr uint32_t kGuiStartRequest = 0x800000;
constexpr uint32_t kGuiHideRequest = 0x400000;
constexpr uint32_t kGuiShowRequest = 0x200000;
constexpr uint32_t kGuiShown = 0x1000000;
constexpr uint32_t kGuiSuppressed = 0x10000000;
constexpr uint32_t kGuiHidden = 0x400000;  // window state and control state

// Control flags.
constexpr uint32_t kGcfStoreBlue = 0x100, kGcfStoreGreen = 0x200, kGcfStoreRed = 0x400;
constexpr uint32_t kGcfStoreOffset = 0x800;
constexpr uint32_t kGcfAlwaysOver = 0x1000;
constexpr uint32_t kGcfStopsHits = 0x2000;
constexpr uint32_t kGcfSoundOk = 0x10000, kGcfSoundCancel = 0x20000, kGcfSoundMove = 0x40000;
constexpr uint32_t kGcfLook2 = 0x2000000, kGcfLook3 = 0x4000000;
constexpr uint32_t kGcfSource = 0x8000000;
constexpr uint32_t kGcfShare = 0x40000000;
constexpr uint32_t kGcfSourceFrame = 0x80000000u;

// Control state.
constexpr uint32_t kGcsDecided = 0x1, kGcsCancelled = 0x2, kGcsHitStepped = 0x4, kGcsValueStepped = 0x8;
constexpr uint32_t kGcsHovered = 0x10000000;
constexpr int kGcsLookShift = 24;

extern GuiWindow GuiWindowTable[kGuiWindowCount];
extern int32_t GuiCommandParams[kGuiParamCount];
extern char GuiStringArgs[kGuiStringCount][kGuiStringSize];

// The input as the GUI windows and the battle see it this tick.
struct GuiInputState {
  uint8_t keyHeld[kKeySlotCount], keyPressed[kKeySlotCount], keyReleased[kKeySlotCount];
  uint32_t mousePressed, mouseReleased, mouseHeld, mouseRepeat;
  uint32_t buttonsPressed, buttonsReleased, buttonsHeld, buttonsRepeatA, buttonsRepeatB;
  MousePoint mousePos;  // GuiMousePos
};
extern GuiInputState GuiInputCopy;

// The scripted pointer.
struct GuiCursorMotionState {
  int32_t control;      // GuiCursorControl
  int32_t inputBlock;   // GuiInputBlock
  MousePoint pos;       // GuiCursorPos
  uint32_t word;        // kind bits 0..15, done bits 16..31
  int32_t startX, startY, targetX, targetY;
  int32_t step, total;  // total: steps for kinds 1, 2, 4; pixels per tick for kind 16
};
extern GuiCursorMotionState GuiCursorMotion;

// The scripted button presses: 16 records, one value each, and the word
// (record i started: bit i; finished: bit 16 + i).
struct GuiInputScriptRecord {
  int32_t counter, phase, phaseCount, d[6];
};
constexpr int kGuiInputRecords = 16;
struct GuiInputScriptState {
  GuiInputScriptRecord records[kGuiInputRecords];
  int32_t values[kGuiInputRecords];  // GuiInputScriptValue
  uint32_t word;
};
extern GuiInputScriptState GuiInputScript;

// Runs one command on a window; see the command codes in gui_commands.cpp.
// strings may be null for the commands that take none.
int ExecuteGuiCommand(int window, int command, const int32_t params[kGuiParamCount], char (*strings)[kGuiStringSize]);
// The battle's plain calls: the ints after the command (or, typed, the
// control number before it) go into GuiCommandParams.
int CallGuiCommand(int window, int command, int p0 = 0, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0,
                   int p6 = 0, int p7 = 0, int p8 = 0, int p9 = 0, int p10 = 0, int p11 = 0, int p12 = 0,
                   int p13 = 0, int p14 = 0, int p15 = 0);
int CallGuiCommandTyped(int window, int p0, int command, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0, int p5 = 0,
                        int p6 = 0, int p7 = 0, int p8 = 0, int p9 = 0, int p10 = 0, int p11 = 0, int p12 = 0,
                        int p13 = 0, int p14 = 0, int p15 = 0);
// The form the battle's hook takes: the first `count` ints (the rest 0).
int32_t RunGuiCommandFromParams(int32_t window, int32_t command, const int32_t* params, int count);

// One event on a control: 1 when handled.  Only the low byte of the event
// counts; *consumed (when given) grows by the arguments used.  args must hold
// at least 2 ints.
int HandleGuiControlEvent(int window, int control, int event, const int32_t* args, int* consumed);

// Once per script tick, after the contexts ran.
void UpdateGuiWindows();
// Takes the input copy as the update does, without running the input
// script (KeyReset).
void RetakeGuiInputCopy();
// Process start: windows, pointer motion, input script and copy all zero.
void ResetGuiWindows();

// Script command MenuCtrl.
void CmdMenuCtrl(const char* args);
