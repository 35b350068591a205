// The road of a message line on the device: a window bound to a sprite gets
// a name and a line of Japanese text, the tick places it at the sprite, and
// effect 30 of the Direct3D pass draws it there; moving the sprite moves the
// text and hiding it hides the text.  Frames are written to the build folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../../graphics/glyph/glyph_test_util.h"
#include "graphics/d3deffects/d3deffects.h"
#include "platform/d3d/d3d.h"
#include "script/support/script_fixture.h"
#include "script/textwin/textwin.h"
#include "support/test_device.h"

namespace {

constexpr uint32_t kBackground = 0xFF102040;

struct Box {
  int x0 = 800, y0 = 600, x1 = -1, y1 = -1, white = 0;
};

class TextWindowFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    d3d::PresentParameters pp = testsupport::TestPresentParameters();
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
    ASSERT_TRUE(testsupport::OpenTestDevice(&device, pp));
    dev_ = device.device;
    r = MakeRenderer();
    SetStartupFontSlots(*r);
    ASSERT_EQ(r->RestoreDeviceResources(dev_), 0);
    ASSERT_EQ(r->CreateDrawResources(), 0);
    TheGlyphTextRenderer = r.get();
  }
  void TearDown() override {
    TheGlyphTextRenderer = nullptr;
    r.reset();
    EXPECT_EQ(testsupport::CloseTestDevice(&device), 0u);
    dev_ = nullptr;
    TearDownScriptEngine();
  }
  // One Direct3D pass over the sprite with effect 30; the white pixels' box.
  Box Frame(const std::string& name) {
    dev_->BeginScene();
    dev_->Clear(0, nullptr, d3d::D3DCLEAR_TARGET | d3d::D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    CurrentDrawCell = sprite;
    Direct3DRasterOpTable[EffectOpBase + kEffectTextWindow](0, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                                                            nullptr, 0, 0, 0, nullptr, nullptr, 0, 0);
    CurrentDrawCell = nullptr;
    dev_->EndScene();
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bgra;
    int w = 0, h = 0;
    Box b;
    if (!d3d::LastPresentedFrame(&bgra, &w, &h) || w != 800 || h != 600) return b;
    FILE* f = std::fopen((std::string(ZV_BINARY_DIR) + "/textwin-" + name + ".ppm").c_str(), "wb");
    if (f) std::fprintf(f, "P6\n800 600\n255\n");
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 800; ++x) {
        const uint8_t* p = &bgra[(y * 800 + x) * 4];
        if (f) {
          const uint8_t rgb[3] = {p[2], p[1], p[0]};
          std::fwrite(rgb, 1, 3, f);
        }
        if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
          ++b.white;
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x);
          b.y1 = std::max(b.y1, y);
        }
      }
    if (f) std::fclose(f);
    return b;
  }

  ScriptTestWorld world;
  testsupport::TestDevice device;
  d3d::Device* dev_ = nullptr;
  std::unique_ptr<GlyphTextRenderer> r;
  CellDrawParams* sprite = nullptr;
};

TEST_F(TextWindowFrame, TextShowsAtTheSpriteAndFollowsIt) {
  InstallDirect3DEffectOps();
  sprite = &AllocSpriteObject(70)->draw;
  sprite->flags = 0x10000;  // screen placement: the position is in pixels
  sprite->x = 200;
  sprite->y = 400;
  sprite->width = 400;
  sprite->height = 80;
  sprite->visibleCount = 1;
  const int k = BindTextWindow(70, 9, 0, 0, 0, -1, 0, 0);
  ASSERT_EQ(k, 0);
  TextWindow& w = TextWindowTable[k];
  w.noWait = 1;
  CurrentContext = MainContextObject();
  CurrentContext->context.textWindow = k;
  CurrentTextWindow = &w;
  DrawNameAndText("\x81\x79\x83\x7e\x83\x69\x81\x7a");  // 【ミナ】
  w.penX = 0;
  w.penY = w.curText.lineHeight + 4;
  DrawNameAndText("\x95\x97\x82\xcc\x8b\xad\x82\xa2\x93\xfa\x82\xbe\x82\xc1\x82\xbd\x81\x42");  // 風の強い日だった。
  CurrentTextWindow = nullptr;
  EXPECT_EQ(w.penX, 9 * 20);
  r->RunCharEffects();
  FollowTextWindows();

  const Box a = Frame("first");
  ASSERT_GT(a.white, 200) << "the text is drawn";
  EXPECT_GE(a.x0, 198);
  EXPECT_GE(a.y0, 398);
  EXPECT_LE(a.x1, 200 + 9 * 20 + 2);
  EXPECT_LE(a.y1, 400 + 2 * 24 + 2);
  EXPECT_GT(a.y1, 400 + 24) << "the second line is below the name";

  sprite->x = 320;
  sprite->y = 100;
  FollowTextWindows();
  const Box b = Frame("moved");
  EXPECT_EQ(b.white, a.white);
  EXPECT_EQ(b.x0 - a.x0, 120);
  EXPECT_EQ(b.y0 - a.y0, -300);

  sprite->visibleCount = 0;
  FollowTextWindows();
  EXPECT_EQ(Frame("hidden").white, 0);
}

}  // namespace
