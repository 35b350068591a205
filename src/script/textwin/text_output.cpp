// Characters into the glyph renderer: the one road every visible character
// of the game takes, and the whole-text helper for code that is no script.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "script/textwin/textwin.h"
#include "shell/core/checked.h"

namespace {

int CurrentGroup(const TextWindow& w) {
  if (CurrentContext) {
    int32_t g = CurrentContext->context.textWindow;
    if (g >= 0 && g < kTextWindowCount) return g;
  }
  return static_cast<int>(&w - TextWindowTable);
}

void StyleColours(const TextStyleValues& v, uint32_t out[kCharLayers]) {
  out[0] = PaletteColour(v.glyph, true);
  out[1] = PaletteColour(v.box, false);
  out[2] = PaletteColour(v.shadow, false);
  out[3] = PaletteColour(v.outline, false);
  out[4] = PaletteColour(v.decoration, false);
}

// Walks the characters of `text` from x, handing each to the renderer unless
// output is suppressed; returns the x after the last one.
float PlaceCharacters(AddStringParams params, float x, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const float pitch = params.pitch;
  while (*p) {
    char one[3] = {};
    float advance;
    if (*p == '#' && p[1]) {
      one[0] = '#';
      one[1] = static_cast<char>(p[1]);
      advance = pitch;
      p += 2;
    } else if (*p == '\\' && p[1]) {
      one[0] = static_cast<char>(p[1]);
      advance = pitch * 0.5f;
      p += 2;
    } else if (IsSjisLead(*p) && p[1]) {
      one[0] = static_cast<char>(p[0]);
      one[1] = static_cast<char>(p[1]);
      advance = pitch;
      p += 2;
    } else {
      one[0] = static_cast<char>(*p);
      advance = pitch * 0.5f;
      p += 1;
    }
    if (!TextOutputSuppressed && TheGlyphTextRenderer) {
      params.x = x;
      params.text = one;
      TheGlyphTextRenderer->AddString(params);
    }
    x += advance;
  }
  return x;
}

}  // namespace

void DrawNameAndText(const char* text) {
  TextWindow* w = CurrentTextWindow;
  if (!w || !text) return;
  const int group = CurrentGroup(*w);

  if (w->emphasisMark[0]) {
    char mark[5] = {};
    std::memcpy(mark, w->emphasisMark, 4);
    const float offset = (static_cast<float>(w->curText.pitch) - static_cast<float>(w->curName.pitch)) * 0.5f;
    AddStringParams m{};
    m.group = group;
    m.subId = w->subId;
    m.y = static_cast<float>(w->penY) - static_cast<float>(w->curName.lineHeight);
    m.fontSlot = FontSlotForSizeRow(w->curName.size);
    m.charWidth = static_cast<float>(w->curName.pitch);
    m.charHeight = static_cast<float>(w->curName.lineHeight);
    m.pitch = offset;
    m.lineHeight = static_cast<float>(w->curName.lineHeight);
    m.style = w->nameStyleWord;
    StyleColours(w->curNameValues, m.colours);
    m.effectCode = static_cast<uint32_t>(w->nameEffectCode);
    PlaceCharacters(m, static_cast<float>(w->penX) + offset, mark);
  }

  AddStringParams t{};
  t.group = group;
  t.subId = w->subId;
  t.y = static_cast<float>(w->penY);
  t.fontSlot = FontSlotForSizeRow(w->curText.size);
  t.charWidth = static_cast<float>(w->curText.width);
  t.charHeight = static_cast<float>(w->curText.height);
  t.pitch = static_cast<float>(w->curText.pitch);
  t.lineHeight = static_cast<float>(w->curText.lineHeight);
  t.style = w->textStyleWord | (w->noWait ? kGroupInstant : 0u);
  StyleColours(w->curTextValues, t.colours);
  t.effectCode = static_cast<uint32_t>(w->textEffectCode);
  w->penX = checked::SatInt(PlaceCharacters(t, static_cast<float>(w->penX), text));
}

int DrawTextAt(int32_t cell, int32_t x, int32_t y, const char* text) {
  if (!text) text = "";
  auto run = TheScriptTickHooks.runMessageText;
  const size_t cap = std::strlen(text) + 256;
  char* buffer = static_cast<char*>(std::malloc(cap));
  if (!buffer) return 0;
  int n = std::snprintf(buffer, cap, "{%d\\w\\va%d,%d;%s}", cell, x, y, text);
  const char* end = buffer + (n > 0 && static_cast<size_t>(n) < cap ? n : std::strlen(buffer));
  if (!run) {
    // Without the message interpreter nothing can be written.
    std::free(buffer);
    return 0;
  }
  const char* pc = buffer;
  // A text holding a page wait or a timed wait would never reach its end
  // here, where no frame passes between calls: give it up after a bound.
  for (int calls = 0; calls < kDrawTextAtCallLimit; ++calls) {
    int32_t status = 0;
    VmStatus = 0;
    pc = run(pc, &status);
    if (!pc || pc >= end || (status & 0xC2) || !ScriptsRunning) break;
  }
  std::free(buffer);
  CurrentTextWindow = nullptr;
  return 1;
}
