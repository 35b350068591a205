// Drawing helpers over a device: screen-space and world-space vertices,
// textures filled from a function, pixel probes of the back buffer.
#pragma once

#include <cstring>
#include <functional>
#include <vector>

#include "device_fixture.h"

namespace d3dtest {

// 32 bytes in the field order that kTLFvf describes. sizeof(TLVertex) is passed as the stride, so
// a change to the fields must go with a change to the format code.
struct TLVertex {  // XYZRHW | DIFFUSE | SPECULAR | TEX1
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
// 28 bytes: the same record without rhw, paired with kLFvf. SetUp selects the screen-space format,
// so a test must call SetFVF(kLFvf) before drawing these.
struct LVertex {  // XYZ | DIFFUSE | SPECULAR | TEX1
  float x, y, z;
  uint32_t diffuse, specular;
  float u, v;
};
constexpr uint32_t kTLFvf = 0x1C4, kLFvf = 0x1C2;

class RasterTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_EQ(dev_->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &bb_), d3d::D3D_OK);
    dev_->Clear(0, nullptr, d3d::D3DCLEAR_TARGET | d3d::D3DCLEAR_ZBUFFER | d3d::D3DCLEAR_STENCIL, 0, 1.0f, 0);
    dev_->SetFVF(kTLFvf);
    dev_->SetRenderState(d3d::D3DRS_LIGHTING, 0);
  }
  // Gives back the references taken here, then hands over to the base teardown. A test that
  // releases a texture itself must first take it out of textures_, or it is released a second time
  // here.
  void TearDown() override {
    for (auto* t : textures_) t->Release();
    if (bb_) bb_->Release();
    DeviceTest::TearDown();
  }
  // Rows are a pitch apart, which need not be width * 4. The coordinates are not checked, so they
  // must lie inside the back buffer.
  uint32_t Px(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, bb_->Bits() + size_t(y) * bb_->Pitch() + size_t(x) * 4, 4);
    return v;
  }
  void SetPx(int x, int y, uint32_t v) { std::memcpy(bb_->Bits() + size_t(y) * bb_->Pitch() + size_t(x) * 4, &v, 4); }
  // Calls argb(x, y) once per texel, row by row, and stores the result in format f, which may lose
  // bits. The reference belongs to textures_, so callers just keep the pointer.
  d3d::Texture* MakeTexture(int w, int h, d3d::Format f, const std::function<uint32_t(int, int)>& argb) {
    d3d::Texture* t = nullptr;
    EXPECT_EQ(dev_->CreateTexture(w, h, 1, 0, f, d3d::D3DPOOL_MANAGED, &t), d3d::D3D_OK);
    d3d::Surface* s = t->Level0();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        d3d::EncodePixel(f, argb(x, y), s->Bits() + size_t(y) * s->Pitch() + size_t(x) * d3d::BytesPerPixel(f));
    textures_.push_back(t);
    return t;
  }
  // A screen rectangle as a two-triangle strip (both clockwise on screen).
  void Quad(float x0, float y0, float x1, float y1, uint32_t color, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1, float z = 0) {
    // Passing x0 > x1 mirrors the quad and reverses its winding.
    TLVertex v[4] = {{x0, y0, z, 1, color, 0, u0, v0}, {x1, y0, z, 1, color, 0, u1, v0},
                     {x0, y1, z, 1, color, 0, u0, v1}, {x1, y1, z, 1, color, 0, u1, v1}};
    EXPECT_EQ(dev_->DrawPrimitiveUP(d3d::D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), d3d::D3D_OK);
  }
  void TexturedStates(d3d::Texture* t, uint32_t filter) {
    dev_->SetTexture(0, t);
    dev_->SetSamplerState(0, d3d::D3DSAMP_MINFILTER, filter);
    dev_->SetSamplerState(0, d3d::D3DSAMP_MAGFILTER, filter);
    dev_->SetSamplerState(0, d3d::D3DSAMP_ADDRESSU, d3d::D3DTADDRESS_CLAMP);
    dev_->SetSamplerState(0, d3d::D3DSAMP_ADDRESSV, d3d::D3DTADDRESS_CLAMP);
    dev_->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, d3d::D3DTSS_COLORARG1, d3d::D3DTA_TEXTURE);
    dev_->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_SELECTARG1);
    dev_->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG1, d3d::D3DTA_TEXTURE);
  }
  int CountNot(uint32_t background) const {
    int n = 0;
    for (int y = 0; y < int(height_); ++y)
      for (int x = 0; x < int(width_); ++x) n += Px(x, y) != background;
    return n;
  }
  d3d::Surface* bb_ = nullptr;
  std::vector<d3d::Texture*> textures_;
};

// Taking the largest difference over the four channels lets one tolerance bound each of them:
// 0x10203040 against 0x10223041 gives 2.
inline int MaxDiff(uint32_t a, uint32_t b) {
  int m = 0;
  for (int s = 0; s < 32; s += 8) m = std::max(m, std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
  return m;
}

// Unsigned arithmetic wraps, so a coordinate gives the same value on each run. Hash(0, 0) is 0.
inline uint32_t Hash(int x, int y) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

}  // namespace d3dtest
