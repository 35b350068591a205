// System commands: the end of the program, message boxes, the window's
// system menu, the script's configuration slots and run-time settings, and
// the reset of the cursor and the pop-up event queue.
//
// Main thread only.
#pragma once

#include <cstdint>

struct ConfigSlot {
  int32_t first[16];
  char strings[16][256];
  int32_t second[16];
};
static_assert(sizeof(ConfigSlot) == 4224);
constexpr int kConfigSlotCount = 4;
// Never saved to any file.
extern ConfigSlot ConfigSlotTable[kConfigSlotCount];

// The master volume curve in hundredths of a decibel: entry 0 is -10000,
// entry v (1..100) is round(1000 * log2(v / 100)); -10000 outside 0..100.
int32_t MasterVolumeCurve(int32_t v);
// A 0..100 setting as the master volume the sound services take (0..100).
int32_t MasterVolumeFromSetting(int32_t v);

// What the system commands ask of the application.  A null member: the
// setting is only recorded (or, for the title, the caption is empty).
struct SystemHookTable {
  const char* (*gameTitle)();
  int (*isFullscreen)();
  void (*toggleFullscreen)();
  void (*setFullscreenSetting)(int on);
  // Steps per second of the update, single step and catch-up cap; high =
  // the raised process and main-thread priority.
  void (*setFrameTiming)(float step, float singleStep, float cap, int high);
  void (*setQuickSaveSetting)(int32_t v);
};
extern SystemHookTable SystemHooks;

// The frame-timing row of a CfgCtrl mode.
struct FrameTimingMode {
  float step, singleStep, cap;
  int high;
};
FrameTimingMode FrameTimingForMode(int32_t mode);

// MsgBox's pieces: the box type of a kind word, the text of a register
// string (escapes resolved, at most 1023 bytes), the result of a button.
unsigned MessageBoxTypeForKind(int32_t kind);
void ResolveMessageBoxText(const char* in, char* out, int cap);
int32_t MessageBoxResultCode(int button);

void CmdGameEnd(const char* args);
void CmdMsgBox(const char* args);
void CmdWinMenu(const char* args);
void CmdCfgCtrl(const char* args);
void CmdSysReset(const char* args);
