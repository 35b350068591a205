// Display, input and cursor commands, and the four operations the rest of the
// engine calls around them: the cursor kind, the cursor's visibility, the
// pointer warp (and ResetInputState, which lives with the input layer).
// Also the small argument reader the menu and system families share.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "script/vm/vm.h"

// ---- Cursor state ----------------------------------------------------------
// The script's cursor mode (Mouse); 0 = not shown unless forced.
extern int32_t CursorMode;
// 1 = shown whatever the other settings (Mouse 255/-255; the menus set it).
extern int32_t CursorForceVisible;
// What the pointer shows inside the client area: the system arrow or nothing.
enum CursorHandleKind : int32_t { kCursorNone = 0, kCursorArrow = 1 };
extern int32_t CursorHandle;
// Handed to SetCursorKind by SysReset and the snapshot restore; saved in the
// page snapshot, emptied by MouseReset.
constexpr int kCursorNameSize = 32;
extern char CursorName[kCursorNameSize];

// The cursor system and the system pointer's look, installed by the layers
// that own them.  A null member is "none": without a cursor system only the
// "_arrow_" cursor kind has an effect, and the pointer look is not changed.
struct CursorHooks {
  bool (*cursorSystemExists)();
  void (*setCursorMode)(int iconMode, int hardwareMode);
  void (*buildCursorImages)();
  void (*updateCursor)(int mode);
  void (*reset)();
  void (*loadCursorSurface)(int32_t surface, const char* picture, const char* tableScript, const char* tableLabel);
  // Fields 0..10 of frame `frame` of animation `animation`.
  void (*setAnimationFrame)(int32_t animation, int32_t frame, const int32_t fields[11]);
  void (*setBehaviours)(int32_t slot, const int32_t behaviours[4]);
  void (*setAnimation)(int32_t slot, int32_t animation, int32_t force);
  // The 4-byte field `field` of cursor effect slot `slot` (int or float), and
  // the slot's state word; null when out of range.
  void* (*slotField)(int32_t slot, int32_t field);
  int32_t* (*slotState)(int32_t slot);
  // The system pointer: SetCursor with the arrow or nothing.
  void (*setSystemCursor)(int32_t handle);
  // The engine draws the cursor itself: the system pointer and the device's
  // hardware cursor are hidden.
  void (*hideSystemCursors)();
};
extern CursorHooks TheCursorHooks;

// What the display commands ask of the GUI windows: KeyReset takes the GUI
// input copy again.  None: nothing.
extern void (*RetakeGuiInputHook)();

void SetCursorKind(const char* name);
void UpdateCursorVisibility(int force);
// Moves the system pointer to a game position; 1.
int SetMousePos(int x, int y);
// Empties the cursor state (process start, tests).
void ResetCursorState();
// The last visible / over-frame results of UpdateCursorVisibility, and the
// handle last handed to the system pointer.
struct CursorVisibilityState {
  int32_t lastVisible, lastOverFrame, lastSetCursor;
};
extern CursorVisibilityState CursorVisibility;

// CurCtrl 514's operation on a cursor slot's state word (0 set, 1 or,
// 2 and-not, 3 and, 16 add, 17 subtract, 18/34 multiply, 19 divide,
// 20 remainder, 35 unsigned divide; others keep it).  A zero divisor and
// INT_MIN / -1 give 0.
int32_t CursorStateOp(int32_t word, int32_t value, int32_t op);

// Installs the cursor's block (name, mode, forced flag) into the page
// snapshot; its restore hands the name to SetCursorKind.
void InstallCursorSnapshot();

// ---- Display commands -----------------------------------------------------
// A frame picture of up to 16 parts of w x h: n middle columns, m middle
// rows.  The plan lists the blits in drawing order (at most cap of them) and
// returns how many there are; cells that would start at or past limitX /
// limitY, and cells that end at or before x = 0 / y = 0, are left out (they
// would draw nothing), so the walk costs no more than the destination holds.
struct PartsFrameRequest {
  int32_t x, y, px, py, w, h;
  uint32_t mask;
  int32_t n, m;
  int32_t limitX, limitY;
};
struct PartsBlit {
  RECT src, dst;
};
int PlanPartsFrame(const PartsFrameRequest& request, PartsBlit* out, int cap);
// The same walk handing each blit to `emit`; returns the number of blits.
int ForEachPartsBlit(const PartsFrameRequest& request, void (*emit)(const PartsBlit& blit, void* context),
                     void* context);
// Draws the frame into the destination; the number of blits made (none
// unless both surfaces exist).
int DrawPartsFrame(int32_t dst, int32_t x, int32_t y, int32_t parts, int32_t px, int32_t py, int32_t w, int32_t h,
                   uint32_t mask, int32_t n, int32_t m);

// ---- Arguments ------------------------------------------------------------
// Reads up to n comma-separated numbers into v; an omitted trailing argument
// keeps the value v already holds.  Returns the text after them.
const char* ReadNumberArgs(const char* args, int32_t* v, int n);

// ---- Script commands --------------------------------------------------------
void CmdRedrawAll(const char* args);
void CmdForceNoDraw(const char* args);
void CmdPartsBuilt(const char* args);
void CmdKeyJump(const char* args);
void CmdKeyStsGet(const char* args);
void CmdKeyStsSet(const char* args);
void CmdExKeyStsGet(const char* args);
void CmdKeyMouse(const char* args);
void CmdKeyReset(const char* args);
void CmdMouse(const char* args);
void CmdMPos(const char* args);
void CmdMClip(const char* args);
void CmdMouseReset(const char* args);
void CmdCurCtrl(const char* args);
