// The loops the rasterizer picks for a state against its general loops: the
// same random draws onto the same target, depth and stencil, once each way,
// must leave the same bits.  The states are the ones the engine sets (sprite
// quads of two and four triangles, glyph quads, boxes, full-screen pictures)
// and random ones around them, including the extremes: coordinates far off
// the target, huge and tiny, zero-sized and mirrored rectangles, every
// comparison, blend and stage operation, every texture format and address
// mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "device_fixture.h"

namespace {

using namespace d3d;

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

class FastLoops : public d3dtest::DeviceTest {
 protected:
  void SetUp() override {
    width_ = 96, height_ = 64;
    DeviceTest::SetUp();
    ASSERT_EQ(dev_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb_), D3D_OK);
    const Format formats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_R5G6B5,
                              D3DFMT_A8R8G8B8, D3DFMT_A32B32G32R32F};
    const int sizes[][2] = {{64, 32}, {16, 16}, {64, 64}, {32, 8}, {7, 5}, {8, 8}};
    for (int k = 0; k < 6; ++k) {
      Texture* t = nullptr;
      ASSERT_EQ(dev_->CreateTexture(sizes[k][0], sizes[k][1], 1, 0, formats[k], D3DPOOL_MANAGED, &t), D3D_OK);
      Surface* s = t->Level0();
      for (uint32_t y = 0; y < s->Height(); ++y)
        for (uint32_t x = 0; x < s->Width(); ++x) {
          uint32_t c = uint32_t(R());
          // Like pictures and glyphs: runs of clear, opaque and soft texels.
          const uint32_t kind = (x / 3 + y / 2 + k) % 4;
          if (kind == 0) c &= 0x00FFFFFF;
          if (kind == 1) c |= 0xFF000000;
          if (k == 2 && kind != 3) c |= 0x00FFFFFF;  // white glyph texels
          EncodePixel(formats[k], c, s->Bits() + size_t(y) * s->Pitch() + size_t(x) * BytesPerPixel(formats[k]));
        }
      textures_.push_back(t);
    }
  }
  void TearDown() override {
    for (Texture* t : textures_) t->Release();
    if (bb_) bb_->Release();
    DeviceTest::TearDown();
  }

  uint32_t Pick(std::initializer_list<uint32_t> v) { return *(v.begin() + R() % v.size()); }
  float Coord() {
    switch (R() % 16) {
      case 0: return -1e30f;
      case 1: return 1e30f;
      case 2: return float(int(R() % 200) - 50) + 0.5f;
      case 3: return std::numeric_limits<float>::denorm_min();
      case 4: return -70000.0f;
      default: return float(int(R() % 140) - 20) + float(R() % 4) * 0.25f;
    }
  }

  void RandomStates() {
    Device* d = dev_;
    d->SetFVF(0x1C4);
    d->SetRenderState(D3DRS_LIGHTING, 0);
    d->SetRenderState(D3DRS_CULLMODE, Pick({D3DCULL_NONE, D3DCULL_NONE, D3DCULL_CCW, D3DCULL_CW}));
    d->SetRenderState(D3DRS_SHADEMODE, R() % 8 ? uint32_t(D3DSHADE_GOURAUD) : uint32_t(D3DSHADE_FLAT));
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, R() % 6 != 0);
    d->SetRenderState(D3DRS_SRCBLEND, R() % 4 ? uint32_t(D3DBLEND_SRCALPHA) : 1 + R() % 15);
    d->SetRenderState(D3DRS_DESTBLEND, Pick({D3DBLEND_INVSRCALPHA, D3DBLEND_ONE, D3DBLEND_ZERO, uint32_t(1 + R() % 15)}));
    d->SetRenderState(D3DRS_BLENDOP, R() % 4 ? uint32_t(D3DBLENDOP_ADD) : 1 + R() % 5);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, R() % 3 != 0);
    d->SetRenderState(D3DRS_ALPHAFUNC, R() % 2 ? Pick({D3DCMP_GREATER, D3DCMP_GREATEREQUAL}) : 1 + R() % 8);
    d->SetRenderState(D3DRS_ALPHAREF, Pick({0, 8, 255, 1, 0x1FF, uint32_t(R() % 256)}));
    d->SetRenderState(D3DRS_ZENABLE, R() % 4 != 0);
    d->SetRenderState(D3DRS_ZFUNC, R() % 2 ? uint32_t(D3DCMP_LESSEQUAL) : 1 + R() % 8);
    d->SetRenderState(D3DRS_ZWRITEENABLE, R() % 3 != 0);
    d->SetRenderState(D3DRS_STENCILENABLE, R() % 8 == 0);
    d->SetRenderState(D3DRS_STENCILFUNC, 1 + R() % 8);
    d->SetRenderState(D3DRS_STENCILPASS, 1 + R() % 8);
    d->SetRenderState(D3DRS_STENCILREF, R() % 256);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, R() % 8 ? 0xF : R() % 16);
    d->SetRenderState(D3DRS_TEXTUREFACTOR, Pick({0xFF000000u, 0xC0000000u, 0u, uint32_t(R())}));
    const int tex = int(R() % 8);
    d->SetTexture(0, tex < 6 ? textures_[tex] : nullptr);
    texW_ = tex < 6 ? float(textures_[tex]->Level0()->Width()) : 64;
    texH_ = tex < 6 ? float(textures_[tex]->Level0()->Height()) : 64;
    d->SetTexture(1, R() % 10 == 0 ? textures_[R() % 6] : nullptr);
    const uint32_t filter[2] = {Pick({D3DTEXF_LINEAR, D3DTEXF_POINT}), Pick({D3DTEXF_LINEAR, D3DTEXF_POINT})};
    d->SetSamplerState(0, D3DSAMP_MINFILTER, filter[0]);
    d->SetSamplerState(0, D3DSAMP_MAGFILTER, filter[1]);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, Pick({D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR}));
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, Pick({D3DTADDRESS_CLAMP, D3DTADDRESS_WRAP}));
    // The engine's programs (sprite, sprite subtract, glyph, box) and random ones.
    switch (R() % 6) {
      case 0:
      case 1:
        Stage(0, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        if (R() % 3 == 0) {
          Stage(1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT | D3DTA_COMPLEMENT, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
                D3DTA_CURRENT);
          Stage(2, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
        } else {
          Stage(1, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
        }
        break;
      case 2:
        Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Stage(1, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
        break;
      case 3:
        Stage(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE);
        Stage(1, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
        break;
      default: {
        const uint32_t ops[] = {D3DTOP_DISABLE,  D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE,
                                D3DTOP_MODULATE2X, D3DTOP_MODULATE4X, D3DTOP_ADD, D3DTOP_ADDSIGNED,
                                D3DTOP_SUBTRACT, D3DTOP_BLENDDIFFUSEALPHA, D3DTOP_BLENDTEXTUREALPHA,
                                D3DTOP_BLENDFACTORALPHA, D3DTOP_BLENDCURRENTALPHA};
        auto arg = [&] { return uint32_t(R() % 5) | (R() % 4 == 0 ? uint32_t(D3DTA_COMPLEMENT) : 0u) |
                                (R() % 4 == 0 ? uint32_t(D3DTA_ALPHAREPLICATE) : 0u); };
        for (int k = 0; k < 2; ++k)
          Stage(k, ops[R() % 13], arg(), arg(), ops[1 + R() % 12], arg(), arg());
        Stage(2, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
      }
    }
  }
  void Stage(int k, uint32_t cop, uint32_t c1, uint32_t c2, uint32_t aop, uint32_t a1, uint32_t a2) {
    dev_->SetTextureStageState(k, D3DTSS_COLOROP, cop);
    dev_->SetTextureStageState(k, D3DTSS_COLORARG1, c1);
    dev_->SetTextureStageState(k, D3DTSS_COLORARG2, c2);
    dev_->SetTextureStageState(k, D3DTSS_ALPHAOP, aop);
    dev_->SetTextureStageState(k, D3DTSS_ALPHAARG1, a1);
    dev_->SetTextureStageState(k, D3DTSS_ALPHAARG2, a2);
  }

  // A random draw of screen rectangles as the engine sends them.
  struct Draw {
    std::vector<TLVertex> v;
    std::vector<uint16_t> idx;  // empty: a plain list or strip
    PrimitiveType type = D3DPT_TRIANGLELIST;
    uint32_t prims = 0;
  };
  Draw RandomDraw() {
    Draw d;
    const int kind = int(R() % 4);
    const int quads = kind == 2 ? 1 + int(R() % 12) : 1;
    for (int q = 0; q < quads; ++q) {
      float x0 = Coord(), y0 = Coord(), x1 = x0 + float(int(R() % 70) - 3), y1 = y0 + float(int(R() % 50) - 3);
      if (R() % 5 == 0) x1 = Coord(), y1 = Coord();
      const float tw = texW_, th = texH_;
      float u0, v0, u1, v1;
      switch (R() % 5) {
        case 0:
        case 1:  // one texel a pixel at texel centres, as sprites are placed
          u0 = (float(R() % 40) - 4 + 0.5f) / tw, v0 = (float(R() % 40) - 4 + 0.5f) / th;
          u1 = u0 + (x1 - x0) / tw, v1 = v0 + (y1 - y0) / th;
          break;
        case 2:  // a glyph cell: 31 texels over the quad
          u0 = (float(R() % 2) * 32 + 0.5f) / tw, v0 = 0.5f / th;
          u1 = u0 + 31.0f / tw, v1 = v0 + 31.0f / th;
          break;
        case 3:
          u0 = float(R() % 200) / 64 - 1, v0 = float(R() % 200) / 64 - 1;
          u1 = float(R() % 200) / 64 - 1, v1 = float(R() % 200) / 64 - 1;
          break;
        default:
          u0 = Coord() / 16, v0 = Coord() / 16, u1 = Coord() / 16, v1 = Coord() / 16;
      }
      const uint32_t c = R() % 3 ? Pick({0xFFFFFFFFu, 0x80FF8040u, 0x00000000u, uint32_t(R())}) : uint32_t(R());
      const float z = R() % 4 ? Pick({0, 1, 2}) * 0.5f - 0.25f : float(R() % 1000) / 999;
      uint32_t cs[4] = {c, c, c, c};
      float zs[4] = {z, z, z, z};
      if (R() % 10 == 0) cs[3] = uint32_t(R());
      if (R() % 10 == 0) zs[2] = 0.75f;
      const TLVertex corner[4] = {{x0, y0, zs[0], 1, cs[0], 0, u0, v0},
                                  {x1, y0, zs[1], 1, cs[1], 0, u1, v0},
                                  {x0, y1, zs[2], 1, cs[2], 0, u0, v1},
                                  {x1, y1, zs[3], 1, cs[3], 0, u1, v1}};
      if (kind == 0 || kind == 1) {
        // The sprite quad: a strip over indices 0 1 2 3 0 1, two triangles
        // or four (both diagonals).
        d.v.assign(corner, corner + 4);
        d.idx = {0, 1, 2, 3, 0, 1};
        d.type = D3DPT_TRIANGLESTRIP;
        d.prims = kind == 0 ? 2 : 4;
      } else {
        // The glyph quad: (bottom-left, top-left, bottom-right), (top-right,
        // bottom-right, top-left); kind 3 turns one a little.
        const int order[6] = {2, 0, 3, 1, 3, 0};
        for (int k : order) d.v.push_back(corner[k]);
        if (kind == 3 && R() % 2) d.v.back().x += 0.25f;
        d.type = D3DPT_TRIANGLELIST;
        d.prims += 2;
      }
    }
    return d;
  }

  void Run(const Draw& d) {
    if (d.idx.empty())
      dev_->DrawPrimitiveUP(d.type, d.prims, d.v.data(), sizeof(TLVertex));
    else
      dev_->DrawIndexedPrimitiveUP(d.type, 0, uint32_t(d.v.size()), d.prims, d.idx.data(), D3DFMT_INDEX16,
                                   d.v.data(), sizeof(TLVertex));
  }

  struct Snapshot {
    std::vector<uint8_t> colour, stencil;
    std::vector<float> depth;
    bool operator==(const Snapshot& o) const {
      return colour == o.colour && stencil == o.stencil &&
             std::memcmp(depth.data(), o.depth.data(), depth.size() * 4) == 0;
    }
  };
  Snapshot Take() {
    DepthStencilBuffer& ds = dev_->DepthStencil();
    return {std::vector<uint8_t>(bb_->Bits(), bb_->Bits() + size_t(bb_->Pitch()) * bb_->Height()), ds.stencil,
            ds.depth};
  }
  void Put(const Snapshot& s) {
    std::memcpy(bb_->Bits(), s.colour.data(), s.colour.size());
    dev_->DepthStencil().depth = s.depth;
    dev_->DepthStencil().stencil = s.stencil;
  }
  Snapshot RandomTarget() {
    Snapshot s = Take();
    for (auto& b : s.colour) b = uint8_t(R());
    for (auto& z : s.depth) z = R() % 3 ? 1.0f : float(R() % 5) * 0.25f;
    for (auto& b : s.stencil) b = uint8_t(R() % 3);
    return s;
  }

  std::mt19937 rng_{20250425};
  float texW_ = 64, texH_ = 64;
  uint32_t R() { return uint32_t(rng_()); }
  Surface* bb_ = nullptr;
  std::vector<Texture*> textures_;
};

TEST_F(FastLoops, GiveTheGeneralLoopsBitsOverRandomStates) {
  int differing = 0;
  for (int round = 0; round < 6000 && differing < 5; ++round) {
    // Every other round with the SSE2 loops where the AVX2 ones would run.
    Switches().sse2Only = round % 2 == 1;
    RandomStates();
    const Snapshot start = RandomTarget();
    const Draw d = RandomDraw();
    Put(start);
    Switches().generalLoopsOnly = false;
    Run(d);
    const Snapshot fast = Take();
    Put(start);
    Switches().generalLoopsOnly = true;
    Run(d);
    const Snapshot general = Take();
    Switches().generalLoopsOnly = false;
    if (!(fast == general)) {
      ++differing;
      ADD_FAILURE() << "round " << round << ": the loops differ";
    }
  }
}

}  // namespace
