// Hover image buttons: up to 16 sprite buttons whose image follows their
// state and the pointer.  Which button is under the pointer comes from a hit
// image whose pixels carry the button's code.  The hover mask lands in a
// register that the choice menus and the page-end wait also read, so a click
// on a button is not taken as a click on the text.
#pragma once

#include <cstdint>

constexpr int kMwbtButtonCount = 16;
struct MwbtButton {
  int32_t cell, baseImage, hitCell;
};
extern MwbtButton MwbtButtons[kMwbtButtonCount];

// Registers of the buttons.
constexpr int kRegMwbtAvailable = 220;
constexpr int kRegMwbtHoverMask = 224;  // MwbtHoverMask
constexpr int kRegMwbtPreviousHover = 225;
constexpr int kRegMwbtUnavailable = 226;
constexpr int kRegMwbtState2 = 227;
constexpr int kRegMwbtState3 = 228;

void ResetHoverButtons();
void CmdMWBTSet(const char* args);
void CmdMWBTUpdate(const char* args);
