// The per-step update of the pop-up menus: their events, then the pointer,
// the keys and the buttons.
#include "movie/movie.h"
#include "script/display/display.h"
#include "script/message/message.h"
#include "script/popup/popup.h"
#include "script/save/save.h"
#include "core/core.h"
#include "sound/sound.h"

namespace {

// Runs the menus one step at a time: queued events open and close them first, then the enabled and
// shown menus set their cells and may take input. Opening makes sprite cells from the menu's table
// entries, saves the cursor settings and suspends movies; closing undoes this from the same
// entries. The hovered item is found from the mouse position alone, and the direction buttons work
// by moving the mouse pointer. A choice is not acted on at once but posted to the queue, which a
// later call handles.
constexpr uint32_t kDecideButton = 0x10u, kCancelButton = 0x20u;
constexpr uint32_t kPrevButtons = 0x40000005u, kNextButtons = 0x8000000Au;
constexpr uint32_t kCellFlags = 0x07030305u;
constexpr int64_t kScreenWidth = 800, kScreenHeight = 600;
// Events handled in one call at most: every event is removed as it is
// handled and only the close-from types add events (closes), so a real queue
// never comes near it.
constexpr int kEventLimit = 4 * kPopupQueueMax * kPopupMenuCount;

int32_t* Menu(int m) { return PopupMenuTable[m]; }
uint32_t& Flags(int m) { return reinterpret_cast<uint32_t&>(PopupMenuTable[m][0]); }
// Item j starts at int 32 + 32 * j, with its normal look from offset 0 and its hovered look from
// offset 16. Ints 0 to 31 belong to the menu itself.
int32_t* Item(int m, int j) { return PopupMenuTable[m] + 32 + 32 * j; }
int ItemCount(int m) {
  const int32_t n = Menu(m)[1];
  return n < 0 ? 0 : n > kPopupItemMax ? kPopupItemMax : n;
}

// Cells a menu may make: the drawable ids (never the main context).
CellDrawParams* MenuCell(int32_t id) { return id >= 0 && id < CellCount ? LookupSpriteCell(id) : nullptr; }

void PlayVoice(int32_t c) {
  // INT32_MIN is refused because it has no positive counterpart for the negation below. In mode 1
  // the sign picks the entry: c = -7 plays voice 7 with entry -3, c = 7 with entry -1. Other modes
  // are passed on as the entry, and 0 is silent.
  if (c == 0 || c == INT32_MIN) return;
  const int32_t mode = GetGlobalValue(43);
  const int32_t entry = mode == 1 ? (c > 0 ? -1 : -3) : mode;
  if (entry == 0) return;
  PlaySysVoice(kExitVoiceChannel, c < 0 ? -c : c, entry);
}

void Effect(uint32_t flags, uint32_t bit, const char* name) {
  if (flags & bit) PlaySoundFile(name, 30, -1, -1, 100, 100);
}

// A look: source surface, then source x, y, width, height, origin x, y.
void SetLook(CellDrawParams* c, int32_t surface, const int32_t* rect) {
  c->srcSurface = surface;
  c->srcX = rect[0];
  c->srcY = rect[1];
  c->width = rect[2];
  c->height = rect[3];
  c->originX = rect[4];
  c->originY = rect[5];
  c->changed = 1;
}

CellDrawParams* MakeCell(int32_t id, int32_t surface, const int32_t* rect) {
  if (id < 0 || id >= CellCount) return nullptr;
  SpriteObject* s = AllocSpriteObject(id);
  if (!s) return nullptr;
  CellDrawParams* c = &s->draw;
  c->groupMask1 = c->groupMask2 = 0xFFFFFFFFu;
  c->flags = kCellFlags;
  c->effect = 0;
  SetLook(c, surface, rect);
  return c;
}

void FreeCell(int32_t id) {
  if (id >= 0 && id < CellCount) FreeSpriteObject(id, 1);
}

// The centre of an item's normal look at the menu's position.
void WarpToItem(int m, int j) {
  if (j < 0 || j >= ItemCount(m)) return;
  const CellDrawParams* at = MenuCell(Menu(m)[18]);
  if (!at) at = MenuCell(Item(m, 0)[2]);
  if (!at) return;
  const int32_t* it = Item(m, j);
  // Left edge plus half the width: x 400, origin 50 and width 120 give 400 + 60 - 50 = 410.
  SetMousePos(static_cast<int32_t>(int64_t{at->x} + it[5] / 2 - it[7]),
              static_cast<int32_t>(int64_t{at->y} + it[6] / 2 - it[8]));
}

void OpenMenu(int m) {
  int32_t* menu = Menu(m);
  const int count = ItemCount(m);
  CellDrawParams* bg = MakeCell(menu[18], menu[16], menu + 19);
  int64_t x = menu[25], y = menu[26];
  if (Flags(m) & kPopupAtPointer) {
    const int32_t p = menu[2];
    const int32_t* it = p >= 0 && p < kPopupItemMax ? Item(m, p) : nullptr;
    const int32_t ox = it ? it[7] : 0, oy = it ? it[8] : 0, w = it ? it[5] : 0, h = it ? it[6] : 0;
    x = int64_t{MousePosition.x} + ox - w / 2 - menu[23];
    y = int64_t{MousePosition.y} + oy - h / 2 - menu[24];
  }
  const int64_t ox = menu[23], oy = menu[24], w = menu[21], h = menu[22];
  // Keeps the background inside the screen. With origin 0 and width 200, x = 700 would end at 900,
  // so x becomes 600. The right and bottom tests run last, so a background larger than the screen
  // is cut at the left or top.
  if (x - ox < 0) x = ox;
  if (y - oy < 0) y = oy;
  if (x - ox + w >= kScreenWidth) x = ox - w + kScreenWidth;
  if (y - oy + h >= kScreenHeight) y = oy - h + kScreenHeight;
  auto place = [&](CellDrawParams* c, int32_t order) {
    c->x = static_cast<int32_t>(x);
    c->y = static_cast<int32_t>(y);
    c->z = 0;
    c->orderKey = order;
    c->visibleCount = 1;
    c->changed = 1;
  };
  if (bg) place(bg, menu[27]);
  for (int j = 0; j < count; ++j) {
    const int32_t* it = Item(m, j);
    if (CellDrawParams* c = MakeCell(it[2], it[0], it + 3)) place(c, it[11]);
  }
  SuspendMovies();
  // The cursor state has to be saved before it is overridden below. A menu is opened only while it
  // is not shown; a second opening would save the overridden state over the real one.
  if (CursorForceVisible) Flags(m) |= kPopupSavedForce;
  else Flags(m) &= ~kPopupSavedForce;
  menu[14] = CursorHideSetting;
  CursorHideSetting |= 0x8000;
  CursorForceVisible = 1;
  UpdateCursorVisibility(1);
  if (Flags(m) & kPopupWarpOnOpen) WarpToItem(m, menu[2]);
  FullRedrawFlag = 1;
  PlayVoice(menu[3]);
  Flags(m) |= kPopupShown;
}

void CloseMenu(int m) {
  // The ids and the item count are read from the table again, so they must still be those the menu
  // was opened with, or cells stay behind.
  int32_t* menu = Menu(m);
  FreeCell(menu[18]);
  for (int j = 0; j < ItemCount(m); ++j) FreeCell(Item(m, j)[2]);
  ResumeMovies();
  CursorHideSetting = menu[14];
  CursorForceVisible = (Flags(m) & kPopupSavedForce) ? 1 : 0;
  UpdateCursorVisibility(1);
  FullRedrawFlag = 1;
  Flags(m) &= ~kPopupShown;
}

bool Shown(int m) { return (Flags(m) & kPopupShown) != 0; }

// Returns false when no further event may be handled in this call.
bool HandleHeadEvent() {
  const uint32_t e = PopupEvents.events[0];
  const uint32_t type = e & 0xFF;
  const int m = static_cast<int>((e >> 8) & 0xFF);
  const bool known = m < kPopupMenuCount;
  switch (type) {
    case kPopupClose:
      if (known && Shown(m)) CloseMenu(m);
      break;
    case kPopupOpen:
      if (known && !Shown(m)) OpenMenu(m);
      break;
    case kPopupQuitWithVoice:
    case kPopupThumbnailJump:
    case kPopupQuit:
    case kPopupCloseFrom:
      if (type == kPopupQuitWithVoice) {
        if (PopupHooks.setExitVoice) PopupHooks.setExitVoice(PopupMenuTable[15][240]);
        GlobalRegisters[kQuitRequestRegister] = 1;
      } else if (type == kPopupThumbnailJump) {
        if (PopupHooks.captureSaveThumbnail) PopupHooks.captureSaveThumbnail();
        ForcedJumpTriggers |= 0x2000000u;
      } else if (type == kPopupQuit) {
        GlobalRegisters[kQuitRequestRegister] = 1;
      }
      // Index 1 among the events of menu m keeps the head event in front, and the closes are
      // queued from the highest menu down to m. Menus opened in ascending order thus give back
      // their saved cursor states in reverse.
      if (known)
        for (int k = kPopupMenuCount - 1; k >= m; --k)
          if (Shown(k)) {
            int32_t close = k * 256;
            OperatePopupMenus(19, m, 1, &close);
          }
      break;
    default: break;  // a script event: only taken off the queue
  }
  // The head event is the first match for its own menu, so index 0 removes exactly that one.
  OperatePopupMenus(21, m, 0, nullptr);
  return !(known && (Flags(m) & kPopupOneEvent));
}

void HandleInput(int m, bool blocked) {
  int32_t* menu = Menu(m);
  const int count = ItemCount(m);
  const uint32_t old = Flags(m) & 0xF;
  Flags(m) &= ~0xFu;
  for (int j = 0; j < count; ++j) {
    int32_t* it = Item(m, j);
    CellDrawParams* c = MenuCell(it[2]);
    if (!c) continue;
    // Tests the look the cell has now, so a hovered look of another size changes the area at the
    // next step. The right and bottom edges lie outside.
    const int64_t left = int64_t{c->x} - c->originX, top = int64_t{c->y} - c->originY;
    const bool over = !blocked && left <= MousePosition.x && MousePosition.x < left + c->width &&
                      top <= MousePosition.y && MousePosition.y < top + c->height;
    if (over) {
      SetLook(c, it[16], it + 19);
      Flags(m) |= 1u << j;
    } else {
      SetLook(c, it[0], it + 3);
    }
  }
  const uint32_t hover = Flags(m) & 0xF;
  const int lowest = hover ? __builtin_ctz(hover) : -1;
  auto post = [&](int32_t event) {
    OperatePopupMenus(19, m, 0, &event);
    menu[15] = event;
  };
  if ((ButtonsReleased & kDecideButton) && lowest >= 0) {
    Effect(Flags(m), kPopupOkSound, "SEok");
    PlayVoice(menu[7 + 2 * lowest]);
    post(menu[6 + 2 * lowest]);
  } else if (ButtonsReleased & kCancelButton) {
    Effect(Flags(m), kPopupCancelSound, "SEcancel");
    PlayVoice(menu[5]);
    post(menu[4]);
  } else if (count > 0 && (ButtonsRepeatA & (kPrevButtons | kNextButtons))) {
    // Steps from the lowest hovered item and wraps: with 3 items, previous from 0 gives (0 + 3 -
    // 1) % 3 = 2. With nothing hovered the pointer goes to the item named in int 2.
    int target = menu[2];
    if (lowest >= 0) target = (ButtonsRepeatA & kPrevButtons) ? (lowest + count - 1) % count : (lowest + 1) % count;
    WarpToItem(m, target);
  }
  if ((Flags(m) & kPopupMoveSound) && hover != old && hover != 0)
    PlayLoadedSound("SEcmove", kCursorMoveSoundChannel, -1, -1, 100, 100);
}

}  // namespace

uint32_t UpdatePopupMenus(int inputActive) {
  for (int handled = 0; PopupEvents.count > 0 && handled < kEventLimit; ++handled)
    if (!HandleHeadEvent()) break;
  uint32_t result = 0;
  // Both marks are set after a menu's own turn, so they act on higher-numbered menus only.
  bool hideLater = false, blockLater = false;
  for (int m = 1; m < kPopupMenuCount; ++m) {
    if ((Flags(m) & (kPopupEnabled | kPopupShown)) != (kPopupEnabled | kPopupShown)) continue;
    const int count = ItemCount(m);
    auto showCell = [&](int32_t id) {
      if (CellDrawParams* c = MenuCell(id)) {
        c->visibleCount = hideLater ? 0 : 1;
        c->changed = 1;
      }
    };
    showCell(Menu(m)[18]);
    for (int j = 0; j < count; ++j) showCell(Item(m, j)[2]);
    if (inputActive) {
      HandleInput(m, blockLater);
      if (Flags(m) & kPopupBlocksLater) blockLater = true;
    }
    if (Flags(m) & kPopupHidesLater) hideLater = true;
    if (Flags(m) & kPopupHoldsInput) result |= 1;
  }
  return result;
}
