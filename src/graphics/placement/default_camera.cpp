// The camera the device-restore step sets: a narrow perspective over the
// back buffer and a view looking down on the origin from the front left.
#include <cmath>

#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr float kYaw = kPi / 4, kPitch = -kPi / 6;
constexpr float kDistance = 8.0f / 3.0f;
}  // namespace

void SetDefaultCamera(int backBufferWidth, int backBufferHeight) {
  const float aspect = backBufferHeight > 0 ? static_cast<float>(backBufferWidth) / static_cast<float>(backBufferHeight)
                                            : 4.0f / 3.0f;
  SetCameraProjection(0, 0.19634955f, aspect, 0.125f, 512.0f);
  if (GraphicsDevice) GraphicsDevice->SetTransform(d3d::D3DTS_PROJECTION, &CameraProjection);

  d3dx::D3DXMatrixRotationYawPitchRoll(&CameraOrientation, kYaw, kPitch, 0);
  const d3d::Vector3 back{0, 0, -kDistance};
  d3d::Vector3 offset;
  d3dx::D3DXVec3TransformCoord(&offset, &back, &CameraOrientation);
  const d3d::Vector3 target{0, 0, 0};
  const d3d::Vector3 eye{target.x + offset.x, target.y + offset.y, target.z + offset.z};
  // Looking straight up or down the up vector would be parallel to the line
  // of sight; then "up" is the horizontal direction the yaw faces.
  d3d::Vector3 up{0, 1, 0};
  const float dx = target.x - eye.x, dz = target.z - eye.z;
  if (std::sqrt(dx * dx + dz * dz) < 1e-8f) {
    const float sign = std::sin(kPitch) < 0 ? -1.0f : 1.0f;
    up = {sign * std::sin(kPi / 4), 0, sign * std::cos(kPi / 4)};
  }
  d3d::Matrix view;
  d3dx::D3DXMatrixLookAtLH(&view, &eye, &target, &up);
  CameraEye[0] = eye.x, CameraEye[1] = eye.y, CameraEye[2] = eye.z;
  CameraTarget[0] = target.x, CameraTarget[1] = target.y, CameraTarget[2] = target.z;
  if (CameraProjectionMode == 1) {
    d3d::Matrix s, scaled;
    d3dx::D3DXMatrixScaling(&s, 0.375f, 0.375f, 0.375f);
    d3dx::D3DXMatrixMultiply(&scaled, &view, &s);
    view = scaled;
  }
  BuildFrustumPlanes(&view);
  if (GraphicsDevice) GraphicsDevice->SetTransform(d3d::D3DTS_VIEW, &view);
}
