// UpdateGuiWindows: once per script tick, after the contexts ran.
#include <cstring>

#include "script/cell/cell.h"
#include "script/gui/gui_internal.h"
#include "script/vm/vm.h"
#include "shell/core/checked.h"

using namespace gui;

namespace {

// What a control type does: hit test, hover mark with look, animated looks.
struct TypeTraits {
  // hit lets SecondPass run HitTest, hover lets it set the hover mark and look bits, and animated
  // lets AnimateLooks drive the cell. Bindings depend on none of them, so a type with all three
  // false can still fire events.
  bool hit, hover, animated;
};
TypeTraits TraitsOf(int32_t type) {
  switch (type) {
    case 2: case 3: case 101: case 102: case 103: case 104: case 201: case 202: case 203:
    case 99: case 501: case 502: return {true, true, true};
    case 204: case 301: case 302: return {true, false, false};
    case 401: return {true, true, false};
    default: return {false, false, false};
  }
}

void ClearBits(int32_t& word, uint32_t bits) { word = static_cast<int32_t>(U(word) & ~bits); }
void SetBits(int32_t& word, uint32_t bits) { word = static_cast<int32_t>(U(word) | bits); }

// A cell id the hide and show requests touch: > 0 and existing.
SpriteObject* RequestCell(int32_t id) {
  if (id <= 0 || id >= CellCount || !LookupSpriteCell(id)) return nullptr;
  return SpriteObjectTable[id];
}

void HideCell(SpriteObject* o) {
  ScriptContext& c = o->context;
  // Hides nest up to three deep, each saving the count it replaces. At full depth nothing more is
  // saved, but the cell is hidden all the same.
  if (c.hideDepth < 3) c.hideStack[c.hideDepth++] = o->draw.visibleCount;
  o->draw.visibleCount = -1;
}
// A value set while hidden goes into the saved one, and the cell stays hidden.
void KeepCellHidden(SpriteObject* o) {
  if (o->draw.visibleCount == -1) return;
  ScriptContext& c = o->context;
  // If a script sets the count to 1 while the cell is hidden, 1 replaces the top saved count and
  // the cell returns to -1; the next ShowCell then gives 1.
  if (c.hideDepth > 0 && c.hideDepth <= 3) c.hideStack[c.hideDepth - 1] = o->draw.visibleCount;
  o->draw.visibleCount = -1;
}
void ShowCell(SpriteObject* o) {
  ScriptContext& c = o->context;
  if (c.hideDepth > 0 && c.hideDepth <= 3) o->draw.visibleCount = c.hideStack[--c.hideDepth];
}

void ServeRequests(GuiWindow& w) {
  int32_t& flags = w.h[kGwFlags];
  int32_t& state = w.h[kGwState];
  if (U(flags) & kGuiStartRequest) {
    // Bits 16 to 19 choose one of eight script and label pairs, stored as 32 and 64 bytes inside
    // the window's words. The local buffers are one byte longer, so a name that fills its field is
    // still terminated.
    const int k = (U(flags) >> 16) & 0xF;
    if (k < 8) {
      char file[33] = {}, label[65] = {};
      std::memcpy(file, w.h + kGwScripts + k * 8, 32);
      std::memcpy(label, w.h + kGwLabels + k * 16, 64);
      if (file[0] && label[0]) StartCellScript(w.h[kGwCell], file, label, 0);
      ClearBits(flags, kGuiStartRequest);
      ClearBits(state, 0xF0000);
    }
  }
  if (U(flags) & kGuiHideRequest) {
    // A repeated hide request must not push the counts again, or one show would no longer undo it.
    // Controls without a usable cell get no hidden mark.
    if (!(U(state) & kGuiHidden)) {
      if (SpriteObject* o = RequestCell(w.h[kGwCell])) HideCell(o);
      SetBits(state, kGuiHidden);
      for (GuiControl& c : w.controls)
        if (SpriteObject* o = RequestCell(c.v[kGcCell])) {
          HideCell(o);
          SetBits(c.v[kGcState], kGuiHidden);
        }
    }
    ClearBits(flags, kGuiHideRequest);
  }
  // Runs each tick the window stays hidden, and before the show request, so a count set in the
  // meantime is saved before ShowCell takes it back.
  if (U(state) & kGuiHidden) {
    if (SpriteObject* o = RequestCell(w.h[kGwCell])) KeepCellHidden(o);
    for (GuiControl& c : w.controls)
      if (U(c.v[kGcState]) & kGuiHidden)
        if (SpriteObject* o = RequestCell(c.v[kGcCell])) KeepCellHidden(o);
  }
  if (U(flags) & kGuiShowRequest) {
    if (U(state) & kGuiHidden) {
      if (SpriteObject* o = RequestCell(w.h[kGwCell])) ShowCell(o);
      ClearBits(state, kGuiHidden);
    }
    // Outside the test of the window's own hidden bit, so controls marked hidden while the window
    // is not are shown too. If hide and show come in the same tick, show is served last and wins.
    for (GuiControl& c : w.controls)
      if (U(c.v[kGcState]) & kGuiHidden) {
        if (SpriteObject* o = RequestCell(c.v[kGcCell])) ShowCell(o);
        ClearBits(c.v[kGcState], kGuiHidden);
      }
    ClearBits(flags, kGuiShowRequest);
  }
}

// The first pass: this tick's marks and hit data start empty.
void ClearControls(GuiWindow& w, bool* wasHovered) {
  // The hover bits are all read before any is cleared, because a sharing control looks at its
  // linked control, which may come earlier in the table.
  bool own[kGuiControlCount];
  for (int i = 0; i < kGuiControlCount; ++i) own[i] = U(w.controls[i].v[kGcState]) & kGcsHovered;
  for (int i = 0; i < kGuiControlCount; ++i) {
    int32_t* v = w.controls[i].v;
    wasHovered[i] = own[i] || ((U(v[kGcFlags]) & kGcfShare) && own[LinkOf(w.controls[i], i)]);
    // 0x1000000 and 0x2000000 form the look field that SecondPass fills again.
    ClearBits(v[kGcState], 0x1 | 0x2 | 0x8 | 0x100 | 0x200 | 0x1000000 | 0x2000000 | 0x10000000);
    std::memcpy(v + kGcPrevious, v + kGcHitData, 4 * sizeof(int32_t));
    v[kGcHitColour] = 0;
    // -1 stands for no data, since 0 is a valid colour part or offset.
    v[kGcHitData] = v[kGcHitData + 1] = v[kGcHitData + 2] = -1;
  }
}

int32_t TruncSat(double d) { return checked::SatInt(d); }

// The hit colour under the pointer, read from the hit image when the
// control has one (the cell itself is left as it was).
uint32_t ReadHitColour(const int32_t* v) {
  const int32_t id = v[kGcCell];
  if (v[kGcHitSurface] < 1) return GetCellPixelUnderMouse(id) & 0xFFFFFF;
  CellDrawParams* cell = LookupSpriteCell(id);
  // The caller must have found the cell, as it is not tested here. The saved copy undoes both the
  // surface and the rectangle that the hit image needed.
  const CellDrawParams saved = *cell;
  cell->srcSurface = v[kGcHitSurface];
  SetCellFromCellTable(id, HitCellIndex(v), -1);
  const uint32_t hit = GetCellPixelUnderMouse(id) & 0xFFFFFF;
  *cell = saved;
  return hit;
}

void HitTest(int32_t* v, const CellDrawParams* cell, bool* stop) {
  uint32_t hit = ReadHitColour(v);
  const uint32_t f = U(v[kGcFlags]);
  // Positive, so the hover test > 0 accepts it, while its low 24 bits are 0 and the stored colour
  // parts come out as 0.
  if (hit == 0 && (f & kGcfAlwaysOver)) hit = 0x7F000000;
  v[kGcHitColour] = static_cast<int32_t>(hit);
  if (hit == 0) return;
  if (f & kGcfStoreOffset) {
    // The offset is measured from the scaled cell position: pointer x 250, cell x 100 and scale 2
    // store 50. Values outside the int range are saturated.
    v[kGcHitData] = TruncSat(GuiInputCopy.mousePos.x - static_cast<double>(cell->x) * cell->positionScale);
    v[kGcHitData + 1] = TruncSat(GuiInputCopy.mousePos.y - static_cast<double>(cell->y) * cell->positionScale);
  } else {
    // A hit of 0x102030 stores 0x30, 0x20 and 0x10 in this order; a part whose flag is not set
    // keeps its -1.
    if (f & kGcfStoreBlue) v[kGcHitData] = hit & 0xFF;
    if (f & kGcfStoreGreen) v[kGcHitData + 1] = (hit >> 8) & 0xFF;
    if (f & kGcfStoreRed) v[kGcHitData + 2] = (hit >> 16) & 0xFF;
  }
  // Ends hit testing for the rest of this window, so lower-numbered controls take precedence.
  // Other windows are not affected.
  if (f & kGcfStopsHits) *stop = true;
}

uint32_t BindingMask(uint32_t cond) {
  const GuiInputState& c = GuiInputCopy;
  uint32_t m = 0;
  if (cond & 0x1000000) m |= c.buttonsPressed;
  if (cond & 0x2000000) m |= c.buttonsHeld;
  if (cond & 0x4000000) m |= c.buttonsRepeatA;
  if (cond & 0x8000000) m |= c.buttonsRepeatB;
  if (cond & 0x10000000) m |= c.buttonsReleased;
  return m;
}

bool MouseButtonHeld() {
  for (int slot : {kSlotMouseLeft, kSlotMouseRight, kSlotMouseMiddle, kSlotMouseExtra1, kSlotMouseExtra2})
    if (KeyHeld[slot] & 0x80) return true;
  return false;
}

// One object lives through a window's whole pass, which is how a binding of an earlier control can
// hold back those of later ones.
struct FiredMarks {
  uint32_t windowButtons = 0;  // bindings r fired by any control of the window
};

void RunBindings(int window, int control, FiredMarks* marks) {
  int32_t* v = GuiWindowTable[window].controls[control].v;
  uint32_t mine = 0;
  const bool imeOpen = IsImeOpen() != 0;
  for (int r = 0; r < 32; ++r) {
    const int32_t* b = v + kGcBindings + r * 4;
    // A binding is four words: the condition and three arguments. The condition holds two event
    // codes in its low bytes, then the hover and exclusion bits, then the input sources from
    // 0x1000000 up. Binding r answers to button bit r.
    const uint32_t cond = U(b[0]);
    if (!(BindingMask(cond) >> r & 1)) continue;
    if ((cond & 0x10000) && !(U(v[kGcState]) & kGcsHovered)) continue;
    // 0x100000 skips a binding whose number has already fired in the window, 0x200000 one that
    // follows any fired binding of the window, and 0x800000 one that follows any of this control.
    if ((cond & 0x100000) && (marks->windowButtons >> r & 1)) continue;
    if ((cond & 0x200000) && marks->windowButtons) continue;
    if ((cond & 0x400000) && (mine >> r & 1)) continue;
    if ((cond & 0x800000) && mine) continue;
    // While the input method is open, keystrokes belong to the text being typed, so a mouse button
    // must be down. This reads the real key state, not the input copy.
    if (imeOpen && !MouseButtonHeld()) continue;
    // Each event takes its arguments after those the one before it used;
    // the three of the binding are padded so that none reads past them.
    int32_t args[kGuiParamCount] = {b[1], b[2], b[3]};
    int used = 0;
    for (int k = 0; k < 2; ++k) {
      const int event = (cond >> (8 * k)) & 0xFF;
      if (used > 3) used = 3;
      // Code 0 is not handled and returns 0, so an empty event slot marks nothing and the binding
      // counts as fired only when an event ran. If the first event is 17 it uses one argument, and
      // the second starts at b[2].
      if (HandleGuiControlEvent(window, control, event, args + used, &used)) {
        mine |= 1u << r;
        marks->windowButtons |= 1u << r;
      }
    }
  }
}

int32_t LookOf(const GuiWindow& w, const int32_t* ctl, const int32_t* src) {
  // Look 0 means not shown and depends on the window and the control itself; the choice between 1,
  // 2 and 3 comes from the source control, with look 3 ahead of look 2.
  const auto shown = [](int32_t f) { return (U(f) & kGuiShown) && !(U(f) & kGuiSuppressed); };
  if (!shown(w.h[kGwFlags]) || !shown(ctl[kGcFlags])) return 0;
  const uint32_t sf = U(src[kGcFlags]);
  return sf & kGcfLook3 ? 3 : sf & kGcfLook2 ? 2 : 1;
}

void SecondPass(int window, const bool* wasHovered) {
  GuiWindow& w = GuiWindowTable[window];
  const bool windowEnabled = Enabled(w.h[kGwFlags]);
  bool stop = false;
  FiredMarks marks;
  for (int i = 0; i < kGuiControlCount; ++i) {
    GuiControl& ctl = w.controls[i];
    int32_t* v = ctl.v;
    const uint32_t f = U(v[kGcFlags]);
    if (!(f & kGuiDefined)) continue;
    const int link = LinkOf(ctl, i);
    int32_t* src = w.controls[f & kGcfSource ? link : i].v;
    int32_t* share = w.controls[f & kGcfShare ? link : i].v;
    const TypeTraits traits = TraitsOf(v[kGcType]);
    const CellDrawParams* cell = LookupSpriteCell(v[kGcCell]);
    const bool enabled = windowEnabled && Enabled(v[kGcFlags]);
    if (enabled && !stop && cell && traits.hit) HitTest(v, cell, &stop);
    if (traits.hover && cell) {
      // The hit colour is this tick's only if the source control has a lower index; a later one
      // still has the 0 from ClearControls.
      if (src[kGcHitColour] > 0) {
        SetBits(v[kGcState], kGcsHovered);
        SetBits(share[kGcState], kGcsHovered);
        const bool own = v[kGcType] == 501 || v[kGcType] == 502;
        // The sound plays only on the tick the hover begins. Types 501 and 502 use their own sound
        // flag even when they have a source.
        if (!wasHovered[i] && (U((own ? v : src)[kGcFlags]) & kGcfSoundMove)) PlayMoveSound();
      }
      if (v[kGcType] == 99) {
        // A type 99 control takes over the group and hit data of the hovered control. The loop
        // does not stop at the first match, so the highest index wins, and controls that have not
        // had their turn count only if another one shared its hover with them.
        for (int j = 0; j < kGuiControlCount; ++j) {
          const int32_t* o = w.controls[j].v;
          if (j == i || !(U(o[kGcState]) & kGcsHovered) || o[kGcType] == 99 || (U(o[kGcFlags]) & kGcfSource))
            continue;
          std::memcpy(v + kGcGroup, o + kGcGroup, 8 * sizeof(int32_t));
          std::memcpy(v + kGcHitData, o + kGcHitData, 4 * sizeof(int32_t));
        }
      }
      v[kGcState] = static_cast<int32_t>((U(v[kGcState]) & ~0x3000000u) | (U(LookOf(w, v, src)) << kGcsLookShift));
    }
    // Comes after the hover marks so that a binding which needs hover sees this tick's result.
    if (enabled && cell) RunBindings(window, i, &marks);
  }
}

// Entries are four words, eight frames to a row: row 3, frame 2 starts at word 104. AnimateLooks
// uses word 0 as the image index, 2 as the duration and 3 as the jump.
int32_t* LookEntry(int32_t* v, int row, int frame) { return v + kGcLooks + (row * 8 + frame) * 4; }

void AnimateLooks(int window) {
  GuiWindow& w = GuiWindowTable[window];
  const auto shown = (U(w.h[kGwFlags]) & kGuiShown) && !(U(w.h[kGwFlags]) & kGuiSuppressed);
  for (int i = 0; i < kGuiControlCount; ++i) {
    GuiControl& ctl = w.controls[i];
    int32_t* v = ctl.v;
    const uint32_t f = U(v[kGcFlags]);
    if (!(f & kGuiDefined) || !TraitsOf(v[kGcType]).animated) continue;
    CellDrawParams* cell = LookupSpriteCell(v[kGcCell]);
    if (!cell) continue;
    int32_t* src = w.controls[f & kGcfSource ? LinkOf(ctl, i) : i].v;
    const uint32_t ss = U(src[kGcState]);
    // Two rows per look, plain and hovered: look 2 while hovered gives row 5. Look and hover come
    // from the source control, so linked controls change their image together.
    const int row = static_cast<int>(((ss >> kGcsLookShift) & 3) * 2 + ((ss & kGcsHovered) ? 1 : 0));
    // Frames outside the row start it again.
    int32_t& frame = v[kGcFrame];
    if (f & kGcfSourceFrame) {
      frame = src[kGcFrame];
    } else {
      // A duration of 0 marks an unused frame.
      if (frame < 0 || frame >= 8 || LookEntry(v, row, frame)[2] == 0) frame = 0;
      int32_t& counter = v[kGcFrameCounter];
      if (counter < 0x7FFFFFFF) ++counter;
      const int32_t* e = LookEntry(v, row, frame);
      // A negative duration holds the frame for good, since only positive ones advance; the
      // counter stops at its maximum instead of overflowing.
      if (e[2] > 0 && counter >= e[2]) {
        counter = 0;
        // The jump is relative to the next frame: 0 goes on, -1 repeats this frame and -3 at frame
        // 2 returns to frame 0.
        frame = static_cast<int32_t>(U(frame) + 1u + U(e[3]));
      }
    }
    if (frame < 0 || frame >= 8) frame = 0;
    const int32_t index = LookEntry(v, row, frame)[0];
    if (!shown || (ss & kGuiHidden)) {
      cell->visibleCount = 0;
    } else if (index == -103 || index == -101) {
      // -101 keeps the rectangle the cell has: no cell table has that entry.
      cell->visibleCount = 1;
    } else if (index == -102) {
      // -102 changes only the surface and keeps the cell's rectangle, while an index of 0 or more
      // also takes the rectangle from the cell table. Other negative indices hide the cell.
      cell->visibleCount = 1;
      cell->srcSurface = v[kGcImageSurface];
    } else if (index >= 0 && v[kGcImageSurface] >= 1) {
      cell->srcSurface = v[kGcImageSurface];
      SetCellFromCellTable(v[kGcCell], index, -1);
      cell->visibleCount = 1;
    } else {
      cell->visibleCount = 0;
    }
  }
}

}  // namespace

// The order matters: the pointer moves before the input is copied, requests are served before hits
// are read, and looks are animated after every window's second pass, when hover and look bits are
// final.
void UpdateGuiWindows() {
  MovePointer();
  TakeInputCopy(true);
  for (GuiWindow& w : GuiWindowTable) {
    ClearBits(w.h[kGwState], 0x100 | 0x200 | 0x10000000);
    // A locked window keeps its request bits, so they are served once the lock level is back to 0.
    if ((U(w.h[kGwFlags]) & kGuiDefined) && LockLevel(w) == 0) ServeRequests(w);
  }
  static bool wasHovered[kGuiWindowCount][kGuiControlCount];
  // Covers all windows, even locked or undefined ones, so no hover or hit from before a lock stays
  // behind.
  for (int i = 0; i < kGuiWindowCount; ++i) ClearControls(GuiWindowTable[i], wasHovered[i]);
  for (int i = 0; i < kGuiWindowCount; ++i) {
    const GuiWindow& w = GuiWindowTable[i];
    if (!(U(w.h[kGwFlags]) & kGuiDefined) || LockLevel(w) != 0) continue;
    SecondPass(i, wasHovered[i]);
  }
  for (int i = 0; i < kGuiWindowCount; ++i) {
    const GuiWindow& w = GuiWindowTable[i];
    if (!(U(w.h[kGwFlags]) & kGuiDefined) || LockLevel(w) != 0) continue;
    AnimateLooks(i);
  }
}
