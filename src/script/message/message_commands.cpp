// The message-window commands: keys, the hidden cell list, smoothing, the
// eight message settings, rectangles, the speaker pair and voice records.
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "script/message/message.h"
#include "script/save/save.h"
#include "core/value_ops.h"

namespace {

// Parses up to n comma-separated expressions; missing ones keep def.
const char* ReadValues(const char* args, int32_t* v, int n, int32_t def) {
  const char* p = args ? args : "";
  for (int i = 0; i < n; ++i) {
    v[i] = def;
    p = SkipBlanks(p);
    // Goes on instead of stopping, so that the remaining values still get def; callers pass arrays
    // they have not initialised.
    if (!*p) continue;
    p = CalcExpression(p, &v[i]);
  }
  return p;
}

void UpdateCursorVisibility(int force) {
  if (MessageCursorVisibilityHook) MessageCursorVisibilityHook(force);
}

// Applies op element by element through the shared value operations (a zero
// divisor gives 0, as for every op-code command); a code outside the
// arithmetic ones changes nothing and copies each element into the register
// its value names.
void OperateEntry(int32_t* e, int n, int32_t op, const int32_t* v) {
  for (int i = 0; i < n; ++i) {
    if (!valueop::Arithmetic(op, e[i], v[i], &e[i]) && v[i] >= 0) SetGlobalRegister(v[i], e[i]);
  }
}

bool PageKey(int32_t key, int* page) {
  // A 1 in bits 20 to 23 selects the per-page tables, with the page in the low 16 bits: 0x110005
  // is page 5. The caller must still check the page against the table size.
  if (((key >> 20) & 0xF) != 1) return false;
  *page = key & 0xFFFF;
  return true;
}

}  // namespace

void ApplyMessageHide(int fullRedraw) {
  // With an empty list nothing is consumed, so a pending request stays set.
  if (MessageCellCount <= 0) return;
  if (MsgHidden == 1) {
    // While hidden only a show request counts, and while shown only a hide request. The other kind
    // stays pending until the state has changed.
    if (!MsgShowRequest) return;
    for (int i = 0; i < MessageCellCount; ++i) {
      int cell = MessageCellList[i].cell;
      // The list keeps cell numbers, not pointers, so an entry whose cell is gone is skipped.
      if (cell < 0 || cell >= kSpriteObjectCount || !SpriteObjectTable[cell]) continue;
      SpriteObject* s = SpriteObjectTable[cell];
      int32_t mode = MessageCellList[i].mode;
      // Modes 0 and 1 force the cell off or on. Other modes take back the count that the hide
      // pushed, unless the request is 2, which leaves the count and the stack as they are.
      if (mode == 0) s->draw.visibleCount = 0;
      else if (mode == 1) s->draw.visibleCount = 1;
      else if (MsgShowRequest != 2 && s->context.hideDepth > 0)
        s->draw.visibleCount = s->context.hideStack[--s->context.hideDepth];
      s->draw.changed = 1;
    }
    SmoothingOff = SmoothingOffSaved;
    MsgShowRequest = 0;
    MsgHidden = 0;
  } else {
    if (!MsgHideRequest) return;
    for (int i = 0; i < MessageCellCount; ++i) {
      int cell = MessageCellList[i].cell;
      if (cell < 0 || cell >= kSpriteObjectCount || !SpriteObjectTable[cell]) continue;
      SpriteObject* s = SpriteObjectTable[cell];
      // Request 2 hides without saving the count, and the depth test keeps the write within three
      // saved counts.
      if (MsgHideRequest != 2 && s->context.hideDepth >= 0 && s->context.hideDepth < 3)
        s->context.hideStack[s->context.hideDepth++] = s->draw.visibleCount;
      s->draw.visibleCount = 0;
      s->draw.changed = 1;
    }
    // The smoothing state is saved on hiding and put back by the show branch above.
    SmoothingOffSaved = SmoothingOff;
    MsgHideRequest = 0;
    MsgHidden = 1;
  }
  UpdateCursorVisibility(0);
  if (fullRedraw) FullRedrawFlag = 1;
}

void TransferMsgConfig(int32_t op, const int32_t regs[8]) {
  if (op != 0 && op != 1) return;
  // A null entry marks a setting kept as a single bit, found at the same index in bits below.
  // Slots 0, 1, 4 and 5 are whole words; 2, 3, 6 and 7 are bits.
  int32_t* values[8] = {&TextSpeedSettings[0], &AutoWaitSettings[0], nullptr, nullptr,
                        &TextSpeedSettings[1], &AutoWaitSettings[1], nullptr, nullptr};
  struct Bit {
    int32_t* word;
    int32_t bit;
  };
  const Bit bits[8] = {{}, {}, {&KeyWaitVoiceFlags, 1}, {&VmFlags, 0x40}, {}, {}, {&KeyWaitVoiceFlags, 2},
                       {&VmFlags, 0x20}};
  for (int k = 0; k < 8; ++k) {
    if (regs[k] == -1) continue;
    if (op == 0) {
      // A bit is reported as 1 or 0, not as its mask: VmFlags 0x40 in slot 3 reads as 1.
      SetGlobalRegister(regs[k], values[k] ? *values[k] : ((*bits[k].word & bits[k].bit) ? 1 : 0));
    } else {
      int32_t r = GetGlobalRegister(regs[k]);
      // In this direction any non-zero register sets the bit, while whole-word settings take the
      // number as it is.
      if (values[k]) *values[k] = r;
      else if (r) *bits[k].word |= bits[k].bit;
      else *bits[k].word &= ~bits[k].bit;
    }
  }
}

void CmdMsgKeySet(const char* args) {
  int32_t v[6];
  ReadValues(args, v, 6, 0);
  if (InReplay()) return;
  for (int i = 0; i < 6; ++i) MsgKeyMasks[i] = static_cast<uint32_t>(v[i]);
}

void CmdMsgKeySts(const char* args) {
  int32_t v[2];
  ReadValues(args, v, 2, 0);
  if (InReplay()) return;
  uint32_t value = static_cast<uint32_t>(v[0]);
  // Operation 1 adds the bits, 2 removes them, and anything else replaces the flags.
  if (v[1] == 1) MsgKeyFlags |= value;
  else if (v[1] == 2) MsgKeyFlags &= ~value;
  else MsgKeyFlags = value;
}

void CmdMsgCSet(const char* args) {
  int32_t v[2];
  ReadValues(args, v, 2, -1);
  if (InReplay() || MessageCellCount >= kMessageCellMax) return;
  for (int i = 0; i < MessageCellCount; ++i)
    if (MessageCellList[i].cell == v[0]) return;
  MessageCellList[MessageCellCount++] = {v[0], v[1]};
}

void CmdMsgCReset(const char* args) {
  int32_t cell;
  ReadValues(args, &cell, 1, 0);
  if (InReplay()) return;
  // -1 empties the list without touching the cells, so those hidden at this moment stay hidden.
  if (cell == -1) {
    MessageCellCount = 0;
    return;
  }
  for (int i = 0; i < MessageCellCount; ++i)
    if (MessageCellList[i].cell == cell) {
      // Source and target overlap, which memmove allows. Removing entry 1 of 4 moves two entries,
      // and removing the last moves none.
      std::memmove(&MessageCellList[i], &MessageCellList[i + 1], (MessageCellCount - i - 1) * sizeof MessageCellList[0]);
      --MessageCellCount;
      return;
    }
}

void CmdMsgHideGet(const char* args) {
  int32_t r;
  ReadValues(args, &r, 1, 0);
  if (!InReplay()) SetGlobalRegister(r, MsgHidden);
}

void CmdMsgHideSet(const char* args) {
  int32_t v;
  ReadValues(args, &v, 1, 0);
  if (InReplay()) return;
  // Only records the request; CmdMsgHideUpd carries it out. 0 shows and 128 shows without taking
  // back saved counts, while 129 hides without saving them and other values hide normally.
  if (v == 0) MsgShowRequest = 1;
  else if (v == 128) MsgShowRequest = 2;
  else if (v == 129) MsgHideRequest = 2;
  else MsgHideRequest = 1;
}

void CmdMsgHideUpd(const char*) {
  if (!InReplay()) ApplyMessageHide(1);
}

void CmdMsgHideReset(const char*) {
  // Only the bookkeeping is cleared: cells hidden earlier are not shown again, and the saved
  // smoothing state is not put back.
  MessageCellCount = 0;
  MsgHideRequest = MsgShowRequest = MsgHidden = CursorHideSetting = 0;
  UpdateCursorVisibility(0);
}

void CmdCurHideGet(const char* args) {
  int32_t r;
  ReadValues(args, &r, 1, 0);
  if (!InReplay()) SetGlobalRegister(r, CursorHideSetting);
}

void CmdCurHideSet(const char* args) {
  int32_t v;
  ReadValues(args, &v, 1, 0);
  if (InReplay()) return;
  CursorHideSetting = v;
  // The cursor has to be brought up to date at once, as the setting has no request step like the
  // message window's.
  UpdateCursorVisibility(0);
}

void CmdMsgSmooth(const char* args) {
  int32_t v;
  ReadValues(args, &v, 1, -1);
  if (InReplay()) return;
  if (v == 0 || v == 1) {
    SetGlobalRegister(9, v);
    SetGlobalValue(9, v);
    // Register 9 and global value 9 hold the switch as given, while this setting is its inverse: v
    // 1 stores 0 here. 128 and 129 save and restore the current state without touching the switch.
    SmoothingOffSetting = v == 0 ? 1 : 0;
  } else if (v == 128) {
    SmoothingOffSaved = SmoothingOff;
  } else if (v == 129) {
    SmoothingOff = SmoothingOffSaved;
  }
}

void CmdMsgConfig(const char* args) {
  int32_t v[9];
  ReadValues(args, v, 9, -1);
  // Without arguments the operation is -1, which TransferMsgConfig ignores.
  if (!InReplay()) TransferMsgConfig(v[0], v + 1);
}

void CmdMsgRect(const char* args) {
  int32_t v[6];
  ReadValues(args, v, 6, -1);
  if (InReplay()) return;
  // Bits 16 to 19 choose the rectangle for both kinds of key, so 0x110005 is rectangle 1 of page 5
  // and 0x10000 is TextAnchorRects[1].
  int rect = (v[0] >> 16) & 0xF;
  if (rect > 1) return;  // only two rectangles per entry
  int page;
  int32_t* e;
  if (PageKey(v[0], &page)) {
    if (page >= kPageCopyCount) return;
    e = PageIconRects[page][rect];
  } else {
    e = TextAnchorRects[rect];
  }
  OperateEntry(e, 4, v[1], v + 2);
}

void CmdMsgFace(const char* args) {
  int32_t v[4];
  ReadValues(args, v, 4, -1);
  if (InReplay()) return;
  // OperateEntry needs its elements side by side, so the two globals go through an array and are
  // written back afterwards.
  int32_t e[2] = {SpeakerFace, SpeakerValue};
  OperateEntry(e, 2, v[1], v + 2);
  SpeakerFace = e[0];
  SpeakerValue = e[1];
}

void CmdMsgVoice(const char* args) {
  int32_t v[6];
  ReadValues(args, v, 6, -1);
  if (InReplay()) return;
  int page;
  int32_t* e = &ReplayVoice.slot;
  if (PageKey(v[0], &page)) {
    // The key can name pages up to 65535, so the range is tested before the table is indexed.
    if (page >= kPageCopyCount) return;
    e = PageVoices[page];
  }
  OperateEntry(e, 4, v[1], v + 2);
}

void CmdMsgReinit(const char* args) {
  int32_t cell;
  ReadValues(args, &cell, 1, -1);
  if (!TheGlyphTextRenderer) return;
  // A negative cell, which is also the default, renders all text again. A number past the table or
  // an empty slot does nothing.
  if (cell < 0) TheGlyphTextRenderer->RerenderAll();
  else if (cell < kSpriteObjectCount && SpriteObjectTable[cell])
    TheGlyphTextRenderer->RerenderForCell(&SpriteObjectTable[cell]->draw);
}
