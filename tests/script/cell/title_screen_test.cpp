// The sample game's title screen, run in-process the way the application runs
// it: the game folder the build made, one script tick and one software frame
// per step, and the pointer moved by a short tape of positions.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "script/cell/cell.h"
#include "script/table/table.h"
#include "script/vm/vm.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

namespace {

int32_t PointerX = 0, PointerY = 0;
int32_t TapeX() { return PointerX; }
int32_t TapeY() { return PointerY; }

class TitleScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device));
    BackBufferFormat = FormatA8R8G8B8;
    FrameSurfaceIndex = 0;
    for (int32_t n = SoftwareFrameSlots; n <= SoftwareFrameSlots + 1; ++n) {
      ASSERT_TRUE(CreateSurfaceSlot(n, 800, 600, SurfacePlain | SurfaceSystemMem));
      ASSERT_TRUE(FillSurfaceRect(n, nullptr, 0xFF000000u));
    }
    host::SetGameFolder(ZV_GAME_DIR);
    InstallDefaultScriptOutside();
    TheScriptOutside.mouseX = TapeX;
    TheScriptOutside.mouseY = TapeY;
    InstallScriptCommandTable();
    ResetCellCommands();
    InitScriptSystem();
    ASSERT_EQ(StartScripts(), 1);
    // The disc picture comes from the picture loader; where that does not run
    // yet, a disc of the same size and colour is put in its slot beforehand.
    if (!GetSurfaceSlot(10)) {
      ASSERT_TRUE(testsupport::MakeSlot(10, 96, 96, 0, [](int32_t x, int32_t y) {
        return std::hypot(x - 47.5, y - 47.5) < 40 ? 0xFFE03030u : 0u;
      }));
    }
  }
  void TearDown() override {
    ShutdownScriptSystem();
    for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    ResetCellCommands();
    testsupport::CloseTestDevice(&device);
  }
  // One step: the tick, then the frame as the application composes it.
  void Step() {
    ASSERT_EQ(RunScriptsFrame(), 0);
    FreeMarkedSpriteObjects();
    BuildRenderList();
    SortRenderList();
    RunSoftwarePass();
    ClearCellChangedFlags();
  }
  // Running contexts of the title's sprites 100..102 (other scenes run their own).
  static int TitleContexts() {
    int n = 0;
    for (int i = 0; i < ActiveContextCount; ++i) n += ActiveContextList[i] >= 100 && ActiveContextList[i] <= 102;
    return n;
  }
  static uint32_t Shown(int x, int y) {
    return testsupport::SlotPixel(SoftwareFrameSlots + (FrameSurfaceIndex ? 1 : 0), x, y);
  }
  testsupport::TestDevice device;
};

TEST_F(TitleScreen, SpritesMoveByTheirOwnScriptsAndLightUpUnderThePointer) {
  PointerX = 5;
  PointerY = 5;
  // The first scene holds the start script for 30 steps.
  for (int i = 0; i < 40 && TitleContexts() < 3; ++i) Step();
  ASSERT_EQ(TitleContexts(), 3);
  const CellDrawParams* s[3] = {LookupSpriteCell(100), LookupSpriteCell(101), LookupSpriteCell(102)};
  for (const CellDrawParams* c : s) ASSERT_NE(c, nullptr);
  const int32_t x0[3] = {s[0]->x, s[1]->x, s[2]->x};
  for (int i = 0; i < 4; ++i) Step();
  // Each moved by its own speed, one step per frame.
  EXPECT_EQ(s[0]->x - x0[0], 4 * -3);
  EXPECT_EQ(s[1]->x - x0[1], 4 * 2);
  EXPECT_EQ(s[2]->x - x0[2], 4 * 4);
  // The composed frame has the discs where the sprites are, and nothing
  // between them.
  auto red = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60; };
  EXPECT_TRUE(red(Shown(s[0]->x, s[0]->y)));
  EXPECT_TRUE(red(Shown(s[2]->x, s[2]->y)));
  EXPECT_FALSE(red(Shown(s[0]->x - 60, s[0]->y)));
  EXPECT_EQ(s[1]->work[1], 0);

  // The tape moves the pointer onto sprite 101: it lights up (toned, larger)
  // while the others stay as they were; then the pointer leaves.
  PointerX = s[1]->x + 2;  // it moves right by 2 before it tests
  PointerY = s[1]->y;
  Step();
  Step();
  EXPECT_EQ(s[1]->work[1], 2);
  EXPECT_EQ(s[1]->toneStrength, 128);
  EXPECT_EQ(s[1]->scaleX, 1.25f);
  EXPECT_EQ(s[0]->work[1], 0);
  EXPECT_EQ(s[0]->toneStrength, 255);
  const uint32_t lit = Shown(s[1]->x, s[1]->y);
  EXPECT_GT(lit & 0xFF, 0x60u);  // toned toward white
  PointerX = 5;
  Step();
  EXPECT_EQ(s[1]->toneStrength, 255);
  EXPECT_EQ(s[1]->scaleX, 1.0f);
  EXPECT_EQ(s[1]->work[1], 2);
}

TEST_F(TitleScreen, SpritesTurnAtTheScreenEdge) {
  for (int i = 0; i < 40 && TitleContexts() < 3; ++i) Step();
  const CellDrawParams* c = LookupSpriteCell(102);
  ASSERT_NE(c, nullptr);
  int32_t maxX = 0;
  for (int i = 0; i < 60; ++i) {
    Step();
    maxX = std::max(maxX, c->x);
  }
  EXPECT_LE(maxX, 752);
  EXPECT_LT(c->work[0], 0);
  EXPECT_LT(c->x, maxX);
}

}  // namespace
