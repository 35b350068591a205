// The script system's text renderer: made at script start-up with its nine
// font slots, and taken through the device's life cycle by the application.
#include <new>

#include "graphics/glyph/glyph.h"
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "shell/app/outside_calls.h"
#include "core/core.h"

namespace {

constexpr char kImageFontCharacters[] = ".HA!####0123456789abcdefghijklmnopqrstuvwxyz+-*/";
constexpr char kImageFont[] = "extfnt01.png";

// Face-name patterns of the start-up slots (Shift-JIS): Gothic, Mincho and
// the rounded "pop" faces, each plain, bold and italic, and the faces no slot
// may take (vertical, display and decorated faces).
const char* const kGothic[] = {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", "*\x83\x53\x83\x56\x83\x62\x83\x4e*",
                               nullptr};
const char* const kMincho[] = {"\x82\x6c\x82\x72 \x96\xbe\x92\xa9", "*\x96\xbe\x92\xa9*", nullptr};
const char* const kPop[] = {"*\x82\xdc\x82\xe9\x82\xe0\x82\xb6*", "*\x8a\xdb\x95\xb6\x8e\x9a*", "*\x83\x7c\x83\x62\x83\x76*",
                            "*\x82\x6f\x82\x6e\x82\x6f*", "*POP*", nullptr};
const char* const kExclude[] = {"@*", "DC*", "\x82\x63\x82\x62*", "*\x97\xa7\x91\xcc*", "*\x89\x65\x95\x74*",
                                "*\x89\x8f\x8e\xe6*", "*\x8a\x4b\x92\xb2*", nullptr};

int32_t LoadImageFontTexture(d3d::Device* device, const char* fileName, d3d::Texture** out) {
  return LoadTextureFile(device, fileName, out, nullptr, nullptr, d3d::D3DFMT_A4R4G4B4, 0);
}
void MouseInGame(int* x, int* y) {
  *x = MousePosition.x;
  *y = MousePosition.y;
}

}  // namespace

void CreateGlyphTextRenderer() {
  if (TheGlyphTextRenderer) return;
  GlyphTextureLoader = LoadImageFontTexture;
  GlyphMousePosition = MouseInGame;
  TheGlyphTextRenderer = new (std::nothrow) GlyphTextRenderer(1024, 1024, 32, 32, 16, 16, kImageFontCharacters, 32, 4096);
  if (!TheGlyphTextRenderer) return;
  const char* const* includes[3] = {kGothic, kMincho, kPop};
  for (int row = 0; row < 3; ++row)
    for (int style = 0; style < 3; ++style)
      TheGlyphTextRenderer->SetFontSlot(static_cast<uint32_t>(row * 3 + style), includes[row], kExclude, kImageFont,
                                        static_cast<uint32_t>(style), row == 0 ? 3 + style : style);
}

void DeleteGlyphTextRenderer() {
  delete TheGlyphTextRenderer;
  TheGlyphTextRenderer = nullptr;
}
void GlyphRestoreDeviceResources() {
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->RestoreDeviceResources(GraphicsDevice);
}
void GlyphCreateDrawResources() {
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->CreateDrawResources();
}
void GlyphInvalidateDeviceResources() {
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->InvalidateDeviceResources();
}
void GlyphDeleteDeviceResources() {
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->DeleteDeviceResources();
}

void RunGlyphCharEffects() {
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->RunCharEffects();
}
