// The line object: each segment of a polyline is a quad in screen space.
// Antialiased edges come from a two-texel alpha ramp sampled bilinearly
// across each half of the line, so coverage falls from 1 to 0 over the
// outermost pixel on either side.
#include <cmath>
#include <vector>

#include "platform/d3dx/d3dx.h"

namespace d3dx {
namespace {

// Field order and size must match kLineFvf, because Draw passes these structs straight to the
// device with sizeof as the stride.
struct LineVertex {  // XYZRHW | DIFFUSE | TEX1
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};
constexpr uint32_t kLineFvf = d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_TEX1;

}  // namespace

// Holds a device reference until the destructor. If the ramp texture can't be made, ramp_ stays
// null and D3DXCreateLine turns that into an error.
Line::Line(d3d::Device* dev) : device_(dev) {
  device_->AddRef();
  if (d3d::Succeeded(dev->CreateTexture(2, 1, 1, 0, d3d::D3DFMT_A8R8G8B8, d3d::D3DPOOL_MANAGED, &ramp_))) {
    uint32_t* px = reinterpret_cast<uint32_t*>(ramp_->Level0()->Bits());
    // Both texels are white and differ only in alpha, so filtering between them changes coverage
    // and not colour.
    px[0] = 0x00FFFFFFu;
    px[1] = 0xFFFFFFFFu;
  }
}

// A block still held from Begin is released without being applied, so only End puts the states
// back.
Line::~Line() {
  if (saved_) saved_->Release();
  if (ramp_) ramp_->Release();
  device_->Release();
}

HResult D3DXCreateLine(d3d::Device* dev, Line** out) {
  if (!out) return d3d::D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!dev) return d3d::D3DERR_INVALIDCALL;
  Line* l = new Line(dev);
  if (!l->ramp_) {
    l->Release();
    return d3d::E_OUTOFMEMORY;
  }
  *out = l;
  return d3d::D3D_OK;
}

HResult Line::SetWidth(float width) {
  // Written as a negated comparison so that NaN is refused along with zero and negative widths;
  // the old width then stays.
  if (!(width > 0.0f) || width > 1.0e6f) return d3d::D3DERR_INVALIDCALL;
  width_ = width;
  return d3d::D3D_OK;
}
HResult Line::SetAntialias(int on) { antialias_ = on != 0; return d3d::D3D_OK; }
// Only solid lines are drawn; the pattern is kept for the caller.
HResult Line::SetPattern(uint32_t pattern) { pattern_ = pattern; return d3d::D3D_OK; }
HResult Line::SetPatternScale(float scale) { patternScale_ = scale; return d3d::D3D_OK; }
HResult Line::SetGLLines(int on) { glLines_ = on != 0; return d3d::D3D_OK; }

HResult Line::GetDevice(d3d::Device** out) {
  if (!out) return d3d::D3DERR_INVALIDCALL;
  // The caller receives a reference of its own and has to release it.
  device_->AddRef();
  *out = device_;
  return d3d::D3D_OK;
}

HResult Line::Begin() {
  using namespace d3d;
  // A second Begin would overwrite saved_ and lose the caller's states.
  if (begun_) return D3DERR_INVALIDCALL;
  // The snapshot has to come before the first Set call, or End would restore the line's own
  // states.
  HResult hr = device_->CreateStateBlock(D3DSBT_ALL, &saved_);
  if (Failed(hr)) return hr;
  Device* d = device_;
  d->SetFVF(kLineFvf);
  d->SetPixelShader(nullptr);
  d->SetVertexShader(nullptr);
  // The ramp and the alpha operation are fixed here, while Draw picks its geometry from antialias_
  // later. SetAntialias therefore belongs before Begin.
  d->SetTexture(0, antialias_ ? ramp_ : nullptr);
  d->SetTexture(1, nullptr);
  // Colour comes from the vertex alone; with antialiasing the ramp's alpha scales the vertex
  // alpha.
  d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_ALPHAOP, antialias_ ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
  d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
  d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Clamping holds the opaque texel for u above 0.75, which keeps the inside of wide lines solid.
  d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  // The linear filter is what turns two texels into a gradient; point sampling would give a hard
  // edge.
  d->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
  d->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  d->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
  d->SetRenderState(D3DRS_STENCILENABLE, 0);
  d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  d->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  d->SetRenderState(D3DRS_FOGENABLE, 0);
  d->SetRenderState(D3DRS_LIGHTING, 0);
  d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  d->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
  begun_ = true;
  return D3D_OK;
}

HResult Line::Draw(const Vector2* points, uint32_t count, d3d::Color color) {
  using namespace d3d;
  if (!points && count) return D3DERR_INVALIDCALL;
  if (count < 2) return D3D_OK;
  // Outside Begin and End, Draw brackets itself and so saves and restores the states on every
  // call. Several strips are cheaper inside one explicit pair.
  const bool implicit = !begun_;
  if (implicit) {
    HResult hr = Begin();
    if (Failed(hr)) return hr;
  }
  const float width = glLines_ ? 1.0f : width_;
  std::vector<LineVertex> v;
  // Room for two quads of six vertices per segment; without antialiasing half of it is used.
  v.reserve(size_t(count - 1) * 12);
  for (uint32_t i = 0; i + 1 < count; ++i) {
    const float x0 = points[i].x, y0 = points[i].y, x1 = points[i + 1].x, y1 = points[i + 1].y;
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Repeated points have no direction to build a normal from, and NaN or overflowing lengths
    // fail here too. Such a segment is skipped and the rest of the strip still drawn.
    if (!(len > 0.0f) || !std::isfinite(len)) continue;
    // The unit normal, the direction turned by 90 degrees: a segment running right has (0, 1),
    // which is down on screen.
    const float nx = -dy / len, ny = dx / len;
    // Spans the segment between the offsets t0 and t1 along the normal, as two triangles sharing
    // the edge b-c. rhw is 1 everywhere, so u varies linearly across the line.
    auto quad = [&](float t0, float t1, float u0, float u1) {
      const LineVertex a{x0 + nx * t0, y0 + ny * t0, 0, 1, color, u0, 0.5f};
      const LineVertex b{x1 + nx * t0, y1 + ny * t0, 0, 1, color, u0, 0.5f};
      const LineVertex c{x0 + nx * t1, y0 + ny * t1, 0, 1, color, u1, 0.5f};
      const LineVertex e{x1 + nx * t1, y1 + ny * t1, 0, 1, color, u1, 0.5f};
      v.insert(v.end(), {a, b, c, b, e, c});
    };
    if (antialias_) {
      // Coverage = clamp(width / 2 + 0.5 - distance): the ramp's alpha is
      // 2u - 0.5, so u runs from 0.25 at the outer edge inwards.
      const float outer = width * 0.5f + 0.5f;
      // For width 3, outer is 2 and u falls from 1.25 at the centre to 0.25 at the rim; 1.5 pixels
      // out it is 0.5, which is alpha 0.5.
      const float uc = 0.25f + 0.5f * outer;
      quad(0.0f, outer, uc, 0.25f);
      quad(0.0f, -outer, uc, 0.25f);
    } else {
      // No texture is bound in this mode, so u has no effect.
      quad(-width * 0.5f, width * 0.5f, 0.0f, 0.0f);
    }
  }
  HResult hr = D3D_OK;
  // If every segment was skipped there is nothing to submit, and the result stays D3D_OK.
  if (!v.empty()) hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, uint32_t(v.size() / 3), v.data(), sizeof(LineVertex));
  // Runs even when the draw failed, so the caller's states return either way; the draw's result is
  // what gets reported.
  if (implicit) End();
  return hr;
}

HResult Line::End() {
  if (!begun_) return d3d::D3DERR_INVALIDCALL;
  begun_ = false;
  if (saved_) {
    // Apply has to precede Release, which gives up the saved states.
    saved_->Apply();
    saved_->Release();
    saved_ = nullptr;
  }
  return d3d::D3D_OK;
}

}  // namespace d3dx
