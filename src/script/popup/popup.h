// Pop-up command menus: 16 small menus of up to four items that the engine
// drives through a queue of events, once per update step, outside the
// scripts' flow.  The window's Close opens menu 1; a second Close while it is
// shown quits.  Nothing of them is saved.
//
// Main thread only.
#pragma once

#include <cstdint>

constexpr int kPopupMenuCount = 16;
constexpr int kPopupMenuInts = 256;   // 16 rows of 16
constexpr int kPopupItemMax = 4;
constexpr int kPopupQueueMax = 16;

// Event word: type in bits 0..7, menu in bits 8..15, the rest the script's.
enum PopupEventType : uint32_t {
  kPopupClose = 0,
  kPopupOpen = 1,
  kPopupCloseFrom = 240,
  kPopupQuitWithVoice = 241,
  kPopupThumbnailJump = 242,
  kPopupQuit = 255,
};

// Menu flags (int 0).
constexpr uint32_t kPopupEnabled = 0x80000000u;
constexpr uint32_t kPopupShown = 0x40000000u;
constexpr uint32_t kPopupHidesLater = 0x08000000u;
constexpr uint32_t kPopupBlocksLater = 0x04000000u;
constexpr uint32_t kPopupHoldsInput = 0x02000000u;
constexpr uint32_t kPopupOneEvent = 0x01000000u;
constexpr uint32_t kPopupMoveSound = 0x00040000u;
constexpr uint32_t kPopupCancelSound = 0x00020000u;
constexpr uint32_t kPopupOkSound = 0x00010000u;
constexpr uint32_t kPopupWarpOnOpen = 0x00000200u;
constexpr uint32_t kPopupAtPointer = 0x00000100u;
constexpr uint32_t kPopupSavedForce = 0x00000080u;

// Menu m, int i (row i / 16, column i % 16).
extern int32_t PopupMenuTable[kPopupMenuCount][kPopupMenuInts];
struct PopupEventQueue {
  uint32_t events[kPopupQueueMax];
  int32_t count;
};
extern PopupEventQueue PopupEvents;

// What the pop-up menus hand upward: the exit voice the quit plays, and the
// save thumbnail.  None: nothing.
struct PopupHookTable {
  void (*setExitVoice)(int32_t value);
  void (*captureSaveThumbnail)();
};
extern PopupHookTable PopupHooks;

// The one access path to the table and the queue (a = menu, b = row or index;
// p the values or the event):
//   0 zero all; 1 row b of menu a := p[0..15]; 2 column p[0] of row b;
//   16 remove menu a's events (all for a < 0); 17 count them; 18 select one;
//   19 insert p[0]; 20 replace the selected by p[0]; 21 delete the selected;
//   240 empty the queue.  Out-of-range menus, rows and columns do nothing (0).
int32_t OperatePopupMenus(int op, int a, int b, int32_t* p);
// Handles the queued events and, with inputActive, the pointer, the keys and
// the buttons.  Bit 0: a shown menu among 1..15 holds the input.
uint32_t UpdatePopupMenus(int inputActive);

// The application's two forms: column 0 of row `value` of a menu (op 2), and
// an event put at the head of the queue (op 19 with a = b = -1).
uint32_t OperatePopupMenus(int operation, int menu, int value);
void QueuePopupEvent(uint32_t event);

void CmdExCmdCtrl(const char* args);
