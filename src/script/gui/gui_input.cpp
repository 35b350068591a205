// The scripted pointer, the input copy and the scripted button presses.
#include <cmath>
#include <cstring>

#include "script/display/display.h"
#include "script/gui/gui_internal.h"

using namespace gui;

namespace {

// (a × s + b × t) / d rounded toward zero; the products of the constant
// speed's distances can pass 64 bits.
int32_t Blend(int64_t a, int32_t s, int64_t b, int32_t t, int64_t d) {
  const __int128 v = (static_cast<__int128>(a) * s + static_cast<__int128>(b) * t) / d;
  return static_cast<int32_t>(static_cast<int64_t>(v));
}

// One step of the motion toward the target.  A motion without steps (total
// 0, or a negative speed that never arrives) ends at the target at once.
void StepMotion() {
  GuiCursorMotionState& m = GuiCursorMotion;
  // The low half of the word is the kind and the high half the done mark, which is the kind
  // shifted up by 16 (kind 2 ends with 0x20000). Equal halves mean the motion is over and the
  // position stays.
  const uint32_t kind = m.word & 0xFFFF;
  if (kind == 0 || kind == (m.word >> 16)) return;
  MousePoint& pos = m.pos;
  const int64_t n = m.total;
  auto finish = [&](uint32_t done) {
    m.word |= done;
    pos = {m.targetX, m.targetY};
  };
  switch (kind) {
    case 1:
      // The step is counted before it is used, so the first call already moves: from 0 to 100 in 4
      // steps gives 25, 50, 75 and 100.
      if (m.step < n) {
        const int64_t i = ++m.step;
        pos = {Blend(n - i, m.startX, i, m.targetX, n), Blend(n - i, m.startY, i, m.targetY, n)};
      }
      if (m.step >= n) finish(0x10000);
      break;
    case 2:
    case 4: {
      // Tested first because n divides the angle below.
      if (n <= 0 || m.step >= n) {
        finish(kind == 2 ? 0x20000 : 0x40000);
        break;
      }
      const int64_t i = ++m.step;
      int64_t w, d;
      if (kind == 2) {
        // Kind 2 weights the target by a sine out of 0x10000, kind 4 by 0x10000 minus a cosine out
        // of 0x20000. The last step ends in finish, which sets the exact target whatever rounding
        // the fixed-point weights had.
        w = SinFixed(static_cast<int>(i * 0x4000 / n));
        d = 0x10000;
      } else {
        w = 0x10000 - int64_t{CosFixed(static_cast<int>(i * 0x8000 / n))};
        d = 0x20000;
      }
      pos = {Blend(d - w, m.startX, w, m.targetX, d), Blend(d - w, m.startY, w, m.targetY, d)};
      if (i >= n) finish(kind == 2 ? 0x20000 : 0x40000);
      break;
    }
    case 16: {
      const double dx = static_cast<double>(m.targetX) - m.startX, dy = static_cast<double>(m.targetY) - m.startY;
      // For kind 16 total is a distance per step, not a number of steps. From (0,0) to (30,40) D
      // is 50; at 20 per step the first position is (12,16) and the third step, at 60, finishes.
      // With D = 0 the test d < D fails, so Blend does not divide by zero.
      const int64_t D = static_cast<int64_t>(std::sqrt(dx * dx + dy * dy));
      if (m.total < 0) {
        finish(0x100000);
        break;
      }
      ++m.step;
      const int64_t d = int64_t{m.total} * m.step;
      if (d < D) pos = {Blend(D - d, m.startX, d, m.targetX, D), Blend(D - d, m.startY, d, m.targetY, D)};
      else finish(0x100000);
      break;
    }
    default: break;
  }
}

// The first four phases have their own durations; later ones alternate between d[4] for even and
// d[5] for odd phases. Since odd phases press, these two act as the gap and press lengths of a
// repeat.
int32_t Duration(const GuiInputScriptRecord& r) {
  if (r.phase < 4) return r.d[r.phase];
  return r.d[(r.phase & 1) ? 5 : 4];
}

void ApplyRecord(int i, int32_t value) {
  GuiInputState& c = GuiInputCopy;
  const uint32_t bits = U(value);
  // The array order is the record numbering: records 0 to 8 carry a bit mask for the field at
  // their index, so reordering it changes what scripts press.
  uint32_t* masks[9] = {&c.buttonsPressed, &c.buttonsReleased, &c.buttonsHeld, &c.buttonsRepeatA, &c.buttonsRepeatB,
                        &c.mousePressed,   &c.mouseReleased,   &c.mouseHeld,   &c.mouseRepeat};
  if (i < 9) {
    *masks[i] |= bits;
    return;
  }
  // From record 10 on the value is a key slot, not a mask, and must be in range because it indexes
  // the key arrays. Record 9 does nothing.
  if (i == 9 || value < 0 || value >= kKeySlotCount) return;
  uint8_t* keys = (i == 10 || i == 13) ? c.keyPressed : (i == 11 || i == 14) ? c.keyReleased : c.keyHeld;
  keys[value] = 0x80;
}

void RunInputScript() {
  GuiInputScriptState& s = GuiInputScript;
  for (int i = 0; i < kGuiInputRecords; ++i) {
    GuiInputScriptRecord& r = s.records[i];
    // Bit i of the word starts record i and bit 16 + i marks it done; clearing the low bit pauses
    // a record with its phase and counter kept.
    if (!(s.word >> i & 1) || (s.word >> (16 + i) & 1) || r.phase >= r.phaseCount) continue;
    // A phase of duration 0 or less lasts one tick, so that a record always
    // comes to its end.
    if (++r.counter >= Duration(r)) {
      r.counter = 0;
      if (++r.phase >= r.phaseCount) s.word |= 1u << (16 + i);
    }
  }
  // Runs after the advance, so the tick that enters an odd phase already presses. With two phases
  // of durations 2 and 3, ticks 2, 3 and 4 press and tick 5 ends the record. Only the phase is
  // tested here, not the start and done bits.
  for (int i = 0; i < kGuiInputRecords; ++i)
    if (s.records[i].phase & 1) ApplyRecord(i, s.values[i]);
}

}  // namespace

namespace gui {

void MovePointer() {
  if (GuiCursorMotion.control == 0) {
    MouseKeyMode &= ~0x80000000u;
    return;
  }
  // The high bit of MouseKeyMode is set for as long as a control number is present, even after the
  // motion has ended, and is cleared once the number is 0.
  MouseKeyMode |= 0x80000000u;
  StepMotion();
  const MousePoint p = GuiCursorMotion.pos;
  // MousePosition is updated here as well, because TakeInputCopy reads it right afterwards in the
  // same tick.
  if (p.x != MousePosition.x || p.y != MousePosition.y) {
    MousePosition = p;
    SetMousePos(p.x, p.y);
  }
}

void TakeInputCopy(bool runScript) {
  GuiInputState& c = GuiInputCopy;
  c.mousePos = MousePosition;
  if (GuiCursorMotion.inputBlock == 0) {
    std::memcpy(c.keyHeld, KeyHeld, sizeof c.keyHeld);
    std::memcpy(c.keyPressed, KeyPressed, sizeof c.keyPressed);
    std::memcpy(c.keyReleased, KeyReleased, sizeof c.keyReleased);
    c.mousePressed = MouseButtonMasks.pressed;
    c.mouseReleased = MouseButtonMasks.released;
    c.mouseHeld = MouseButtonMasks.held;
    c.mouseRepeat = MouseButtonMasks.repeat;
    c.buttonsPressed = ButtonsPressed;
    c.buttonsReleased = ButtonsReleased;
    c.buttonsHeld = ButtonsHeld;
    c.buttonsRepeatA = ButtonsRepeatA;
    c.buttonsRepeatB = ButtonsRepeatB;
    return;
  }
  // The pointer position is kept across the clearing, so hit tests go on while the real keys and
  // buttons are blocked. The script then adds its presses to an empty state.
  const MousePoint pos = c.mousePos;
  std::memset(&c, 0, sizeof c);
  c.mousePos = pos;
  if (runScript) RunInputScript();
}

}  // namespace gui

// Passes false so that an extra copy within a tick does not advance the script's counters. While
// input is blocked, the copy it leaves has no scripted presses.
void RetakeGuiInputCopy() { TakeInputCopy(false); }
