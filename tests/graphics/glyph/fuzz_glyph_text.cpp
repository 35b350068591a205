// Script-controlled input of the text renderer: message text bytes, effect
// codes, decoration entries and face-name patterns.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "glyph_test_util.h"
#include "graphics/glyph/glyph_internal.h"
#include "platform/d3d/d3d.h"
#include "support/test_device.h"

namespace {

// An image font of 3 × 1 cells, smaller than the character string needs.
int32_t LoadSmallImageFont(d3d::Device* device, const char*, d3d::Texture** out) {
  return device->CreateTexture(96, 32, 1, 0, d3d::D3DFMT_A4R4G4B4, d3d::D3DPOOL_MANAGED, out);
}

// The renderer on a software device with the start-up font slots, so that
// every new key is rendered into the sheet and every window is drawn.
GlyphTextRenderer& Renderer() {
  static GlyphTextRenderer* r = [] {
    auto* renderer = new GlyphTextRenderer(1024, 1024, 32, 32, 16, 16, kImageFontChars, 32, 64);
    SetStartupFontSlots(*renderer);
    GlyphTextureLoader = LoadSmallImageFont;
    d3d::PresentParameters pp = testsupport::TestPresentParameters();
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
    static testsupport::TestDevice device;
    if (testsupport::OpenTestDevice(&device, pp)) {
      renderer->RestoreDeviceResources(device.device);
      renderer->CreateDrawResources();
    }
    return renderer;
  }();
  return *r;
}

// A small font of the first listed face, for drawing arbitrary characters.
font::Font* SmallFont() {
  static font::Font* f = [] {
    font::FaceEntry face{};
    if (font::EnumerateFaces(font::kShiftJisCharset, &face, 1) < 1) return static_cast<font::Font*>(nullptr);
    font::FontRequest request;
    request.height = 24;
    request.weight = 700;
    request.italic = true;
    request.faceName = face.faceName;
    return font::CreateFont(request);
  }();
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  GlyphTextRenderer& r = Renderer();
  int group = data[0] % 34 - 1;  // one out of range each way
  uint16_t effect = static_cast<uint16_t>(data[1] | data[2] << 8);
  int slot = static_cast<int8_t>(data[3]);
  uint32_t style = static_cast<uint32_t>(data[4]) << 24;
  if (group >= 0 && group < 32) {
    TextGroup& g = r.groups[group];
    DecorationEntry& e = g.decorations[data[5]];
    std::memcpy(e.extents, data + 6, 4);  // e0, e1 as script-set i16s
    e.alphaFactor = static_cast<float>(static_cast<int8_t>(data[10])) / 16.0f;
    g.layerDecoration[data[11] % kCharLayers] = static_cast<uint16_t>(data[5] | data[11] << 8);
  }
  // The text as its own exactly-sized block, so a read past its end shows.
  std::vector<char> text(data + 12, data + size);
  text.push_back(0);
  AddStringParams p{};
  p.group = group;
  p.subId = data[4] & 3;
  p.x = 4;
  p.y = 4;
  p.fontSlot = slot;
  p.charWidth = p.charHeight = 24;
  p.pitch = 24;
  p.lineHeight = 28;
  p.style = style;
  for (auto& c : p.colours) c = 0xFF808080;
  p.text = text.data();
  p.effectCode = effect;
  r.AddString(p);
  for (int f = 0; f < 3; ++f) r.RunCharEffects();

  std::vector<GlyphVertex> vertices(16 * 6);
  GlyphBatch batch;
  batch.vertices = vertices.data();
  batch.capacityQuads = 16;
  EmitTextWindowQuads(r, group, batch);
  if (data[4] & 8) r.DrawTextWindow(group);
  r.RerenderGroup(group);
  if (data[4] & 4) r.FreeGroup(group, p.subId);

  // The same bytes as characters for the font layer.
  uint8_t bits[24 * 24];
  font::DrawCharacter(SmallFont(), text.data(), text.size() > 2 ? 2 : 1, bits, 24, 24, 24);
  char converted[64];
  font::Utf8ToCp932(text.data(), converted, sizeof converted);

  // Face-name matching on the same bytes: name before the first NUL, the
  // pattern after it.
  const char* name = text.data();
  const char* pattern = name + std::strlen(name);
  if (pattern < text.data() + text.size() - 1) ++pattern;
  MatchWildcard(name, pattern);
  return 0;
}
