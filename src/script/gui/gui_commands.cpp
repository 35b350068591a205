// ExecuteGuiCommand: every window, control, pointer and input-script code.
// Indexes and counts from scripts and the battle are checked against the
// record: what lies outside it is neither read nor written.
#include <algorithm>
#include <cstring>

#include "script/display/display.h"
#include "script/gui/gui_internal.h"

using namespace gui;

namespace {

// bytes is the size of the whole field including the final zero, so a 32-byte name keeps at most
// 31 characters. The field is zeroed first, which leaves nothing of a longer old text; null text
// just clears it.
void CopyText(int32_t* ints, int bytes, const char* text) {
  char* dst = reinterpret_cast<char*>(ints);
  std::memset(dst, 0, bytes);
  if (!text) return;
  const size_t n = strnlen(text, bytes - 1);
  std::memcpy(dst, text, n);
}

// Copies up to `count` values into ints[first..] of a record of `size`
// ints; at most `avail` values are at hand.
void CopyValues(int32_t* ints, int size, int32_t first, int32_t count, const int32_t* values, int avail) {
  if (first < 0 || first >= size || count <= 0) return;
  // Cut to the room left in the record and to the parameters at hand: 10 values from int 283 of
  // the 285-int header store only 2.
  const int n = std::min({count, size - first, avail});
  std::memcpy(ints + first, values, sizeof(int32_t) * n);
}

// Returns the new value. An index outside the record also gives 0, which a caller cannot tell from
// a stored 0.
int32_t ChangeInt(int32_t* ints, int size, int32_t index, int32_t value, int32_t op) {
  if (index < 0 || index >= size) return 0;
  ints[index] = ApplyOp(ints[index], value, op);
  return ints[index];
}

// The result of the operation is only tested; the record keeps its old value.
int32_t TestInt(const int32_t* ints, int size, int32_t index, int32_t value, int32_t op, int32_t test) {
  if (index < 0 || index >= size) return 0;
  return ApplyTest(ApplyOp(ints[index], value, op), test);
}

// Condition 1 holds when v shares a bit with p2, condition 2 when v has a bit outside p2. An
// unknown condition holds, so the lock level is then raised regardless of v.
bool LockConditionHolds(int32_t v, int32_t p2, int32_t cond) {
  switch (cond) {
    case 1: return (U(v) & U(p2)) != 0;
    case 2: return (U(v) & ~U(p2)) != 0;
    case 240: return v == p2;
    case 241: return v != p2;
    case 242: return v > p2;
    case 243: return v >= p2;
    case 244: return v < p2;
    case 245: return v <= p2;
    default: return true;
  }
}

// The level sits in bits 8 to 11, so it must be 0..15; a larger one would spill into the flags
// above.
void SetLockLevel(GuiWindow& w, int level) {
  w.h[kGwFlags] = static_cast<int32_t>((U(w.h[kGwFlags]) & ~kGuiLockMask) | (U(level) << 8));
}

// Works on every defined window, not just the one named in the command. p[0] above 0 raises the
// level by one under condition p[3]; 0 lowers it by one and a negative value clears it, both only
// while header int p[1] is at most p[2].
void ChangeLockLevels(const int32_t* p) {
  for (GuiWindow& w : GuiWindowTable) {
    if (!(U(w.h[kGwFlags]) & kGuiDefined)) continue;
    const int32_t idx = p[1];
    const int32_t v = idx >= 0 && idx < kGuiHeaderInts ? w.h[idx] : 0;
    const int level = LockLevel(w);
    if (p[0] > 0) {
      if (LockConditionHolds(v, p[2], p[3]) && level < 15) SetLockLevel(w, level + 1);
    } else if (v <= p[2]) {
      SetLockLevel(w, p[0] == 0 ? std::max(level - 1, 0) : 0);
    }
  }
}

// The low half holds the requested bits, the high half the finished ones. 0x00030003 is done,
// 0x00010003 is not, and a word with no request counts as done.
bool MotionDone(uint32_t word) {
  const uint32_t kind = word & 0xFFFF;
  return kind == 0 || kind == (word >> 16);
}

// p[1] picks the target: 0..15 sets that record and restarts it, -1 sets records 0 to 4 from the
// preset, and any other number changes only the word.
void SetInputScript(const int32_t* p) {
  // Replaces the started and finished bits of all records, not only those of the record set below.
  GuiInputScript.word = U(p[0]);
  const int32_t r = p[1];
  if (r >= 0 && r < kGuiInputRecords) {
    GuiInputScriptRecord& rec = GuiInputScript.records[r];
    GuiInputScript.values[r] = p[2];
    rec.counter = rec.phase = 0;
    rec.phaseCount = p[3];
    for (int i = 0; i < 6; ++i) rec.d[i] = p[4 + i];
    return;
  }
  if (r != -1) return;
  // The press preset: a press of the buttons in p2 after p4 ticks, held for
  // p5 (and the repeat records timed by all of p4..p9).
  const int32_t n = p[3];
  // Number of times the p[8], p[9] pair is run through: 6 or 7 phases give 1, 8 give 2.
  const int32_t m = n >= 6 ? (n - 4) / 2 : 0;
  // Time after the first press and hold. With n = 8 and p[4..9] = 10, 3, 5, 2, 4, 1 it is 5 + 2 +
  // (4 + 1) * 2 = 17, so record 1 gets d[0] = 30 and record 2 gets d[1] = 20. The sums are
  // unsigned so that huge script values wrap instead of overflowing a signed int.
  const uint32_t tail = (n > 3 ? U(p[6]) + U(p[7]) : 0u) + (U(p[8]) + U(p[9])) * U(m);
  for (int i = 0; i < 5; ++i) {
    GuiInputScriptRecord& rec = GuiInputScript.records[i];
    std::memset(&rec, 0, sizeof rec);
    GuiInputScript.values[i] = p[2];
  }
  GuiInputScriptRecord* rec = GuiInputScript.records;
  rec[0].phaseCount = std::min(n, 2);
  rec[0].d[0] = p[4];
  rec[0].d[1] = 1;
  rec[1].phaseCount = n > 1 ? 2 : 0;
  rec[1].d[0] = static_cast<int32_t>(U(p[4]) + U(p[5]) + tail);
  rec[1].d[1] = 1;
  rec[2].phaseCount = std::min(n, 2);
  rec[2].d[0] = p[4];
  rec[2].d[1] = static_cast<int32_t>(U(p[5]) + tail);
  for (int i = 3; i < 5; ++i) {
    rec[i].phaseCount = n;
    for (int k = 0; k < 6; ++k) rec[i].d[k] = p[4 + k];
  }
}

int32_t ReadInputScript(const int32_t* p) {
  const int32_t r = p[1];
  switch (p[0]) {
    case 0: return static_cast<int32_t>(GuiInputScript.word);
    case 1: return r >= 0 && r < kGuiInputRecords ? GuiInputScript.values[r] : 0;
    case 2:
      if (r < 0 || r >= kGuiInputRecords || p[2] < 0 || p[2] >= 9) return 0;
      // Reads the record as nine ints in declaration order, so 0 is counter and 3 is d[0].
      // Changing GuiInputScriptRecord changes what scripts read.
      return reinterpret_cast<const int32_t*>(&GuiInputScript.records[r])[p[2]];
    default: return 0;
  }
}

int32_t ReadMotion(const int32_t* p) {
  const GuiCursorMotionState& m = GuiCursorMotion;
  const bool second = p[1] != 0;
  switch (p[0]) {
    case 0: return static_cast<int32_t>(m.word);
    case 1: return second ? m.startY : m.startX;
    case 2: return second ? m.targetY : m.targetX;
    case 3: return second ? m.total : m.step;
    default: return 0;
  }
}

// p[0] is the control number, so the arguments start at p[1], one place later than in the matching
// window commands.
int ControlCommand(GuiWindow& w, int command, const int32_t* p, char (*strings)[kGuiStringSize]) {
  const int32_t c = p[0];
  if (c < 0 || c >= kGuiControlCount) return 0;
  GuiControl& ctl = w.controls[c];
  int32_t* v = ctl.v;
  switch (command) {
    case 4096:
      v[kGcNumber] = c;
      v[kGcType] = p[1];
      // The defined bit is forced on whatever flags the script passes. Name, text, looks and
      // bindings are not reset and keep their earlier contents.
      v[kGcFlags] = static_cast<int32_t>(U(p[2]) | kGuiDefined);
      v[kGcState] = 0;
      v[kGcCell] = p[3];
      for (int i = 0; i < 4; ++i) v[kGcValueA + i] = p[4 + i];
      return 0;
    case 4097: CopyText(v + kGcName, 32, strings ? strings[0] : nullptr); return 0;
    case 4098: CopyText(v + kGcText, 256, strings ? strings[0] : nullptr); return 0;
    case 4112: return ChangeInt(v, kGuiControlInts, p[1], p[2], p[3]);
    case 4113: CopyValues(v, kGuiControlInts, p[1], p[2], p + 3, kGuiParamCount - 3); return 0;
    case 4114: return TestInt(v, kGuiControlInts, p[1], p[2], p[3], p[4]);
    case 4115: {
      // A control counts as enabled or visible only when its window is too.
      const bool enabled = Enabled(w.h[kGwFlags]) && Enabled(v[kGcFlags]);
      const bool visible = Visible(w.h[kGwFlags], w.h[kGwState]) && Visible(v[kGcFlags], v[kGcState]);
      return TriState(p[1], enabled) && TriState(p[2], visible);
    }
    case 4128: v[kGcFrame] = v[kGcFrameCounter] = 0; return 0;
    default: return 0;
  }
}

}  // namespace

// params must hold all kGuiParamCount ints, since the copying commands can read up to the last
// one. A bad window, a bad index and an unknown command all return 0.
int ExecuteGuiCommand(int window, int command, const int32_t params[kGuiParamCount],
                      char (*strings)[kGuiStringSize]) {
  if (window < 0 || window >= kGuiWindowCount || !params) return 0;
  GuiWindow& w = GuiWindowTable[window];
  const int32_t* p = params;
  switch (command) {
    case 0:
      w.h[kGwNumber] = window;
      w.h[kGwValue] = p[0];
      w.h[kGwFlags] = static_cast<int32_t>(U(p[1]) | kGuiDefined);
      w.h[kGwState] = 0;
      w.h[kGwCell] = p[2];
      for (int i = 0; i < 4; ++i) w.h[kGwExtra + i] = p[3 + i];
      return 0;
    case 1: CopyText(w.h + kGwName, 32, strings ? strings[0] : nullptr); return 0;
    case 2: CopyText(w.h + kGwText, 260, strings ? strings[0] : nullptr); return 0;
    case 3:
      // A slot outside 0..7 would write past the labels.
      if (p[0] < 0 || p[0] >= 8 || !strings) return 0;
      // Slot 7 ends the labels at int 157 + 8 * 16 = 285, exactly the end of the header. This
      // command needs two strings: the script name and the label.
      CopyText(w.h + kGwScripts + p[0] * 8, 32, strings[0]);
      CopyText(w.h + kGwLabels + p[0] * 16, 64, strings[1]);
      return 0;
    case 16: return ChangeInt(w.h, kGuiHeaderInts, p[0], p[1], p[2]);
    case 17: CopyValues(w.h, kGuiHeaderInts, p[0], p[1], p + 2, kGuiParamCount - 2); return 0;
    case 18: return TestInt(w.h, kGuiHeaderInts, p[0], p[1], p[2], p[3]);
    case 19: return TriState(p[0], Enabled(w.h[kGwFlags])) && TriState(p[1], Visible(w.h[kGwFlags], w.h[kGwState]));
    case 24: ChangeLockLevels(p); return 0;
    case 4096:
    case 4097:
    case 4098:
    case 4112:
    case 4113:
    case 4114:
    case 4115:
    case 4128: return ControlCommand(w, command, p, strings);
    case 4352:
      if (p[0] < 0 || p[0] >= kGuiControlCount) return 0;
      return HandleGuiControlEvent(window, p[0], p[1], p + 2, nullptr);
    case 8192:
      // The scripted pointer starts at the real one only when control is switched on; repeating
      // the command while it is on does not move it.
      if (GuiCursorMotion.control == 0 && p[0] != 0) GuiCursorMotion.pos = MousePosition;
      GuiCursorMotion.control = p[0];
      GuiCursorMotion.inputBlock = p[1];
      return 0;
    case 8208:
      GuiCursorMotion.startX = MousePosition.x;
      GuiCursorMotion.startY = MousePosition.y;
      // The new word also replaces the finished bits, so a p[0] with only low bits starts a motion
      // that is not yet done.
      GuiCursorMotion.word = U(p[0]);
      GuiCursorMotion.targetX = p[1];
      GuiCursorMotion.targetY = p[2];
      GuiCursorMotion.total = p[3];
      GuiCursorMotion.step = 0;
      return 0;
    case 8209: return ReadMotion(p);
    case 8210: return MotionDone(GuiCursorMotion.word);
    case 8211: {
      MouseStateRecord s{};
      GetMouseState(&s);
      // Fullscreen uses screen coordinates, a window uses client ones; without the hook the game
      // counts as windowed.
      const bool full = InputHooks.isFullscreen && InputHooks.isFullscreen();
      MousePosition = full ? MousePoint{s.screenX, s.screenY} : MousePoint{s.clientX, s.clientY};
      return 0;
    }
    case 8224: SetInputScript(p); return 0;
    case 8225: return ReadInputScript(p);
    // The input script's word has the same split into started and finished halves as the
    // pointer's, so one test serves both.
    case 8226: return MotionDone(GuiInputScript.word);
    default: return 0;
  }
}
