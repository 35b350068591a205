/*
 * Builds presentation parameters, and opens and closes the Direct3D object and its device as a
 * pair held in a TestDevice. OpenGraphicsDevice puts the global GraphicsDevice on top of
 * OpenTestDevice, and CloseTestDevice undoes either one; it also cleans up when device creation
 * fails halfway.
 */
#include "support/test_device.h"

#include "graphics/graphics.h"

namespace testsupport {

d3d::PresentParameters TestPresentParameters(uint32_t width, uint32_t height) {
  d3d::PresentParameters pp;
  pp.backBufferWidth = width;
  pp.backBufferHeight = height;
  pp.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
  pp.windowed = 1;
  return pp;
}

d3d::PresentParameters DepthPresentParameters(uint32_t width, uint32_t height) {
  d3d::PresentParameters pp = TestPresentParameters(width, height);
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
  pp.flags = d3d::D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  return pp;
}

bool OpenTestDevice(TestDevice* out, const d3d::PresentParameters& pp) {
  *out = TestDevice{};
  out->direct3d = d3d::Direct3DCreate9(d3d::kSdkVersion);
  if (!out->direct3d) return false;
  d3d::PresentParameters p = pp;  // the device may write back what it chose
  if (d3d::Failed(out->direct3d->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, d3d::D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                              &p, &out->device))) {
    // Nulled first, so that CloseTestDevice skips the device and releases only the Direct3D
    // object.
    out->device = nullptr;
    CloseTestDevice(out);
    return false;
  }
  return true;
}

bool OpenGraphicsDevice(TestDevice* out, const d3d::PresentParameters& pp) {
  if (!OpenTestDevice(out, pp)) return false;
  GraphicsDevice = out->device;
  return true;
}

uint32_t CloseTestDevice(TestDevice* d) {
  uint32_t left = 0;
  if (d->device) {
    // Cleared before the release, so the global does not outlive the device; a different device
    // installed there is left alone.
    if (GraphicsDevice == d->device) GraphicsDevice = nullptr;
    left = d->device->Release();
  }
  if (d->direct3d) d->direct3d->Release();
  *d = TestDevice{};
  return left;
}

}  // namespace testsupport
