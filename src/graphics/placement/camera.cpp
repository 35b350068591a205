// The camera values and their writers.
#include <cstring>

#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr d3d::Matrix kZero{};
}  // namespace

int32_t CameraProjectionMode = 0;
float CameraFieldOfView = kPi / 4;
float CameraAspect = 4.0f / 3.0f;
float CameraNearPlane = 1.0f, CameraFarPlane = 5000.0f;
// The matrices start as all zeros, not identity, and stay so until a setter fills them.
d3d::Matrix CameraProjection{};
d3d::Matrix CameraView{};
d3d::Matrix CameraInverseView{};
d3d::Matrix CameraBillboard{};
d3d::Matrix CameraOrientation{};
float CameraPoseAngles[3] = {0, 0, 0};
float CameraEye[3] = {0, 0, 0};
float CameraTarget[3] = {0, 0, 0};
float CameraOrbitDistance = 0;

// These values repeat the initialisers above. Change both together, or a reset camera will differ
// from a freshly started one.
void ResetCamera() {
  CameraProjectionMode = 0;
  CameraFieldOfView = kPi / 4;
  CameraAspect = 4.0f / 3.0f;
  CameraNearPlane = 1.0f;
  CameraFarPlane = 5000.0f;
  CameraProjection = CameraView = CameraInverseView = CameraBillboard = CameraOrientation = kZero;
  for (int i = 0; i < 3; ++i) CameraPoseAngles[i] = CameraEye[i] = CameraTarget[i] = 0;
  CameraOrbitDistance = 0;
}

int32_t SetCameraProjection(int32_t mode, float fieldOfView, float aspect, float nearPlane, float farPlane) {
  CameraProjectionMode = mode;
  CameraFieldOfView = fieldOfView;
  CameraAspect = aspect;
  CameraNearPlane = nearPlane;
  CameraFarPlane = farPlane;
  // The orthographic volume is 0.5 high and aspect * 0.5 wide, and the field of view is stored but
  // not used for it. At aspect 4/3 the width is about 0.667, so m[0][0] is 2 / 0.667 = 3, a value
  // that screen-placed sprites read back as their base depth.
  if (mode == 1)
    d3dx::D3DXMatrixOrthoLH(&CameraProjection, aspect * 0.5f, 0.5f, nearPlane, farPlane);
  else
    d3dx::D3DXMatrixPerspectiveFovLH(&CameraProjection, fieldOfView, aspect, nearPlane, farPlane);
  return 1;
}

int32_t BuildFrustumPlanes(const d3d::Matrix* view) {
  CameraView = *view;
  if (!d3dx::D3DXMatrixInverse(&CameraInverseView, nullptr, view)) d3dx::D3DXMatrixIdentity(&CameraInverseView);
  CameraBillboard = CameraInverseView;
  // With row vectors the translation sits in the fourth row. Clearing it leaves a matrix that
  // turns a sprite without moving it.
  CameraBillboard.m[3][0] = CameraBillboard.m[3][1] = CameraBillboard.m[3][2] = 0;
  return 1;
}

// CameraTarget and CameraOrbitDistance are not touched, so after a direct call they still describe
// the last orbit or default view.
int32_t SetCameraPose(const float eye[3], const float angles[3]) {
  for (int i = 0; i < 3; ++i) {
    CameraEye[i] = eye[i];
    CameraPoseAngles[i] = angles[i];
  }
  d3d::Matrix t, r;
  // The world is shifted to put the eye at the origin before it is turned. With row vectors the
  // left factor acts first, so swapping t and r in the product would rotate about the world origin
  // instead.
  d3dx::D3DXMatrixTranslation(&t, -eye[0], -eye[1], -eye[2]);
  // D3DX takes yaw, pitch, roll, while the angles are stored as x, y, z; hence the index order 1,
  // 0, 2.
  d3dx::D3DXMatrixRotationYawPitchRoll(&r, -angles[1], -angles[0], -angles[2]);
  d3dx::D3DXMatrixMultiply(&CameraView, &t, &r);
  d3dx::D3DXMatrixRotationYawPitchRoll(&CameraOrientation, angles[1], angles[0], angles[2]);
  // A rotation always inverts; the guard only keeps a NaN angle from leaving
  // the billboard half-written.
  if (!d3dx::D3DXMatrixInverse(&CameraBillboard, nullptr, &CameraOrientation))
    d3dx::D3DXMatrixIdentity(&CameraBillboard);
  return 1;
}

int32_t SetOrbitCamera(const float target[3], const float angles[3], float distance) {
  for (int i = 0; i < 3; ++i) {
    CameraTarget[i] = target[i];
    CameraPoseAngles[i] = angles[i];
  }
  CameraOrbitDistance = distance;
  d3d::Matrix r;
  d3dx::D3DXMatrixRotationYawPitchRoll(&r, angles[1], angles[0], angles[2]);
  // The eye starts straight behind the target and is swung round by the angles. With the target at
  // the origin and distance 10, zero angles give eye (0, 0, -10), and a quarter turn about y gives
  // (-10, 0, 0).
  const d3d::Vector3 back{0, 0, -distance};
  d3d::Vector3 offset;
  d3dx::D3DXVec3TransformCoord(&offset, &back, &r);
  const float eye[3] = {target[0] + offset.x, target[1] + offset.y, target[2] + offset.z};
  return SetCameraPose(eye, angles);
}
