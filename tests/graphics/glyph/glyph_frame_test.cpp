// A line of Japanese text with outline and shadow drawn into the frame, and
// the same frame after a reset and after a device re-creation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glyph_test_util.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t kBackground = 0xFF203C78;

class GlyphFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_ = d3d::Direct3DCreate9(d3d::kSdkVersion);
    ASSERT_NE(d3d_, nullptr);
    CreateDevice();
    r = MakeRenderer();
    SetStartupFontSlots(*r);
    ASSERT_EQ(r->RestoreDeviceResources(dev_), 0);
    ASSERT_EQ(r->CreateDrawResources(), 0);
  }
  void TearDown() override {
    r.reset();
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) d3d_->Release();
  }
  void CreateDevice() {
    pp_ = d3d::PresentParameters{};
    pp_.backBufferWidth = 800;
    pp_.backBufferHeight = 600;
    pp_.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
    pp_.windowed = 1;
    pp_.enableAutoDepthStencil = 1;
    pp_.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
    ASSERT_EQ(d3d_->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, d3d::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp_, &dev_),
              d3d::D3D_OK);
  }
  // One message line: white text, a black outline (layer 1) and a
  // half-transparent black shadow, in window 0 placed at (40, 260).
  void AddLine() {
    r->groups[0].positionX = 40;
    r->groups[0].positionY = 260;
    AddStringParams p{};
    p.group = 0;
    p.x = 0;
    p.y = 0;
    p.fontSlot = 0;
    p.charWidth = p.charHeight = 48;
    p.pitch = 50;
    p.lineHeight = 56;
    p.colours[0] = 0xFFFFFFFF;  // glyph
    p.colours[2] = 0x80000000;  // shadow
    p.colours[3] = 0xFF000000;  // outline
    // 「日本語のテキスト、ＩＰＡ明朝。」 in the gothic slot, then a mincho line.
    p.text = "\x81\x75\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41Text!\x81\x76";
    p.effectCode = 0x06;  // shadow and outline
    r->AddString(p);
    p.fontSlot = 3;
    p.y = 60;
    p.text = "\x96\xbe\x92\xa9\x82\xcc\x8e\x9a\x81\x42\x82\xa0\x82\xa2\x82\xa4";  // 明朝の字。あいう
    r->AddString(p);
  }
  std::vector<uint8_t> Frame() {
    dev_->BeginScene();
    dev_->Clear(0, nullptr, d3d::D3DCLEAR_TARGET | d3d::D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    triangles_ = r->DrawTextWindow(0);
    dev_->EndScene();
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bgra;
    int w = 0, h = 0;
    EXPECT_TRUE(d3d::LastPresentedFrame(&bgra, &w, &h));
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    return bgra;
  }
  d3d::Direct3D* d3d_ = nullptr;
  d3d::Device* dev_ = nullptr;
  d3d::PresentParameters pp_;
  std::unique_ptr<GlyphTextRenderer> r;
  int32_t triangles_ = 0;
};

void WritePpm(const std::vector<uint8_t>& bgra, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n800 600\n255\n");
  for (size_t i = 0; i < bgra.size(); i += 4) {
    uint8_t rgb[3] = {bgra[i + 2], bgra[i + 1], bgra[i]};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
}

// True when the device fills triangles (a white quad lands in the frame).
bool DeviceRasterizes(d3d::Device* dev) {
  struct V { float x, y, z, rhw; uint32_t c; };
  const V quad[6] = {{0, 8, 0, 1, ~0u}, {0, 0, 0, 1, ~0u}, {8, 8, 0, 1, ~0u},
                     {8, 0, 0, 1, ~0u}, {8, 8, 0, 1, ~0u}, {0, 0, 0, 1, ~0u}};
  dev->BeginScene();
  dev->Clear(0, nullptr, d3d::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  dev->SetFVF(d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE);
  dev->SetRenderState(d3d::D3DRS_ZENABLE, 0);
  dev->SetRenderState(d3d::D3DRS_CULLMODE, d3d::D3DCULL_NONE);
  dev->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_SELECTARG2);
  dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_SELECTARG2);
  dev->DrawPrimitiveUP(d3d::D3DPT_TRIANGLELIST, 2, quad, sizeof(V));
  dev->EndScene();
  dev->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint8_t> bgra;
  int w = 0, h = 0;
  bool drawn = d3d::LastPresentedFrame(&bgra, &w, &h) && w > 4 && bgra[(2 * w + 2) * 4] == 0xFF;
  dev->SetRenderState(d3d::D3DRS_ZENABLE, 1);
  dev->SetRenderState(d3d::D3DRS_CULLMODE, d3d::D3DCULL_CCW);
  dev->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_MODULATE);
  dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_SELECTARG1);
  return drawn;
}

TEST_F(GlyphFrameTest, OutlinedShadowedLineSurvivesResetAndRecreation) {
  if (!DeviceRasterizes(dev_)) GTEST_SKIP() << "the device does not fill triangles yet";
  AddLine();
  auto frame = Frame();
  WritePpm(frame, std::string(ZV_BINARY_DIR) + "/glyph-frame.ppm");
  EXPECT_GT(triangles_, 0);

  int white = 0, dark = 0, outside = 0;
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const uint8_t* p = &frame[(y * 800 + x) * 4];
      uint32_t c = 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
      if (c == kBackground) continue;
      bool inText = x >= 38 && x < 40 + 15 * 50 + 8 && y >= 258 && y < 260 + 60 + 48 + 6;
      if (!inText) ++outside;
      if (p[0] > 240 && p[1] > 240 && p[2] > 240) ++white;
      if (p[0] < 40 && p[1] < 40 && p[2] < 40) ++dark;
    }
  EXPECT_EQ(outside, 0) << "nothing is drawn outside the window's text";
  EXPECT_GT(white, 1000);
  EXPECT_GT(dark, 1500) << "the outline";

  // A reset rebuilds the buffer and blocks; a re-creation the sheet and fonts.
  r->InvalidateDeviceResources();
  ASSERT_EQ(dev_->Reset(&pp_), d3d::D3D_OK);
  ASSERT_EQ(r->CreateDrawResources(), 0);
  EXPECT_EQ(Frame(), frame) << "after a reset";

  r->InvalidateDeviceResources();
  r->DeleteDeviceResources();
  ASSERT_EQ(dev_->Release(), 0u);
  CreateDevice();
  ASSERT_EQ(r->RestoreDeviceResources(dev_), 0);
  ASSERT_EQ(r->CreateDrawResources(), 0);
  EXPECT_EQ(Frame(), frame) << "after a re-creation";
}

// The faster loops the device picks for text draw exactly what its general
// loops draw: outlined and shadowed lines, every layer with a box at odd
// sizes and fractional positions, half-width and vertical (turned) text.
TEST_F(GlyphFrameTest, FasterLoopsDrawTheGeneralLoopsText) {
  if (!DeviceRasterizes(dev_)) GTEST_SKIP() << "the device does not fill triangles yet";
  AddLine();
  AddStringParams p{};
  p.group = 0;
  p.fontSlot = 0;
  p.colours[0] = 0xFFF0E0D0, p.colours[1] = 0x60203040, p.colours[2] = 0x80000000, p.colours[3] = 0xFF102030;
  p.colours[4] = 0xC0804000;
  const struct {
    float x, y, size, pitch;
    uint32_t code;
    const char* text;
  } lines[] = {
      {3.25f, 130.5f, 19.5f, 20, 0x0F, "\x93\xfa\x96\x7b\x8c\xea ABC 123"},
      {0, 170, 31, 32, 0x0F, "\x82\xa0\x82\xa2\x82\xa4 wide"},
      {-5.75f, 215.25f, 13, 14, 0x06, "\x8f\xac\x82\xb3\x82\xc8\x95\xb6\x8e\x9a small"},
      {600, 0, 24, 26, 0x4F, "\x8f\x63\x8f\x91\x82\xab\x81\x41\x81\x42"},  // vertical writing
  };
  for (const auto& l : lines) {
    p.x = l.x, p.y = l.y, p.charWidth = p.charHeight = l.size, p.pitch = l.pitch, p.lineHeight = l.size + 4;
    p.effectCode = l.code;
    p.text = l.text;
    r->AddString(p);
  }
  r->RunCharEffects();
  const auto faster = Frame();
  d3d::Switches().generalLoopsOnly = true;
  const auto general = Frame();
  d3d::Switches().generalLoopsOnly = false;
  EXPECT_GT(triangles_, 0);
  EXPECT_TRUE(faster == general) << "the faster loops changed the text";
}

// A window full of characters that cannot be seen, every layer on and every
// decoration block at its largest (33 × 33 copies): beyond each edge of the
// target, far out (±1e9, ±FLT_MAX), non-finite, and on screen but faded to
// alpha 0.  They take none of the frame's work and leave the line's pixels
// exactly as they were.
TEST_F(GlyphFrameTest, UnseenCopiesOfAFullWindowDrawNothing) {
  if (!DeviceRasterizes(dev_)) GTEST_SKIP() << "the device does not fill triangles yet";
  AddLine();
  const auto line = Frame();
  const int32_t lineTriangles = triangles_;
  ASSERT_GT(lineTriangles, 0);

  // The line's characters keep their entries 0..4; the others use 10..14
  // (opaque, copies one pixel apart, turned) or 20..24 (alpha factor 0).
  TextGroup& g = r->groups[0];
  for (int e = 0; e < kCharLayers; ++e) {
    g.decorations[10 + e] = DecorationEntry{1.0f, 0.25f, 1.0f, {32767, 32767, 32767, 32767}};
    g.decorations[20 + e] = DecorationEntry{0.5f, -1.0f, 0.0f, {16, 16, 16, 16}};
  }
  const float kFar = 1e9f, kMax = 3.4e38f;
  const struct {
    float x, y;
    int entries;
  } places[] = {
      // The copies reach 20 pixels each way; the window is at (40, 260).
      {-40 - 48 - 20 - 3, 0, 10},  {800 - 40 + 20 + 3, 100, 10}, {300, -260 - 48 - 20 - 3, 10},
      {300, 600 - 260 + 20 + 3, 10}, {-kFar, 0, 10},             {kFar, kFar, 10},
      {-kMax, -kMax, 10},          {kMax, 0, 10},                {NAN, 0, 10},
      {0, INFINITY, 10},           {100, 40, 20},                {-20, -250, 20},
  };
  AddStringParams p{};
  p.group = 0;
  p.charWidth = p.charHeight = 48;
  p.pitch = 0;  // every character of a string on one place
  for (auto& c : p.colours) c = 0xFFFFFFFF;
  p.effectCode = 0x0F;
  std::string text(339, 'W');
  int used = 0;
  for (uint32_t i = 0; i < r->objectCount; ++i) used += r->objects[i].key[0] != 0;
  for (const auto& at : places) {
    for (int l = 0; l < kCharLayers; ++l) g.layerDecoration[l] = static_cast<uint16_t>(at.entries + l);
    p.x = at.x, p.y = at.y;
    p.text = text.c_str();
    r->AddString(p);
    used += static_cast<int>(text.size());
  }
  ASSERT_LE(used, static_cast<int>(r->objectCount)) << "the line is not overwritten";
  r->RunCharEffects();
  EXPECT_TRUE(Frame() == line) << "an unseen copy changed a pixel";
  EXPECT_EQ(triangles_, lineTriangles) << "unseen copies were drawn";
}

// A decoration block with no direction draws all its 33 × 33 copies on one
// place: the frame is the frame of 1089 characters drawn there one by one,
// though the block stops drawing the same quad after 255 of them.
TEST_F(GlyphFrameTest, CopiesOnOnePlaceDrawAsOftenAsTheyChangeAPixel) {
  if (!DeviceRasterizes(dev_)) GTEST_SKIP() << "the device does not fill triangles yet";
  r->groups[0].positionX = 40.25f;
  r->groups[0].positionY = 260;
  AddStringParams p{};
  p.group = 0;
  p.charWidth = p.charHeight = 48;
  p.colours[0] = 0x18F0C080;  // faint: many copies before a pixel settles
  p.effectCode = 0x00;        // the glyph layer only
  p.pitch = 0;
  TextGroup& g = r->groups[0];
  g.decorations[30] = DecorationEntry{0.0f, 0.0f, 1.0f, {16, 16, 16, 16}};
  g.layerDecoration[0] = 30;
  p.text = "\x8a\xbf";
  r->AddString(p);
  r->RunCharEffects();
  const auto block = Frame();
  EXPECT_EQ(triangles_, 2 * 255);

  r->FreeGroup(0, 0);
  g.layerDecoration[0] = 0;  // one copy each
  std::string text;
  for (int k = 0; k < 33 * 33; ++k) text += "\x8a\xbf";
  p.text = text.c_str();
  r->AddString(p);
  r->RunCharEffects();
  const auto oneByOne = Frame();
  EXPECT_EQ(triangles_, 2 * 33 * 33);
  EXPECT_TRUE(block == oneByOne) << "the cut run changed a pixel";
  int lit = 0;
  for (size_t i = 0; i < block.size(); i += 4) lit += block[i] != (kBackground & 0xFF);
  EXPECT_GT(lit, 200);
}

// With a display (ZORVELT_BACKEND=sdl, e.g. under Xvfb) the frame is shown in
// the game window for ZV_GLYPH_HOLD seconds (default 0), for a screenshot.
TEST_F(GlyphFrameTest, ShownInTheWindow) {
  if (host::ActiveBackend() == host::BackendKind::Headless) GTEST_SKIP() << "no display in use";
  AddLine();
  auto frame = Frame();
  ASSERT_TRUE(window::Open("glyph frame", 800, 600));
  if (window::IsHeadless()) GTEST_SKIP() << "no display could be opened";
  window::Show();
  const char* hold = std::getenv("ZV_GLYPH_HOLD");
  double until = host::NowSeconds() + (hold ? std::atof(hold) : 0.0);
  do {
    window::Event e;
    while (window::PollEvent(&e)) {
    }
    window::PresentFrame(frame.data(), 800, 600, 800 * 4);
    host::SleepSeconds(0.05);
  } while (host::NowSeconds() < until);
  window::Close();
}

}  // namespace
