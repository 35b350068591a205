// Text input fields: the IMMCtrl command steers the input method's wishes,
// defines up to four fields drawn into text windows, edits the active one
// with committed IME text and the editing keys, shows the composition inline
// at the caret, and hands the text and caret back through registers.
// Main thread only; nothing here is saved in a page snapshot.
#pragma once

#include <cstdint>

constexpr int kTextInputFieldCount = 4;
constexpr int kTextInputBytes = 1024;
constexpr int kTextInputColourEntries = 8;

// Ints: 0 bound cell, 1 maximum length in bytes (also the layout's break
// limit), 2 line width in bytes, 3 text size row, 4 glyph width, 5 glyph
// height, 6 pitch (advance of two bytes), 7 line height, 8 and 9 shadow modes
// a and b, 10 character-effect code; a negative size or metric comes from
// the size row.
struct TextInputCaret {
  int32_t column, line, atEnd;
};
struct TextInputField {
  int32_t ints[16];
  char text[kTextInputBytes];
  // {glyph, box, shadow, outline, second decoration}; entry 7 colours the
  // text, entries 0..4 the composition's display segments 0..4.
  int32_t colours[kTextInputColourEntries][5];
  TextInputCaret caret, displayCaret;
};
extern TextInputField TextInputFields[kTextInputFieldCount];
extern int32_t ActiveTextField;

// Result flags of an input step: Tab, Return and Esc finish; no editing.
constexpr int32_t kImeInputTab = 0x1, kImeInputReturn = 0x10, kImeInputEsc = 0x10000000;
constexpr int32_t kImeInputDisplayOnly = static_cast<int32_t>(0x80000000u);

// One input step of the active field; the finishing key's result, else 0.
int32_t ProcessImeInput(int32_t flags, int32_t* caretX, int32_t* caretY);
void ResetTextInputFields();

void CmdIMMCtrl(const char* args);
