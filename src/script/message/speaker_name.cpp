// Speaker names: a character's name with its ruby, placed as ruby is or
// spread over the face layout's name width, and the automatic name at the
// start of a page or line.
#include <cstring>

#include "script/message/message_parts.h"
#include "shell/core/checked.h"
#include "sound/sound.h"

namespace {

// Byte length of the last character of s (0 for "").
int32_t LastCharacterBytes(const char* s) {
  int32_t last = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    // A lead byte or '#' counts as two bytes only when another byte follows, so a string cut off
    // after one can't carry p past the terminator.
    last = ((IsSjisLead(*p) || *p == '#') && p[1]) ? 2 : 1;
    p += last;
  }
  return last;
}

struct NamePlacement {
  int32_t rubyPitch, rubyOffset, basePitch, baseOffset;
};

// Both strings over width W: the wider one's characters are spaced out to
// fill W, the other follows it; both are centred on W.  Worked in 64 bits: a
// width or pitch near the int range saturates instead of wrapping.
NamePlacement SpreadName(const char* base, const char* ruby, int32_t pb32, int32_t pr32, int32_t W32) {
  int32_t wb32, nb, wr32, nr;
  MeasureRubyText(base, pb32, &wb32, &nb);
  MeasureRubyText(ruby, pr32, &wr32, &nr);
  const int64_t pb = pb32, pr = pr32, W = W32;
  int64_t wb = wb32, wr = wr32;
  const int64_t bb = static_cast<int64_t>(std::strlen(base)), br = static_cast<int64_t>(std::strlen(ruby));
  const int64_t lb = LastCharacterBytes(base), lr = LastCharacterBytes(ruby);
  int64_t rubyPitch, rubyOffset, basePitch, baseOffset;
  // Every divisor below is at least 1: a last character is never longer
  // than its string.
  if (wb < wr) {
    rubyPitch = pr;
    rubyOffset = 0;
    // The division comes before the doubling, so t is even. With an 8-byte ruby ending in a 2-byte
    // character, pr 10 and W 100, t is (10 + 100) / 8 * 2 = 26. A t no larger than pr is dropped:
    // spreading only widens.
    const int64_t t = (((4 - lr) * pr) / 2 + W) / (br - lr + 2) * 2;
    if (pr < t) {
      rubyOffset = t - pr;
      rubyPitch = t;
      wr = W;
    }
    // Under three bytes the divisor bb - 2 would be zero or negative, so such a base gets pitch 0
    // and is centred as one pitch: wr 100 and pb 20 give offset 40.
    if (bb < 3) {
      basePitch = 0;
      baseOffset = (wr - pb) / 2;
    } else {
      basePitch = (wr - pb) * 2 / (bb - 2);
      baseOffset = rubyOffset;
    }
  } else {
    basePitch = pb;
    baseOffset = 0;
    // With a 4-byte base ending in a 2-byte character, pb 24 and W 120, t is (24 + 120) / 6 * 2 =
    // 48 and the offset 24. A 6-byte ruby at pitch 12 then gets pitch 108 * 2 / 4 = 54 and the
    // same offset.
    const int64_t t = (((4 - lb) * pb) / 2 + W) / (bb - lb + 4) * 2;
    if (pb < t) {
      baseOffset = t - pb;
      basePitch = t;
      wb = W;
    }
    if (br < 3) {
      rubyPitch = 0;
      rubyOffset = (wb - pr) / 2;
    } else {
      rubyPitch = (wb - pr) * 2 / (br - 2);
      rubyOffset = baseOffset;
    }
  }
  rubyOffset += (W - wb) / 2;
  // After the base was spread wb equals W and nothing is added. A base wider than W shifts left: W
  // 100 and wb 120 give -10.
  baseOffset += (W - wb) / 2;
  using checked::Sat32;
  return NamePlacement{Sat32(rubyPitch), Sat32(rubyOffset), Sat32(basePitch), Sat32(baseOffset)};
}

// Metrics of a style from a size and four values; values <= 0 come from
// the size row, as base metrics do.
TextMetrics MetricsFrom(int32_t size, int32_t w, int32_t h, int32_t p, int32_t l) {
  TextMetrics m = ResolveTextMetrics({ResolveSizeRow(size), w, h, p, l});
  m.size = ResolveSizeRow(size);
  return m;
}

int32_t DecorationEffect(int32_t a, int32_t b) {
  // A negative value in either place turns the effect off; two equal values, zeros included, give
  // 2.
  if (a < 0 || b < 0) return 0;
  return a == b ? 2 : 4;  // shadow : outline
}

}  // namespace

// Names are stored in pairs, the base at the even index and its ruby at the next one. The window's
// pen and styles are borrowed for the drawing and put back at the end, so callers must move the
// pen themselves.
void DrawSpeakerName(int32_t subId, int32_t stringIndex, int32_t character, uint32_t flags, int32_t xOffset,
                     int32_t yOffset, int32_t size, int32_t colour) {
  TextWindow* w = CurrentTextWindow;
  if (!w || stringIndex < 0) return;
  const int32_t c = character & 0xFFFFFF;
  const char* base = VoiceCharacterName(c, stringIndex / 2 * 2);
  const char* ruby = VoiceCharacterName(c, stringIndex / 2 * 2 + 1);
  if (!*base) return;

  const TextWindow saved = *w;
  if (flags & 0x10) {
    // The low flag bit picks the column of each layout row. In this branch the position is
    // absolute and the offset, size and colour arguments are not used.
    const int h = flags & 1;
    auto pair = [w, h](int k) { return w->faceLayout[k][h]; };
    w->penX = pair(20);
    w->penY = pair(21);
    w->curTextValues.glyph = w->curNameValues.glyph = pair(24);
    w->curText = MetricsFrom(pair(25), pair(26), pair(27), pair(28), pair(29));
    // Three signed bytes: 0x020203 gives shadow 3 and both modes 2, hence effect 2. A mode byte of
    // 0xFF becomes -1, which means no effect.
    const uint32_t deco = static_cast<uint32_t>(pair(30));
    const int32_t shadow = static_cast<int8_t>(deco & 0xFF);
    const int32_t modeA = static_cast<int8_t>((deco >> 8) & 0xFF), modeB = static_cast<int8_t>((deco >> 16) & 0xFF);
    for (TextStyleValues* v : {&w->curTextValues, &w->curNameValues}) {
      v->shadow = v->outline = shadow;
      v->shadowModeA = modeA;
      v->shadowModeB = modeB;
    }
    w->textEffectCode = w->nameEffectCode = DecorationEffect(modeA, modeB);
  } else {
    w->penX = checked::SatAdd(w->penX, xOffset);
    w->penY = checked::SatAdd(w->penY, yOffset);
    w->curText = MetricsFrom(size, w->faceLayout[26][0], w->faceLayout[27][0], w->faceLayout[28][0],
                             w->faceLayout[29][0]);
    w->curTextValues.glyph = w->curNameValues.glyph = colour;
    w->textEffectCode = w->nameEffectCode = 0;
  }
  w->textStyleWord = w->nameStyleWord = kGroupInstant;

  // Read only now, because both branches above have just rebuilt curText; the ruby keeps the
  // window's own curName pitch.
  const int32_t pb = w->curText.pitch, pr = w->curName.pitch;
  NamePlacement n;
  if (flags & 0x1000000) {
    n = SpreadName(base, ruby, pb, pr, w->faceLayout[22][flags & 1]);
  } else {
    RubyLayout r = LayoutRuby(base, ruby, pb, pr);
    n = {r.rubyPitch, r.rubyOffset, r.basePitch, r.baseOffset};
  }
  const int window = MessageWindowIndex(w);
  // An even index leaves out the ruby but not its share in the layout, so the base stands where it
  // would with the ruby drawn.
  if ((stringIndex & 1) && *ruby) {
    const int32_t rise = FontSizeTable[ResolveSizeRow(w->curName.size)].size;
    TheMessageOutput.addRun({window, subId, checked::SatAdd(w->penX, n.rubyOffset), checked::SatSub(w->penY, rise),
                             n.rubyPitch, 1, w->curNameValues.glyph, 1, ruby, std::strlen(ruby)});
  }
  TheMessageOutput.addRun({window, subId, checked::SatAdd(w->penX, n.baseOffset), w->penY, n.basePitch, 0,
                           w->curTextValues.glyph, 1, base, std::strlen(base)});
  MarkMessageWindowChanged(w);
  *w = saved;
}

void AutomaticSpeakerName(TextWindow* w, bool atClear) {
  // Bit 0x40 marks the name as done. It is set only at the end, so a call refused by the mode
  // leaves a later one free to try.
  if (!(SpeakerNameFlags & 0x20) || (SpeakerNameFlags & 0x40)) return;
  const bool replay = MessageReplay();
  const int32_t mode = FaceModeFor(replay ? ReplayPageTag : PageHistoryTag);
  bool allowed;
  if (!replay) {
    allowed = (mode & (atClear ? 0x10000 : 0x20000)) && !(mode & 0x800000);
  } else if (atClear) {
    // mode >= 0 tests that the top bit is clear. 0x1008000 passes through the first half even
    // though 0x8000 is set.
    allowed = ((mode & 0x1000000) && mode >= 0) || !(mode & 0x8000);
  } else {
    // Stricter than at a clear: mode 0 is refused here but allowed there.
    allowed = ((mode & 0x2000000) && mode >= 0) || ((mode & 0x200) && !(mode & 0x8000));
  }
  if (!allowed) return;
  const SpeakerNameLayout& l = SpeakerNameLayouts[replay ? 0 : 1];
  const int32_t character = SpeakerFace ? SpeakerFace : SpeakerValue;
  const int32_t sub = replay ? 1003 : 1002;
  const int32_t ox = checked::SatAdd(w->textOriginX, TextPositionOffset[0]);
  const int32_t oy = checked::SatAdd(w->textOriginY, TextPositionOffset[1]);
  if (*VoiceCharacterName(character, l.nameString)) {
    // With flags 0 the name is placed relative to the pen, so at a line start the pen first
    // returns to the text origin.
    if (!atClear) w->penX = ox;
    DrawSpeakerName(sub, l.nameString, character, 0, l.nameX, l.nameY, w->curText.size, l.nameColour);
    NameLineOffset[1] = l.textY;
    // The pen is back where it was before the name. A clear sets the height from the origin, while
    // a line start moves down from the current line.
    if (atClear) w->penY = checked::SatAdd(l.textY, oy);
    else w->penY = checked::SatAdd(w->penY, l.textY);
  }
  NameLineOffset[0] = l.textX;
  // The indent applies even when the character has no name.
  w->penX = checked::SatAdd(l.textX, ox);
  if (atClear) w->lineStartX = w->penX;
  SpeakerNameFlags |= 0x40;
}
