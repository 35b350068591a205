// HistoryCtrl: the back-log window the script builds from sprites (scroll
// bar with thumb and range marker, return, voice, previous and next
// buttons).  The command places and re-images the parts and reports in a
// state word what the player did; the script shows the pages.
#include <cstring>

#include "graphics/graphics.h"
#include "script/message/message.h"
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/textwin/textwin.h"
#include "script/vm/vm.h"
#include "shell/core/core.h"
#include "sound/sound.h"

// While this is null, no voice counts as playing and the voice button shows only its idle images.
int32_t (*KeyWaitVoiceChannelOf)(int32_t index) = nullptr;

namespace {
// The parts in table order: the first eleven take part in reset, show and
// hide.  The table starts filled, so the window works from the first frame.
constexpr HistoryWindowPartTable kInitialParts = {{
    {1, 125, 0, 0, {}}, {1, 126, 0, 0, {}}, {1, 134, 0, 0, {}}, {1, 133, 0, 0, {}}, {1, 127, 0, 0, {}},
    {1, 130, 0, 0, {}}, {1, 128, 0, 0, {}}, {1, 131, 0, 0, {}}, {1, 129, 0, 0, {}}, {1, 132, 0, 0, {}},
    {1, 123, 0, 0, {}}, {0, 122, 0, 0, {}}, {0, 124, 0, 0, {}}, {0, 120, 0, 0, {}}, {0, 121, 0, 0, {}},
}};
}  // namespace

// The working copy: button states change in it, and ResetHistoryWindow fills it again from the
// constant table.
HistoryWindowPartTable HistoryWindowParts = kInitialParts;

namespace {

using HistoryPart = HistoryWindowPart;
constexpr int kPartCount = kHistoryWindowPartCount;

// The roles are indexes into the part table, so their values must follow the order of its first
// six rows.
enum Role { kThumb = 0, kMarker = 1, kReturn = 2, kVoice = 3, kPrevious = 4, kNext = 5 };
// A button's image is its base plus its state. The bases are five apart, which leaves room for
// states 0 to 4: a playing voice under the pointer is 25 + 4 = 29.
constexpr int32_t kRoleImage[6] = {10, 15, 20, 25, 30, 35};

constexpr int kCountRegister = 154, kPositionRegister = 155, kMarkerFirstRegister = 156, kMarkerLastRegister = 157;
constexpr int kVoiceIndexRegister = 170, kVoiceSpeakerRegister = 171;

// What the last placement used; a change places the thumb and marker again.
struct Placement {
  int32_t p, n, first, last;
  bool valid;
} g_placed;

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

// Null stands for a cell out of range or without a sprite; callers skip such a part, so a script
// may leave parts out.
SpriteObject* PartSprite(int k) {
  int32_t c = HistoryWindowParts[k].cell;
  return (c >= 0 && c < kMainContextId) ? SpriteObjectTable[c] : nullptr;
}

void SetImage(int k, int32_t image) {
  SpriteObject* o = PartSprite(k);
  if (!o) return;
  SetCellFromCellTable(HistoryWindowParts[k].cell, image, o->draw.srcSurface);
  o->draw.changed = 1;
}

bool LayoutRect(int index, CellRect* out) {
  const SurfaceSlot* s = GetSurfaceSlot(BackBufferSlot);
  // The table's last entry is not accepted as a rectangle, so index 0 needs a table of at least
  // two entries.
  if (!s || !s->cellTable || index >= s->cellTableCount - 1) return false;
  *out = s->cellTable[index];
  return true;
}

int32_t Count() {
  int32_t n = GlobalRegisters[kCountRegister];
  return n > 0 ? n : 1;  // no pages: one band over the whole bar
}

// The product is taken in 64 bits and divided last, so rounding leaves no gaps: height 100 in 3
// bands gives tops 0, 33 and 66, and the end at 100.
int32_t BandTop(const CellRect& r, int32_t i, int32_t n) {
  return r.srcY + static_cast<int32_t>(static_cast<int64_t>(i) * r.height / n);
}

// Both ends are included. The height runs to the top of the band after `to`: bands 1 to 2 of 3
// over height 100 start at 33 and are 67 high.
void PlaceBand(int k, const CellRect& r, int32_t from, int32_t to, int32_t n) {
  SpriteObject* o = PartSprite(k);
  if (!o) return;
  int32_t top = BandTop(r, from, n);
  o->draw.x = r.srcX;
  o->draw.y = top;
  o->draw.width = r.width;
  o->draw.height = BandTop(r, to + 1, n) - top;
  o->draw.originX = o->draw.originY = 0;
  o->draw.changed = 1;
}

void PlaceParts(bool force) {
  const int32_t p = GlobalRegisters[kPositionRegister], n = Count();
  const int32_t first = GlobalRegisters[kMarkerFirstRegister], last = GlobalRegisters[kMarkerLastRegister];
  // The registers are compared with the last placement, so sprites are marked changed only when
  // something moved; force skips the comparison.
  if (!force && g_placed.valid && g_placed.p == p && g_placed.n == n && g_placed.first == first &&
      g_placed.last == last)
    return;
  CellRect bar{}, column{};
  if (LayoutRect(0, &bar)) PlaceBand(kThumb, bar, p, p, n);
  if (LayoutRect(1, &column)) PlaceBand(kMarker, column, first, last, n);
  g_placed = {p, n, first, last, true};
}

bool Inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t w, int32_t h) {
  // The right and bottom edges are outside, so two areas that touch never both hold the pointer.
  return x >= left && x < left + w && y >= top && y < top + h;
}

bool MouseOver(int k) {
  const SpriteObject* o = PartSprite(k);
  // A hidden or absent part is never under the pointer and so can't be clicked.
  if (!o || o->draw.visibleCount <= 0) return false;
  const CellDrawParams& d = o->draw;
  int32_t w = static_cast<int32_t>(d.width * d.scaleX), h = static_cast<int32_t>(d.height * d.scaleY);
  return Inside(MousePosition.x, MousePosition.y, d.x - d.originX, d.y - d.originY, w, h);
}

// Sets a button's state and re-images it when the state changed.
void SetButtonState(int k, int32_t state) {
  HistoryPart& part = HistoryWindowParts[k];
  // Stored before the early return, so after a call without a change both states are equal.
  part.previousState = part.state;
  if (part.state == state) return;
  part.state = state;
  SetImage(k, kRoleImage[k] + state);
}

bool VoicePlaying(int32_t index) {
  int32_t channel = KeyWaitVoiceChannelOf ? KeyWaitVoiceChannelOf(index) : -1;
  if (channel < 0 || channel >= kSoundChannelCount) return false;
  uint32_t flags = 0;
  return DSLgetStatus(channel, &flags) && (flags & 1);
}

bool VoiceEnabled() {
  int32_t index = GlobalRegisters[kVoiceIndexRegister], speaker = GlobalRegisters[kVoiceSpeakerRegister];
  // The same rule as the message text's: a speaker without a voice flag is
  // always heard.
  return index >= 0 && index <= 3 && SpeakerVoiceEnabled(speaker);
}

enum Decision { kNone, kJump, kPrev, kNextPage, kBack, kVoicePress };

// Returns the low half of the state with at most one event bit above it, so an event lasts for one
// call. The tests run in order of priority, return, previous, next, bar, voice, and each after the
// first needs d still at kNone.
int32_t Update(int32_t state) {
  const int32_t a = state & 0xFFFF;
  // The raw count is used here, not Count(): with no pages n - 1 is -1 and the next button stays
  // disabled at position 0.
  const int32_t p = GlobalRegisters[kPositionRegister], n = GlobalRegisters[kCountRegister];
  Decision d = kNone;
  int32_t jumpTo = 0;

  const bool overReturn = MouseOver(kReturn);
  SetButtonState(kReturn, overReturn ? 2 : 1);
  // Button bit 0x20 goes back wherever the pointer is; 0x10 must hit the return button.
  if ((ButtonsPressed & 0x20) || ((ButtonsPressed & 0x10) && overReturn)) d = kBack;

  // A disabled button under the pointer takes no click: the position never
  // leaves 0..count-1.
  const bool overPrev = MouseOver(kPrevious);
  const bool prevOn = p > 0;
  SetButtonState(kPrevious, prevOn ? (overPrev ? 2 : 1) : 0);
  if (d == kNone && prevOn && (((ButtonsRepeatA & 0x10) && overPrev) || (ButtonsRepeatA & 0x40000004))) d = kPrev;

  const bool overNext = MouseOver(kNext);
  const bool nextOn = p < n - 1;
  SetButtonState(kNext, nextOn ? (overNext ? 2 : 1) : 0);
  if (d == kNone && nextOn && (((ButtonsRepeatA & 0x10) && overNext) || (ButtonsRepeatA & 0x80000008))) d = kNextPage;

  // Takes up register changes the script made since the last call, before the bar is tested.
  PlaceParts(false);
  CellRect bar{};
  const bool haveBar = LayoutRect(0, &bar);
  const bool overBar = haveBar && Inside(MousePosition.x, MousePosition.y, bar.srcX, bar.srcY, bar.width, bar.height);
  // Held rather than pressed, so the position follows a drag along the bar.
  if (overBar && d == kNone && (ButtonsHeld & 0x10)) {
    const int32_t bands = Count();
    int32_t i = 0;
    // Finds the last band starting at or above the pointer. With tops 0, 33 and 66 a pointer at 50
    // gives 1, and i can't pass the last band.
    for (int32_t k = 1; k < bands && BandTop(bar, k, bands) <= MousePosition.y; ++k) ++i;
    // Holding still on the current band reports nothing.
    if (i != p) d = kJump, jumpTo = i;
  }
  PlaceParts(false);

  const bool overVoice = MouseOver(kVoice);
  int32_t voiceState = 0;
  if (VoiceEnabled()) {
    // States 1 and 2 are idle, 3 and 4 playing, the even ones under the pointer; 0 is disabled.
    voiceState = VoicePlaying(GlobalRegisters[kVoiceIndexRegister]) ? (overVoice ? 4 : 3) : (overVoice ? 2 : 1);
  }
  SetButtonState(kVoice, voiceState);
  // The press need not hit the voice button: it counts anywhere off the other buttons and the bar.
  // A disabled previous or next button still blocks it.
  if (d == kNone && !overReturn && !overPrev && !overNext && !overBar && voiceState != 0 && (ButtonsPressed & 0x10))
    d = kVoicePress;

  switch (d) {
    // The parts were placed before this write, so the thumb moves at the next placement.
    case kJump: GlobalRegisters[kPositionRegister] = jumpTo; return a | 0x40000000;
    case kPrev: GlobalRegisters[kPositionRegister] = p - 1; return a | 0x40000000;
    case kNextPage: GlobalRegisters[kPositionRegister] = p + 1; return a | 0x40000000;
    case kBack: return a | 0x10000;
    case kVoicePress: return a | 0x20000;
    default: return a;
  }
}

void SetVisible(int32_t visible) {
  for (int k = 0; k < kPartCount; ++k) {
    if (!(HistoryWindowParts[k].flags & 1)) continue;
    if (SpriteObject* o = PartSprite(k)) {
      o->draw.visibleCount = visible;
      o->draw.changed = 1;
    }
  }
}

}  // namespace

void ResetHistoryWindow() {
  HistoryWindowParts = kInitialParts;
  g_placed = {};
}

// The state word is read from the register, changed by the subcommand and written back. A register
// out of range ends the command before anything changes.
void CmdHistoryCtrl(const char* args) {
  int32_t reg = -1, sub = -1;
  const char* p = Num(Num(args, &reg), &sub);
  if (reg < 0 || reg >= kGlobalRegisterCount) return;
  int32_t state = GlobalRegisters[reg];
  switch (sub) {
    case 0:
      for (int k = 0; k < kPartCount; ++k) {
        HistoryPart& part = HistoryWindowParts[k];
        if (!(part.flags & 1) || !PartSprite(k)) continue;
        part.state = part.previousState = 0;
        // For the first six parts this equals kRoleImage with state 0; parts 6 to 10 go on with
        // images 40 to 60.
        SetImage(k, 10 + 5 * k);
      }
      // Forced, because the registers may be unchanged although the thumb and marker have just
      // been given new images.
      PlaceParts(true);
      state = static_cast<int32_t>(0x80000001u);
      break;
    case 16:
      SetVisible(1);
      // Showing sets bit 1 and hiding clears it, and both keep bit 0: state 1 becomes 0x80000003
      // here, then 0x80000001 when hidden.
      state = static_cast<int32_t>((static_cast<uint32_t>(state) & 0xFFFF) | 0x80000002u);
      break;
    case 32:
      SetVisible(0);
      state = static_cast<int32_t>((static_cast<uint32_t>(state) & 0xFFFD) | 0x80000000u);
      break;
    // Only clears bit 0; the sprites stay as they are.
    case 48: state = static_cast<int32_t>((static_cast<uint32_t>(state) & 0xFFFE) | 0x80000000u); break;
    case 64: state = Update(state); break;
    case 128: {
      int32_t x = TextPositionOffset[0], y = TextPositionOffset[1], mode = TextOutputSuppressed;
      Num(Num(Num(p, &x), &y), &mode);
      TextPositionOffset[0] = x;
      TextPositionOffset[1] = y;
      TextOutputSuppressed = mode;
      state &= 0xFFFF;
      break;
    }
    default: state &= 0xFFFF; break;
  }
  GlobalRegisters[reg] = state;
}
