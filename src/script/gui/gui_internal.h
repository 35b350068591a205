// What the GUI window files share among themselves.
#pragma once

#include <cstdint>

#include "script/gui/gui.h"

namespace gui {

inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
inline bool Has(int32_t word, uint32_t bits) { return (U(word) & bits) == bits; }
inline int LockLevel(const GuiWindow& w) { return static_cast<int>((U(w.h[kGwFlags]) >> 8) & 0xF); }
inline bool Enabled(int32_t flags) { return Has(flags, kGuiDefined | kGuiEnabled) && !(U(flags) & kGuiDisabled); }
inline bool Visible(int32_t flags, int32_t state) { return (U(flags) & kGuiDefined) && !(U(state) & kGuiHidden); }

// A link that names no control of the window stands for the control itself.
inline int LinkOf(const GuiControl& c, int self) {
  const int32_t l = c.v[kGcLink];
  return l >= 0 && l < kGuiControlCount ? l : self;
}

// The hit image's cell-table index: the next one for type 501, and for type
// 502 while value A0 is 1.
inline int32_t HitCellIndex(const int32_t* v) {
  const int32_t t = v[kGcType];
  const bool next = t == 501 || (t == 502 && v[kGcValueA] == 1);
  return static_cast<int32_t>(U(v[kGcHitCellIndex]) + (next ? 1u : 0u));
}

// The value ops of the int commands (0 set, 1 or, 2 and-not, 3 and, 4 xor,
// 16 add, 17 subtract, 18/34 multiply, 19/20 signed divide and remainder,
// 35 unsigned divide; any other leaves the value).  Wrapping arithmetic; a
// zero divisor and INT_MIN / -1 give 0.
int32_t ApplyOp(int32_t value, int32_t operand, int32_t op);
// 240 == 0, 241 != 0, 242 > 0, 243 >= 0, 244 < 0, 245 <= 0 give 1 or 0; any
// other code gives the value.
int32_t ApplyTest(int32_t value, int32_t test);
// The tri-state test of codes 19 and 4115: p > 0 wants it on, 0 off, < 0 either.
inline bool TriState(int32_t p, bool on) { return p < 0 || (p > 0 ? on : !on); }

// Plays the interface sounds.
void PlayDecideSound();
void PlayCancelSound();
void PlayMoveSound();

// Moves the pointer to the centre of a control's cell (of its hit image
// when it has one).
void MovePointerToControl(int window, int control);

// Steps 1 and 2 of the update: the scripted pointer, then the input copy
// (with the scripted presses while the input is blocked).
void MovePointer();
void TakeInputCopy(bool runScript);

}  // namespace gui
