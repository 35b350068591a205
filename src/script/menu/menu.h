// Choice menus: up to 32 items laid out by the script as cells, one frame of
// selection per Menu / SMenu line.  Two instances: Menu (kept in the page
// snapshot, follows the message window's hide and show) and SMenu (not
// saved, keeps the cursor shown while it runs).
//
// Main thread only (script tick).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kChoiceItemCount = 32;
constexpr int kChoiceIdMax = 16;

// Saved whole in the page snapshot (the Menu instance), in this order.
struct ChoiceMenu {
  int32_t cells[kChoiceItemCount];   // highlight cell of each item
  int32_t values[kChoiceItemCount];  // non-zero = the item takes part
  int32_t ids[kChoiceItemCount];     // further cells of the menu (16 used)
  int32_t idCount;                   // 0..16
  uint32_t status[kChoiceItemCount];
  int32_t rect[4];                   // left, top, right, bottom (exclusive)
};
static_assert(sizeof(ChoiceMenu) == 133 * 4, "ChoiceMenu is 133 words");
static_assert(offsetof(ChoiceMenu, status) == 97 * 4);

// Item status bits.
constexpr uint32_t kItemDefined = 0x80000000u;
constexpr uint32_t kItemDisabled = 0x40000000u;
constexpr uint32_t kItemAlwaysLit = 0x08000000u;
constexpr uint32_t kItemNoHighlight = 0x04000000u;
constexpr uint32_t kItemHovered = 0x00002000u;
constexpr uint32_t kItemLitNow = 0x00000800u;
constexpr uint32_t kItemFrameMark = 0x00000400u;

// Buttons the menus read.
constexpr uint32_t kChoiceDecideButtons = 0xC010u;
constexpr uint32_t kChoiceCancelButton = 0x20u;
constexpr uint32_t kChoicePrevButtons = 0x40000005u;
constexpr uint32_t kChoiceNextButtons = 0x8000000Au;
// The hover image buttons under the pointer (a register).
constexpr int kMwbtHoverMaskRegister = 224;

extern ChoiceMenu MenuChoiceMenu;
extern ChoiceMenu SMenuChoiceMenu;
// Per instance, not saved: reset by MenuInit, a decision, a cancel or a
// hide/show sync.
struct ChoiceMenuRun {
  int32_t firstFrameDone;
  int32_t pressedItem;  // -1 none; 255 = pressed over no item
};
extern ChoiceMenuRun MenuRun;
extern ChoiceMenuRun SMenuRun;

// Both instances back to their start (process start, tests).
void ResetChoiceMenus();

// One frame of selection.  Returns the item decided, -1 on cancel, -2 when
// undecided (the Menu line then waits unless flag 0x8000 asked for -2 in the
// register).  A count outside 1..32 does nothing (-2, no wait).
int32_t RunChoiceMenu(bool isMenu, int32_t count, int32_t resultRegister, uint32_t flags);

// The Menu instance's snapshot block (133 words) and its check.
void CaptureChoiceMenu(uint32_t* words);
bool ValidChoiceMenu(const uint32_t* words);
void RestoreChoiceMenu(const uint32_t* words);
// Installs the block into the page snapshot.
void InstallChoiceMenuSnapshot();

void CmdMenuInit(const char* args);
void CmdSetMenu(const char* args);
void CmdMenu(const char* args);
void CmdMenuCSet(const char* args);
void CmdMenuCReset(const char* args);
void CmdMenuStsGet(const char* args);
void CmdMenuStsSet(const char* args);
void CmdSetMenuRect(const char* args);
void CmdSMenuInit(const char* args);
void CmdSetSMenu(const char* args);
void CmdSMenu(const char* args);
void CmdSMenuCSet(const char* args);
void CmdSMenuCReset(const char* args);
void CmdSMenuStsGet(const char* args);
void CmdSMenuStsSet(const char* args);
