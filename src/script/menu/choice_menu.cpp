// One frame of selection of a choice menu.
#include "script/display/display.h"
#include "script/menu/menu.h"
#include "script/message/message.h"
#include "core/core.h"
#include "sound/sound.h"

ChoiceMenu MenuChoiceMenu;
ChoiceMenu SMenuChoiceMenu;
ChoiceMenuRun MenuRun = {0, -1};
ChoiceMenuRun SMenuRun = {0, -1};

void ResetChoiceMenus() {
  MenuChoiceMenu = {};
  SMenuChoiceMenu = {};
  MenuRun = {0, -1};
  SMenuRun = {0, -1};
}

namespace {

constexpr int32_t kNoItem = 255;

void PlayMove() { PlayLoadedSound("SEcmove", kCursorMoveSoundChannel, -1, -1, 100, 100); }
void PlayEffect(const char* name) { PlaySoundFile(name, 30, -1, -1, 100, 100); }

void Show(CellDrawParams* c, int32_t visible) {
  c->visibleCount = visible;
  c->changed = 1;
}

// Bits 8 to 15 of the setting are masked out: 0x0300 alone does not suspend, 0x0301 does.
bool Suspended() { return (static_cast<uint32_t>(CursorHideSetting) & 0xFFFF00FFu) != 0 || MsgHidden != 0; }

// The right and bottom edges are outside: x 100, originX 10 and width 50 cover 90 to 139. The sums
// are 64-bit so that extreme coordinates cannot overflow.
bool PointerOver(const CellDrawParams& c) {
  const int64_t left = int64_t{c.x} - c.originX, top = int64_t{c.y} - c.originY;
  const int64_t mx = MousePosition.x, my = MousePosition.y;
  return left <= mx && mx < left + c.width && top <= my && my < top + c.height;
}

// A disabled item can still be hovered and lit by HoverPass; this test only keeps it from being
// decided or reached with the keys.
bool Selectable(uint32_t status) { return (status & kItemDefined) && !(status & kItemDisabled); }

// The message window was hidden or shown: the menu's cells follow it.
void SyncWithMessageWindow(ChoiceMenu& m, ChoiceMenuRun& run, int32_t count) {
  const bool suspended = Suspended();
  // ApplyMessageHide answers and clears the same two requests for its own cell list, so whichever
  // runs first takes the request.
  if (suspended && MsgShowRequest) {
    for (int k = 0; k < m.idCount; ++k)
      if (CellDrawParams* c = LookupSpriteCell(m.ids[k]); c && c->visibleCount <= 0) Show(c, 1);
    for (int i = 0; i < count; ++i) {
      CellDrawParams* c = m.values[i] ? LookupSpriteCell(m.cells[i]) : nullptr;
      if (!c) continue;
      // Only the items with a fixed appearance are set here. The highlights of the others are left
      // to the HoverPass of the same frame.
      if ((m.status[i] & kItemNoHighlight) && c->visibleCount > 0) Show(c, 0);
      else if ((m.status[i] & kItemAlwaysLit) && c->visibleCount <= 0) Show(c, 1);
    }
    SmoothingOff = SmoothingOffSaved;
    MsgShowRequest = 0;
    MsgHidden = 0;
  } else if (!suspended && MsgHideRequest) {
    for (int k = 0; k < m.idCount; ++k)
      if (CellDrawParams* c = LookupSpriteCell(m.ids[k]); c && c->visibleCount > 0) Show(c, 0);
    for (int i = 0; i < count; ++i)
      if (CellDrawParams* c = m.values[i] ? LookupSpriteCell(m.cells[i]) : nullptr) Show(c, 0);
    SmoothingOffSaved = SmoothingOff;
    MsgHideRequest = 0;
    MsgHidden = 1;
  } else {
    return;
  }
  // Reached only when a hide or show took place. A press made before it must not be completed by a
  // later release, and the cleared first-frame mark makes the next frame flag the further cells as
  // changed.
  UpdateCursorVisibility(0);
  run.pressedItem = -1;
  run.firstFrameDone = 0;
}

// The hovered item (255 for none), switching highlights on and off.
int32_t HoverPass(ChoiceMenu& m, int32_t count, bool suspended, uint32_t flags) {
  // Where items overlap, the highest index wins, as later matches overwrite this.
  int32_t hovered = kNoItem;
  for (int i = 0; i < count; ++i) {
    uint32_t& st = m.status[i];
    // The per-frame bits are rebuilt for each item, even while suspended. An item whose cell is
    // switched on in this pass ends with kItemLitNow in place of kItemFrameMark.
    st = (st & ~(kItemLitNow | kItemHovered | 0x8000u)) | kItemFrameMark;
    if (suspended || !m.values[i]) continue;
    CellDrawParams* c = LookupSpriteCell(m.cells[i]);
    if (!c) continue;
    if (PointerOver(*c)) {
      st |= kItemHovered;
      hovered = i;
      // The move sound is tied to the cell being switched on, so it does not repeat while the
      // pointer stays, and an item that is already lit makes none.
      if (!(st & kItemNoHighlight) && c->visibleCount <= 0) {
        if (flags & 0x1) PlayMove();
        st = (st & ~kItemFrameMark) | kItemLitNow;
        Show(c, 1);
      }
    } else if (st & kItemAlwaysLit) {
      if (c->visibleCount <= 0) {
        st = (st & ~kItemFrameMark) | kItemLitNow;
        Show(c, 1);
      }
    } else if (c->visibleCount > 0) {
      Show(c, 0);
    }
  }
  return hovered;
}

// The first selectable item from s in the direction step, never s itself;
// -1 when there is none.
int32_t NextSelectable(const ChoiceMenu& m, int32_t count, int32_t s, int32_t step) {
  for (int32_t k = 1; k < count; ++k) {
    // The remainder of a negative number is negative in C++, hence the second step: s 0, step -1
    // and count 5 give -1, then 4. With k from 1 to count - 1, each other item is tried once,
    // wrapping at the ends.
    const int32_t i = ((s + step * k) % count + count) % count;
    if (Selectable(m.status[i])) return i;
  }
  return -1;
}

}  // namespace

// Decision and cancel write the register and return without StatusWait. The undecided frames raise
// it, unless flag 0x8000 is set for the Menu instance.
int32_t RunChoiceMenu(bool isMenu, int32_t count, int32_t reg, uint32_t flags) {
  ChoiceMenu& m = isMenu ? MenuChoiceMenu : SMenuChoiceMenu;
  ChoiceMenuRun& run = isMenu ? MenuRun : SMenuRun;
  // A menu of no items, or of more than there are, is not run.
  if (count < 1 || count > kChoiceItemCount) return -2;
  if (m.idCount < 0 || m.idCount > kChoiceIdMax) m.idCount = 0;
  // 1.
  if (!run.firstFrameDone) {
    for (int k = 0; k < m.idCount; ++k)
      if (CellDrawParams* c = LookupSpriteCell(m.ids[k])) c->changed = 1;
    run.firstFrameDone = 1;
  }
  // 2.
  if (isMenu) SyncWithMessageWindow(m, run, count);
  // Tested again because the sync above may just have changed MsgHidden.
  const bool suspended = isMenu && Suspended();
  // 3, 4.
  const int32_t hovered = HoverPass(m, count, suspended, flags);
  // A suspended menu reads no buttons, so it can be neither decided nor cancelled until it is
  // shown again.
  if (suspended) {
    VmStatus |= StatusWait;
    return -2;
  }
  // Clearing the run state lets the next call begin as a first frame with no press pending.
  auto cancel = [&](bool sound) {
    if (sound) PlayEffect("SEcancel");
    SetGlobalRegister(reg, -1);
    run.pressedItem = -1;
    run.firstFrameDone = 0;
    if (!isMenu) CursorForceVisible = 0;
    return -1;
  };
  // A hover image button under the pointer takes the clicks of button 4.
  const bool locked = isMenu && GetGlobalRegister(kMwbtHoverMaskRegister) != 0;
  auto decideMask = [&](uint32_t word) {
    // While locked, a word that contains 0x10 counts as no button at all, even if another decide
    // button is in it.
    const uint32_t mask = word & kChoiceDecideButtons;
    return locked && (mask & 0x10u) ? 0u : mask;
  };
  // 5, 6.
  if (decideMask(ButtonsPressed)) run.pressedItem = hovered;
  if (decideMask(ButtonsReleased)) {
    // Both halves of the click must fall on the same item; pressing on one and releasing on
    // another decides nothing.
    if (hovered != kNoItem && hovered == run.pressedItem && Selectable(m.status[hovered])) {
      SetGlobalRegister(reg, hovered);
      if (flags & 0x2) PlayEffect("SEok");
      for (int i = 0; i < count; ++i) {
        if (!m.values[i]) continue;
        if (CellDrawParams* c = LookupSpriteCell(m.cells[i])) Show(c, 0);
        m.status[i] = (m.status[i] & ~kItemLitNow) | kItemFrameMark;
      }
      run.firstFrameDone = 0;
      run.pressedItem = -1;
      if (!isMenu) CursorForceVisible = 0;
      return hovered;
    }
    // pressedItem is 255 after a press over no item, so that click cancels too. It is -1 when this
    // menu saw no press, and a stray release is then ignored.
    if ((flags & 0x40) && run.pressedItem >= 0) return cancel(flags & 0x80);
  }
  // 7, 8.
  if ((ButtonsReleased & kChoiceCancelButton) && (flags & 0x4)) return cancel(flags & 0x8);
  if (flags & 0x10) {
    const int32_t x = MousePosition.x, y = MousePosition.y;
    // A rectangle of zero width or height contains no point, so with flag 0x10 the menu cancels
    // wherever the pointer is.
    if (x < m.rect[0] || x >= m.rect[2] || y < m.rect[1] || y >= m.rect[3]) return cancel(flags & 0x20);
  }
  // 9.
  int32_t start = -1, target = -1;
  if (ButtonsRepeatA & kChoicePrevButtons) {
    // With nothing hovered, the search back starts at item 0 and so tries the last item first; the
    // search forward starts at the last item and tries item 0 first.
    start = hovered == kNoItem ? 0 : hovered;
    target = NextSelectable(m, count, start, -1);
  }
  if (ButtonsRepeatA & kChoiceNextButtons) {
    // If both directions repeat in one frame, the start is kept and the forward target replaces
    // the other.
    if (start < 0) start = hovered == kNoItem ? count - 1 : hovered;
    target = NextSelectable(m, count, start, 1);
  }
  if (target >= 0 && target != start) {
    if (const CellDrawParams* c = LookupSpriteCell(m.cells[target])) {
      // The keys keep no selection of their own: they move the pointer and later frames hover from
      // there. The offset is a quarter of the shorter side, so a 200 by 40 cell gives 10.
      const int32_t q = (c->width < c->height ? c->width : c->height) / 4;
      SetMousePos(static_cast<int32_t>(int64_t{c->x} + q), static_cast<int32_t>(int64_t{c->y} + q));
    }
  }
  // 10.
  if (isMenu && (flags & 0x8000)) {
    SetGlobalRegister(reg, -2);
  } else {
    VmStatus |= StatusWait;
  }
  return -2;
}
