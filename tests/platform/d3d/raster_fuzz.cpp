// The rasterizer over random vertex streams: the first bytes pick the vertex
// layout, primitive, states and (for world vertices) the matrices; the rest
// are the vertices and indices as raw bytes, so NaNs, infinities, huge and
// degenerate coordinates all turn up.  Every draw runs through the loops
// picked for its state and through the general ones: the bits must agree.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d/d3d.h"

using namespace d3d;

namespace {

Device* TheDevice() {
  static Device* dev = [] {
    Direct3D* d = Direct3DCreate9(kSdkVersion);
    PresentParameters pp;
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 48;
    pp.backBufferFormat = D3DFMT_X8R8G8B8;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = D3DFMT_D24S8;
    Device* out = nullptr;
    d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &out);
    return out;
  }();
  return dev;
}

Texture* TheTexture(int which) {
  static Texture* tex[3] = {};
  if (!tex[which]) {
    const Format f[3] = {D3DFMT_A8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A32B32G32R32F};
    TheDevice()->CreateTexture(5 + which * 6, 7, 1, 0, f[which], D3DPOOL_MANAGED, &tex[which]);
    for (uint32_t i = 0; i < tex[which]->Level0()->Height() * uint32_t(tex[which]->Level0()->Pitch()); ++i)
      tex[which]->Level0()->Bits()[i] = uint8_t(i * 37);
  }
  return tex[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Device* dev = TheDevice();
  const uint8_t* p = data;
  const uint8_t mode = p[0], states = p[1], states2 = p[2], prims = p[3];
  p += 4;
  size -= 4;
  const bool world = mode & 1;
  const uint32_t fvf = world ? 0x1C2 : 0x1C4;
  const uint32_t stride = world ? 28 : 32;
  dev->SetFVF(fvf);
  dev->SetRenderState(D3DRS_LIGHTING, (mode >> 1) & 1);
  dev->SetRenderState(D3DRS_CULLMODE, 1 + (mode >> 2) % 3);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, states & 1);
  dev->SetRenderState(D3DRS_SRCBLEND, 1 + (states >> 1) % 15);
  dev->SetRenderState(D3DRS_DESTBLEND, 1 + (states >> 4) % 15);
  dev->SetRenderState(D3DRS_ZENABLE, states2 & 1);
  dev->SetRenderState(D3DRS_ZFUNC, 1 + (states2 >> 1) % 8);
  dev->SetRenderState(D3DRS_STENCILENABLE, (states2 >> 4) & 1);
  // Script bytes reach these states unchecked: any value, valid or not.
  dev->SetRenderState(D3DRS_STENCILFUNC, states2 >> 3);
  dev->SetRenderState(D3DRS_STENCILPASS, states);
  dev->SetRenderState(D3DRS_STENCILFAIL, prims);
  dev->SetRenderState(D3DRS_ALPHAFUNC, mode);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, (mode >> 4) & 1);
  dev->SetRenderState(D3DRS_SHADEMODE, (mode >> 5) & 1 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
  const int texSel = (mode >> 6) % 4;
  dev->SetTexture(0, texSel ? TheTexture(texSel - 1) : nullptr);
  dev->SetTextureStageState(0, D3DTSS_COLOROP, 1 + states2 % 14);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, states % 5 | (states & 0x30));
  dev->SetSamplerState(0, D3DSAMP_MAGFILTER, 1 + (states2 & 1));
  dev->SetSamplerState(0, D3DSAMP_MINFILTER, 1 + ((states2 >> 3) & 1));
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, 1 + (states >> 6) % 4);
  if (world && size >= 64) {
    Matrix m;
    std::memcpy(&m, p, 64);
    dev->SetTransform(D3DTS_PROJECTION, &m);
    p += 64;
    size -= 64;
  } else {
    Matrix id = IdentityMatrix();
    dev->SetTransform(D3DTS_PROJECTION, &id);
  }
  std::vector<uint8_t> verts;
  if (!world && (states2 & 0x80)) {
    // Screen rectangles from 8 bytes each (corners in quarter pixels and
    // texture coordinates in 1/16), as the two triangles sprites use.
    for (size_t at = 0; at + 8 <= size; at += 8) {
      auto i16 = [&](size_t k) { return float(int16_t(p[at + k] | p[at + k + 1] << 8)) / 4; };
      const float x0 = i16(0), y0 = i16(2), x1 = i16(4), y1 = i16(6);
      const float u0 = float(int8_t(p[at])) / 16, v0 = float(int8_t(p[at + 1])) / 16;
      const float u1 = float(int8_t(p[at + 6])) / 16, v1 = float(int8_t(p[at + 7])) / 16;
      const uint32_t c = 0xFF000000u | uint32_t(p[at + 3]) * 0x010101u;
      const float q[6][4] = {{x0, y0, u0, v0}, {x1, y0, u1, v0}, {x0, y1, u0, v1},
                             {x1, y0, u1, v0}, {x1, y1, u1, v1}, {x0, y1, u0, v1}};
      for (const auto& v : q) {
        const float rec[4] = {v[0], v[1], 0.5f, 1.0f};
        const uint32_t cs[2] = {c, 0};
        const size_t o = verts.size();
        verts.resize(o + 32);
        std::memcpy(&verts[o], rec, 16);
        std::memcpy(&verts[o + 16], cs, 8);
        std::memcpy(&verts[o + 24], &v[2], 8);
      }
    }
  } else {
    verts.assign(p, p + size / stride * stride);
  }
  const uint32_t vertexCount = uint32_t(verts.size() / stride);
  if (vertexCount == 0) return 0;
  const PrimitiveType type = PrimitiveType(4 + prims % 3);
  const uint32_t count = 1 + (prims >> 2) % 16;
  // The same bytes as 16-bit indices into the vertices.
  std::vector<uint16_t> idx(count * 3 + 2);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint16_t(data[(i * 7) % (size + 4)] % (vertexCount + 2));
  auto draw = [&] {
    // User-memory draws trust the caller for the vertex count, as the
    // engine's calls do: only as many primitives as the bytes hold.
    const uint32_t fits = type == D3DPT_TRIANGLELIST ? vertexCount / 3 : vertexCount >= 2 ? vertexCount - 2 : 0;
    if (fits) dev->DrawPrimitiveUP(type, count < fits ? count : fits, verts.data(), stride);
    dev->DrawIndexedPrimitiveUP(type, 0, vertexCount, count, idx.data(), D3DFMT_INDEX16, verts.data(), stride);
  };
  // Through the loops picked for the state and through the general ones,
  // from the same target, depth and stencil: the bits must agree.
  Surface* bb = nullptr;
  dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
  DepthStencilBuffer& ds = dev->DepthStencil();
  const size_t bytes = size_t(bb->Pitch()) * bb->Height();
  const std::vector<uint8_t> colour(bb->Bits(), bb->Bits() + bytes), stencil = ds.stencil;
  const std::vector<float> depth = ds.depth;
  Switches().generalLoopsOnly = true;
  draw();
  const std::vector<uint8_t> generalColour(bb->Bits(), bb->Bits() + bytes), generalStencil = ds.stencil;
  const std::vector<float> generalDepth = ds.depth;
  std::memcpy(bb->Bits(), colour.data(), bytes);
  ds.stencil = stencil;
  ds.depth = depth;
  Switches().generalLoopsOnly = false;
  Switches().sse2Only = mode & 0x80;
  draw();
  Switches().sse2Only = false;
  if (std::memcmp(bb->Bits(), generalColour.data(), bytes) != 0 || ds.stencil != generalStencil ||
      std::memcmp(ds.depth.data(), generalDepth.data(), depth.size() * 4) != 0)
    __builtin_trap();
  bb->Release();
  return 0;
}
