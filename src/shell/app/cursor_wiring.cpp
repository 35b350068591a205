// The cursor system and the script engine, each through the other's hooks:
// CurCtrl and the cursor kind reach the cursor system; the cursor asks the
// scripts for its cell table, the message layer for the key-wait icon and
// the display commands whether the custom cursor may show.
#include <cstring>

#include "graphics/cursor/cursor.h"
#include "graphics/graphics.h"
#include "platform/window/window.h"
#include "script/cell/cell.h"
#include "script/display/display.h"
#include "script/message/message.h"
#include "script/textwin/textwin.h"
#include "shell/app/app.h"

namespace {

// Looked up anew at each call, so wiring may come before the cursor system is created. Apart from
// cursorSystemExists, the hooks that use this don't test for null: a cursor system must exist when
// they are called.
CursorSystem* Cs() { return TheCursorSystem; }

// A null source becomes an empty name; dst must have room for 256 bytes.
void CopyName(char* dst, const char* src) { CopyCString(dst, 256, src ? src : ""); }

// The build is opened for the surface before the script runs, and the script has returned by the
// time the result is known.
bool BuildCellTable(int32_t surface, const char* script, const char* label) {
  BeginCellTableBuild(surface);
  return RunScriptSync(script, label) != 0;
}

// CursorForceVisible overrides the other conditions. Otherwise either bit of 0x101 hides the
// cursor, while a setting of 0x10 leaves it showing and suppresses only the key-wait icon below.
bool CustomCursorMayShow() {
  return CursorForceVisible != 0 || (CursorMode != 0 && (CursorHideSetting & 0x101) == 0 && MsgHidden == 0);
}

// Writes x and y only when it returns true. Each axis adds the pen offset on its own bit: with the
// cell at (100, 400), the pen at (24, 60) and penFlags 0x1, the result is (124, 400).
bool KeyWaitIconPosition(int32_t window, uint32_t kindMask, uint32_t penFlags, float* x, float* y) {
  if (window < 0 || window >= kTextWindowCount) return false;
  const TextWindow& w = TextWindowTable[window];
  const CellDrawParams* cell = LookupSpriteCell(w.boundCell);
  if (!cell || !w.pageWaitBegun || (CursorHideSetting & 0x10) || MsgHidden) return false;
  // The range check must precede the shift, which is undefined for a negative count or one above
  // 31. Kind 3 needs bit 0x8 in kindMask.
  if (w.keyWaitIconKind < 0 || w.keyWaitIconKind > 31 || !(kindMask & (1u << w.keyWaitIconKind))) return false;
  *x = static_cast<float>(cell->x + ((penFlags & 0x1) ? w.penX : 0));
  *y = static_cast<float>(cell->y + ((penFlags & 0x10) ? w.penY : 0));
  return true;
}

}  // namespace

void WireCursorSystem() {
  TheCursorSystemHooks.buildCellTable = BuildCellTable;
  TheCursorSystemHooks.customCursorMayShow = CustomCursorMayShow;
  TheCursorSystemHooks.cursorForcedVisible = [] { return CursorForceVisible != 0; };
  TheCursorSystemHooks.keyWaitIconPosition = KeyWaitIconPosition;
  // With no framework object, before its construction or after its destruction, this answers
  // windowed.
  TheCursorSystemHooks.isFullscreen = [] { return TheAppFrame && !TheAppFrame->windowed_; };

  CursorHooks& h = TheCursorHooks;
  h.cursorSystemExists = [] { return Cs() != nullptr; };
  h.setCursorMode = [](int icon, int hardware) { Cs()->SetCursorMode(icon, hardware); };
  h.buildCursorImages = [] { Cs()->BuildCursorImages(); };
  h.updateCursor = [](int force) { Cs()->UpdateCursor(force); };
  h.reset = [] { Cs()->Reset(); };
  // LoadCursorSurface takes no arguments, so the surface and the names are stored before it is
  // called.
  h.loadCursorSurface = [](int32_t surface, const char* picture, const char* script, const char* label) {
    CursorSystem* c = Cs();
    c->cursorSurface = surface;
    CopyName(c->pictureName, picture);
    CopyName(c->tableScript, script);
    CopyName(c->tableLabel, label);
    c->LoadCursorSurface();
  };
  // Out-of-range indices are dropped. The copy length comes from CursorAnimationFrame, so fields
  // must hold at least that many bytes.
  h.setAnimationFrame = [](int32_t animation, int32_t frame, const int32_t fields[11]) {
    if (animation < 0 || animation >= kCursorAnimationCount || frame < 0 || frame >= kCursorFramesPerAnimation) return;
    std::memcpy(Cs()->animations[animation][frame].v, fields, sizeof(CursorAnimationFrame));
  };
  h.setBehaviours = [](int32_t slot, const int32_t b[4]) { Cs()->SetBehaviours(slot, b[0], b[1], b[2], b[3]); };
  h.setAnimation = [](int32_t slot, int32_t animation, int32_t force) { Cs()->SetAnimation(slot, animation, force); };
  // Returns a pointer into the slot itself, so a write through it changes the live field; null
  // when the slot or field doesn't exist.
  h.slotField = [](int32_t slot, int32_t field) -> void* {
    CursorEffectSlot* s = Cs()->Slot(slot);
    return s && field >= 0 && field < kCursorSlotFields ? &s->f[field] : nullptr;
  };
  h.slotState = [](int32_t slot) -> int32_t* {
    CursorEffectSlot* s = Cs()->Slot(slot);
    return s ? &s->f[kCsState].i : nullptr;
  };
  // Any handle other than the arrow hides the window's pointer.
  h.setSystemCursor = [](int32_t handle) {
    if (handle == kCursorArrow) {
      window::SetPointerArrow();
      window::ShowPointer(true);
    } else {
      window::ShowPointer(false);
    }
  };
  // The window and the display device each have a pointer to hide; the device may not exist yet.
  h.hideSystemCursors = [] {
    window::ShowPointer(false);
    if (GraphicsDevice) GraphicsDevice->ShowCursor(0);
  };
}
