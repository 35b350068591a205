// The line object (drawing comes with the rasterizer).
#include "platform/d3dx/d3dx.h"

namespace d3dx {

Line::Line(d3d::Device* dev) : device_(dev) { device_->AddRef(); }

Line::~Line() {
  if (saved_) saved_->Release();
  device_->Release();
}

HResult D3DXCreateLine(d3d::Device* dev, Line** out) {
  if (!dev || !out) return d3d::D3DERR_INVALIDCALL;
  *out = new Line(dev);
  return d3d::D3D_OK;
}

HResult Line::SetWidth(float width) {
  if (!(width > 0.0f) || width > 1.0e6f) return d3d::D3DERR_INVALIDCALL;
  width_ = width;
  return d3d::D3D_OK;
}
HResult Line::SetAntialias(int on) { antialias_ = on != 0; return d3d::D3D_OK; }
HResult Line::SetPattern(uint32_t pattern) { pattern_ = pattern; return d3d::D3D_OK; }
HResult Line::SetPatternScale(float scale) { patternScale_ = scale; return d3d::D3D_OK; }
HResult Line::SetGLLines(int on) { glLines_ = on != 0; return d3d::D3D_OK; }

HResult Line::GetDevice(d3d::Device** out) {
  if (!out) return d3d::D3DERR_INVALIDCALL;
  device_->AddRef();
  *out = device_;
  return d3d::D3D_OK;
}

HResult Line::Begin() { return d3d::D3D_OK; }
HResult Line::Draw(const Vector2*, uint32_t, d3d::Color) { return d3d::D3D_OK; }
HResult Line::End() { return d3d::D3D_OK; }

}  // namespace d3dx
