// Pen arithmetic and the default output (straight to the glyph renderer).
#include <algorithm>

#include "graphics/glyph/glyph.h"
#include "script/message/message.h"
#include "sound/sound.h"

namespace {

// Widths for ruby: full-width counts its pitch, anything else (pitch + 1) / 2.
void MeasureRuby(const char* s, int32_t pitch, int32_t* width, int32_t* count) {
  *width = 0;
  *count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p;) {
    if ((IsSjisLead(*p) || *p == '#') && p[1]) {
      *width += pitch;
      p += 2;
    } else {
      *width += (pitch + 1) / 2;
      ++p;
    }
    ++*count;
  }
}

uint32_t SlotColour(int32_t v, int slot) {
  if (v == -1) return slot == 0 ? 0xFFFFFFFFu : 0u;
  return static_cast<uint32_t>(v);
}

void RendererAddRun(const MessageGlyphRun& run) {
  if (!TheGlyphTextRenderer || !run.style) return;
  const MessageStyle& s = *run.style;
  AddStringParams a{};
  a.group = run.window;
  a.subId = run.subId;
  a.y = static_cast<float>(run.y);
  a.fontSlot = (s.size % 3 + 3) % 3 * 3 + 1;
  a.charWidth = static_cast<float>(s.width);
  a.charHeight = static_cast<float>(s.height);
  a.pitch = static_cast<float>(run.pitch);
  a.lineHeight = static_cast<float>(s.lineHeight);
  a.style = run.instant ? 0x20000000u : 0u;
  for (int i = 0; i < kColourSlots; ++i) a.colours[i] = SlotColour(s.colour[i], i);
  a.effectCode = static_cast<uint32_t>(s.effect);
  double x = run.x;
  char one[3];
  for (size_t i = 0; i < run.length;) {
    unsigned char c = static_cast<unsigned char>(run.text[i]);
    size_t n = ((c == '#' || IsSjisLead(c)) && i + 1 < run.length) ? 2 : 1;
    if (c == '\\' && i + 1 < run.length) {
      one[0] = run.text[i + 1];
      one[1] = 0;
    } else {
      one[0] = run.text[i];
      one[1] = n == 2 ? run.text[i + 1] : 0;
      one[2] = 0;
    }
    a.x = static_cast<float>(x);
    a.text = one;
    TheGlyphTextRenderer->AddString(a);
    x += MessageTextAdvance(run.text + i, c == '\\' && i + 1 < run.length ? 2 : n, run.pitch);
    i += c == '\\' && i + 1 < run.length ? 2 : n;
  }
}

void RendererFreeGroup(int window, int subId) {
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->FreeGroup(window, subId);
}

int NoFace(int, int) { return 0; }
int DefaultPlayVoice(const char* name, int channel, int volume) {
  return PlaySoundFile(name, channel, -1, -1, volume, volume);
}
int DefaultStopVoice(int channel) { return StopSoundChannel(channel); }

}  // namespace

MessageOutputHooks TheMessageOutput{RendererAddRun, RendererFreeGroup, NoFace, DefaultPlayVoice, DefaultStopVoice};

void InstallDefaultMessageOutput() {
  TheMessageOutput = {RendererAddRun, RendererFreeGroup, NoFace, DefaultPlayVoice, DefaultStopVoice};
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

RubyLayout LayoutRuby(const char* base, const char* ruby, int32_t textPitch, int32_t namePitch) {
  int32_t wb, nb, wr, nr;
  MeasureRuby(base, textPitch, &wb, &nb);
  MeasureRuby(ruby, namePitch, &wr, &nr);
  RubyLayout r{};
  int32_t d = wb - wr;
  r.rubyPitch = namePitch + d / (nr + 1);
  r.rubyOffset = d / (nr + 1);
  r.basePitch = textPitch;
  r.baseOffset = 0;
  if (r.rubyPitch < namePitch) {
    if (nr < 2) {
      r.rubyOffset = d / 2;
    } else {
      r.rubyOffset = 0;
      r.rubyPitch = namePitch + d / (nr - 1);
    }
    if (r.rubyPitch < namePitch) {
      r.rubyPitch = namePitch;
      r.rubyOffset = 0;
      if (nb < 2) r.baseOffset = (wr - wb) / 2;
      else r.basePitch = textPitch + (wr - wb) / (nb - 1);
    }
  }
  r.advance = std::max(wb, wr);
  return r;
}
