// The battle box with a device for surface slots, a Graph folder for
// generated pictures, the raster effects installed and the field's effect
// hooks in place.
#pragma once

#include "battle/field/field.h"
#include "battle/panels/panels.h"
#include "battle_fixture.h"
#include "graphics/picture/picture.h"
#include "platform/d3d/d3d.h"
#include "raster/battlefx/battlefx.h"
#include "raster/effects/effects.h"
#include "support/bmp.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

class FieldTest : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    mkdir((root_ + "/Graph").c_str(), 0755);
    ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device_));
    BackBufferFormat = FormatA8R8G8B8;
    FrameSurfaceIndex = 0;
    RasterPassSelector = 0;
    FullRedrawFlag = 0;
    ResetClipRectTable();
    InstallRasterEffects();
    InstallBattleFieldEffects();
    sys_->view.targetX = sys_->view.targetY = sys_->view.targetZ = 0.0f;
    sys_->view.yaw = 0.0f;
  }
  void TearDown() override {
    sys_->FinalCleanup();
    for (int i = 0; i < kSpriteObjectCount; ++i) FreeSpriteObject(i, 1);
    for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    BattleTest::TearDown();
    EXPECT_EQ(testsupport::CloseTestDevice(&device_), 0u) << "device objects left behind";
    BattleFieldRenderHook = nullptr;
    BattleRegionHook = nullptr;
  }

  // Graph/<name>: a 24-bit bottom-up BMP of w × h pixels from f(x, y) (0xRRGGBB).
  template <class F>
  void WriteBmp(const std::string& name, int w, int h, F f) {
    WriteFile("Graph/" + name, testsupport::Bmp24(w, h, f));
  }
  void WriteSolidBmp(const std::string& name, int w, int h, uint32_t rgb) {
    WriteBmp(name, w, h, [rgb](int, int) { return rgb; });
  }
  // The work frames and the screen slot of the software pass.
  void MakeFrames(uint32_t colour) {
    ASSERT_TRUE(CreateSurfaceSlot(BackBufferSlot, 800, 600, SurfacePlain | SurfaceSystemMem));
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(CreateSurfaceSlot(SoftwareFrameSlots + i, 800, 600, SurfacePlain | SurfaceSystemMem));
      FillWhole(SoftwareFrameSlots + i, colour);
    }
  }
  static void FillWhole(int32_t n, uint32_t colour) { testsupport::FillWholeSlot(n, colour); }
  static uint32_t Pixel(int32_t n, int32_t x, int32_t y) { return testsupport::SlotPixel(n, x, y); }
  // The frame the last software pass drew.
  static uint32_t Shown(int32_t x, int32_t y) { return Pixel(SoftwareFrameSlots + FrameSurfaceIndex, x, y); }

  // Battle unit u with its four cells from `cell` on (as the unit placement
  // makes them), at world position (x, y, h).
  void FieldUnit(int u, int cell, int32_t x, int32_t y, int32_t h = 0, int side = 0x100) {
    Place(u, x / 48, y / 48, side);
    SlgUnit& unit = Unit(u);
    unit.words[kUnitBodyCell] = cell;
    unit.words[kUnitWorldX] = x;
    unit.words[kUnitWorldY] = y;
    unit.words[kUnitWorldH] = h;
    for (int c = cell; c < cell + 4; ++c) {
      ASSERT_NE(AllocSpriteObject(c), nullptr);
      for (int r = 10; r <= 13; ++r) LocalRegisters[c * 64 + r] = 1;
      LocalRegisters[c * 64 + 14] = 255;
    }
    SpriteObjectTable[cell]->draw.flags = 0x100001;
  }
  CellDrawParams& Draw(int cell) { return SpriteObjectTable[cell]->draw; }

  testsupport::TestDevice device_;
};
