// RunMessageText: one visible character (or one escape) per call.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "script/message/message.h"
#include "script/message/message_args.h"
#include "script/message/message_parts.h"
#include "graphics/graphics.h"
#include "graphics/glyph/glyph.h"
#include "script/save/save.h"
#include "shell/core/checked.h"
#include "shell/core/core.h"
#include "sound/sound.h"

namespace {

// Interprets message text one step per call: RunMessageText takes a position in the text and
// returns where to go on, the same position while it waits, or null when the text ends early or an
// escape is unknown. An opening brace picks the text window, a backslash leads to RunEscape, which
// tries the named tags before the letter escapes, and a closing brace ends the block. Pen, styles
// and wait flags stay in the TextWindow between calls, so a wait resumes by running the same
// character again. Glyphs, faces and voices leave through TheMessageOutput.
bool Replay() { return (VmFlags & kReplayFlag) && CurrentContext && CurrentContext == ReplayContext; }

// Falls back to the main context when none is running; callers still test the result for null.
SpriteObject* Context() { return CurrentContext ? CurrentContext : MainContextObject(); }

// No context, or an index outside the table, selects window 0, so the result is never null.
TextWindow* ContextWindow() {
  SpriteObject* c = Context();
  int32_t i = c ? c->context.textWindow : 0;
  if (i < 0 || i >= kTextWindowCount) i = 0;
  return &TextWindowTable[i];
}

// A pointer difference, so w must point into TextWindowTable.
int WindowIndex(const TextWindow* w) { return static_cast<int>(w - TextWindowTable); }

// The sprite whose wait counter paces the characters: the bound cell, else
// the running context.
SpriteObject* BoundSprite(const TextWindow* w) {
  // A cell number in range whose sprite does not exist counts as unbound.
  if (w->boundCell >= 0 && w->boundCell < kSpriteObjectCount && SpriteObjectTable[w->boundCell]) return SpriteObjectTable[w->boundCell];
  return Context();
}

void MarkChanged(const TextWindow* w) {
  SpriteObject* s = BoundSprite(w);
  if (s) s->draw.changed = 1;
}

bool SkipKeyActive() { return (MsgKeyFlags & 1) && (ButtonsRepeatB & MsgKeyMasks[0]); }
// Unlike the skip key, the enabling bit (MsgKeyFlags & 2) is left to the caller; PageWait tests
// it.
bool PageKeyActive() { return (ButtonsRepeatB & MsgKeyMasks[1]) != 0; }

// CurrentPageRead picks one of two speed settings. Odd results round up: a delay of 5 becomes 3 at
// setting 1, 8 at setting 3 and 10 at setting 4. The sums are done in 64 bits and saturate.
int32_t ScaleDelay(int32_t d) {
  const int64_t v = d;
  switch (TextSpeedSettings[CurrentPageRead ? 1 : 0]) {
    case 0: return 0;
    case 1: return checked::Sat32((v + 1) / 2);
    case 3: return checked::Sat32((3 * v + 1) / 2);
    case 4: return checked::Sat32(2 * v);
    default: return d;
  }
}

// Passes over whitespace and comments and stops at the first character that means something. A
// comment is left at its line end, which the next round skips. With window flag 0x10 set, spaces
// are kept, because RunMessageText then moves the pen for them.
const char* SkipLayout(const char* p, const TextWindow* w) {
  for (;;) {
    if (*p == '\t' || (*p == ' ' && !(w && (w->flags & 0x10))) || *p == '\r' || *p == '\n') {
      ++p;
    } else if (*p == ';' || (p[0] == '/' && p[1] == '/')) {
      while (*p && *p != '\r' && *p != '\n') ++p;
    } else {
      return p;
    }
  }
}

// Pen positions saturate: a pitch, line height or offset near the int range
// keeps the pen at the far edge instead of wrapping it round.
using checked::SatAdd;
using checked::SatInt;

// Draws `len` bytes at the pen in the text style and moves the pen.  One
// output call: the text window draws the emphasis mark once for it, so a
// character of the message gets its mark and a "\$" line gets one.
void DrawText(TextWindow* w, const char* text, size_t len, int subId) {
  // The 0 after the pitch asks for the text style; DrawRuby passes 1 there to get the name style
  // for its ruby.
  MessageGlyphRun run{WindowIndex(w), subId, w->penX, w->penY, w->curText.pitch, 0, w->curTextValues.glyph, w->noWait, text, len};
  if (TheMessageOutput.addRun) TheMessageOutput.addRun(run);
  // The pen moves whether or not an output is installed, so the layout does not depend on drawing.
  // The advance is fractional because a half-width character counts half the pitch.
  w->penX = SatInt(w->penX + MessageTextAdvance(text, len, w->curText.pitch));
}

// The pen's step for a half-width space ("_", "\X").
int32_t HalfPitch(const TextWindow* w) { return static_cast<int32_t>((int64_t{w->curText.pitch} + 1) / 2); }

// The anchor rectangles and the key-wait icon points as four rectangles of
// two corners {x0, y0, x1, y1}.
int32_t* AnchorRect(int k) {
  // Rectangles 2 and 3 each lie over two neighbouring icon points: k = 3 starts at point 2, and
  // its second corner is point 3.
  return k < 2 ? TextAnchorRects[k] : &KeyWaitIconPoints[2 * (k - 2)][0];
}

// "\E": every corner of the anchors and the key-wait icon points is the pen.
void AnchorsToPen(const TextWindow* w) {
  for (int k = 0; k < 4; ++k) {
    int32_t* r = AnchorRect(k);
    r[0] = r[2] = w->penX, r[1] = r[3] = w->penY;
  }
}

// "\N", "\V", "\VA": a rectangle not opened yet (its corners equal) stays
// on the pen.
void AnchorsFollowPen(const TextWindow* w) {
  for (int k = 0; k < 4; ++k) {
    int32_t* r = AnchorRect(k);
    if (r[0] == r[2] && r[1] == r[3]) r[0] = r[2] = w->penX, r[1] = r[3] = w->penY;
  }
}

// The new line starts at lineStartX and indentColumn, which the \X escapes can move, not at the
// text origin. The step down is the line height of the style current at the break.
void LineBreak(TextWindow* w) {
  w->column = w->indentColumn;
  w->penX = w->lineStartX;
  w->lineNumber = SatAdd(w->lineNumber, 1);
  w->penY = SatAdd(w->penY, w->curText.lineHeight);
}

// withReplayNames is the "\EH" form. In a replay a plain "\E" frees no glyph group here, while
// "\EH" frees all three; the pen and styles are reset either way.
void ClearWindow(TextWindow* w, bool withReplayNames) {
  if (withReplayNames) TheMessageOutput.freeGroup(WindowIndex(w), 1003);
  SmoothingOff = SmoothingOffSetting;
  if (!Replay() || withReplayNames) {
    TheMessageOutput.freeGroup(WindowIndex(w), 0);
    TheMessageOutput.freeGroup(WindowIndex(w), 1002);
  }
  w->indentColumn = 0;
  // Added in 64 bits and saturated once at the end, so no partial sum can wrap.
  w->lineStartX = checked::Sat32(int64_t{NameLineOffset[0]} + w->textOriginX + TextPositionOffset[0]);
  w->column = 0;
  w->penX = w->lineStartX;
  w->lineNumber = 0;
  w->penY = checked::Sat32(int64_t{NameLineOffset[1]} + w->textOriginY + TextPositionOffset[1]);
  DefaultTextSize = ConfiguredTextSize;
  // The page starts from the window's own styles. Changes made to the current styles alone ("\M",
  // "\MS", "COL(") therefore end here, while "\MD" wrote to the window's styles and lasts.
  w->curText = ResolveTextMetrics(w->text);
  w->curText.size = ResolveSizeRow(w->text.size);
  w->curTextValues = w->textBase;
  w->curName = ResolveTextMetrics(w->name);
  w->curName.size = ResolveSizeRow(w->name.size);
  w->curNameValues = w->nameBase;
  w->pageWaitBegun = 0;
  AutomaticSpeakerName(w, true);
  // Comes after the speaker name, which may have moved the pen to make room.
  AnchorsToPen(w);
}

// Ignores case in the text only, so name must be upper case. A text shorter than the name fails at
// its terminator and is not read beyond it.
bool MatchName(const char* p, const char* name) {
  for (; *name; ++p, ++name)
    if (std::toupper(static_cast<unsigned char>(*p)) != *name) return false;
  return true;
}

// Views the style values as an array beginning at glyph. ApplyColF indexes slots 0..4 by mask bit,
// so those fields must stay adjacent, of the same type and in the same order.
int32_t* Slots(TextStyleValues& v) { return &v.glyph; }

// Does nothing without a renderer, or when the renderer has no group for this window.
void SetInstant(const TextWindow* w, bool on) {
  int g = WindowIndex(w);
  if (!TheGlyphTextRenderer || g < 0 || static_cast<uint32_t>(g) >= TheGlyphTextRenderer->groupCount) return;
  uint32_t& f = TheGlyphTextRenderer->groups[g].stateFlags;
  f = on ? (f | 0x20000000u) : (f & ~0x20000000u);
}

// Style escapes: \M c,s;  \MS c,s,w,h,p,l;  \MD …  (and the R forms for names).
// A colour < 0 keeps the colour; metrics <= 0 come from the size row.
void ApplyStyle(TextWindow* w, const MessageArgs& a, bool names, bool explicitMetrics, bool define) {
  TextMetrics& cur = names ? w->curName : w->curText;
  TextStyleValues& values = names ? w->curNameValues : w->curTextValues;
  int32_t c = ArgValue(a, 0, -1);
  if (ArgGiven(a, 0) && c >= 0) values.glyph = c;
  TextMetrics m{ArgValue(a, 1, cur.size), 0, 0, 0, 0};
  if (explicitMetrics) {
    m.width = ArgValue(a, 2, cur.width);
    m.height = ArgValue(a, 3, cur.height);
    m.pitch = ArgValue(a, 4, cur.pitch);
    m.lineHeight = ArgValue(a, 5, cur.lineHeight);
  }
  TextMetrics base = m;
  // The metrics are looked up with the resolved size row, but the style keeps the size as written;
  // ClearWindow and DrawRuby resolve it again when they need it.
  base.size = ResolveSizeRow(m.size);
  TextMetrics resolved = ResolveTextMetrics(base);
  resolved.size = m.size;
  int32_t oldHeight = cur.height;
  // The short name form "\MR" leaves the name's width and height alone; only size, pitch and line
  // height follow the new size.
  if (names && !explicitMetrics) {
    cur.size = resolved.size;
    cur.pitch = resolved.pitch;
    cur.lineHeight = resolved.lineHeight;
  } else {
    cur = resolved;
  }
  // The unresolved metrics are stored, so a value <= 0 stays that way and is filled in from the
  // size row again at the next ClearWindow.
  if (define) {
    (names ? w->name : w->text) = m;
    (names ? w->nameBase : w->textBase).glyph = values.glyph;
  }
  // A smaller text height moves the pen down by the difference, so that the characters share a
  // bottom edge: going from 32 to 24 moves it 8 down. A larger height moves nothing.
  if (!names && !define && cur.height < oldHeight)
    w->penY = checked::Sat32(int64_t{w->penY} + oldHeight - cur.height);
}

// Mask bits 0..4 pick slots of the text style and bits 8..12 the same slots of the name style.
// Values are used in the order text slot 0, name slot 0, text slot 1 and so on. Once a value has
// been read, omitted ones repeat it: mask 0x101 with the single value 7 sets the glyph value of
// both styles to 7.
void ApplyColF(TextWindow* w, const MessageArgs& a) {
  int32_t mask = ArgValue(a, 0, 0);
  int next = 1;
  bool haveLast = false;
  int32_t last = 0;
  for (int i = 0; i < 5; ++i) {
    for (int names = 0; names < 2; ++names) {
      if (!(mask & (1 << (i + 8 * names)))) continue;
      int32_t v;
      if (ArgGiven(a, next)) {
        v = ArgValue(a, next, 0);
        last = v;
        haveLast = true;
      } else if (haveLast) {
        v = last;
      } else {
        // The omitted value still uses up its place, so the later values stay with their own
        // slots.
        ++next;
        continue;  // nothing read yet: the slot keeps its value
      }
      ++next;
      int32_t* base = Slots(names ? w->nameBase : w->textBase);
      int32_t* cur = Slots(names ? w->curNameValues : w->curTextValues);
      // A value below -1 brings back the window's own value, which must be read before the next
      // line can overwrite it; -1 itself is stored as a value.
      int32_t value = v < -1 ? base[i] : v;
      // Bits 7 and 15 leave the window's own style alone, bits 6 and 14 the current one. With bit
      // 7 set, a text colour lasts only until the next ClearWindow.
      if (!(mask & (names ? 0x8000 : 0x80))) base[i] = value;
      if (!(mask & (names ? 0x4000 : 0x40))) cur[i] = value;
    }
  }
}

// The result is never null. A name without a terminator in its first 32 bytes counts as empty, so
// callers can use strlen on it.
const char* CharacterName(int32_t character, int32_t index) {
  if (character < 0 || character >= kVoiceCharacterCount || index < 0 || index >= 8) return "";
  const char* s = VoiceCharacterTable[character].names[index];
  return std::memchr(s, 0, 32) ? s : "";
}

// LayoutRuby fits the two texts to each other, and the pen then moves by the wider one. Two
// full-width base characters at pitch 24 take 48, three ruby characters at pitch 12 take 36; the
// spare 12 is split into four parts of 3, so the ruby starts 3 to the right with pitch 15 and the
// pen moves 48.
void DrawRuby(TextWindow* w, const char* base, const char* ruby) {
  RubyLayout r = LayoutRuby(base, ruby, w->curText.pitch, w->curName.pitch);
  int32_t x = w->penX, y = w->penY;
  // The ruby is raised by the font size of the name style's row, which puts it above the base
  // text.
  const int32_t rise = FontSizeTable[ResolveSizeRow(w->curName.size)].size;
  MessageGlyphRun rr{WindowIndex(w), w->subId, SatAdd(x, r.rubyOffset), checked::SatSub(y, rise), r.rubyPitch, 1,
                     w->curNameValues.glyph, w->noWait, ruby, std::strlen(ruby)};
  if (*ruby) TheMessageOutput.addRun(rr);
  MessageGlyphRun br{WindowIndex(w), w->subId, SatAdd(x, r.baseOffset), y, r.basePitch, 0, w->curTextValues.glyph,
                     w->noWait, base, std::strlen(base)};
  if (*base) TheMessageOutput.addRun(br);
  w->penX = SatAdd(x, r.advance);
  MarkChanged(w);
}

void PlayVoiceTag(const MessageArgs& a) {
  int32_t slot = ArgValue(a, 0, 0), character = ArgValue(a, 1, 0), number = ArgValue(a, 2, 0),
          volume = ArgValue(a, 3, -1);
  if (Replay()) {
    // The first voice of the page is the one the back-log replays.
    if (!ReplayVoice.taken) ReplayVoice = {slot, character, number, volume, 1};
    return;
  }
  if (slot < 0 || slot >= 4) return;  // four voice slots exist
  const int channel = KeyWaitVoiceChannels[slot];
  // The slot's old cell scripts and voice are stopped before the checks below, so they end even if
  // no new voice is played.
  int32_t cell = VoiceInitSettings[slot];
  if (cell >= 0 && ActiveContextIndex(cell) >= 0) {
    StopCellScripts(cell);
    TheMessageOutput.stopVoice(channel);
  }
  // Under this flag no new voice starts; RunMessageText also draws without delay and PageWait does
  // not wait for a key.
  if (VmFlags & 0x100) return;
  int read = CurrentPageRead ? 1 : 0;
  // With flag 0x200 set, a page whose text speed and auto wait settings are both 0 stays silent,
  // unless KeyWaitVoiceFlags has bit 0 (page not read yet) or bit 1 (page read) for it.
  if ((VmFlags & 0x200) && TextSpeedSettings[read] == 0 && AutoWaitSettings[read] == 0 &&
      !(KeyWaitVoiceFlags & (1 << read)))
    return;
  if (SpeakerVoiceEnabled(character)) {
    char name[32];
    // Character 3 with number 12 gives "03_00012". Two ints of the greatest length still fit the
    // buffer.
    std::snprintf(name, sizeof name, "%02d_%05d", character, number);
    TheMessageOutput.playVoice(name, channel, volume);
  } else {
    // A character whose voice is switched off still silences the channel, so the previous voice
    // does not run on under this line.
    TheMessageOutput.stopVoice(channel);
  }
}

void NameGetTag(const MessageArgs& a) {
  const char* s = CharacterName(ArgValue(a, 1, 0), ArgValue(a, 0, 0));
  // The count is in units of four bytes: 2 allows at most 8 bytes of the name.
  int32_t reg = ArgValue(a, 2, 0), count = ArgValue(a, 3, 0);
  if (count <= 0) return;
  // A double-byte character cut by the count is dropped whole.
  WriteRegisterString(reg, s, WholeCharPrefix(s, static_cast<size_t>(count) * 4));
}

TextGroup* WindowGroup(const TextWindow* w) {
  int g = WindowIndex(w);
  if (!TheGlyphTextRenderer || g < 0 || static_cast<uint32_t>(g) >= TheGlyphTextRenderer->groupCount) return nullptr;
  return &TheGlyphTextRenderer->groups[g];
}

// "DifTbl(" entry, dx, dy, d, an, ad, e0..e3: a zero divisor keeps that part
// of the entry as it was.
void SetDecorationEntry(const TextWindow* w, const MessageArgs& a) {
  TextGroup* g = WindowGroup(w);
  int32_t n = ArgValue(a, 0, -1);
  if (!g || n < 0 || n >= kDecorationEntries) return;
  DecorationEntry& e = g->decorations[n];
  // Argument 3 divides both direction values: dx 1, dy 2 and d 4 give 0.25 and 0.5. The alpha
  // factor has a divisor of its own in argument 5.
  int32_t d = ArgValue(a, 3, 1), ad = ArgValue(a, 5, 1);
  if (d != 0) {
    e.directionX = static_cast<float>(ArgValue(a, 1, 0)) / static_cast<float>(d);
    e.directionY = static_cast<float>(ArgValue(a, 2, 0)) / static_cast<float>(d);
  }
  if (ad != 0) e.alphaFactor = static_cast<float>(ArgValue(a, 4, 0)) / static_cast<float>(ad);
  // An omitted extent keeps its value, whereas an omitted dx, dy or an counts as 0.
  for (int k = 0; k < 4; ++k) e.extents[k] = static_cast<int16_t>(ArgValue(a, 6 + k, e.extents[k]));
}

// mask bit b sets the field, bit b + 8 adds to it.
void SetOrAdd(int32_t* field, int32_t mask, int bit, int32_t v) {
  // Setting wins when both bits are given. The sum is formed unsigned, so an overflow wraps round
  // instead of being undefined.
  if (mask & (1 << bit)) *field = v;
  else if (mask & (1 << (bit + 8))) *field = static_cast<int32_t>(static_cast<uint32_t>(*field) + static_cast<uint32_t>(v));
}
void SetOrAdd(float* field, int32_t mask, int bit, float v) {
  if (mask & (1 << bit)) *field = v;
  else if (mask & (1 << (bit + 8))) *field += v;
}

// The sprite tags: cells 0..1499 that exist, in every mode.  A zero divisor
// leaves the factor as it is.
void SpriteTag(int id, const MessageArgs& a) {
  int32_t cell = ArgValue(a, 0, -1);
  if (cell < 0 || cell >= kMainContextId || !SpriteObjectTable[cell]) return;
  CellDrawParams& d = SpriteObjectTable[cell]->draw;
  int32_t mask = ArgValue(a, 1, 0);
  // On a zero divisor f is not written, so it may be used only after a true result.
  auto ratio = [](int32_t n, int32_t den, float* out) {
    if (den == 0) return false;
    *out = static_cast<float>(n) / static_cast<float>(den);
    return true;
  };
  float f;
  switch (id) {
    case 0:  // CPos
      SetOrAdd(&d.x, mask, 0, ArgValue(a, 2, 0));
      SetOrAdd(&d.y, mask, 1, ArgValue(a, 3, 0));
      SetOrAdd(&d.z, mask, 2, ArgValue(a, 4, 0));
      SetOrAdd(&d.orderKey, mask, 3, ArgValue(a, 5, 0));
      if (ratio(ArgValue(a, 6, 1), ArgValue(a, 7, 1), &f)) SetOrAdd(&d.positionScale, mask, 4, f);
      break;
    case 1: {  // CScl
      // One divisor serves all three axes: mask 7 with 3, 3, 3 and divisor 2 sets each scale to
      // 1.5.
      int32_t den = ArgValue(a, 5, 1);
      if (ratio(ArgValue(a, 2, 0), den, &f)) SetOrAdd(&d.scaleX, mask, 0, f);
      if (ratio(ArgValue(a, 3, 0), den, &f)) SetOrAdd(&d.scaleY, mask, 1, f);
      if (ratio(ArgValue(a, 4, 0), den, &f)) SetOrAdd(&d.scaleZ, mask, 2, f);
      break;
    }
    case 2:  // CRot
      SetOrAdd(&d.rotationX, mask, 0, ArgValue(a, 2, 0));
      SetOrAdd(&d.rotationY, mask, 1, ArgValue(a, 3, 0));
      SetOrAdd(&d.rotationZ, mask, 2, ArgValue(a, 4, 0));
      break;
    case 3:  // CAlpha
      // Bit 0 or 8 selects the amount and shuts out bit 1, so one tag changes either the amount or
      // the mode. The tone below works the same way with strength and colour.
      if (mask & 0x101) SetOrAdd(&d.blendAmount, mask, 0, ArgValue(a, 2, 0));
      else if (mask & 2) d.blendMode = ArgValue(a, 3, 0);
      break;
    case 4:  // CTone
      if (mask & 0x101) SetOrAdd(&d.toneStrength, mask, 0, ArgValue(a, 2, 0));
      else if (mask & 2) d.toneColour = static_cast<uint32_t>(ArgValue(a, 3, 0));
      break;
    default: return;
  }
  // Set even when the mask picked no field.
  d.changed = 1;
}

struct TagName {
  const char* name;
  int id;
};
// kCPos to kCTone must stay adjacent and in this order, because SpriteTag's case numbers are their
// distances from kCPos.
enum TagId {
  kShadow, kShadowR, kFontCol, kRuby, kEmphasis, kFaceInit, kFaceConv, kFace, kName, kNameR, kNameGet, kVoice,
  kEfc, kEfcR, kCol, kColF, kDifTbl, kDifCur, kFaceMode, kPageKind, kCPos, kCScl, kCRot, kCAlpha, kCTone, kCCell,
  kSpriteSkipped
};
// Matched in this order; the sprite names carry no '(' of their own.
const TagName kTags[] = {
    {"SHADOW(", kShadow},   {"SHADOWR(", kShadowR}, {"FONTCOL(", kFontCol},   {"R(", kRuby},
    {"RA(", kEmphasis},     {"FACEINIT(", kFaceInit}, {"FACECONV(", kFaceConv}, {"FACE(", kFace},
    {"NAME(", kName},       {"NAMER(", kNameR},     {"NAMEGET(", kNameGet},   {"VOICE(", kVoice},
    {"EFC(", kEfc},         {"EFCR(", kEfcR},       {"COL(", kCol},           {"COLF(", kColF},
    {"DIFTBL(", kDifTbl},   {"DIFCUR(", kDifCur},   {"FACEMODE(", kFaceMode}, {"PAGEKIND(", kPageKind},
    {"CPOS(", kCPos},       {"CSCL(", kCScl},       {"CROT(", kCRot},         {"CALPHA(", kCAlpha},
    {"CTONE(", kCTone},     {"CCELL(", kCCell},    {"CAPOS(", kSpriteSkipped}, {"CASCL(", kSpriteSkipped},
    {"CAROT(", kSpriteSkipped}, {"CAALPHA(", kSpriteSkipped}, {"CATONE(", kSpriteSkipped},
    {"CAANIME(", kSpriteSkipped},
};

// p points after '\'.  Returns the pc after the tag, null when the text ends
// inside it; *matched = false when p starts no tag.
const char* RunTag(TextWindow* w, const char* p, bool* matched) {
  *matched = false;
  // A name includes its opening bracket, so "\R(" is a tag while a plain "\R" is left to
  // RunEscape, and "NAME(" cannot match "NAMER(".
  for (const TagName& t : kTags) {
    if (!MatchName(p, t.name)) continue;
    *matched = true;
    if (t.id == kSpriteSkipped) {
      // Accepted without effect: only the text up to the next ')' is passed.
      const char* q = std::strchr(p + std::strlen(t.name), ')');
      return q ? q + 1 : nullptr;
    }
    // Every tag shares this buffer, so a handler must be done with it before another tag is read.
    static MessageArgs a;  // 1 KiB of argument text: kept off the stack
    const char* end = ReadMessageArgs(p + std::strlen(t.name), ')', &a);
    if (!end) return nullptr;
    switch (t.id) {
      case kShadow:
      case kShadowR: {
        TextStyleValues& base = t.id == kShadow ? w->textBase : w->nameBase;
        TextStyleValues& cur = t.id == kShadow ? w->curTextValues : w->curNameValues;
        // Written to both the window's own style and the current one: the shadow changes at once
        // and survives the next ClearWindow. Omitted values leave both alone.
        if (ArgGiven(a, 0)) base.shadow = cur.shadow = ArgValue(a, 0, -1);
        if (ArgGiven(a, 1)) base.shadowModeA = cur.shadowModeA = ArgValue(a, 1, 0);
        if (ArgGiven(a, 2)) base.shadowModeB = cur.shadowModeB = ArgValue(a, 2, 0);
        break;
      }
      case kRuby: {
        char base[256], ruby[256];
        ArgString(a, 0, base, sizeof base);
        ArgString(a, 1, ruby, sizeof ruby);
        DrawRuby(w, base, ruby);
        break;
      }
      case kEmphasis: {
        char mark[64];
        ArgString(a, 0, mark, sizeof mark);
        // Only the first character of the argument becomes the mark, two bytes if it is
        // double-byte. An empty argument gives n = 0 and removes the mark.
        size_t n = IsSjisLead(static_cast<unsigned char>(mark[0])) && mark[1] ? 2 : (mark[0] ? 1 : 0);
        std::memcpy(w->emphasisMark, mark, n);
        w->emphasisMark[n] = 0;
        break;
      }
      case kFace: RunFaceTag(w, ArgValue(a, 0, 0), ArgValue(a, 1, 0)); break;
      case kName:
      case kNameR: {
        int32_t i = ArgValue(a, 0, 0), c = ArgValue(a, 1, 0);
        const char* s = CharacterName(c, i);
        if (t.id == kNameR) {
          DrawRuby(w, s, CharacterName(c, SatAdd(i, 1)));  // the reading is the next name
        } else {
          DrawText(w, s, std::strlen(s), w->subId);
          MarkChanged(w);
        }
        break;
      }
      case kNameGet: NameGetTag(a); break;
      case kVoice: PlayVoiceTag(a); break;
      case kEfc: w->textEffectCode = ArgValue(a, 0, w->textEffectCode); break;
      case kEfcR: w->nameEffectCode = ArgValue(a, 0, w->nameEffectCode); break;
      case kCol:
        w->curTextValues.glyph = ArgValue(a, 0, w->curTextValues.glyph);
        w->curNameValues.glyph = ArgValue(a, 1, w->curNameValues.glyph);
        break;
      case kColF: ApplyColF(w, a); break;
      case kFaceInit: {
        // Value v (1..31) goes to pair kFaceInitPair[v - 1]: the face size
        // and placement come first, the text origin after them.  Omitted
        // values 1..7 count as 0, 8..31 as -1.
        static constexpr int kFaceInitPair[7] = {2, 3, 4, 5, 6, 0, 1};
        // Half 1 is the layout for face numbers other than 0, half 0 the one for face 0;
        // RunFaceTag chooses by the same test. As an example, value 1 lands in pair 2, the face
        // width, and value 6 in pair 0, the text origin's x.
        int half = ArgValue(a, 0, 0) != 0 ? 1 : 0;
        for (int v = 1; v <= kFaceLayoutPairs; ++v)
          w->faceLayout[v <= 7 ? kFaceInitPair[v - 1] : v - 1][half] = ArgValue(a, v, v <= 7 ? 0 : -1);
        break;
      }
      case kFaceConv: {
        int32_t n = ArgValue(a, 0, -1);
        if (n < 0 || n > 1) break;  // two layouts exist
        SpeakerNameLayout& l = SpeakerNameLayouts[n];
        // The old fields are read before the assignment replaces them, so an omitted value keeps
        // its field.
        l = {ArgValue(a, 1, l.nameX), ArgValue(a, 2, l.nameY), ArgValue(a, 3, l.nameString),
             ArgValue(a, 4, l.nameColour), ArgValue(a, 5, l.textX), ArgValue(a, 6, l.textY)};
        break;
      }
      case kCPos: case kCScl: case kCRot: case kCAlpha: case kCTone:
        SpriteTag(t.id - kCPos, a);
        break;
      case kFaceMode: {
        int32_t tag = ArgValue(a, 0, -1);
        if (tag >= 0 && tag < kFaceModeTableSize) FaceModeTable[tag] = ArgValue(a, 1, 0);
        break;
      }
      case kFontCol: {
        int32_t n = ArgValue(a, 0, -1);
        if (n < 0 || n >= kTextPaletteSize) break;
        for (int k = 0; k < kTextPaletteCount; ++k)
          if (ArgGiven(a, 1 + k)) TextPalettes[k][n] = static_cast<uint32_t>(ArgValue(a, 1 + k, 0));
        break;
      }
      case kDifTbl: SetDecorationEntry(w, a); break;
      // Argument l names the decoration entry for layer l. A layer whose argument is omitted or
      // out of range keeps its entry.
      case kDifCur: {
        TextGroup* g = WindowGroup(w);
        if (!g) break;
        for (int l = 0; l < kCharLayers; ++l) {
          int32_t v = ArgValue(a, l, -1);
          if (ArgGiven(a, l) && v >= 0 && v < kDecorationEntries) g->layerDecoration[l] = static_cast<uint16_t>(v);
        }
        break;
      }
      // ShowFacePicture hands this tag to FaceModeFor, whose result can keep a face from being
      // shown.
      case kPageKind: PageHistoryTag = ArgValue(a, 0, PageHistoryTag); break;
      case kCCell: {
        int32_t cell = ArgValue(a, 0, -1);
        if (cell >= 0 && cell < kMainContextId && SpriteObjectTable[cell])
          // Surface -1, the cell's own, when none is given: as the command.
          SetCellFromCellTable(cell, ArgValue(a, 1, 0), ArgValue(a, 2, -1));
        break;
      }
      default: break;
    }
    return end;
  }
  // p comes back unchanged, and *matched tells RunEscape to go on with the letter escapes.
  return p;
}

// "\VW" cell, x, y, z;  The cell goes to (x, y) and the bound sprite moves by
// as much; z is the cell's depth, or its order key when its flag bit 2 is
// set, and the bound sprite's same field changes by the same amount.
void MoveCellWithWindow(const TextWindow* w, const MessageArgs& a) {
  int32_t id = ArgValue(a, 0, -1);
  if (id < 0 || id >= kMainContextId || !SpriteObjectTable[id]) return;
  CellDrawParams& cell = SpriteObjectTable[id]->draw;
  CellDrawParams* bound = nullptr;
  if (w->boundCell >= 0 && w->boundCell < kMainContextId && SpriteObjectTable[w->boundCell])
    bound = &SpriteObjectTable[w->boundCell]->draw;
  // With the cell at x 100 and the bound sprite at 300, a new x of 140 takes the sprite to 340.
  // Omitted arguments repeat the field's own value, which makes the change 0. Unsigned arithmetic
  // lets extreme distances wrap without undefined behaviour.
  auto move = [bound](int32_t CellDrawParams::* field, CellDrawParams& c, int32_t v) {
    uint32_t delta = static_cast<uint32_t>(v) - static_cast<uint32_t>(c.*field);
    c.*field = v;
    if (bound) bound->*field = static_cast<int32_t>(static_cast<uint32_t>(bound->*field) + delta);
  };
  move(&CellDrawParams::x, cell, ArgValue(a, 1, cell.x));
  move(&CellDrawParams::y, cell, ArgValue(a, 2, cell.y));
  if (cell.flags & 0x4) move(&CellDrawParams::orderKey, cell, ArgValue(a, 3, cell.orderKey));
  else move(&CellDrawParams::z, cell, ArgValue(a, 3, cell.z));
  cell.changed = 1;
  if (bound) bound->changed = 1;
}

// Reads "args;" after an escape; null when the text ends first.
const char* EscapeArgs(const char* p, MessageArgs* a) { return ReadMessageArgs(p, ';', a); }

const char* SequenceError(int32_t* status) {
  ScriptMessageBox("Message sequence error");
  *status = StatusHalt;
  return nullptr;
}

// Runs once per call until the page is turned, returning pc to be called again or the position
// after the two characters when done. pageWaitBegun says the icon has been placed; waiting says
// the page key must be seen released before it counts. A key held on arrival is thus ignored until
// it is let go and pressed again.
const char* PageWait(TextWindow* w, const char* pc, int32_t* status) {
  const char* after = pc + 2;
  if (Replay()) {
    w->waiting = w->pageWaitBegun = 0;
    return after;
  }
  constexpr uint32_t kWindowFlagBit31 = 0x80000000u;
  if (MessageCellCount > 0 && !(w->flags & kWindowFlagBit31)) {
    // Carrying out a show or hide request uses up this call. After hiding, waiting is 1, so a key
    // still held cannot turn the page.
    if (MsgShowRequest && MsgHidden) {
      ApplyMessageHide(0);
      w->waiting = 0;
      *status = StatusWait;
      return pc;
    }
    if (MsgHideRequest && !MsgHidden) {
      ApplyMessageHide(0);
      w->waiting = 1;
      *status = StatusWait;
      return pc;
    }
  }
  // While the window is hidden the page cannot be turned, not even under flag 0x100, which is
  // tested only afterwards. Setting waiting on each call also means the page key must be released
  // once the window is back.
  if (!(w->flags & kWindowFlagBit31) && (MsgHidden || (CursorHideSetting & 0xFF00))) {
    w->waiting = 1;
    *status = StatusWait;
    return pc;
  }
  *status = StatusWait;
  if (VmFlags & 0x100) {
    // Both flags are cleared so that the next page wait starts from the beginning.
    w->waiting = w->pageWaitBegun = 0;
    return after;
  }
  bool active = (MsgKeyFlags & 2) && PageKeyActive();
  if (!w->pageWaitBegun && !w->waiting) {
    if (active) w->waiting = 1;  // still held from before: released first
    w->pageWaitBegun = 1;
    // The key-wait icon goes where the next character would.
    const SpriteObject* s = BoundSprite(w);
    w->keyWaitIconX = SatAdd(s ? s->draw.x : 0, w->penX);
    w->keyWaitIconY = SatAdd(s ? s->draw.y : 0, w->penY);
    w->keyWaitIconKind = (CurrentPageAttribute() >> 8) & 15;
    return pc;
  }
  if (w->pageWaitBegun && !w->waiting && active) {
    w->waiting = w->pageWaitBegun = 0;
    return after;
  }
  if ((MsgKeyFlags & 2) && !active) w->waiting = 0;
  return pc;
}

// Called again at the same position until the time is up, reading the arguments anew on each call.
// A counter of 0 means not started, which is why the start value is one more than the argument:
// with 3 it starts at 4, three calls wait and the fourth goes on.
const char* TimedWait(const char* pc, const char* argsAt, bool keyed, int32_t* status) {
  MessageArgs a;
  const char* end = EscapeArgs(argsAt, &a);
  if (!end) return nullptr;
  SpriteObject* c = Context();
  if (!c) return end;
  // The character delay uses this counter too when the window has no bound cell. It goes back to 0
  // after each character, so a wait begins afresh.
  int32_t& counter = c->context.waitCounter;
  if (counter == 0) counter = SatAdd(ArgValue(a, 0, 0), 1);
  int32_t step = 1;
  // Held buttons speed up the keyed form "\TK", with 0x20 tested before 0x10.
  if (keyed) step = (ButtonsHeld & 0x20) ? 16 : (ButtonsHeld & 0x10) ? 4 : 1;
  counter -= step;
  if (counter < 1) {
    // A step of 4 or 16 can take the counter below 0, and anything but 0 would count as a wait
    // already begun.
    counter = 0;
    return end;
  }
  ContextWindow()->waiting = 1;
  *status = StatusWait;
  return pc;
}

const char* RegisterText(TextWindow* w, const char* p) {
  static char text[4096];
  const char* q = CopyRegisterString(p, text, sizeof text);
  if (!q) return nullptr;
  size_t start = 0, n = std::strlen(text);
  // The loop includes i = n, so a last line without a line end is drawn too, but only a real '\n'
  // breaks the line. "A\r\nB" draws A, breaks and draws B; the '\r' is not drawn.
  for (size_t i = 0; i <= n; ++i) {
    if (i == n || text[i] == '\n') {
      size_t len = i - start;
      if (len && text[start + len - 1] == '\r') --len;
      if (len) DrawText(w, text + start, len, w->subId);
      if (i < n) LineBreak(w);
      start = i + 1;
    }
  }
  MarkChanged(w);
  while (*q && *q != ';') ++q;
  return *q ? q + 1 : nullptr;
}

const char* RunEscape(TextWindow* w, const char* pc, int32_t* status) {
  const char* p = pc + 1;
  bool matched;
  // Tags must be tried first: "\FACE(" would otherwise be taken for "\F" and "\NAME(" for "\N".
  const char* t = RunTag(w, p, &matched);
  if (matched) return t;
  char c0 = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  // Each further letter is read only if the one before was not the terminator, so nothing beyond
  // the end of the text is touched.
  char c1 = p[0] ? static_cast<char>(std::toupper(static_cast<unsigned char>(p[1]))) : 0;
  char c2 = c1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(p[2]))) : 0;
  MessageArgs a;
  switch (c0) {
    case '#': case '/': case ';': case '\\': case '_': case '{': case '}':
      // The backslash is handed on with its character, and MessageTextAdvance counts the pair as
      // one half-width step.
      DrawText(w, pc, 2, w->subId);
      MarkChanged(w);
      return pc + 2;
    case '$': return RegisterText(w, p);
    case 'E':
      ClearWindow(w, c1 == 'H');
      return p + (c1 == 'H' ? 2 : 1);
    case 'F': {
      // The value is dropped; only what the expression itself does remains. The character after it
      // is skipped unless the text ends there.
      int32_t v = 0;
      const char* q = CalcExpression(p + 1, &v);
      return *q ? q + 1 : q;
    }
    case 'M': {
      bool names = false, expl = false, define = false;
      int len = 1;
      if (c1 == 'S' || c1 == 'D') {
        expl = true;
        define = c1 == 'D';
        len = 2;
        if (c2 == 'R') names = true, len = 3;
      } else if (c1 == 'R') {
        names = true;
        len = 2;
      }
      const char* end = EscapeArgs(p + len, &a);
      if (!end) return nullptr;
      ApplyStyle(w, a, names, expl, define);
      return end;
    }
    case 'N':
      // The break comes first so that the name belongs to the new line, and the anchors then
      // follow wherever the name left the pen.
      LineBreak(w);
      AutomaticSpeakerName(w, false);
      AnchorsFollowPen(w);
      return p + 1;
    case 'P': return PageWait(w, pc, status);
    case 'R': w->noWait = 0; return p + 1;
    // Holds until "\R" or the next opening brace clears it.
    case 'W': w->noWait = 1; return p + 1;
    case 'T': return TimedWait(pc, p + (c1 == 'K' ? 2 : 1), c1 == 'K', status);
    case 'V': {
      int len = (c1 == 'A' || c1 == 'W') ? 2 : 1;
      const char* end = EscapeArgs(p + len, &a);
      if (!end) return nullptr;
      if (c1 == 'W') {
        MoveCellWithWindow(w, a);
        return end;
      }
      int32_t x = ArgValue(a, 0, 0), y = ArgValue(a, 1, 0);
      // \VA measures from the window itself, whatever room a face takes.
      const int64_t ox = c1 == 'A' ? int64_t{w->textOriginX} - w->faceLayout[0][0] : w->textOriginX;
      const int64_t oy = c1 == 'A' ? int64_t{w->textOriginY} - w->faceLayout[1][0] : w->textOriginY;
      // Only the pen moves. lineStartX stays, so the next "\N" returns to the old line start.
      w->penX = checked::Sat32(ox + int64_t{NameLineOffset[0]} + TextPositionOffset[0] + x);
      w->penY = checked::Sat32(oy + int64_t{NameLineOffset[1]} + TextPositionOffset[1] + y);
      AnchorsFollowPen(w);
      return end;
    }
    case 'X': {
      int len = (c1 == 'I' || c1 == 'P') ? 2 : 1;
      const char* end = EscapeArgs(p + len, &a);
      if (!end) return nullptr;
      if (c1 == 'I') {
        w->indentColumn = checked::Sat32(int64_t{ArgValue(a, 0, 0)} + NameLineOffset[0] + TextPositionOffset[0]);
        // The pen stays where it is; the new start takes effect at the next line break.
        w->lineStartX = checked::Sat32(int64_t{ArgValue(a, 1, 0)} + NameLineOffset[0] + TextPositionOffset[0]);
      } else if (c1 == 'P') {
        // Takes effect when the origin is next read, by "\E" or "\V".
        w->textOriginX = ArgValue(a, 0, w->textOriginX);
        w->textOriginY = ArgValue(a, 1, w->textOriginY);
      } else {
        // Moves half a character on and makes that place the indent for the following lines.
        w->column = SatAdd(w->column, 1);
        w->penX = SatAdd(w->penX, HalfPitch(w));
        w->indentColumn = w->column;
        w->lineStartX = w->penX;
      }
      return end;
    }
    default: return SequenceError(status);
  }
}

}  // namespace

bool MessageReplay() { return Replay(); }
int MessageWindowIndex(const TextWindow* w) { return WindowIndex(w); }
void MarkMessageWindowChanged(const TextWindow* w) { MarkChanged(w); }
const char* VoiceCharacterName(int32_t character, int32_t index) { return CharacterName(character, index); }

const char* RunMessageText(const char* pc, int32_t* status) {
  *status = 0;
  if (!pc) return nullptr;
  if (!Replay()) {
    auto strip = [](uint32_t bits) {
      ButtonsPressed &= ~bits, ButtonsReleased &= ~bits, ButtonsHeld &= ~bits;
      ButtonsRepeatA &= ~bits, ButtonsRepeatB &= ~bits;
    };
    // Each of these two flags is taken down together with two lower ones, here 0x20000 and 0x200,
    // below 0x10000 and 0x100. Their buttons are removed from all five states, so the same press
    // does not also act on the message in this call.
    if (VmFlags & 0x200000) {
      VmFlags &= ~0x220200;
      strip(MsgKeyMasks[5]);
    }
    if (VmFlags & 0x100000) {
      VmFlags &= ~0x110100;
      strip(MsgKeyMasks[3]);
    }
    // A replay keeps the offsets already set, which ClearWindow and "\V" add to the pen.
    TextPositionOffset[0] = TextPositionOffset[1] = 0;
    NameLineOffset[0] = NameLineOffset[1] = 0;
  }
  TextWindow* w = ContextWindow();
  pc = SkipLayout(pc, w);
  if (*pc == '{') {
    int32_t cell = 0;
    pc = CalcExpression(pc + 1, &cell);
    // The expression is still evaluated in a replay, since that is how its end is found; only then
    // is the cell replaced.
    if (Replay()) cell = ReplayTextWindowCell;
    // Cell 0, or a cell bound to no window, ends up with window 0. If several windows share the
    // cell, the first one wins.
    int index = 0;
    for (int i = 0; i < kTextWindowCount; ++i)
      if (cell != 0 && TextWindowTable[i].boundCell == cell) {
        index = i;
        break;
      }
    if (SpriteObject* ctx = Context()) ctx->context.textWindow = index;
    w = &TextWindowTable[index];
    CurrentTextWindow = w;
    CurrentTextCell = cell;
    // The speed setting is applied here, once per block, so changing it in the middle of a block
    // does not alter this delay.
    w->effectiveDelay = ScaleDelay(w->charDelay);
    w->waiting = w->noWait = 0;
    pc = SkipLayout(pc, w);
  }
  CurrentTextWindow = w;
  unsigned char c = static_cast<unsigned char>(*pc);
  if (!c) return nullptr;  // the block never closes
  if (c == '\\') return RunEscape(w, pc, status);
  // Window flag 0x10 swaps the roles: with it a space moves the pen and '_' is drawn, without it
  // '_' is the space and real spaces have already been skipped as layout.
  if ((c == '_' && !(w->flags & 0x10)) || (c == ' ' && (w->flags & 0x10))) {
    w->column = SatAdd(w->column, 1);
    // An odd pitch rounds up, so a pitch of 25 moves the pen by 13.
    w->penX = SatAdd(w->penX, HalfPitch(w));
    return pc + 1;
  }
  bool instant = SkipKeyActive() || w->effectiveDelay <= 0 || w->noWait || (VmFlags & 0x100) || Replay();
  if (c == '}') {
    // The renderer's group keeps the state in which the block ended.
    SetInstant(w, instant);
    CurrentTextWindow = nullptr;
    CurrentTextCell = 0;
    *status |= StatusSwitchMode;
    return SkipToNextLine(pc);
  }
  SpriteObject* bound = BoundSprite(w);
  // A delay of 3 makes three calls wait, and the fourth draws. Without a sprite to count on, the
  // character is drawn at once.
  if (!instant && bound && bound->context.waitCounter < w->effectiveDelay) {
    ++bound->context.waitCounter;
    *status = StatusWait;
    return pc;
  }
  // A lead byte or '#' with nothing after it is taken as a single byte, so pc cannot jump over the
  // terminator.
  size_t n = ((c == '#' || IsSjisLead(c)) && pc[1]) ? 2 : 1;
  DrawText(w, pc, n, w->subId);
  if (bound) {
    // Cleared after an instant character as well, so the next delayed one waits its full time.
    bound->context.waitCounter = 0;
    bound->draw.changed = 1;
  }
  return pc + n;
}

bool SpeakerVoiceEnabled(int32_t character) {
  if (character < 0 || character >= kVoiceCharacterCount) return false;
  const int32_t flag = VoiceCharacterTable[character].enableFlag;
  // A negative flag number means the character has no switch, and its voice is on.
  return flag < 0 || IsGlobalFlagSet(flag);
}

void InstallMessageText() {
  // Installing again also puts the message settings back to their starting values.
  ResetMessageSettings();
  TheScriptTickHooks.runMessageText = RunMessageText;
}
