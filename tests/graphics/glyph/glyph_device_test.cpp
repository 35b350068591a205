// The renderer on the software device: sheet pixels, the cache against
// re-rendering, image fonts, reset and re-creation, and drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "glyph_test_util.h"
#include "graphics/glyph/glyph_internal.h"
#include "platform/d3d/d3d.h"

namespace {

// Exercises the glyph renderer against a d3d device and checks the results in the sheet's own
// pixels and in the triangle counts that drawing returns. The fixture builds device and renderer
// for each test, and its helpers look a character up in the cache, then read or overwrite the
// pixels of the cell it got. Marker pixels written this way tell a cache hit from a new rendering.
// Two paths recur: a reset, which needs only the draw resources made again, and a re-creation,
// which also restores the device resources. In both, the renderer must let go of its objects
// before the device is touched.
d3d::PresentParameters Params() {
  d3d::PresentParameters pp;
  pp.backBufferWidth = 800;
  pp.backBufferHeight = 600;
  pp.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
  pp.windowed = 1;
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
  return pp;
}

// An image font of 10 × 2 cells; cell i is filled with 0xF000 | i.
int32_t LoadTestImageFont(d3d::Device* device, const char* name, d3d::Texture** out) {
  // Failing for other names leaves the renderer with one image font entry, which the image font
  // test relies on.
  if (std::strcmp(name, "extfnt01.png") != 0) return d3d::E_FAIL;
  // Managed textures survive a device reset, so this one does not have to be released before it.
  d3d::HResult hr = device->CreateTexture(320, 64, 1, 0, d3d::D3DFMT_A4R4G4B4, d3d::D3DPOOL_MANAGED, out);
  if (d3d::Failed(hr)) return hr;
  d3d::LockedRect lr{};
  (*out)->LockRect(0, &lr, nullptr, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 320; ++x) {
      // The cell index runs row by row, ten to a row: pixel (70, 40) is in row 1, column 2, so it
      // holds 0xF000 | 12 = 0xF00C.
      uint16_t v = static_cast<uint16_t>(0xF000 | ((y / 32) * 10 + x / 32));
      std::memcpy(static_cast<uint8_t*>(lr.bits) + y * lr.pitch + x * 2, &v, 2);
    }
  (*out)->UnlockRect(0);
  return 0;
}

class GlyphDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The loader hook is global, so it is installed before the renderer gets a device and cleared
    // again in TearDown.
    GlyphTextureLoader = LoadTestImageFont;
    d3d_ = d3d::Direct3DCreate9(d3d::kSdkVersion);
    ASSERT_NE(d3d_, nullptr);
    CreateDevice();
    r = MakeRenderer();
    SetStartupFontSlots(*r);
    ASSERT_EQ(r->RestoreDeviceResources(dev_), 0);
    ASSERT_EQ(r->CreateDrawResources(), 0);
  }
  void TearDown() override {
    // The renderer goes first: Release returns the references still held, and the zero expected
    // below is only reached once the renderer has dropped its own.
    r.reset();
    GlyphTextureLoader = nullptr;
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u) << "the renderer leaked device objects";
    }
    if (d3d_) d3d_->Release();
  }
  void CreateDevice() {
    // Filled afresh each time because the device takes a writable pointer to it; kept as a member
    // because the reset test passes the same parameters again.
    pp_ = Params();
    ASSERT_EQ(d3d_->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, d3d::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp_, &dev_),
              d3d::D3D_OK);
  }
  // Device re-creation as a switch between windowed and full screen does it.
  void RecreateDevice() {
    r->InvalidateDeviceResources();
    r->DeleteDeviceResources();
    ASSERT_EQ(dev_->Release(), 0u);
    // If the creation below fails, TearDown then finds no device instead of releasing the old one
    // twice.
    dev_ = nullptr;
    CreateDevice();
    ASSERT_EQ(r->RestoreDeviceResources(dev_), 0);
    ASSERT_EQ(r->CreateDrawResources(), 0);
  }
  std::vector<uint16_t> Cell(int cell) {
    std::vector<uint16_t> out(32 * 32);
    int pitch = 0;
    uint16_t* p = LockGlyphSheetCell(*r, cell, &pitch);
    EXPECT_NE(p, nullptr);
    if (!p) return out;
    // The pitch counts 16-bit pixels here, since it is added to a uint16_t pointer; 64 bytes are
    // one row of 32 pixels.
    for (int y = 0; y < 32; ++y) std::memcpy(&out[y * 32], p + y * pitch, 64);
    UnlockGlyphSheet(*r);
    return out;
  }
  std::vector<uint16_t> Sheet() {
    std::vector<uint16_t> out(1024 * 1024);
    d3d::LockedRect lr{};
    r->sheet->LockRect(0, &lr, nullptr, d3d::D3DLOCK_READONLY);
    // Unlike in Cell, this pitch is in bytes, hence the cast before the addition.
    for (int y = 0; y < 1024; ++y) std::memcpy(&out[y * 1024], static_cast<uint8_t*>(lr.bits) + y * lr.pitch, 2048);
    r->sheet->UnlockRect(0);
    return out;
  }
  void Poke(int cell, uint16_t value) {
    int pitch = 0;
    uint16_t* p = LockGlyphSheetCell(*r, cell, &pitch);
    ASSERT_NE(p, nullptr);
    p[0] = value;
    UnlockGlyphSheet(*r);
  }
  int CellOf(const char* text, int slot = 0, uint32_t style = 0) {
    // Stays -1 if the renderer assigns no cell.
    int cell = -1;
    r->RenderGlyph(nullptr, &cell, text, slot, style);
    return cell;
  }

  d3d::Direct3D* d3d_ = nullptr;
  d3d::Device* dev_ = nullptr;
  d3d::PresentParameters pp_;
  // Reset by hand in TearDown, because member destruction would come after the device's reference
  // count is checked.
  std::unique_ptr<GlyphTextRenderer> r;
};

TEST_F(GlyphDeviceTest, GlyphPixelsInTheSheet) {
  auto kanji = Cell(CellOf("\x8a\xbf"));  // 漢
  int full = 0, ink = 0;
  for (uint16_t v : kanji) {
    EXPECT_EQ(v & 0x0FFF, 0x0FFF) << "white with coverage alpha";
    // The top four bits are the alpha, 0 to 15; 15 is a fully covered pixel.
    full += (v >> 12) == 15;
    ink += (v >> 12) != 0;
  }
  EXPECT_GT(full, 30);
  EXPECT_GT(ink, 200);
  // A half-width character keeps to the left half of its cell (the right
  // half is never sampled, and is clear).
  auto a = Cell(CellOf("A"));
  int left = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      if (x >= 16) {
        EXPECT_EQ(a[y * 32 + x] >> 12, 0) << x << "," << y;
      }
      left += (a[y * 32 + x] >> 12) != 0;
    }
  EXPECT_GT(left, 40);
  // The baseline of the 128-pixel rendering (105) is row 26 of the cell: the
  // capital's bottom edge stays above it.
  for (int x = 0; x < 32; ++x) EXPECT_EQ(a[26 * 32 + x] >> 12, 0);
}

TEST_F(GlyphDeviceTest, CachedGlyphsAreNotRenderedAgain) {
  int cell = CellOf("\x82\xa0");  // あ
  Poke(cell, 0x1234);
  EXPECT_EQ(CellOf("\x82\xa0"), cell);
  EXPECT_EQ(Cell(cell)[0], 0x1234) << "a hit leaves the pixels alone";
  // Push it out with 1024 other characters; the next request renders again.
  char k[3] = {};
  // The sheet has 32 × 32 = 1024 cells, so this many distinct keys replace every older glyph. Lead
  // bytes run from 0x88 to 0x97 and never meet the 0x82 of the character under test; i = 130 gives
  // 0x8A 0x42.
  for (int i = 0; i < 1024; ++i) {
    k[0] = static_cast<char>(0x88 + i / 64);
    k[1] = static_cast<char>(0x40 + i % 64);
    CellOf(k);
  }
  int again = CellOf("\x82\xa0");
  // The character may come back in another cell, so the new index is read, not the old one.
  EXPECT_NE(Cell(again)[0], 0x1234);
}

TEST_F(GlyphDeviceTest, ImageFontGlyphs) {
  ASSERT_EQ(r->fontSlots[0].imageFont, 0);
  EXPECT_EQ(r->fontSlots[8].imageFont, 0) << "every slot shares the one loaded entry";
  EXPECT_STREQ(r->imageFontNames[0], "extfnt01.png");
  EXPECT_EQ(r->imageFontNames[1][0], 0);
  struct Case { const char* text; uint16_t fill; } cases[] = {
      {"#.", 0xF000}, {"#H", 0xF001}, {"#1", 0xF009}, {"#a", 0xF012}, {"#b", 0xF013},
      {"#c", 0x0000},  // index 20: past the 10 × 2 cells of this image font
      {"#~", 0x0000},  // not in the character string
  };
  for (const auto& c : cases) {
    int cell = CellOf(c.text);
    Poke(cell, 0x5555);  // a stale pixel must not survive a re-render
    // Age 0 makes the next request render the glyph again; a hit would leave the marker pixel in
    // place.
    r->cells[cell].age = 0;
    cell = CellOf(c.text);
    for (uint16_t v : Cell(cell)) ASSERT_EQ(v, c.fill) << c.text;
  }
  // "\#" is the plain character, drawn with the face.
  auto plain = Cell(CellOf("\\#"));
  int ink = 0;
  for (uint16_t v : plain) ink += (v >> 12) != 0;
  EXPECT_GT(ink, 20);
}

TEST_F(GlyphDeviceTest, ResetKeepsTheSheet) {
  AddStringParams p{};
  p.group = 0;
  p.charWidth = p.charHeight = 24;
  p.pitch = 24;
  for (auto& c : p.colours) c = 0xFFFFFFFF;
  p.text = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語
  p.effectCode = 0x07;
  r->AddString(p);
  d3d::Texture* sheet = r->sheet;
  auto before = Sheet();
  int32_t drawn = r->DrawTextWindow(0);
  // Each of the three characters takes 12 quads (one box, one shadow, nine outline copies, one
  // glyph) of two triangles, 72 in all.
  EXPECT_EQ(drawn, 3 * 12 * 2);
  r->InvalidateDeviceResources();
  EXPECT_EQ(dev_->CountResetBlockers(), 0) << "only default-pool objects block a reset";
  ASSERT_EQ(dev_->Reset(&pp_), d3d::D3D_OK);
  // RestoreDeviceResources is not called here: sheet and fonts outlive a reset, and only the draw
  // resources are rebuilt.
  ASSERT_EQ(r->CreateDrawResources(), 0);
  EXPECT_EQ(r->sheet, sheet);
  EXPECT_EQ(Sheet(), before);
  EXPECT_EQ(r->DrawTextWindow(0), drawn);
}

TEST_F(GlyphDeviceTest, RecreationRestoresSheetFontsAndImageFonts) {
  AddStringParams p{};
  p.group = 1;
  p.charWidth = p.charHeight = 24;
  p.pitch = 24;
  for (auto& c : p.colours) c = 0xFFFFFFFF;
  p.text = "\x82\xa0#1A";
  r->AddString(p);
  auto before = Sheet();
  std::vector<CharObject> objects(r->objects, r->objects + 8);
  // This must be a hit on the glyph AddString rendered, or the sheet would no longer match the
  // snapshot taken above.
  int cell = CellOf("\x82\xa0");
  Poke(cell, 0x4321);
  // Patches the snapshot with the same marker. Cell 33 is row 1, column 1, so its first pixel is
  // at 32 × 1024 + 32 = 32800.
  before[(cell / 32) * 32 * 1024 + (cell % 32) * 32] = 0x4321;

  RecreateDevice();
  EXPECT_EQ(Sheet(), before) << "the sheet comes back from its memory copy";
  EXPECT_EQ(std::memcmp(objects.data(), r->objects, sizeof(CharObject) * 8), 0);
  EXPECT_EQ(CellOf("\x82\xa0"), cell) << "new characters still find their cached glyphs";
  EXPECT_EQ(Cell(cell)[0], 0x4321);
  EXPECT_NE(r->fontSlots[0].font, nullptr);
  EXPECT_EQ(r->fontSlots[0].imageFont, 0);
  // The memory copy exists only between deletion and restoration.
  EXPECT_EQ(r->savedSheet, nullptr);
}

TEST_F(GlyphDeviceTest, DrawingRestoresTheCallersStates) {
  dev_->SetRenderState(d3d::D3DRS_CULLMODE, d3d::D3DCULL_CCW);
  dev_->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_SELECTARG1);
  dev_->SetSamplerState(0, d3d::D3DSAMP_MAGFILTER, d3d::D3DTEXF_POINT);
  dev_->SetRenderState(d3d::D3DRS_ALPHAREF, 77);
  AddStringParams p{};
  p.group = 2;
  p.charWidth = p.charHeight = 24;
  p.pitch = 24;
  for (auto& c : p.colours) c = 0xFFFFFFFF;
  p.text = "AB";
  p.effectCode = 0x01;  // box and glyph: one mode switch
  r->AddString(p);
  // Two characters with a box and a glyph quad each: 4 quads, 8 triangles.
  EXPECT_EQ(r->DrawTextWindow(2), 8);
  uint32_t v = 0;
  dev_->GetRenderState(d3d::D3DRS_CULLMODE, &v);
  EXPECT_EQ(v, d3d::D3DCULL_CCW);
  dev_->GetTextureStageState(0, d3d::D3DTSS_COLOROP, &v);
  EXPECT_EQ(v, d3d::D3DTOP_SELECTARG1);
  dev_->GetSamplerState(0, d3d::D3DSAMP_MAGFILTER, &v);
  EXPECT_EQ(v, d3d::D3DTEXF_POINT);
  dev_->GetRenderState(d3d::D3DRS_ALPHAREF, &v);
  EXPECT_EQ(v, 77u);

  // A sprite finds its window through the script engine's lookup.
  static int sprite;
  // Being static, sprite can be named without a capture. Other pointers map to -1, no window, so
  // drawing for them yields 0.
  GlyphWindowForSprite = [](const void* s) { return s == &sprite ? 2 : -1; };
  EXPECT_EQ(r->DrawForCell(&sprite), 8);
  EXPECT_EQ(r->DrawForCell(&v), 0);
  // Counts characters, not triangles: the window holds A and B.
  EXPECT_EQ(r->RerenderForCell(&sprite), 2);
  GlyphWindowForSprite = nullptr;

  r->groups[2].stateFlags |= kGroupHidden;
  EXPECT_EQ(r->DrawTextWindow(2), 0);
  r->InvalidateDeviceResources();
  EXPECT_EQ(r->DrawTextWindow(2), 0) << "no vertex buffer";
}

TEST_F(GlyphDeviceTest, NoSheetNoPixels) {
  r->InvalidateDeviceResources();
  r->DeleteDeviceResources();
  // Deleting the device resources leaves the sheet's pixels in memory for a later restore.
  ASSERT_NE(r->savedSheet, nullptr);
  // Without a sheet the cache keeps its keys and touches no pixels.
  int cell = CellOf("\x8c\xea");
  EXPECT_GE(cell, 0);
  EXPECT_EQ(LockGlyphSheetCell(*r, cell, &cell), nullptr);
  EXPECT_EQ(r->DrawTextWindow(0), 0);
}

}  // namespace
