#include <gtest/gtest.h>

#include <cmath>

#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;

d3dx::Vector4 Apply(float x, float y, float z, const d3d::Matrix& m) {
  const d3dx::Vector4 v{x, y, z, 1};
  d3dx::Vector4 r;
  d3dx::D3DXVec4Transform(&r, &v, &m);
  return r;
}

void ExpectMatrixNear(const d3d::Matrix& got, const d3d::Matrix& want, float tol = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], tol) << "element " << r + 1 << c + 1;
}

d3d::Matrix Translation(float x, float y, float z) {
  d3d::Matrix t;
  d3dx::D3DXMatrixTranslation(&t, x, y, z);
  return t;
}

struct Camera : ::testing::Test {
  void SetUp() override { ResetCamera(); }
};

TEST_F(Camera, StartValues) {
  EXPECT_EQ(CameraProjectionMode, 0);
  EXPECT_FLOAT_EQ(CameraFieldOfView, kPi / 4);
  EXPECT_FLOAT_EQ(CameraAspect, 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(CameraNearPlane, 1.0f);
  EXPECT_FLOAT_EQ(CameraFarPlane, 5000.0f);
  ExpectMatrixNear(CameraProjection, d3d::Matrix{});
}

TEST_F(Camera, PerspectiveAndOrthographicProjection) {
  SetCameraProjection(0, kPi / 16, 800.0f / 600.0f, 0.125f, 512);
  EXPECT_FLOAT_EQ(CameraAspect, 4.0f / 3.0f);
  EXPECT_NEAR(CameraProjection.m[0][0], 0.75 / std::tan(kPi / 32), 1e-4);
  EXPECT_NEAR(CameraProjection.m[0][0], 7.615, 1e-3);
  // w is the view-space depth: a point at depth P11 keeps its x after the
  // division, and its y grows by the aspect.
  const float p11 = CameraProjection.m[0][0];
  const d3dx::Vector4 p = Apply(3, 2, p11, CameraProjection);
  EXPECT_FLOAT_EQ(p.w, p11);
  EXPECT_NEAR(p.x / p.w, 3, 1e-5);
  EXPECT_NEAR(p.y / p.w, 2 * 4.0f / 3.0f, 1e-5);

  SetCameraProjection(1, kPi / 16, 2, 0, 10);
  EXPECT_EQ(CameraProjectionMode, 1);
  EXPECT_FLOAT_EQ(CameraProjection.m[0][0], 2 / (2 * 0.5f));  // width aspect x 0.5
  EXPECT_FLOAT_EQ(CameraProjection.m[1][1], 2 / 0.5f);
  EXPECT_FLOAT_EQ(CameraProjection.m[3][3], 1);
}

TEST_F(Camera, AdoptedViewGivesInverseAndBillboard) {
  const d3d::Matrix t = Translation(1, 2, 3);
  BuildFrustumPlanes(&t);
  ExpectMatrixNear(CameraView, t);
  ExpectMatrixNear(CameraInverseView, Translation(-1, -2, -3));
  ExpectMatrixNear(CameraBillboard, d3d::IdentityMatrix());

  // A turned view: the billboard undoes the turn but not the shift.
  d3d::Matrix r, view;
  d3dx::D3DXMatrixRotationYawPitchRoll(&r, 0.7f, -0.3f, 0.2f);
  d3dx::D3DXMatrixMultiply(&view, &t, &r);
  BuildFrustumPlanes(&view);
  d3d::Matrix product;
  d3dx::D3DXMatrixMultiply(&product, &CameraView, &CameraInverseView);
  ExpectMatrixNear(product, d3d::IdentityMatrix());
  d3dx::D3DXMatrixMultiply(&product, &r, &CameraBillboard);
  ExpectMatrixNear(product, d3d::IdentityMatrix());

  // A view that cannot be inverted leaves defined values behind.
  const d3d::Matrix singular{};
  BuildFrustumPlanes(&singular);
  ExpectMatrixNear(CameraInverseView, d3d::IdentityMatrix());
  ExpectMatrixNear(CameraBillboard, d3d::IdentityMatrix());
}

TEST_F(Camera, OrbitPutsTheTargetStraightAhead) {
  const float origin[3] = {0, 0, 0}, still[3] = {0, 0, 0};
  SetOrbitCamera(origin, still, 10);
  EXPECT_FLOAT_EQ(CameraEye[0], 0);
  EXPECT_FLOAT_EQ(CameraEye[1], 0);
  EXPECT_FLOAT_EQ(CameraEye[2], -10);
  ExpectMatrixNear(CameraView, Translation(0, 0, 10));
  EXPECT_FLOAT_EQ(CameraOrbitDistance, 10);

  // A quarter turn about y around (1, 2, 3): the eye moves to the -x side and
  // the target still lies 4 units ahead.
  const float target[3] = {1, 2, 3}, yaw[3] = {0, kPi / 2, 0};
  SetOrbitCamera(target, yaw, 4);
  EXPECT_NEAR(CameraEye[0], -3, 1e-5);
  EXPECT_NEAR(CameraEye[1], 2, 1e-5);
  EXPECT_NEAR(CameraEye[2], 3, 1e-5);
  const d3dx::Vector4 ahead = Apply(1, 2, 3, CameraView);
  EXPECT_NEAR(ahead.x, 0, 1e-5);
  EXPECT_NEAR(ahead.y, 0, 1e-5);
  EXPECT_NEAR(ahead.z, 4, 1e-5);
  EXPECT_FLOAT_EQ(CameraTarget[2], 3);
}

TEST_F(Camera, PoseOrientationAndBillboardTurnOppositeWays) {
  const d3d::Matrix before = Translation(5, 6, 7);
  BuildFrustumPlanes(&before);
  const float eye[3] = {0, 0, 0}, angles[3] = {0, kPi / 2, 0};
  SetCameraPose(eye, angles);
  // Row vectors: a quarter turn about y takes +x to -z; the billboard takes
  // it to +z.
  const d3dx::Vector4 o = Apply(1, 0, 0, CameraOrientation);
  EXPECT_NEAR(o.x, 0, 1e-6);
  EXPECT_NEAR(o.z, -1, 1e-6);
  const d3dx::Vector4 b = Apply(1, 0, 0, CameraBillboard);
  EXPECT_NEAR(b.x, 0, 1e-6);
  EXPECT_NEAR(b.z, 1, 1e-6);
  // The inverse view stays the one adopted before.
  ExpectMatrixNear(CameraInverseView, Translation(-5, -6, -7));
  EXPECT_FLOAT_EQ(CameraPoseAngles[1], kPi / 2);
}

TEST_F(Camera, DefaultCameraLooksAtTheOrigin) {
  SetDefaultCamera(800, 600);  // no device: computed only
  EXPECT_FLOAT_EQ(CameraAspect, 4.0f / 3.0f);
  EXPECT_NEAR(CameraProjection.m[0][0], 7.615, 1e-3);
  EXPECT_FLOAT_EQ(CameraNearPlane, 0.125f);
  EXPECT_FLOAT_EQ(CameraFarPlane, 512.0f);
  const d3dx::Vector4 origin = Apply(0, 0, 0, CameraView);
  EXPECT_NEAR(origin.x, 0, 1e-5);
  EXPECT_NEAR(origin.y, 0, 1e-5);
  EXPECT_NEAR(origin.z, 8.0f / 3.0f, 1e-5);
  const float dist = std::sqrt(CameraEye[0] * CameraEye[0] + CameraEye[1] * CameraEye[1] + CameraEye[2] * CameraEye[2]);
  EXPECT_NEAR(dist, 8.0f / 3.0f, 1e-5);
  d3d::Matrix product;
  d3dx::D3DXMatrixMultiply(&product, &CameraView, &CameraInverseView);
  ExpectMatrixNear(product, d3d::IdentityMatrix());
}

}  // namespace
