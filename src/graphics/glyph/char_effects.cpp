// The character effects: how each character comes into view and moves.
#include <cmath>
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "graphics/glyph/glyph_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
double SinDeg(double a) { return std::sin(a * kPi / 180.0); }
double CosDeg(double a) { return std::cos(a * kPi / 180.0); }

// Layers enabled by the flags: bit 0 box (4), bit 1 shadow (3), bit 2 first
// decoration (1), bit 3 second decoration (2).
bool LayerEnabled(int layer, uint32_t flags) {
  switch (layer) {
    case 0: return true;
    case 1: return (flags & 4) != 0;
    case 2: return (flags & 8) != 0;
    case 3: return (flags & 2) != 0;
    case 4: return (flags & 1) != 0;
  }
  return false;
}

uint32_t WithAlpha(uint32_t colour, double f) {
  double a = std::trunc(f * static_cast<double>(colour >> 24));
  // The negated test also catches NaN, so the conversion below stays defined. An alpha of 200 with
  // f = 0.5 gives 100, and a negative f gives 0.
  if (!(a > 0.0)) a = 0.0;
  if (a > 255.0) a = 255.0;
  return (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);
}

void SetCorners(CharObject* o, int layer, uint32_t colour) {
  for (auto& c : o->vertexColours[layer]) c = colour;
}

bool IsInstant(GlyphTextRenderer* r, const CharObject* o) {
  uint32_t flags = o->style;
  // The group's flags are joined to the character's own, so either one can cut an entrance short.
  if (r && o->group >= 0 && static_cast<uint32_t>(o->group) < r->groupCount) flags |= r->groups[o->group].stateFlags;
  return (flags & kGroupInstant) != 0;
}

// Null without a renderer or for a group outside the table, so callers need their own fallback.
TextGroup* GroupOf(GlyphTextRenderer* r, const CharObject* o) {
  if (!r || o->group < 0 || static_cast<uint32_t>(o->group) >= r->groupCount) return nullptr;
  return &r->groups[o->group];
}

// The characters vertical writing turns a quarter: the printable one-byte
// characters, then half-width kana and punctuation, as CP932.
const char kVerticalRotated[] =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "\xa1\x81\x77\x81\x78\xa4\xa5\xa6\xa7\xa8\xa9\xaa\xab\xac\xad\xae\xaf\xb0\xb1\xb2\xb3\xb4\xb5\xb6"
    "\xb7\xb8\xb9\xba\xbb\xbc\xbd\xbe\xbf\xc0\xc1\xc2\xc3\xc4\xc5\xc6\xc7\xc8\xc9\xca\xcb\xcc\xcd\xce"
    "\xcf\xd0\xd1\xd2\xd3\xd4\xd5\xd6\xd7\xd8\xd9\xda\xdb\xdc\xdd\xde\xdf\x81\x46\x81\x47\x81\x4a\x81"
    "\x4b\x81\x4c\x81\x4d\x81\x4e\x81\x4f\x81\x50\x81\x51\x81\x5b\x81\x5c\x81\x5d\x81\x5e\x81\x5f\x81"
    "\x60\x81\x61\x81\x62\x81\x63\x81\x64\x81\x65\x81\x66\x81\x67\x81\x68\x81\x69\x81\x6a\x81\x6b\x81"
    "\x6c\x81\x6d\x81\x6e\x81\x6f\x81\x70\x81\x71\x81\x72\x81\x73\x81\x74\x81\x75\x81\x76\x81\x77\x81"
    "\x78\x81\x41\x81\x42\x81\x7b\x81\x7c\x81\x7d\x81\x7e\x81\x80\x81\x81\x81\x82\x81\x83\x81\x84\x81"
    "\x85\x81\x86\x81\xa8\x81\xa9\x81\xaa\x81\xab\x81\xac\x81\xb8\x81\xb9\x81\xba\x81\xbb\x81\xbc\x81"
    "\xbd\x81\xbe\x81\xbf\x81\xc8\x81\xc9\x81\xca\x81\xcb\x81\xcc\x81\xdc\x81\xdf\x81\xe0\x81\xe1\x81"
    "\xe2\x81\xe7\x81\xe8";

bool InVerticalRotatedList(const char* key) {
  size_t len = key[1] ? 2 : 1;
  for (const char* p = kVerticalRotated; *p;) {
    // Stepping by whole characters keeps the walk aligned, so the second byte of a pair is not
    // compared as a one-byte character.
    size_t unit = IsGlyphLeadByte(static_cast<unsigned char>(*p)) && p[1] ? 2 : 1;
    if (unit == len && std::memcmp(p, key, len) == 0) return true;
    p += unit;
  }
  return false;
}

}  // namespace

void SetCharLayerColours(CharObject* o, uint32_t flags) {
  // Layers and colours are numbered differently: layer 1 takes colours[3], layer 2 colours[4],
  // layer 3 the shadow in colours[2] and layer 4 the box in colours[1].
  static const int kBaseColour[kCharLayers] = {0, 3, 4, 2, 1};
  for (int l = 0; l < kCharLayers; ++l) {
    // The style is the base of every layer's flags, so a style with bit 31 set hides even the
    // glyph layer.
    o->layerFlags[l] = o->style | (l > 0 && !LayerEnabled(l, flags) ? 0x80000000u : 0u);
    SetCorners(o, l, o->colours[kBaseColour[l]]);
    o->layerScale[l][0] = o->layerScale[l][1] = 1.0f;
    o->layerAngle[l] = 0.0f;
  }
}

// Layer 0 must be placed before this call. Layers that are not enabled keep whatever position they
// had.
void RunCharEffectCommon(CharObject* o, uint32_t flags) {
  for (int l = 1; l < kCharLayers; ++l)
    if (LayerEnabled(l, flags)) {
      o->layerPosition[l][0] = o->layerPosition[0][0];
      o->layerPosition[l][1] = o->layerPosition[0][1];
    }
}

void EndCharEffectCommon(GlyphTextRenderer*, CharObject* o, uint32_t) {
  // Zeroing empties the key, which is what marks the record as free, and also puts the phase and
  // frame counter back to 0.
  std::memset(static_cast<void*>(o), 0, sizeof *o);
}

namespace {

// Run of kinds 0, 1, 2 and 6: the glyph at the character's place.
void PlainRun(GlyphTextRenderer*, CharObject* o, uint32_t flags) {
  o->layerPosition[0][0] = o->x;
  o->layerPosition[0][1] = o->y;
  RunCharEffectCommon(o, flags);
}

void PlainStart(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  SetCharLayerColours(o, flags);
  PlainRun(r, o, flags);
  // There is no entrance to play, so the run phase follows after a single call.
  o->phase = 1;
}

// Stays in the start phase for up to 59 calls. Each call first restores the resting colours, scale
// and position, then overrides the glyph layer alone, so the other layers stay at rest.
void PopInStart(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  SetCharLayerColours(o, flags);
  PlainRun(r, o, flags);
  uint32_t n = ++o->frameCounter;
  if (n < 60 && !IsInstant(r, o)) {
    SetCorners(o, 0, o->colours[0]);
    // The cosine term swells and returns to 0 while the sine term climbs to 1. The scale is about
    // 0.04 at n = 1 and 4.71 at n = 30, and the curve reaches exactly 1 at n = 60, so the switch
    // to the resting size does not jump.
    double s = 2.0 * (1.0 - CosDeg(6.0 * n)) + SinDeg(1.5 * n);
    o->layerScale[0][0] = o->layerScale[0][1] = static_cast<float>(s);
    // Half of the growth is taken off each coordinate to keep the glyph centred: a width of 20 at
    // scale 1.5 moves the left edge 5 to the left.
    o->layerPosition[0][0] = static_cast<float>(o->x - (s - 1.0) * o->width * 0.5);
    o->layerPosition[0][1] = static_cast<float>(o->y - (s - 1.0) * o->height * 0.5);
  } else {
    o->phase = 1;
  }
}

void FadeInStart(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  SetCharLayerColours(o, flags);
  PlainRun(r, o, flags);
  uint32_t n = ++o->frameCounter;
  if (n < 60 && !IsInstant(r, o)) {
    // Glyph and box reach full alpha at n = 45, where the sine is 1. The shadow runs the same
    // curve 15 calls later, from 0 at n = 15 to nearly full at n = 59. The two decoration layers
    // keep their own alpha throughout.
    double d = n > 44 ? 1.0 : SinDeg(2.0 * n);
    double e = n > 14 ? SinDeg(2.0 * (static_cast<double>(n) - 15.0)) : 0.0;
    SetCorners(o, 0, WithAlpha(o->colours[0], d));
    if (flags & 2) SetCorners(o, 3, WithAlpha(o->colours[2], e));
    if (flags & 1) SetCorners(o, 4, WithAlpha(o->colours[1], d));
  } else {
    o->phase = 1;
  }
}

void JitterRun(GlyphTextRenderer*, CharObject* o, uint32_t flags) {
  // The offset is held in effectValues between draws, so the character moves at most once in five
  // calls.
  if (o->frameCounter % 5 == 0) {
    // Integer division leaves whole steps from -2 to 1, and 2 only for the top value 32767. For
    // example 16384 gives 65536 / 32767 = 2, hence an offset of 0.
    o->effectValues[0] = static_cast<int32_t>(4 * CharEffectRandom()) / 32767 - 2;
    o->effectValues[1] = static_cast<int32_t>(4 * CharEffectRandom()) / 32767 - 2;
  }
  ++o->frameCounter;
  float px = o->x + static_cast<float>(o->effectValues[0]);
  float py = o->y + static_cast<float>(o->effectValues[1]);
  o->layerPosition[0][0] = px;
  o->layerPosition[0][1] = py;
  for (int l = 1; l <= 3; ++l)
    if (LayerEnabled(l, flags)) o->layerPosition[l][0] = px, o->layerPosition[l][1] = py;
  // The box stays at the resting place while the glyph and the other enabled layers shake in front
  // of it.
  if (LayerEnabled(4, flags)) o->layerPosition[4][0] = o->x, o->layerPosition[4][1] = o->y;
}

void JitterStart(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  SetCharLayerColours(o, flags);
  JitterRun(r, o, flags);
  o->phase = 1;
}

void VerticalRun(GlyphTextRenderer*, CharObject* o, uint32_t flags) {
  float w = static_cast<float>(GlyphBackBufferWidth ? GlyphBackBufferWidth() : 800);
  // The layout is turned: y becomes the distance from the right edge and x the distance down. With
  // a back buffer 800 wide, y = 100 and width 24 at scale 1 give 676.
  o->layerPosition[0][0] = w - o->y - o->layerScale[0][0] * o->width;
  // Marker 2 comes with a vertical scale of -1, so the subtraction adds one height to x.
  o->layerPosition[0][1] = o->effectValues[0] == 2 ? o->x - o->layerScale[0][1] * o->height : o->x;
  RunCharEffectCommon(o, flags);
}

void VerticalStart(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  SetCharLayerColours(o, flags);
  const float quarter = static_cast<float>(kPi / 2.0);
  // Comparing three bytes includes the terminator, so only the complete key matches. The test
  // precedes the list search so that these two characters get the vertical flip as well as the
  // quarter turn.
  if (std::memcmp(o->key, "\x81\x41", 3) == 0 || std::memcmp(o->key, "\x81\x42", 3) == 0) {  // 、。
    o->layerScale[0][1] = -1.0f;
    o->effectValues[0] = 2;
    o->layerAngle[0] -= quarter;
  } else if (InVerticalRotatedList(o->key)) {
    o->effectValues[0] = 1;
    o->layerAngle[0] -= quarter;
  } else {
    o->effectValues[0] = 0;
  }
  // Enabled layers take the glyph's turn and flip here; their positions come from the run below,
  // which also reads the scale and marker just set and so has to come last.
  for (int l = 1; l < kCharLayers; ++l)
    if (LayerEnabled(l, flags)) {
      o->layerAngle[l] = o->layerAngle[0];
      o->layerScale[l][1] = o->layerScale[0][1];
    }
  VerticalRun(r, o, flags);
  o->phase = 1;
}

void ScatterRun(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  o->layerPosition[0][0] = o->x;
  o->layerPosition[0][1] = o->y;
  RunCharEffectCommon(o, flags);
  if (!(flags & 2)) return;
  int mx = 0, my = 0;
  if (GlyphMousePosition) GlyphMousePosition(&mx, &my);
  TextGroup* g = GroupOf(r, o);
  float gx = g ? g->positionX : 0.0f, gy = g ? g->positionY : 0.0f;
  // The character's place is relative to its group, so the group position is added before
  // comparing with the mouse.
  float dx = gx + o->x - static_cast<float>(mx), dy = gy + o->y - static_cast<float>(my);
  // The factor grows with distance, so the shift grows with its square: 100 away moves the shadow
  // by 10, 200 away by 40.
  float k = std::sqrt(dx * dx + dy * dy) * 0.001f;
  // The shadow is pushed away from the mouse. Its position was copied afresh from the glyph above,
  // so the shift does not build up from call to call.
  o->layerPosition[3][0] += dx * k;
  o->layerPosition[3][1] += dy * k;
}

void ScatterStart(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  SetCharLayerColours(o, flags);
  ScatterRun(r, o, flags);
  o->phase = 1;
}

void SlowFadeStart(GlyphTextRenderer* r, CharObject* o, uint32_t flags) {
  SetCharLayerColours(o, flags);
  PlainRun(r, o, flags);
  uint32_t n = ++o->frameCounter;
  TextGroup* g = GroupOf(r, o);
  DecorationEntry* entry =
      g && o->layerDecoration[0] < kDecorationEntries ? &g->decorations[o->layerDecoration[0]] : nullptr;
  // The entry belongs to the group, so this resets the factor for every character of the group
  // that uses the same entry.
  if (entry) entry->alphaFactor = 1.0f;
  if (n < 120 && !IsInstant(r, o)) {
    double f = n > 89 ? 1.0 : SinDeg(n);
    // The extents shrink as the glyph gains alpha: 7 at n = 1, 4 at n = 30 and 0 well before n =
    // 90, drawing the spread copies together into one glyph.
    int16_t spread = static_cast<int16_t>(std::trunc((1.0 - f) * 8.0));
    for (auto& e : o->layerExtents[0]) e = spread;
    SetCorners(o, 0, WithAlpha(o->colours[0], f));
    // The shadow waits until n = 30 and then follows the same curve, which is why the phase lasts
    // to 120 although the glyph is at full alpha from n = 90.
    if (flags & 2) SetCorners(o, 3, WithAlpha(o->colours[2], n > 29 ? SinDeg(static_cast<double>(n) - 30.0) : 0.0));
    if (flags & 1) SetCorners(o, 4, WithAlpha(o->colours[1], f));
  } else {
    // The colour reset does not touch the extents, so they are cleared here in case the instant
    // flag ends the fade while copies are still spread.
    for (auto& e : o->layerExtents[0]) e = 0;
    o->phase = 1;
  }
}

uint32_t gCharEffectRandomState = 1;

}  // namespace

uint32_t CharEffectRandom() {
  // Unsigned arithmetic wraps modulo 2^32 as the generator requires. From state 1 the first result
  // is 2745024 >> 16 = 41.
  gCharEffectRandomState = gCharEffectRandomState * 214013u + 2531011u;
  return (gCharEffectRandomState >> 16) & 0x7FFFu;
}

// One state serves all jittering characters, so a seed repeats their movement only if they draw in
// the same order.
void SeedCharEffectRandom(uint32_t seed) { gCharEffectRandomState = seed; }

// Start functions of kinds 1, 2 and 6 hold phase 0 until their entrance ends, while the others
// move on after one call. A new kind needs a full row of three, since the position in the table is
// the lookup key.
const CharEffectFunction CharEffectTable[kCharEffectKinds * kCharEffectPhases] = {
    PlainStart,    PlainRun,   EndCharEffectCommon,  // 0 plain
    PopInStart,    PlainRun,   EndCharEffectCommon,  // 1 pop-in
    FadeInStart,   PlainRun,   EndCharEffectCommon,  // 2 fade-in
    JitterStart,   JitterRun,  EndCharEffectCommon,  // 3 jitter
    VerticalStart, VerticalRun, EndCharEffectCommon, // 4 vertical writing
    ScatterStart,  ScatterRun, EndCharEffectCommon,  // 5 scatter
    SlowFadeStart, PlainRun,   EndCharEffectCommon,  // 6 slow fade-in
};
