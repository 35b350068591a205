// Camera keys and moves, the view build and the screen projection.
#include <cmath>

#include "battle/battle_fixture.h"
#include "graphics/placement/placement.h"

using Camera = BattleTest;

TEST_F(Camera, ProjectionOfWorldPoints) {
  sys_->view.targetX = sys_->view.targetY = sys_->view.targetZ = 0.0f;
  struct Case {
    int x, y, h, sx, sy;
  } cases[] = {
      {0, 0, 0, 400, 240}, {48, 0, 0, 436, 258}, {0, 48, 0, 364, 258}, {0, 0, 16, 400, 228}, {-1, 0, 0, 399, 239},
  };
  int32_t out[5];
  for (const Case& c : cases) {
    sys_->ProjectToScreen(out, c.x, c.y, c.h);
    EXPECT_EQ(out[0], c.sx) << c.x << "," << c.y << "," << c.h;
    EXPECT_EQ(out[1], c.sy) << c.x << "," << c.y << "," << c.h;
  }
  float one;
  std::memcpy(&one, &out[4], 4);
  EXPECT_EQ(one, 1.0f);
  // Targets below zero go back to world units by a floor with a tolerance.
  sys_->view.targetX = -0.5f;
  sys_->ProjectToScreen(out, -300, 0, 0);
  EXPECT_EQ(out[0], 400);
  sys_->view.targetX = -0.00000001f;
  sys_->ProjectToScreen(out, 0, 0, 0);
  EXPECT_EQ(out[0], 400);
}

TEST_F(Camera, KeysFillNormalizeAndOffset) {
  // Copy from a key with yaw -0.5: normalized before the offsets apply.
  sys_->cameraKeys[1].w[8] = -0.5f;
  Ctrl("-1, 0x1240, 0, 1, 1, 600, 0, 0, 10, 0, 0, 16384");
  EXPECT_FLOAT_EQ(sys_->cameraKeys[0].w[8], 5.7831855f - 16384 * 9.58738e-05f);
  EXPECT_FLOAT_EQ(sys_->cameraKeys[0].w[0], 1.0f);
  EXPECT_FLOAT_EQ(sys_->cameraKeys[0].w[3], 10.0f);
  // No unit of that character among 0..31: not filled, still normalized.
  sys_->cameraKeys[2].w[7] = -1.0f;
  sys_->cameraKeys[2].w[0] = 7.0f;
  Ctrl("-1, 0x1240, 2, 4, 9");
  EXPECT_FLOAT_EQ(sys_->cameraKeys[2].w[0], 7.0f);
  EXPECT_FLOAT_EQ(sys_->cameraKeys[2].w[7], 6.2831855f - 1.0f);
  // A unit's world position in camera units.
  Unit(3).words[kUnitWorldX] = 1200;
  Unit(3).words[kUnitWorldY] = 600;
  Ctrl("-1, 0x1240, 3, 3, 3");
  EXPECT_FLOAT_EQ(sys_->cameraKeys[3].w[0], 2.0f);
  EXPECT_FLOAT_EQ(sys_->cameraKeys[3].w[2], -1.0f);
  // Masked words, and copies between keys; keys outside 0..3 are ignored.
  Ctrl("-1, 0x1241, 1, 0x11, 600, 0, 0, 42");
  EXPECT_FLOAT_EQ(sys_->cameraKeys[1].w[0], 1.0f);
  EXPECT_FLOAT_EQ(sys_->cameraKeys[1].w[3], 42.0f);
  Ctrl("-1, 0x1242, 2, 1, 0x10");
  EXPECT_FLOAT_EQ(sys_->cameraKeys[2].w[3], 42.0f);
  EXPECT_FLOAT_EQ(sys_->cameraKeys[2].w[0], 7.0f);
  Ctrl("-1, 0x1241, 4, 0x11, 600, 0, 0, 42");
  Ctrl("100, 0x1243");
  EXPECT_EQ(Reg(100), 1600);
}

TEST_F(Camera, TimedMoves) {
  SlgCameraKey to = sys_->ViewKey();
  to.w[8] = 0.5f;
  sys_->view.yaw = 6.0f;
  sys_->cameraKeys[0] = to;
  Ctrl("-1, 0x124f, 0, 15, 0");
  EXPECT_EQ(sys_->stateFlags & 0x40, 0x40);
  for (int i = 1; i <= 15; ++i) {
    sys_->AdvanceCameraMove();
    if (i == 7) {
      EXPECT_NEAR(sys_->view.yaw, 6.0f - 5.5f * 7 / 15, 1e-5) << "no shorter way round";
    }
    if (i < 15) {
      EXPECT_EQ(sys_->stateFlags & 0x40, 0x40) << i;
    }
  }
  EXPECT_EQ(sys_->stateFlags & 0x40, 0);
  EXPECT_FLOAT_EQ(sys_->view.yaw, 0.5f);
  // Duration 0 takes the key at once; an unknown kind sets no move.
  sys_->cameraKeys[1] = to;
  sys_->cameraKeys[1].w[3] = 900.0f;
  Ctrl("-1, 0x124f, 1, 0, 0");
  EXPECT_FLOAT_EQ(sys_->view.distance, 900.0f);
  Ctrl("-1, 0x124f, 1, 30, 2");
  EXPECT_EQ(sys_->stateFlags & 0xC0, 0);
  // A cosine move that ends clears bit 0x01 when 0x20 asks for it.
  sys_->stateFlags = 0x21;
  Ctrl("-1, 0x124f, 0, 2, 1");
  sys_->AdvanceCameraMove();
  EXPECT_NEAR(sys_->view.distance, 900.0f + (to.w[3] - 900.0f) * 0.5f, 1e-3);
  sys_->AdvanceCameraMove();
  EXPECT_EQ(sys_->stateFlags, 0x20);
}

TEST_F(Camera, ViewBuildLooksDownWithoutDegenerating) {
  sys_->view = {};
  sys_->view.distance = 600.0f;
  sys_->view.pitch = -1.5707964f;
  sys_->view.targetY = 2.0f;
  Ctrl("-1, 0x4200");
  EXPECT_NEAR(CameraEye[1], 3.0f, 1e-5) << "the eye stands straight above";
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) ASSERT_TRUE(std::isfinite(CameraInverseView.m[r][c]));
  EXPECT_NEAR(CameraInverseView.m[3][1], 3.0f, 1e-4);
  // The followed unit moves the target; orthographic mode scales by 600 / distance.
  Unit(4).words[kUnitWorldX] = 600;
  sys_->turnState[1] = 4;
  const int32_t mode = CameraProjectionMode;
  CameraProjectionMode = 1;
  sys_->view.distance = 0.0f;  // no scale to apply: nothing breaks
  Ctrl("-1, 0x4200");
  CameraProjectionMode = mode;
  EXPECT_FLOAT_EQ(sys_->view.targetX, 1.0f);
  EXPECT_FLOAT_EQ(CameraTarget[0], 1.0f);
}
