// Effect 30: the pass hands the sprite to the glyph renderer, which finds
// the text window bound to it and draws its characters.
#include "graphics/d3deffects/balloon.h"
#include "graphics/d3deffects/d3deffects.h"
#include "graphics/glyph/glyph.h"

int32_t DrawBoundTextWindow(int32_t, const RECT*, const RECT*, const int32_t*, int32_t, const RECT*, const RECT*,
                            const int32_t*, int32_t, int32_t, int32_t, const int32_t*, const int32_t*, int32_t,
                            uint32_t) {
  if (!CurrentDrawCell || !TheGlyphTextRenderer) return 0;
  TheGlyphTextRenderer->DrawForCell(CurrentDrawCell);
  return 1;
}

void InstallDirect3DEffectOps() {
  InstallDirect3DOp(EffectOpBase + kEffectColourQuad, DrawColourQuad);
  InstallDirect3DOp(EffectOpBase + kEffectNumber, DrawNumberQuads);
  InstallDirect3DOp(EffectOpBase + kEffectTextWindow, DrawBoundTextWindow);
  InstallDirect3DOp(EffectOpBase + kEffectBalloon, DrawPolygonFan);
}
