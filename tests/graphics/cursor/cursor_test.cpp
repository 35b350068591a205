// The cursor system: animation, the behaviours and emitters, the quads and
// the pointer pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/cursor/cursor.h"
#include "graphics/graphics.h"
#include "graphics/placement/placement.h"
#include "platform/d3d/d3d.h"
#include "platform/window/window.h"
#include "support/test_device.h"

namespace {

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override { cs = new CursorSystem(-1, 0, 0); }
  void TearDown() override {
    delete cs;
    ResetCamera();
    TheCursorSystemHooks = CursorSystemHooks{};
    if (GraphicsDevice) {
      for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    }
    testsupport::CloseTestDevice(&device);
  }
  // A device and a 64 x 16 cursor surface cut into a 40 x 16 and a 24 x 16 image.
  void WithDevice() {
    ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device));
    BackBufferFormat = FormatA8R8G8B8;
    ASSERT_TRUE(CreateSurfaceSlot(5, 64, 16, 0));
    ASSERT_TRUE(FillSurfaceRect(5, nullptr, 0xFF102030u));
    static const CellRect table[] = {{0, 0, 40, 16, 2, 3}, {40, 0, 24, 16, 0, 0}, {0, 0, 0, 0, 0, 0}};
    ASSERT_TRUE(SetCellTable(5, table, false));
    SetCameraProjection(0, 3.14159265f / 4, 4.0f / 3.0f, 1.0f, 5000.0f);
    cs->RestoreDevice(GraphicsDevice);  // no picture to load yet
    cs->cursorSurface = 5;
    cs->CreateDeviceResources();
  }
  CursorField* F(int slot) { return cs->slots[slot].f; }
  // An emitter in slot 10 (kind 16) over a ring of `ring` slots from 20.
  void Emitter(int16_t period, int perEmission, int ring) {
    cs->SetBehaviours(10, 16, 0, 0, 0);
    cs->SetState(10, kCursorShown);
    F(10)[18].i = 20;
    F(10)[19].u = static_cast<uint32_t>(ring);
    F(10)[20].u = static_cast<uint16_t>(period);
    F(10)[21].i = perEmission;
    F(10)[22].u = 1000;  // lifetime of the particles
    F(10)[kCsAlpha].i = 200;
  }
  int Shown(int from, int to) {
    int n = 0;
    for (int i = from; i < to; ++i) n += (F(i)[kCsState].u & kCursorShown) ? 1 : 0;
    return n;
  }
  CursorSystem* cs = nullptr;
  testsupport::TestDevice device;
};

TEST_F(Cursor, FramesAdvanceByTheirDurationsAndMinusOneStays) {
  cs->animations[3][0].v[9] = 2;  // two steps, then the next frame
  cs->animations[3][1].v[9] = 1;
  cs->animations[3][1].v[10] = -1;  // stays
  cs->SetAnimation(0, 3, 1);
  cs->SetState(0, kCursorShown | kCursorAnimated);
  cs->imageChanged = 0;
  cs->iconMode = 1;  // windowed icon mode: the system shows slot 0
  cs->UpdateFirstPass();
  EXPECT_EQ(F(0)[kCsFrame].i, 0);
  cs->UpdateFirstPass();
  EXPECT_EQ(F(0)[kCsFrame].i, 1);
  EXPECT_EQ(cs->imageChanged, 1);
  cs->imageChanged = 0;
  for (int i = 0; i < 3; ++i) cs->UpdateFirstPass();
  EXPECT_EQ(F(0)[kCsFrame].i, 1);
  EXPECT_EQ(cs->imageChanged, 0);
}

TEST_F(Cursor, AnEmitterFillsItsRingAndOverwritesTheOldest) {
  Emitter(3, 2, 6);
  int counts[11] = {};
  for (int step = 1; step <= 10; ++step) {
    cs->UpdateFirstPass();
    counts[step] = Shown(20, 26);
  }
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(counts[3], 2);
  EXPECT_EQ(counts[4], 4);
  EXPECT_EQ(counts[7], 6);
  EXPECT_EQ(F(10)[19].u >> 16, 2u);  // step 10 wrote slots 20 and 21 again
}

TEST_F(Cursor, AMovementOnlyEmitterNeedsAChangeOfX) {
  Emitter(-1, 1, 4);
  cs->UpdateFirstPass();  // x equals its previous x
  EXPECT_EQ(Shown(20, 24), 0);
  F(10)[kCsY].f = 50;  // vertical only
  cs->UpdateFirstPass();
  EXPECT_EQ(Shown(20, 24), 0);
  F(10)[kCsX].f = 7;
  cs->UpdateFirstPass();
  EXPECT_EQ(Shown(20, 24), 1);
}

TEST_F(Cursor, ALifetimeFadesFromTheEmittersAlphaAndFreesTheSlot) {
  Emitter(1, 1, 1);
  F(10)[22].u = 10;
  // Slot 20 is born with lifetime 10 and, coming after its emitter, lives its
  // first step in the same pass.
  int alpha[11] = {};
  for (int step = 1; step <= 10; ++step) {
    cs->UpdateFirstPass();
    F(10)[kCsState].u = 0;  // no more emissions
    alpha[step] = F(20)[kCsAlpha].i;
  }
  EXPECT_EQ(alpha[1], 180);
  EXPECT_EQ(alpha[9], 20);
  EXPECT_EQ(alpha[10], 0);
  EXPECT_EQ(F(20)[kCsState].u, 0u);
  EXPECT_EQ(F(20)[kCsBehaviour0].i, 0);
}

TEST_F(Cursor, EasingSitsOnItsTargetOrNeverMoves) {
  for (int32_t factor : {65536, 0}) {
    SCOPED_TRACE(factor);
    cs->SetBehaviours(30, 25, 0, 0, 0);
    F(30)[kCsEmitter].i = 31 + 1;  // emitter slot 31, same ring state: its target
    F(31)[kCsX].f = 100;
    F(31)[kCsY].f = 40;
    F(30)[kCsX].f = 0;
    F(30)[kCsY].f = 0;
    F(30)[24].i = factor;
    cs->UpdateFirstPass();
    EXPECT_FLOAT_EQ(F(30)[kCsX].f, factor ? 100.0f : 0.0f);
    EXPECT_FLOAT_EQ(F(30)[kCsY].f, factor ? 40.0f : 0.0f);
  }
}

TEST_F(Cursor, TheBurstEmitterWarmsUpTwoCalls) {
  cs->SetBehaviours(10, 26, 0, 0, 0);
  cs->SetState(10, kCursorShown);
  F(10)[18].i = 20;
  F(10)[19].u = 4;
  F(10)[20].u = 1;
  F(10)[21].i = 1;
  F(10)[22].u = 100;
  for (int step = 1; step <= 3; ++step) {
    F(10)[kCsX].f = static_cast<float>(step * 10);
    cs->UpdateFirstPass();
    EXPECT_EQ(Shown(20, 24), step < 3 ? 0 : 1) << step;
  }
}

TEST_F(Cursor, QuadsLeaveOutTheSystemShownCursorAndClampAlpha) {
  WithDevice();
  cs->animations[0][0].v[1] = 1;  // image 1 (24 x 16)
  for (int s : {0, 7}) {
    cs->SetState(s, kCursorShown);
    F(s)[kCsScaleX].f = F(s)[kCsScaleY].f = 1.0f;
    F(s)[kCsX].f = 100;
    F(s)[kCsY].f = 50;
  }
  F(7)[kCsAlpha].i = 300;
  cs->iconMode = 1;  // windowed with icons: slot 0 is the pointer
  cs->UpdateCursor(1);
  EXPECT_EQ(cs->quadCount, 1);
  cs->iconMode = 0;
  cs->UpdateCursor(1);
  EXPECT_EQ(cs->quadCount, 2);
  void* data = nullptr;
  ASSERT_EQ(cs->vertexBuffer->Lock(0, 0, &data, d3d::D3DLOCK_READONLY), d3d::D3D_OK);
  const float* v = static_cast<const float*>(data);
  const uint32_t* words = static_cast<const uint32_t*>(data);
  EXPECT_EQ(words[8 * 6 + 4] >> 24, 255u);  // slot 7's first vertex: alpha 300 drawn as 255
  EXPECT_NEAR(v[8 * 1] - v[0], 24.0f, 0.01f);  // exactly the image's width from the position
  cs->vertexBuffer->Unlock();
}

TEST_F(Cursor, IconsAreCutTo32ButTheHardwareImageIsWhole) {
  WithDevice();
  cs->SetCursorMode(1, 1);
  ASSERT_EQ(cs->imageCount, 2);
  ASSERT_NE(cs->icons, nullptr);
  ASSERT_NE(cs->cursorImages, nullptr);
  d3d::SurfaceDesc desc{};
  cs->cursorImages[0]->GetDesc(&desc);
  EXPECT_EQ(desc.width, 40u);
  EXPECT_EQ(cs->icons[31], 0xFF102030u);  // column 31 of the 40-wide image, inside the icon
  cs->SetState(0, kCursorShown);
  cs->UpdateCursor(1);
  const window::PointerState p = window::CurrentPointer();
  EXPECT_FALSE(p.arrow);
  EXPECT_EQ(p.width, 32);
  EXPECT_EQ(p.hotX, 2);
  EXPECT_EQ(p.hotY, 3);
}

}  // namespace
