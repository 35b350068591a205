// The page commands: page start and end with the key wait, the history
// commands and the back-log replay of a page's text.
#include <cmath>
#include <cstring>

#include "script/catalog/catalog.h"
#include "script/message/message.h"
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/save/snapshot.h"
#include "script/textwin/textwin.h"
#include "script/vm/vm.h"
#include "core/checked.h"
#include "core/core.h"
#include "sound/sound.h"

namespace {

// Carries a page through its life: the start enters it in the history and captures the snapshot,
// and the end holds the script until a key, the skip mode or the auto mode lets it go on. The end
// command is built to run repeatedly; between runs its state sits in the text window's waiting and
// pageWaitBegun and in AutoWaitTimer. For the back-log, IHistGet picks the entry, then IMsgDisp
// pushes a return frame and jumps to a page's IPageStart line with kReplayFlag set. During that
// replay the end command runs on into a continuing page or returns to the caller.
const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

constexpr int kHoverMaskRegister = 224;   // MwbtHoverMask
constexpr int kAutoKeyRegister = 280;
constexpr int kPageHookRegister = 23;
constexpr int kPageHookOffRegister = 73;
// A window drawn with this effect kind takes its key-wait icon at half the offset.
constexpr int32_t kHalvedIconEffect = 17;

const ScriptSlot* RunningSlot() {
  if (CurrentScriptSlot < 0 || CurrentScriptSlot >= kScriptSlotCount) return nullptr;
  const ScriptSlot& s = ScriptSlotTable[CurrentScriptSlot];
  return s.text ? &s : nullptr;
}

int32_t OffsetInRunningScript(const char* at) {
  const ScriptSlot* s = RunningSlot();
  if (!s || !at || at < s->text || at >= s->text + s->length) return 0;
  return static_cast<int32_t>(at - s->text);
}

// All five words are cleared because the waits read different ones: CmdIPageEnd tests ButtonsHeld
// in auto mode and ButtonsRepeatB for the normal key.
void StripButtons(uint32_t bits) {
  ButtonsPressed &= ~bits;
  ButtonsReleased &= ~bits;
  ButtonsHeld &= ~bits;
  ButtonsRepeatA &= ~bits;
  ButtonsRepeatB &= ~bits;
}

int TextWindowOfCell(int32_t cell) {
  for (int i = 0; i < kTextWindowCount; ++i)
    if (TextWindowTable[i].boundCell != 0 && TextWindowTable[i].boundCell == cell) return i;
  return 0;
}

// The decide keys of the page wait do not count while the pointer is over a
// hover button that takes the click itself.
bool HoverTakesClick() { return GlobalRegisters[kHoverMaskRegister] != 0 && (ButtonsRepeatB & 0x10); }

// pageWaitBegun must return to 0, or the next page end on this window would take its first run for
// a later one and place no icon.
void EndPageNow(TextWindow& w) {
  w.waiting = w.pageWaitBegun = 0;
  CurrentPage = -1;
  VmStatus |= StatusYield;
}

void ShowKeyWaitIcon(TextWindow& w, int32_t ox, int32_t oy, int32_t attr) {
  int32_t x = ox, y = oy;
  if (w.boundCell >= 0 && w.boundCell < kSpriteObjectCount && SpriteObjectTable[w.boundCell]) {
    x = checked::SatAdd(x, SpriteObjectTable[w.boundCell]->draw.x);
    y = checked::SatAdd(y, SpriteObjectTable[w.boundCell]->draw.y);
  }
  w.keyWaitIconX = x;
  w.keyWaitIconY = y;
  w.keyWaitIconKind = (attr >> 8) & 15;
  w.pageWaitBegun = 1;
}

void Wait() { VmStatus |= StatusWait; }

// Ends a back-log replay: back to where IMsgDisp was called.
void EndReplay() {
  if (ReturnToTopFrame() < 0) return;
  ReplayContext = nullptr;
  CurrentTextPalette = 0;
  VmFlags &= ~kReplayFlag;
  MsgKeyFlags |= 0xCC;
}

}  // namespace

// 0x200000 and 0x100000 mark the auto and the skip mode as one-shot; the mark goes together with
// its mode bit and page bit. The mode's buttons are stripped too, so that later code does not act
// on the same press.
void EndOneShotModes() {
  if (VmFlags & 0x200000) {
    VmFlags &= ~0x220200;
    StripButtons(MsgKeyMasks[5]);
  }
  if (VmFlags & 0x100000) {
    VmFlags &= ~0x110100;
    StripButtons(MsgKeyMasks[3]);
  }
}

// The frame stores the running script's name and the offset of NextPc, so it must be pushed before
// EnterScriptSlot or a new NextPc replaces them.
bool PushReturnToNextLine() {
  int stack = CallStackIndex();
  if (CallStackDepths[stack] >= kCallStackDepth) {
    ScriptMessageBox("Call stack over");
    VmStatus |= StatusHalt;
    return false;
  }
  return PushCallFrame(stack, CurrentScriptName, OffsetInRunningScript(NextPc));
}

void EnterScriptSlot(int slot) {
  CurrentScriptSlot = slot;
  std::memset(CurrentScriptName, 0, sizeof CurrentScriptName);
  CopyCString(CurrentScriptName, sizeof CurrentScriptName, ScriptSlotTable[slot].baseName);
  if (CurrentContext) {
    std::memset(CurrentContext->context.scriptName, 0, kScriptNameSize);
    CopyCString(CurrentContext->context.scriptName, kScriptNameSize, ScriptSlotTable[slot].baseName);
    CurrentContext->context.slot = slot;
  }
}

void CmdIPageInit(const char*) {
  if (InReplay()) return;
  LoadPageIndex();
}

void CmdIPageReset(const char*) {
  if (InReplay()) return;
  SpeakerNameFlags = 1;
  NameLineOffset[0] = NameLineOffset[1] = 0;
  ReplayVoice.taken = 0;
  CurrentPageRead = 0;
  PreviousPageRead = 1;
  VmFlags &= ~0x30300;
}

void CmdIPageStart(const char* args) {
  int32_t page = 0, unused = 0;
  Num(Num(args, &page), &unused);
  const int32_t pageAttr = PageAttributeOf(page);
  // Attribute bit 0 marks a page that continues the one before, which therefore keeps most of the
  // speaker name state. This runs before the replay check because replayed text needs it too.
  if (!(pageAttr & 1)) {
    SpeakerNameFlags = 1;
    NameLineOffset[0] = NameLineOffset[1] = 0;
  } else {
    SpeakerNameFlags = (SpeakerNameFlags & ~0xE0u) | 0x10u;
  }
  ReplayVoice.taken = 0;
  if (InReplay()) return;

  PageTextOffset = OffsetInRunningScript(CurrentLineStart);
  CurrentPage = static_cast<int32_t>((static_cast<uint32_t>(PageHistoryTag) << 28) | (static_cast<uint32_t>(page) & 0x0FFFFFFF));
  const uint32_t attr = static_cast<uint32_t>(pageAttr) | static_cast<uint32_t>(GlobalPageMode);
  if (!(attr & 0x20000)) {
    // A page whose script is not catalogued cannot be found again.
    if (int32_t key = FindScriptCatalogKey(CurrentScriptName))
      EnterPageInHistory(static_cast<uint32_t>(CurrentPage), key);
  }
  // Comes after the history step, so the captured history already holds this page;
  // RestoreHistoryBlock takes that entry out again because the repeated IPageStart enters it anew.
  CapturePageSnapshot(attr);
  if ((attr & 0x10001) == 0) {
    CurrentPageSnapshot[SnapPageHistoryTag] = static_cast<uint32_t>(PageHistoryTag);
    CurrentPageSnapshot[SnapCurrentPage] = static_cast<uint32_t>(CurrentPage);
    PageStarted = 1;
  }
  // The page reached by a ring load counts as already pushed. Otherwise a fresh page starts at 0,
  // while a continuing page keeps the value.
  if (QuickSaveRing.pushed == -1) QuickSaveRing.pushed = 1;
  else if (!(pageAttr & 1)) QuickSaveRing.pushed = 0;
  EndOneShotModes();
  PreviousPageRead = CurrentPageRead;
  CurrentPageRead = IsPageRead(page);
  // An unread page stops the skip mode. With 0x40 set it stops only where a read page precedes:
  // read to unread stops, unread to unread skips on.
  if (!CurrentPageRead && (!(VmFlags & 0x40) || PreviousPageRead)) VmFlags &= ~0x10100;
  AutoWaitTimer = 0;

  // The registers hold masks for the attribute's top byte: 1 in register 23 asks for 0x01000000.
  // The hook needs a common bit with the first mask and none with the second.
  const uint32_t hookOn = static_cast<uint32_t>(GlobalRegisters[kPageHookRegister]) << 24;
  const uint32_t hookOff = static_cast<uint32_t>(GlobalRegisters[kPageHookOffRegister]) << 24;
  if (GlobalRegisters[kPageHookRegister] != 0 && (attr & hookOn) && !(attr & hookOff) && PageHookScript[0]) {
    if (!PushReturnToNextLine()) return;
    const char* at = nullptr;
    FindExtLabel(PageHookLabel, PageHookScript, &at, 1);
    int slot = FindScriptSlot(PageHookScript);
    if (!at || slot < 0) {
      // A hook that cannot run leaves no frame behind, or every page would
      // take one until the stack overflows.
      --CallStackDepths[CallStackIndex()];
      return;
    }
    EnterScriptSlot(slot);
    NextPc = at;
    VmStatus |= StatusJump;
  }
}

void CmdIPageEnd(const char* args) {
  int32_t cell = 0, show = 1;
  Num(Num(args, &cell), &show);
  const bool replay = InReplay();
  if (replay) cell = ReplayTextWindowCell;
  const int win = TextWindowOfCell(cell);
  TextWindow& w = TextWindowTable[win];
  int32_t ox = w.penX, oy = w.penY;
  if (w.boundCell >= 0 && w.boundCell < kSpriteObjectCount && SpriteObjectTable[w.boundCell] &&
      SpriteObjectTable[w.boundCell]->draw.effect == kHalvedIconEffect + 1 && SmoothingOff == 0)
    ox /= 2, oy /= 2;
  if (replay) {
    if (PageCounter >= 0 && PageCounter < kPageCopyCount) {
      std::memcpy(PageIconRects[PageCounter], KeyWaitIconPoints, sizeof KeyWaitIconPoints);
      int32_t* v = PageVoices[PageCounter];
      if (ReplayVoice.taken) {
        v[0] = ReplayVoice.slot, v[1] = ReplayVoice.character, v[2] = ReplayVoice.number, v[3] = ReplayVoice.volume;
      } else {
        v[0] = -1;
      }
    }
  }
  for (auto& pt : KeyWaitIconPoints) pt[0] = ox, pt[1] = oy;
  if (replay) {
    // Entry to replay after the current one. With index 10 and PageCounter 0 this is entry 11,
    // which is joined only if it has attribute bit 0 and is not the newest entry; with 12 entries
    // the replay therefore ends here.
    int32_t next = HistoryReplayIndex + PageCounter + 1;
    if (next >= 0 && next < PageHistoryCount - 1 &&
        (PageAttributeOf(HistoryPageNumber(PageHistoryEntries[next])) & 1)) {
      ++PageCounter;
      CurrentTextPalette = ReplayReachedTarget() ? 5 : 3;
      return;
    }
    EndReplay();
    return;
  }
  EndOneShotModes();
  const int32_t page = CurrentPage >= 0 ? HistoryPageNumber(static_cast<uint32_t>(CurrentPage)) : -1;
  // The page is marked read at its end, while CurrentPageRead keeps the answer from its start, so
  // the auto delay below still treats a first viewing as unread.
  if (page >= 0 && !IsPageRead(page)) MarkPageRead(page);
  if (CurrentContext) CurrentContext->context.textWindow = win;
  if (show == 0) {
    w.waiting = w.pageWaitBegun = 0;
    CurrentPage = -1;
    return;
  }
  constexpr uint32_t kIgnoresHiding = 0x80000000u;
  const bool flagged = (w.flags & kIgnoresHiding) != 0;
  // A pending show or hide of the messages is applied first, and the page wait goes on in a later
  // run. Window flag bit 31 bypasses this and the hidden check below.
  if (!flagged && MessageCellCount > 0 &&
      ((MsgShowRequest && MsgHidden) || (MsgHideRequest && !MsgHidden))) {
    ApplyMessageHide(0);
    Wait();
    return;
  }
  if (!flagged && (MsgHidden || (CursorHideSetting & 0xFF00))) {
    Wait();
    return;
  }
  if (VmFlags & 0x100) {
    EndPageNow(w);
    return;
  }
  const int32_t attr = PageAttributeOf(page) | GlobalPageMode;
  if (VmFlags & 0x200) {
    if (!w.pageWaitBegun) ShowKeyWaitIcon(w, ox, oy, attr);
    if ((MsgKeyFlags & 0x80) && GlobalRegisters[kAutoKeyRegister] == 0 && (ButtonsHeld & MsgKeyMasks[5]) &&
        !HoverTakesClick()) {
      VmFlags &= ~0x20200;
      Wait();
      return;
    }
    float fps = PageFrameRateSource ? PageFrameRateSource() : 0.0f;
    // Before the first second is measured the rate is unknown: the step rate.
    if (!(fps > 0.5f)) fps = 60.0f;
    // Milliseconds per run, rounded up: 60 frames a second give 17, so a delay of 1000 is reached
    // on run 59 (1003). A playing voice holds the page beyond that.
    AutoWaitTimer += static_cast<int32_t>(std::ceil(1000.0f / fps));
    int32_t delay = AutoWaitSettings[CurrentPageRead ? 1 : 0];
    if (AutoWaitTimer < delay || IsVoicePlaying(-1)) {
      Wait();
      return;
    }
    EndPageNow(w);
    return;
  }
  // A key already active on the first run must not end the page: it sets waiting, a run without
  // the key clears it, and only the next signal ends the page.
  const bool signal = (MsgKeyFlags & 0x02) && (ButtonsRepeatB & MsgKeyMasks[1]) && !HoverTakesClick();
  if (!w.pageWaitBegun) {
    ShowKeyWaitIcon(w, ox, oy, attr);
    w.waiting = signal ? 1 : 0;
    Wait();
    return;
  }
  if (signal && !w.waiting) {
    EndPageNow(w);
    return;
  }
  if (!signal) w.waiting = 0;
  Wait();
}

void CmdIHistReset(const char*) {
  if (InReplay()) return;
  PageHistoryCount = 0;
}

void CmdIHistCntGet(const char* args) {
  int32_t r = -1;
  Num(args, &r);
  if (InReplay() || r < 0) return;
  SetGlobalRegister(r, PageHistoryCount);
}

void CmdIHistGet(const char* args) {
  int32_t index = 0, pageReg = -1, attrReg = -1;
  Num(Num(Num(args, &index), &pageReg), &attrReg);
  if (InReplay()) return;
  if (index < 0 || index >= PageHistoryCount) return;
  // Sets the starting point from which CmdIPageEnd finds continuing pages. CmdIMsgDisp does not
  // set it, so a script calls this command first; a bad index changes nothing.
  HistoryReplayIndex = index;
  PageCounter = 0;
  const uint32_t e = PageHistoryEntries[index];
  const int32_t page = HistoryPageNumber(e);
  if (pageReg >= 0) SetGlobalRegister(pageReg, page);
  // Bits 12..15 of the attribute give way to the entry's history tag: attribute 0x101 with tag 3
  // yields 0x3101, from which CmdIMsgDisp takes tag 3 back.
  if (attrReg >= 0)
    SetGlobalRegister(attrReg, static_cast<int32_t>((static_cast<uint32_t>(PageAttributeOf(page)) & ~0xF000u) |
                                                    ((e >> 28) << 12)));
}

void CmdIMsgDisp(const char* args) {
  int32_t page = 0, cell = 0, target = -1, attr = -1;
  Num(Num(Num(Num(args, &page), &cell), &target), &attr);
  if (InReplay()) return;
  if (page < 0 || page >= kPageCount) return;
  const char* file = GetCatalogFileName(PageIndexKeys[page]);
  if (!file) return;
  if (!PushReturnToNextLine()) return;
  const int stack = CallStackIndex();
  int slot = LoadScript(file);
  int32_t offset = PageIndexOffsets[page];
  if (slot < 0 || offset < 0 || offset >= ScriptSlotTable[slot].length - 1) {
    // Nothing to replay: the frame goes again so the caller's stack stays.
    --CallStackDepths[stack];
    return;
  }
  EnterScriptSlot(slot);
  if (attr == -1) attr = PageIndexAttributes[page];
  NextPc = ScriptSlotTable[slot].text + offset;
  VmStatus |= StatusJump;
  VmFlags |= kReplayFlag;
  ReplayContext = CurrentContext;
  ReplayPageTag = (attr >> 12) & 15;
  ReplayTextWindowCell = cell;
  ReplayTargetPage = target;
  // Chosen last because ReplayReachedTarget reads the replay flag, context and target set above.
  CurrentTextPalette = ReplayReachedTarget() ? 5 : 3;
  MsgKeyFlags &= 0x33;
}

void CmdIHistRewind(const char* args) {
  int32_t page = 0;
  Num(args, &page);
  if (InReplay()) return;
  CurrentPage = page;
  PageTextOffset = OffsetInRunningScript(CurrentLineStart);
  int32_t key = FindScriptCatalogKey(CurrentScriptName);
  if (!key) return;
  if (page < 0 || page >= kPageCount || PageIndexKeys[page] != key) return;
  // Searches from the newest entry and cuts the history just before the match: a match at 5 leaves
  // five entries. CurrentPage then takes the whole entry, tag included.
  for (int32_t i = PageHistoryCount - 1; i >= 0; --i) {
    if (HistoryPageNumber(PageHistoryEntries[i]) != page) continue;
    PageHistoryCount = i;
    CurrentPage = static_cast<int32_t>(PageHistoryEntries[i]);
    return;
  }
}

void CmdIHistChk(const char* args) {
  int32_t r = -1;
  Num(args, &r);
  if (r >= 0) SetGlobalRegister(r, InReplay() ? 1 : 0);
}
