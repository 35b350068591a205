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
  // Draws d on start through the faster loops and again through the
  // general ones: true when both leave the same bits.
  bool FastDrawsAsGeneral(const Snapshot& start, const Draw& d) {
    Put(start);
    Switches().generalLoopsOnly = false;
    Run(d);
    const Snapshot fast = Take();
    Put(start);
    Switches().generalLoopsOnly = true;
    Run(d);
    const Snapshot general = Take();
    Switches().generalLoopsOnly = false;
    return fast == general;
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
    if (!FastDrawsAsGeneral(start, d)) {
      ++differing;
      ADD_FAILURE() << "round " << round << ": the loops differ";
    }
  }
}

// Sprites whose stages do arithmetic on every texel: the tone blend at
// factors 0, 1, 127, 128, 254, 255 and random ones, the texel modulated by
// its colour, either complemented after, blended over, added or copied,
// with and without the alpha and depth tests.  Each channel's products and
// roundings take every value there, against the general loops' bits.
TEST_F(FastLoops, ModulatedSpritesGiveTheGeneralLoopsBits) {
  const uint32_t alphas[] = {0, 1, 127, 128, 254, 255};
  auto alpha = [&] { return R() % 3 ? alphas[R() % 6] : R() % 256; };
  // A texture without alpha as large as the sprites, its unused bytes
  // random: the loops must read them as opaque.
  Texture* x8 = nullptr;
  ASSERT_EQ(dev_->CreateTexture(72, 56, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &x8), D3D_OK);
  for (uint32_t y = 0; y < 56; ++y)
    for (uint32_t x = 0; x < 72; ++x) {
      const uint32_t c = R();
      std::memcpy(x8->Level0()->Bits() + size_t(y) * x8->Level0()->Pitch() + x * 4, &c, 4);
    }
  int differing = 0;
  for (int round = 0; round < 3000 && differing < 5; ++round) {
    Switches().sse2Only = round % 2 == 1;
    RandomStates();
    Device* d = dev_;
    const int tex = int(R() % 6);
    Texture* t = tex == 5 ? x8 : textures_[tex];
    d->SetTexture(0, t);
    d->SetTexture(1, nullptr);
    texW_ = float(t->Level0()->Width()), texH_ = float(t->Level0()->Height());
    d->SetRenderState(D3DRS_TEXTUREFACTOR, alpha() << 24 | (R() & 0xFFFFFF));
    d->SetRenderState(D3DRS_STENCILENABLE, 0);
    d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, R() % 6 != 0);
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, R() % 3 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
    if (R() % 2) Stage(0, D3DTOP_BLENDFACTORALPHA, D3DTA_TEXTURE, D3DTA_CURRENT, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
    else Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    const uint32_t flip[2] = {R() % 3 == 0 ? uint32_t(D3DTA_COMPLEMENT) : 0u, R() % 3 == 0 ? uint32_t(D3DTA_COMPLEMENT) : 0u};
    if (flip[0] | flip[1]) {
      Stage(1, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_CURRENT | flip[0], D3DTOP_SELECTARG1, D3DTA_CURRENT | flip[1],
            D3DTA_TEXTURE);
      Stage(2, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
    } else {
      Stage(1, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
    }
    Draw draw = RandomDraw();
    if (R() % 3) {
      // A sprite within its texture, one texel a pixel, whole or partly on the target.
      const int w = 1 + int(R() % uint32_t(texW_)), h = 1 + int(R() % uint32_t(texH_));
      const float x0 = float(int(R() % 110) - 10), y0 = float(int(R() % 76) - 8), x1 = x0 + float(w), y1 = y0 + float(h);
      const float u0 = (float(R() % uint32_t(int(texW_) - w + 1)) + 0.5f) / texW_;
      const float v0 = (float(R() % uint32_t(int(texH_) - h + 1)) + 0.5f) / texH_;
      const float u1 = u0 + float(w) / texW_, v1 = v0 + float(h) / texH_, z = Pick({0, 1, 2}) * 0.5f - 0.25f;
      draw.v = {{x0, y0, z, 1, 0, 0, u0, v0}, {x1, y0, z, 1, 0, 0, u1, v0}, {x0, y1, z, 1, 0, 0, u0, v1},
                {x1, y1, z, 1, 0, 0, u1, v1}};
      draw.idx.clear();
      draw.type = D3DPT_TRIANGLESTRIP;
      draw.prims = 2;
    }
    // One colour a draw, so that every quad's rectangles keep it.
    // White at full alpha gives the texels themselves.
    const uint32_t colour = R() % 5 == 0 ? 0xFFFFFFFFu
                            : alpha() << 24 | (R() % 4 ? R() & 0xFFFFFF : Pick({0u, 0xFFFFFFu, 0x010101u, 0xFEFEFEu}));
    for (TLVertex& v : draw.v) v.diffuse = colour;
    if (!FastDrawsAsGeneral(RandomTarget(), draw)) {
      ++differing;
      ADD_FAILURE() << "round " << round << ": the loops differ";
    }
  }
  Switches() = TestSwitches{};
  dev_->SetTexture(0, nullptr);
  x8->Release();
}

}  // namespace

// Depth tests the device knows cannot fail (nothing in the buffer lies
// nearer since the last whole clear) are left out by the rectangle loops:
// runs of clears and draws from one start, with depths at, just above and
// just below the cleared ones, must leave the general loops' bits.
TEST_F(FastLoops, LeaveOutOnlyDepthTestsThatCannotFail) {
  int differing = 0;
  for (int round = 0; round < 1500 && differing < 5; ++round) {
    struct Step {
      bool clear = false;
      std::vector<Rect> rects;
      uint32_t flags = 0;
      float z = 1.0f;
      Draw draw;
      uint32_t seed = 0;
    };
    std::vector<Step> steps(1 + R() % 6);
    float lastZ = 1.0f;
    for (size_t i = 0; i < steps.size(); ++i) {
      Step& st = steps[i];
      st.clear = i == 0 ? R() % 4 != 0 : R() % 4 == 0;
      if (st.clear) {
        st.flags = Pick({D3DCLEAR_ZBUFFER, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                         D3DCLEAR_STENCIL});
        st.z = Pick({0, 1, 2, 4, 5}) * 0.25f;
        if (R() % 3 == 0) st.z = float(R() % 1000) / 999;
        lastZ = st.z;
        if (R() % 3 == 0)
          for (uint32_t k = 0, n = 1 + R() % 3; k < n; ++k) {
            const long x = long(R() % 120) - 10, y = long(R() % 80) - 10;
            st.rects.push_back({x, y, x + long(R() % 60), y + long(R() % 50)});
          }
        continue;
      }
      st.seed = R();
      st.draw = RandomDraw();
      // Depths about the last cleared one, one a draw or all its own.
      const float near[] = {lastZ, std::nextafter(lastZ, 0.0f), std::nextafter(lastZ, 2.0f), 0.0f, 1.0f, -0.5f};
      const float z = near[R() % 6];
      if (R() % 4 != 0)
        for (TLVertex& v : st.draw.v) v.z = z;
      // Now and then no rectangle: triangles whose depths the device does
      // not follow.
      if (R() % 4 == 0 && !st.draw.v.empty()) st.draw.v[0].x += 3.5f;
    }
    // Every fourth round: a sprite or a turned quad writes a near depth,
    // then a sprite over it at the cleared depth must still be tested.
    const bool turned = round % 4 == 3;
    if (turned) {
      steps.resize(3);
      steps[0] = Step{};
      steps[0].clear = true, steps[0].flags = D3DCLEAR_ZBUFFER, steps[0].z = 1.0f;
      for (int k = 1; k < 3; ++k) {
        Draw& d = steps[k].draw;
        d = Draw{};
        const float z = k == 1 ? 0.25f : 1.0f, x0 = 10 + float(R() % 20), y0 = 8 + float(R() % 20);
        d.v = {{x0, y0, z, 1, 0xFFFFFFFFu, 0, 0, 0}, {x0 + 40, y0, z, 1, 0xFFFFFFFFu, 0, 1, 0},
               {x0, y0 + 30, z, 1, 0xFFFFFFFFu, 0, 0, 1}, {x0 + 40, y0 + 30, z, 1, 0xFFFFFFFFu, 0, 1, 1}};
        if (k == 1 && round % 8 == 3) d.v[0].x -= 5.5f;
        d.type = D3DPT_TRIANGLESTRIP;
        d.prims = 2;
        steps[k].seed = R();
      }
    }
    const Snapshot start = RandomTarget();
    auto run = [&](bool general) {
      Put(start);
      for (const Step& st : steps) {
        if (st.clear) {
          dev_->Clear(uint32_t(st.rects.size()), st.rects.empty() ? nullptr : st.rects.data(), st.flags, 0xFF102030u,
                      st.z, 7);
          continue;
        }
        rng_.seed(st.seed);
        RandomStates();
        // Mostly the engine's depth states, where the test can be left out.
        if (turned || R() % 3) {
          if (turned) {
            // A sprite's states.
            dev_->SetRenderState(D3DRS_ZWRITEENABLE, 1);
            dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
            dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
            dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
            dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
            dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
            dev_->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
            dev_->SetTexture(0, textures_[0]);
            dev_->SetTexture(1, nullptr);
            Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
            Stage(1, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
          }
          dev_->SetRenderState(D3DRS_ZENABLE, 1);
          dev_->SetRenderState(D3DRS_STENCILENABLE, 0);
          dev_->SetRenderState(D3DRS_ZFUNC, turned ? uint32_t(D3DCMP_LESSEQUAL)
                                                   : Pick({D3DCMP_LESSEQUAL, D3DCMP_LESSEQUAL, D3DCMP_LESS, D3DCMP_ALWAYS}));
        }
        Switches().generalLoopsOnly = general;
        Switches().sse2Only = !general && round % 3 == 1;
        Run(st.draw);
        Switches() = TestSwitches{};
      }
      return Take();
    };
    const uint32_t after = R();
    const Snapshot fast = run(false), general = run(true);
    rng_.seed(after);
    if (!(fast == general)) {
      ++differing;
      ADD_FAILURE() << "round " << round << ": the loops differ";
    }
  }
}

// Glyph quads in one draw share their sampled texel blocks wherever every
// tap is the same: many copies of a few glyph cells at whole and part pixel
// offsets, in several colours, some shaded twice over, and blocks enough to
// fill the store and start it afresh within a draw.
TEST_F(FastLoops, ShareTexelBlocksWithinADrawAsTheGeneralLoopsSample) {
  int differing = 0;
  for (int round = 0; round < 300 && differing < 5; ++round) {
    Switches().sse2Only = round % 2 == 1;
    RandomStates();
    if (R() % 4) {
      // The text window's states.
      Stage(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE);
      Stage(1, D3DTOP_DISABLE, 0, 0, D3DTOP_DISABLE, 0, 0);
      dev_->SetTexture(1, nullptr);
      dev_->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
      dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
      dev_->SetRenderState(D3DRS_ALPHAREF, 8);
      dev_->SetRenderState(D3DRS_STENCILENABLE, 0);
      dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
      dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
      dev_->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
      dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
      dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    const int tex = R() % 3 ? 2 : int(R() % 6);
    dev_->SetTexture(0, textures_[tex]);
    const float tw = float(textures_[tex]->Level0()->Width()), th = float(textures_[tex]->Level0()->Height());
    const bool big = R() % 5 == 0;  // 64-pixel blocks, more than the store holds
    const int quads = big ? 80 + int(R() % 40) : 20 + int(R() % 280);
    const uint32_t colours[6] = {0xFFFFFFFFu, 0x80000000u, 0xFF000000u, 0x80203040u, uint32_t(R()), uint32_t(R())};
    Draw d;
    d.type = D3DPT_TRIANGLELIST;
    for (int q = 0; q < quads; ++q) {
      const float size = big ? 64 : float(Pick({20, 24, 31, 32}));
      const float part[4] = {0, 0.25f, 0.5f, 0.125f};
      const float x0 = float(int(R() % 90) - 20) + (R() % 3 ? 0 : part[R() % 4]);
      const float y0 = float(int(R() % 60) - 12) + (R() % 3 ? 0 : part[R() % 4]);
      const float x1 = x0 + size + (big ? float(R() % 5) * 0.125f : 0), y1 = y0 + size;
      const float cell = float(R() % 2) * 32 + 0.5f;
      const float u0 = cell / tw, v0 = (big ? float(R() % 3) * 0.25f : 0.5f) / th;
      const float u1 = u0 + 31.0f / tw, v1 = v0 + 31.0f / th;
      const float z = R() % 2 ? 0.0f : 0.5f;
      for (int twice = R() % 8 == 0 ? 2 : 1; twice > 0; --twice) {
        const uint32_t c = colours[R() % 6];
        const TLVertex corner[4] = {{x0, y0, z, 1, c, 0, u0, v0},
                                    {x1, y0, z, 1, c, 0, u1, v0},
                                    {x0, y1, z, 1, c, 0, u0, v1},
                                    {x1, y1, z, 1, c, 0, u1, v1}};
        for (int k : {2, 0, 3, 1, 3, 0}) d.v.push_back(corner[k]);
        d.prims += 2;
      }
    }
    if (!FastDrawsAsGeneral(RandomTarget(), d)) {
      ++differing;
      ADD_FAILURE() << "round " << round << ": the loops differ";
    }
  }
}

// A draw of many triangle pairs looks at each pair once, and the pair after
// a rectangle before its turn: rectangles, the same rectangle again along
// the other diagonal, pairs of no area and pairs that are no rectangle, in
// any order, must leave what the same pairs leave drawn one call each.
TEST_F(FastLoops, DrawManyPairsAsOneCallEachDraws) {
  int differing = 0;
  for (int round = 0; round < 300 && differing < 5; ++round) {
    Switches().sse2Only = round % 2 == 1;
    RandomStates();
    std::vector<TLVertex> v;
    const int pairs = 2 + int(R() % 24);
    for (int q = 0; q < pairs; ++q) {
      const float x0 = float(int(R() % 100) - 10) + float(R() % 4) * 0.25f, y0 = float(int(R() % 70) - 8);
      const float w = float(1 + R() % 40), h = float(1 + R() % 30);
      const float u0 = (float(R() % 2) * 32 + 0.5f) / texW_, v0 = 0.5f / texH_;
      const float u1 = u0 + (R() % 2 ? w : 31.0f) / texW_, v1 = v0 + (R() % 2 ? h : 31.0f) / texH_;
      const uint32_t c = Pick({0xFFFFFFFFu, 0x80203040u, uint32_t(R())});
      const float z = Pick({0, 1, 2, 3}) * 0.25f;
      TLVertex k[4] = {{x0, y0, z, 1, c, 0, u0, v0},
                       {x0 + w, y0, z, 1, c, 0, u1, v0},
                       {x0, y0 + h, z, 1, c, 0, u0, v1},
                       {x0 + w, y0 + h, z, 1, c, 0, u1, v1}};
      const int what = int(R() % 6);
      if (what == 4) k[1] = k[0];       // no area: both halves culled
      if (what == 5) k[3].x += 0.5f;    // turned a little: two triangles
      for (int i : {2, 0, 3, 1, 3, 0}) v.push_back(k[i]);
      if (what == 3) for (int i : {0, 1, 2, 3, 2, 1}) v.push_back(k[i]);  // the other diagonal
    }
    const uint32_t prims = uint32_t(v.size() / 3);
    const Snapshot start = RandomTarget();
    Put(start);
    dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, prims, v.data(), sizeof(TLVertex));
    const Snapshot together = Take();
    Put(start);
    for (uint32_t p = 0; p < prims; p += 2)
      dev_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, &v[size_t(p) * 3], sizeof(TLVertex));
    const Snapshot apart = Take();
    if (!(together == apart)) {
      ++differing;
      ADD_FAILURE() << "round " << round << ": one call differs from a call a pair";
    }
  }
}
