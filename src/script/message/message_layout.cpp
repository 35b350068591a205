// Pen arithmetic and the default output (straight to the glyph renderer).
#include <algorithm>
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "script/message/message.h"
#include "script/message/message_parts.h"
#include "shell/core/checked.h"
#include "sound/sound.h"

void MeasureRubyText(const char* s, int32_t pitch, int32_t* width, int32_t* count) {
  int64_t w = 0;
  int32_t n = 0;
  const int64_t half = (int64_t{pitch} + 1) / 2;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    if ((IsSjisLead(*p) || *p == '#') && p[1]) {
      w += pitch;
      p += 2;
    } else {
      w += half;
      ++p;
    }
    ++n;
  }
  *width = checked::Sat32(w);
  *count = n;
}

namespace {

// Hands a run to the text window: the pen, pitch and (for ruby and names)
// the name style are put in place for the call and taken back after it, so
// the window keeps the state the interpreter tracks.  The window's emphasis
// mark stays: the window draws it once per call, over whatever the call
// draws.
void WindowAddRun(const MessageGlyphRun& run) {
  if (run.window < 0 || run.window >= kTextWindowCount || !run.length) return;
  TextWindow& w = TextWindowTable[run.window];
  TextWindow saved = w;
  TextWindow* savedCurrent = CurrentTextWindow;
  CurrentTextWindow = &w;
  if (run.nameStyle) {
    w.curText = w.curName;
    w.curTextValues = w.curNameValues;
    w.textEffectCode = w.nameEffectCode;
    w.textStyleWord = w.nameStyleWord;
  }
  w.curText.pitch = run.pitch;
  w.penX = run.x;
  w.penY = run.y;
  w.subId = run.subId;
  w.noWait = run.instant;
  char text[512];
  size_t n = run.length < sizeof text - 1 ? run.length : sizeof text - 1;
  std::memcpy(text, run.text, n);
  text[n] = 0;
  DrawNameAndText(text);
  w = saved;
  CurrentTextWindow = savedCurrent;
}

void RendererFreeGroup(int window, int subId) {
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->FreeGroup(window, subId);
}

int DefaultPlayVoice(const char* name, int channel, int volume) {
  return PlaySoundFile(name, channel, -1, -1, volume, volume);
}
int DefaultStopVoice(int channel) { return StopSoundChannel(channel); }

}  // namespace

MessageOutputHooks TheMessageOutput{WindowAddRun, RendererFreeGroup, ShowFacePicture, DefaultPlayVoice, DefaultStopVoice};

void InstallDefaultMessageOutput() {
  TheMessageOutput = {WindowAddRun, RendererFreeGroup, ShowFacePicture, DefaultPlayVoice, DefaultStopVoice};
}

double MessageTextAdvance(const char* text, size_t length, int32_t pitch) {
  double x = 0;
  for (size_t i = 0; i < length;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c == '#' || IsSjisLead(c)) && i + 1 < length) {
      x += pitch;
      i += 2;
    } else if (c == '\\' && i + 1 < length) {
      x += pitch * 0.5;
      i += 2;
    } else {
      x += pitch * 0.5;
      ++i;
    }
  }
  return x;
}

// Widths and pitches near the int range saturate instead of wrapping.
RubyLayout LayoutRuby(const char* base, const char* ruby, int32_t textPitch, int32_t namePitch) {
  int32_t wb32, nb, wr32, nr;
  MeasureRubyText(base, textPitch, &wb32, &nb);
  MeasureRubyText(ruby, namePitch, &wr32, &nr);
  const int64_t wb = wb32, wr = wr32, d = wb - wr;
  using checked::Sat32;
  RubyLayout r{};
  int64_t rubyPitch = namePitch + d / (nr + 1);
  r.rubyOffset = Sat32(d / (nr + 1));
  r.basePitch = textPitch;
  r.baseOffset = 0;
  if (rubyPitch < namePitch) {
    if (nr < 2) {
      r.rubyOffset = Sat32(d / 2);
    } else {
      r.rubyOffset = 0;
      rubyPitch = namePitch + d / (nr - 1);
    }
    if (rubyPitch < namePitch) {
      rubyPitch = namePitch;
      r.rubyOffset = 0;
      if (nb < 2) r.baseOffset = Sat32((wr - wb) / 2);
      else r.basePitch = Sat32(textPitch + (wr - wb) / (nb - 1));
    }
  }
  r.rubyPitch = Sat32(rubyPitch);
  r.advance = Sat32(std::max(wb, wr));
  return r;
}
