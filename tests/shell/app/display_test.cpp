// Display enumeration, the mode searches, the depth rule, the device's
// fall-backs and a simulated loss, against a configurable adapter.
#include <gtest/gtest.h>

#include <memory>

#include "fake_display.h"
#include "fakes.h"
#include "platform/host/host.h"
#include "platform/window/window.h"
#include "shell/app/app.h"
#include "shell/app/display_enumeration.h"
#include "shell/core/core.h"

namespace {

TEST(FormatHelpers, Table) {
  struct Row {
    int format;
    unsigned colour, alpha, bpp, depth, stencil;
  };
  const Row rows[] = {
      {kFmtA8R8G8B8, 8, 8, 32, 0, 0}, {kFmtX8R8G8B8, 8, 0, 32, 0, 0},  {kFmtR5G6B5, 5, 0, 16, 0, 0},
      {kFmtA1R5G5B5, 5, 1, 16, 0, 0}, {kFmtA4R4G4B4, 4, 4, 16, 0, 0},  {kFmtA8R3G3B2, 2, 8, 16, 0, 0},
      {kFmtA2R10G10B10, 10, 2, 32, 0, 0}, {kFmtD24S8, 0, 0, 32, 24, 8}, {kFmtD15S1, 0, 0, 16, 15, 1},
      {kFmtA8B8G8R8, 0, 0, 0, 0, 0},  {kFmtX8B8G8R8, 0, 0, 0, 0, 0},  {kFmtA16B16G16R16, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(GetColorChannelBits(r.format), r.colour) << r.format;
    EXPECT_EQ(GetAlphaChannelBits(r.format), r.alpha) << r.format;
    EXPECT_EQ(GetFormatBitsPerPixel(r.format), r.bpp) << r.format;
    EXPECT_EQ(GetDepthBits(r.format), r.depth) << r.format;
    EXPECT_EQ(GetStencilBits(r.format), r.stencil) << r.format;
  }
}

TEST(DepthRule, Table) {
  struct Case {
    std::vector<int> list;
    unsigned d, s;
    int want;
  };
  const Case cases[] = {
      {{kFmtD16, kFmtD24X8, kFmtD24S8}, 16, 8, kFmtD24S8},  // the game's wish
      {{kFmtD16, kFmtD24X8, kFmtD24S8}, 16, 0, kFmtD16},    // exact
      {{kFmtD24X4S4, kFmtD24S8}, 16, 8, kFmtD24S8},         // depth above, stencil exact
      {{kFmtD16, kFmtD24X8}, 16, 8, kFmtD24X8},             // only "either", the larger kept
      {{kFmtD32, kFmtD24S8}, 24, 0, kFmtD32},               // later one not at least as deep
      {{kFmtD15S1}, 16, 8, kFmtD15S1},                      // nothing fits: the first
      {{}, 16, 8, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseDepthStencilFormat(c.list, c.d, c.s), c.want) << c.d << "/" << c.s;
}

class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::Reset();
    host::SetVirtualClock(true);
    ResetAppTimerState();
    AppSleep = [](unsigned) {};
    AppAlive = 1;
    window::ClearMessages();
    host::ClearRecordedMessageBoxes();
    app = std::make_unique<GameApp>();
  }
  void TearDown() override {
    app.reset();
    window::Close();
    window::ClearMessages();
    AppAlive = 1;
  }
  std::unique_ptr<GameApp> app;
};

TEST_F(Display, EnumerationKeepsOnlyAdaptersWithTheGameMode) {
  fakes::FakeAdapter without800 = fakes::FakeDisplay::StandardAdapter();
  without800.modes = {{1024, 768, 60, kFmtX8R8G8B8}, {640, 480, 60, kFmtX8R8G8B8}};
  fakes::Display->adapters = {without800, fakes::FakeDisplay::StandardAdapter()};
  ASSERT_EQ(app->Create(nullptr), kSOk);
  const DisplayEnumeration& e = app->enumeration_;
  ASSERT_EQ(e.adapters.size(), 1u);
  EXPECT_EQ(e.adapters[0].ordinal, 1);
  // Only 800 × 600 modes, sorted by size, format, then refresh rate.
  const std::vector<std::pair<int, uint32_t>> want = {{kFmtX8R8G8B8, 60}, {kFmtX8R8G8B8, 75}, {kFmtR5G6B5, 60}};
  ASSERT_EQ(e.adapters[0].modes.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(e.adapters[0].modes[i].width, 800u);
    EXPECT_EQ(e.adapters[0].modes[i].format, want[i].first) << i;
    EXPECT_EQ(e.adapters[0].modes[i].refreshRate, want[i].second) << i;
  }
  for (const DeviceInfo& dev : e.adapters[0].devices)
    for (const DeviceCombo& c : dev.combos) {
      // The game refuses pure devices; windowed combos list three intervals at most.
      for (int k : c.vertexKinds) EXPECT_NE(k, kVertexPure);
      EXPECT_LE(c.presentIntervals.size(), c.windowed ? 3u : 6u);
    }
}

TEST_F(Display, NoAlphaTexturesNoDevice) {
  fakes::Display->adapters[0].caps[kDevHal].textureCaps = 0;
  EXPECT_LT(app->Create(nullptr), 0);
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_NE(host::RecordedMessageBoxes()[0].textUtf8.find("ハードウェアが"), std::string::npos);
}

TEST_F(Display, NoDirect3DObject) {
  fakes::NoDisplay = true;
  EXPECT_EQ(app->Create(nullptr), kFwNoDirect3D);
  ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
  EXPECT_NE(host::RecordedMessageBoxes()[0].textUtf8.find("Direct3Dを初期化できません"), std::string::npos);
}

TEST_F(Display, ChosenSettings) {
  ASSERT_EQ(app->Create(nullptr), kSOk);
  const ModeSettings& w = app->windowedSettings_;
  const ModeSettings& f = app->fullscreenSettings_;
  EXPECT_EQ(w.depthStencilFormat, kFmtD24S8);
  EXPECT_EQ(f.depthStencilFormat, kFmtD24S8);
  EXPECT_EQ(w.mode.width, 1920u);  // the desktop
  EXPECT_EQ(w.width, 800);
  EXPECT_EQ(f.mode.width, 800u);
  EXPECT_EQ(f.mode.height, 600u);
  // No X8R8G8B8 mode has 8 alpha bits, so the last mode of the width wins.
  EXPECT_EQ(f.mode.refreshRate, 75u);
  EXPECT_EQ(f.presentInterval, kPresentIntervalImmediate);
  EXPECT_EQ(w.presentInterval, kPresentIntervalDefault);
  EXPECT_EQ(w.vertexKind, kVertexMixed);  // hardware lowered by the scene start
  // Full screen: the mode's size and refresh rate in the present parameters.
  const PresentParams& pp = app->presentParams_;
  EXPECT_FALSE(pp.windowed);
  EXPECT_EQ(pp.backBufferWidth, 800u);
  EXPECT_EQ(pp.fullScreenRefreshRate, 75u);
  EXPECT_TRUE(pp.enableAutoDepthStencil);
  EXPECT_EQ(pp.autoDepthStencilFormat, kFmtD24S8);
  EXPECT_EQ(app->backBufferFormat_, kFmtA8R8G8B8);
}

TEST_F(Display, CreationFallsBackInOrder) {
  fakes::Display->createFailures = 4;
  EXPECT_LT(app->Create(nullptr), 0);
  EXPECT_EQ(app->FrameworkStatus, kStatusNoDevice);
  const std::vector<PresentParams>& tried = fakes::Display->created;
  ASSERT_EQ(tried.size(), 4u);
  EXPECT_FALSE(tried[0].windowed);  // the chosen settings (full screen by default)
  EXPECT_FALSE(tried[1].windowed);
  EXPECT_FALSE(tried[2].windowed);
  EXPECT_TRUE(tried[3].windowed);
  EXPECT_EQ(app->IgnoreDesktopFormat, 1);
}

TEST_F(Display, ALostDeviceSleepsThenResets) {
  ASSERT_EQ(app->Create(nullptr), kSOk);
  app->SimulateDeviceLoss(3);
  fakes::SoftwarePassCells = 1;
  // The next present finds the device lost.
  host::AdvanceVirtualClock(0.02);
  ASSERT_EQ(app->RunFrame(true), kSOk);
  EXPECT_TRUE(app->deviceLost_);
  fakes::CallLog.clear();
  // While lost: no step and no frame.
  for (int i = 0; i < 3; ++i) {
    host::AdvanceVirtualClock(0.02);
    ASSERT_EQ(app->RunFrame(true), kSOk);
  }
  EXPECT_EQ(fakes::IndexOf("UpdateInput"), -1);
  EXPECT_EQ(fakes::IndexOf("BuildRenderList"), -1);
  EXPECT_TRUE(app->deviceLost_);
  // Then the reset, invalidate before restore, ends its pass: no step, no
  // frame, the device still counted lost until it is tested again.
  host::AdvanceVirtualClock(0.02);
  ASSERT_EQ(app->RunFrame(true), kSOk);
  int invalidated = fakes::IndexOf("GlyphInvalidateDeviceResources");
  int restored = fakes::IndexOf("GlyphCreateDrawResources");
  ASSERT_GE(invalidated, 0);
  EXPECT_GT(restored, invalidated);
  EXPECT_EQ(fakes::IndexOf("SaveAllSurfaceSlotPixels"), -1);  // surface slots survive a reset
  EXPECT_EQ(fakes::IndexOf("UpdateInput"), -1);
  EXPECT_EQ(fakes::IndexOf("BuildRenderList"), -1);
  EXPECT_TRUE(app->deviceLost_);
  // The next pass finds it usable and goes on to step and render.
  host::AdvanceVirtualClock(0.02);
  ASSERT_EQ(app->RunFrame(true), kSOk);
  EXPECT_FALSE(app->deviceLost_);
  EXPECT_GT(fakes::IndexOf("UpdateInput"), restored);
  EXPECT_GT(fakes::IndexOf("BuildRenderList"), restored);
  EXPECT_NE(app->softwareFrames_[0], nullptr);
  EXPECT_NE(app->staging_, nullptr);
}

}  // namespace
