// Sprites of the Direct3D pass drawn through the software device, against
// the software pass and against images worked out here from the geometry.
#include <algorithm>
#include <cmath>
#include <functional>

#include "../graphics_fixture.h"
#include "graphics/d3dops/d3dops.h"
#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {

constexpr int32_t kTexture = 10, kSoftwareTarget = 20;
constexpr int32_t kQuarterTurn = 16384;

uint32_t Pattern(int32_t x, int32_t y) {
  return 0xFF000000u | uint32_t((x * 37 + y * 11) & 0xFF) << 16 | uint32_t((x * 5 + y * 71) & 0xFF) << 8 |
         uint32_t((x * y + 13) & 0xFF);
}

struct SpriteQuad : GraphicsWorld {
  void SetUp() override {
    GraphicsWorld::SetUp();
    d3d::Surface* back = nullptr;
    ASSERT_EQ(GraphicsDevice->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &back), d3d::D3D_OK);
    ASSERT_TRUE(RegisterSurfaceSlot(BackBufferSlot, back));
    back->Release();
    InstallSpriteQuadOps();
    ResetCamera();
    SetDefaultCamera(800, 600);
    MakeSlot(kTexture, 64, 32, Pattern);
    LockSurfaceSlot(kTexture, 0);
    ClearBack(0);
  }
  void TearDown() override {
    for (int32_t e = 0; e < RasterOpCount; ++e) InstallDirect3DOp(e, nullptr);
    GraphicsWorld::TearDown();
  }

  static void ClearBack(uint32_t colour) {
    LockSurfaceSlot(BackBufferSlot, 0);
    GraphicsDevice->Clear(0, nullptr, d3d::D3DCLEAR_TARGET, colour, 1.0f, 0);
  }
  // A 3D sprite of the whole texture, screen-placed at (x, y).
  static CellDrawParams& NewSprite(int32_t id, int32_t x, int32_t y) {
    CellDrawParams& c = NewCell(id);
    c.flags |= CellFlag3D;
    c.srcSurface = kTexture;
    c.width = 64, c.height = 32;
    c.x = x, c.y = y;
    c.visibleCount = 1;
    return c;
  }
  static void DrawD3D(int32_t id) {
    d3d::Matrix w, v, p;
    GetCellMatrices(&w, &v, &p, &cells[id]);
    std::memcpy(CurrentDrawMatrices.world, &w, 64);
    std::memcpy(CurrentDrawMatrices.view, &v, 64);
    std::memcpy(CurrentDrawMatrices.projection, &p, 64);
    LockSurfaceSlot(BackBufferSlot, 0);
    ASSERT_EQ(GraphicsDevice->BeginScene(), d3d::D3D_OK);
    RasterPassSelector = 1;
    DrawCell(BackBufferSlot, id, nullptr);
    RasterPassSelector = 0;
    GraphicsDevice->EndScene();
  }
  static uint32_t Back(int32_t x, int32_t y) { return Pixel(BackBufferSlot, x, y) & 0xFFFFFFu; }
  static uint32_t Texel(int32_t x, int32_t y) { return Pixel(kTexture, x, y) & 0xFFFFFFu; }

  // Compares the back buffer with a reference: `map` takes a pixel centre
  // (pixel centres lie on whole coordinates) to its position in the source
  // rectangle, in source pixels from its corner.  The pixel is covered when
  // that lies inside; the texture coordinate runs half a texel ahead of it,
  // and point sampling takes the texel it falls in (clamped to the texture).
  // Pixels too close to an edge or a texel boundary for the rules to decide
  // are skipped.  Outside the rectangle: black.
  static int CompareWith(const std::function<void(double, double, double*, double*)>& map, const CellDrawParams& c) {
    int checked = 0;
    const SurfaceSlot* t = SurfaceSlotTable[kTexture];
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x) {
        double sx, sy;
        map(x, y, &sx, &sy);
        const auto near = [](double v) { return std::fabs(v - std::round(v)) < 0.02; };
        if (near(sx) || near(sy) || near(sx + 0.5) || near(sy + 0.5)) continue;
        const bool inside = sx > 0 && sy > 0 && sx < c.width && sy < c.height;
        const int32_t tx = std::min(c.srcX + int32_t(std::floor(sx + 0.5)), t->allocWidth - 1);
        const int32_t ty = std::min(c.srcY + int32_t(std::floor(sy + 0.5)), t->allocHeight - 1);
        const uint32_t want = inside ? Texel(tx, ty) : 0;
        EXPECT_EQ(Back(x, y), want) << "pixel " << x << "," << y;
        if (Back(x, y) != want) return -1;
        checked += inside;
      }
    return checked;
  }
};

// ---------------------------------------------------------------------------

struct SameAsSoftwareCase {
  int32_t srcX, srcY, width, height, originX, originY, x, y;
  uint32_t filterFlags;
};

TEST_F(SpriteQuad, ScreenPlacedUnturnedMatchesTheSoftwarePass) {
  const SameAsSoftwareCase cases[] = {
      {0, 0, 64, 32, 0, 0, 0, 0, 0},                         // whole texture at the corner, linear filters
      {5, 3, 20, 17, 7, 4, 300, 200, 0},                     // part of it, anchored inside
      {10, 2, 33, 9, 40, 0, 798 - 33 + 40, 591, 0},          // against the bottom-right edge
      {1, 1, 30, 30, 0, 0, 123, 45, 0x3000},                 // point filters
      {0, 0, 64, 32, -5, -6, 10, 10, CellFlagPointMagnify},  // origin outside the rectangle
  };
  MakeSolid(kSoftwareTarget, 800, 600, 0xFF000000u);
  for (const SameAsSoftwareCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "case at " << k.x << "," << k.y);
    ClearBack(0);
    FillSurfaceRect(kSoftwareTarget, nullptr, 0xFF000000u);
    CellDrawParams& c = NewSprite(1, k.x, k.y);
    c.srcX = k.srcX, c.srcY = k.srcY, c.width = k.width, c.height = k.height;
    c.originX = k.originX, c.originY = k.originY;
    c.flags |= k.filterFlags;
    CellDrawParams& flat = NewCell(2);
    flat = c;
    flat.flags &= ~CellFlag3D;
    DrawCell(kSoftwareTarget, 2, nullptr);
    DrawD3D(1);
    int diffs = 0, drawn = 0;
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x) {
        drawn += Back(x, y) != 0;
        if (Back(x, y) != (Pixel(kSoftwareTarget, x, y) & 0xFFFFFFu) && ++diffs < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << Back(x, y) << " vs "
                        << Pixel(kSoftwareTarget, x, y);
      }
    EXPECT_EQ(diffs, 0);
    EXPECT_GT(drawn, k.width * k.height * 9 / 10);
  }
}

TEST_F(SpriteQuad, TurnedScaledAndParentedSpritesMatchTheirGeometry) {
  // Positions a quarter pixel off the grid, so that no edge and no texel
  // boundary falls on a pixel centre.
  struct Case {
    const char* name;
    int32_t rotationZ;
    float scaleX, scaleY;
    bool parented;
  };
  const Case cases[] = {
      {"quarter turn", kQuarterTurn, 1, 1, false},
      {"scaled 3 x 2", 0, 3, 2, false},
      {"turned and scaled", kQuarterTurn, 2, 1.5f, false},
      {"turned by its parent", 0, 1, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ClearBack(0);
    CellDrawParams& c = NewSprite(1, 1601, 1201);
    c.positionScale = 0.25f;  // (400.25, 300.25)
    c.flags |= 0x3000;        // point filters: each pixel shows one texel
    c.originX = 10, c.originY = 6;
    c.rotationZ = k.rotationZ;
    c.scaleX = k.scaleX, c.scaleY = k.scaleY;
    if (k.parented) {
      CellDrawParams& parent = NewCell(3);
      parent.flags = CellFlag3D;  // world placement: only its turn
      parent.rotationZ = kQuarterTurn;
      parent.visibleCount = 1;
      c.parent = 3;
    }
    DrawD3D(1);
    const bool turned = k.rotationZ != 0 || k.parented;
    // Rows are vectors: a quarter turn about z takes (a, b) to (-b, a).
    const auto map = [&](double x, double y, double* u, double* v) {
      const double ex = x - 400.25, ey = y - 300.25;
      const double a = turned ? ey : ex, b = turned ? -ex : ey;
      *u = a / k.scaleX + c.originX;
      *v = b / k.scaleY + c.originY;
    };
    EXPECT_GT(CompareWith(map, c), 64 * 32 * k.scaleX * k.scaleY * 0.6);
  }
}

TEST_F(SpriteQuad, WorldPlacedOneTexelPerPixelFacesTheCamera) {
  // A view of identity and the projection on the device as the pass has it.
  const d3d::Matrix identity = d3d::IdentityMatrix();
  BuildFrustumPlanes(&identity);
  GraphicsDevice->SetTransform(d3d::D3DTS_VIEW, &identity);
  GraphicsDevice->SetTransform(d3d::D3DTS_PROJECTION, &CameraProjection);
  CellDrawParams& c = NewSprite(1, 3, -2);
  c.flags = CellFlag3D | CellFlagTexelPerPixel | 0x3000;
  c.z = 40;
  c.positionScale = 0.125f;
  c.originX = 20, c.originY = 8;
  DrawD3D(1);
  // The anchor projected independently (in double): x/w, y/w to pixels.
  const double p11 = CameraProjection.m[0][0], p22 = CameraProjection.m[1][1];
  const double wx = 3 * 0.125, wy = -2 * 0.125, wz = 40 * 0.125;
  const double ax = 400 + 400 * (wx * p11 / wz), ay = 300 - 300 * (wy * p22 / wz);
  const auto map = [&](double x, double y, double* u, double* v) {
    *u = x - ax + c.originX;
    *v = y - ay + c.originY;
  };
  EXPECT_GT(CompareWith(map, c), 64 * 32 * 0.8);
}

// The texel-per-pixel scale every quad op shares: the reciprocal of the
// span, and no scaling at all where a projection flattens x to a span of 0.
TEST_F(SpriteQuad, TexelPerPixelFactorOfAZeroSpanIsOne) {
  d3d::Matrix world = d3d::IdentityMatrix(), view = d3d::IdentityMatrix(), flat = CameraProjection;
  world.m[3][2] = 5;  // the origin in front of the camera
  flat.m[0][0] = 0;
  std::memcpy(CurrentDrawMatrices.world, &world, 64);
  std::memcpy(CurrentDrawMatrices.view, &view, 64);
  std::memcpy(CurrentDrawMatrices.projection, &CameraProjection, 64);
  const float span = SpriteTexelPerPixelSpan();
  ASSERT_GT(span, 0.0f);
  EXPECT_FLOAT_EQ(SpriteTexelPerPixelFactor(), 1 / span);
  std::memcpy(CurrentDrawMatrices.projection, &flat, 64);
  ASSERT_EQ(SpriteTexelPerPixelSpan(), 0.0f);
  EXPECT_EQ(SpriteTexelPerPixelFactor(), 1.0f);
}

TEST_F(SpriteQuad, MirroredQuadNeedsFourTriangles) {
  CellDrawParams& c = NewSprite(1, 400, 300);
  c.flags &= ~CellFlagFourTriangles;
  c.flags |= 0x3000;
  c.scaleX = -1;  // the winding flips: the device culls it
  DrawD3D(1);
  EXPECT_EQ(Back(380, 310), 0u);
  c.flags |= CellFlagFourTriangles;
  DrawD3D(1);
  // Mirrored about the anchor: the pixel centre at 400 - i lies i pixels
  // into the source, and the texture runs half a texel ahead.
  EXPECT_EQ(Back(400 - 21, 310), Texel(21, 10));
  EXPECT_EQ(Back(400 - 63, 331), Texel(63, 31));
  EXPECT_NE(Back(400 - 63, 331), Texel(62, 31));
  EXPECT_EQ(Back(401, 310), 0u);
}

TEST_F(SpriteQuad, InsetEdgesPullTheLastTexelHalfATexelIn) {
  // Red counts texels across, green texels down; linear filtering shows
  // where the coordinates land.
  MakeSlot(kTexture, 16, 16, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8; });
  LockSurfaceSlot(kTexture, 0);
  const uint32_t flags[] = {0, CellFlagInsetRightTexel | CellFlagInsetBottomTexel};
  for (uint32_t f : flags) {
    ClearBack(0);
    CellDrawParams& c = NewSprite(1, 100, 100);
    c.srcX = 2, c.srcY = 3, c.width = 10, c.height = 10;
    c.flags |= f;
    DrawD3D(1);
    const uint32_t last = Back(109, 109);
    // Plain: u runs from 2.5 to 12.5 texels, the last pixel centre samples
    // texel 11.  Inset: to 11.5, the last pixel samples 10.6.
    const double wantRed = f ? 16 * 10.1 : 16 * 11, wantGreen = f ? 16 * 11.1 : 16 * 12;
    EXPECT_NEAR(double((last >> 16) & 0xFF), wantRed, 2.0) << "flags " << f;
    EXPECT_NEAR(double((last >> 8) & 0xFF), wantGreen, 2.0) << "flags " << f;
    EXPECT_EQ(Back(100, 100), 2u * 16 << 16 | 3u * 16 << 8);
  }
}

// ---------------------------------------------------------------------------

struct ColourCase {
  const char* name;
  uint32_t background, texel;
  std::function<void(CellDrawParams&)> setup;
  uint32_t want;
};

TEST_F(SpriteQuad, BlendToneAndMaskAlpha) {
  const int32_t slot = AllocEffectParamSlot(1);
  ASSERT_GT(slot, 0);
  const ColourCase cases[] = {
      {"amount above 255 counts as 255", 0, 0xFF808080u, [](CellDrawParams& c) { c.blendMode = 1, c.blendAmount = 300; },
       0x808080},
      {"mode 0 blends at the amount", 0, 0xFFFFFFFFu, [](CellDrawParams& c) { c.blendMode = 0, c.blendAmount = 128; },
       0x808080},
      {"tone 0 is the flat tone colour", 0, 0xFF00FF00u,
       [](CellDrawParams& c) { c.toneStrength = 0, c.toneColour = 0xFF0000; }, 0xFF0000},
      {"tone 255 leaves the texture", 0, 0xFF00FF00u,
       [](CellDrawParams& c) { c.toneStrength = 255, c.toneColour = 0xFF0000; }, 0x00FF00},
      {"mode 2 adds", 0x202020, 0xFF404040u, [](CellDrawParams& c) { c.blendMode = 2; }, 0x606060},
      // Unlike the software pass's subtraction: the complement is added.
      {"mode 3 adds the complement", 0x202020, 0xFFF0F0F0u, [](CellDrawParams& c) { c.blendMode = 3; }, 0x2F2F2F},
      {"alpha 0 is rejected", 0x123456, 0x00FFFFFFu, [](CellDrawParams&) {}, 0x123456},
      {"mask blend takes p3", 0, 0xFFFFFFFFu,
       [slot](CellDrawParams& c) {
         c.effect = 3, c.effectSlot = slot, c.blendAmount = 255;
         EffectParamSlot* s = GetEffectParamSlot(slot);
         s->params[1] = 1, s->params[2] = 0, s->params[3] = 128;
       },
       0x808080},
  };
  for (const ColourCase& k : cases) {
    SCOPED_TRACE(k.name);
    MakeSolid(kTexture, 16, 16, k.texel);
    LockSurfaceSlot(kTexture, 0);
    ClearBack(k.background);
    CellDrawParams& c = NewSprite(1, 100, 100);
    c.width = c.height = 16;
    k.setup(c);
    DrawD3D(1);
    const uint32_t got = Back(108, 108);
    for (int sh = 0; sh < 24; sh += 8)
      EXPECT_NEAR(double((got >> sh) & 0xFF), double((k.want >> sh) & 0xFF), 1.0) << std::hex << got;
  }
}

// ---------------------------------------------------------------------------

uint32_t Render(d3d::RenderState s) { return GraphicsDevice->State().render[s]; }
uint32_t Sampler(d3d::SamplerState s) { return GraphicsDevice->State().sampler[0][s]; }

TEST_F(SpriteQuad, StencilWordsAndTheDefaultStateAfterwards) {
  d3d::Device* dev = GraphicsDevice;
  dev->SetRenderState(d3d::D3DRS_ALPHAREF, 77);
  dev->SetRenderState(d3d::D3DRS_ZFUNC, d3d::D3DCMP_NEVER);
  dev->SetRenderState(d3d::D3DRS_DESTBLEND, d3d::D3DBLEND_ZERO);
  dev->SetSamplerState(0, d3d::D3DSAMP_ADDRESSU, d3d::D3DTADDRESS_MIRROR);
  CellDrawParams& c = NewSprite(1, 10, 10);
  c.stencilWord = 3;
  c.stencilMaskWord = ~0x5Au;
  c.flags |= CellFlagDepthAlways | CellFlagNoDepthWrite | CellFlagLighting;
  DrawD3D(1);
  // Stencil states are not reset: what the op set is still there.
  EXPECT_EQ(Render(d3d::D3DRS_STENCILFUNC), d3d::D3DCMP_EQUAL);
  for (d3d::RenderState s : {d3d::D3DRS_STENCILFAIL, d3d::D3DRS_STENCILZFAIL, d3d::D3DRS_STENCILPASS})
    EXPECT_EQ(Render(s), d3d::D3DSTENCILOP_KEEP);
  for (d3d::RenderState s : {d3d::D3DRS_STENCILREF, d3d::D3DRS_STENCILMASK, d3d::D3DRS_STENCILWRITEMASK})
    EXPECT_EQ(Render(s), 0x5Au);
  // All four bytes.
  c.stencilWord = 0x03020405u;
  DrawD3D(1);
  EXPECT_EQ(Render(d3d::D3DRS_STENCILFUNC), 5u);
  EXPECT_EQ(Render(d3d::D3DRS_STENCILFAIL), 4u);
  EXPECT_EQ(Render(d3d::D3DRS_STENCILZFAIL), 2u);
  EXPECT_EQ(Render(d3d::D3DRS_STENCILPASS), 3u);

  const struct {
    d3d::RenderState state;
    uint32_t value;
  } defaults[] = {
      {d3d::D3DRS_LIGHTING, 0},          {d3d::D3DRS_ALPHATESTENABLE, 0},
      {d3d::D3DRS_ALPHABLENDENABLE, 0},  {d3d::D3DRS_SRCBLEND, d3d::D3DBLEND_SRCALPHA},
      {d3d::D3DRS_DESTBLEND, d3d::D3DBLEND_INVSRCALPHA}, {d3d::D3DRS_STENCILENABLE, 0},
      {d3d::D3DRS_ALPHAREF, 0},          {d3d::D3DRS_ALPHAFUNC, d3d::D3DCMP_GREATER},
      {d3d::D3DRS_ZENABLE, 1},           {d3d::D3DRS_ZFUNC, d3d::D3DCMP_LESSEQUAL},
      {d3d::D3DRS_ZWRITEENABLE, 1},
  };
  for (const auto& d : defaults) EXPECT_EQ(Render(d.state), d.value) << "render state " << d.state;
  EXPECT_EQ(Sampler(d3d::D3DSAMP_ADDRESSU), d3d::D3DTADDRESS_CLAMP);
  EXPECT_EQ(Sampler(d3d::D3DSAMP_MINFILTER), d3d::D3DTEXF_LINEAR);
  EXPECT_EQ(Sampler(d3d::D3DSAMP_MAGFILTER), d3d::D3DTEXF_LINEAR);
  EXPECT_EQ(PixelStateBlock, nullptr);
}

TEST_F(SpriteQuad, KeepPixelStateRestoresWhatWasSet) {
  d3d::Device* dev = GraphicsDevice;
  dev->SetRenderState(d3d::D3DRS_ALPHABLENDENABLE, 1);
  dev->SetRenderState(d3d::D3DRS_SRCBLEND, d3d::D3DBLEND_ONE);
  dev->SetRenderState(d3d::D3DRS_DESTBLEND, d3d::D3DBLEND_ZERO);
  dev->SetRenderState(d3d::D3DRS_ALPHATESTENABLE, 1);
  dev->SetRenderState(d3d::D3DRS_ALPHAREF, 99);
  dev->SetRenderState(d3d::D3DRS_ZFUNC, d3d::D3DCMP_NEVER);
  dev->SetRenderState(d3d::D3DRS_ZWRITEENABLE, 0);
  dev->SetRenderState(d3d::D3DRS_STENCILENABLE, 1);
  dev->SetRenderState(d3d::D3DRS_STENCILFUNC, d3d::D3DCMP_LESS);
  dev->SetRenderState(d3d::D3DRS_TEXTUREFACTOR, 0x12345678);
  dev->SetSamplerState(0, d3d::D3DSAMP_MINFILTER, d3d::D3DTEXF_POINT);
  dev->SetSamplerState(0, d3d::D3DSAMP_ADDRESSV, d3d::D3DTADDRESS_MIRROR);
  dev->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_ADD);
  dev->SetTextureStageState(1, d3d::D3DTSS_COLOROP, d3d::D3DTOP_MODULATE);
  const d3d::DeviceState before = dev->State();
  CellDrawParams& c = NewSprite(1, 50, 50);
  c.flags |= CellFlagKeepPixelState;
  c.blendMode = 3;
  c.stencilWord = 3;
  DrawD3D(1);
  const d3d::DeviceState& after = dev->State();
  for (int s = 0; s < d3d::kRenderStateCount; ++s) {
    if (s != d3d::D3DRS_LIGHTING) {
      EXPECT_EQ(after.render[s], before.render[s]) << "render state " << s;
    }
  }
  for (int t = 0; t < d3d::kStageCount; ++t) {
    for (int s = 0; s < d3d::kStageStateCount; ++s)
      EXPECT_EQ(after.stage[t][s], before.stage[t][s]) << "stage " << t << " state " << s;
    for (int s = 0; s < d3d::kSamplerStateCount; ++s)
      EXPECT_EQ(after.sampler[t][s], before.sampler[t][s]) << "sampler " << t << " state " << s;
  }
  EXPECT_EQ(PixelStateBlock, nullptr);
}

// Sprites as the engine draws them, through the loops the device picks for
// their states and through its general loops: the same frame.  Placements
// at fractional, far-off and clipped positions, scaled, turned, point and
// linear filters, inset edges, every blend mode, tone and blend amounts,
// the four-triangle quad of the default flags.
TEST_F(SpriteQuad, FasterLoopsDrawTheGeneralLoopsSprites) {
  const struct {
    int32_t x, y, srcX, width, originX;
    float scale;
    int32_t rotationZ, mode, amount, tone;
    uint32_t flags;
  } sprites[] = {
      {100, 80, 0, 64, 0, 1.0f, 0, 1, 255, 255, 0},
      {300, 200, 5, 40, 7, 1.0f, 0, 1, 128, 200, CellFlagInsetRightTexel | CellFlagInsetBottomTexel},
      {-20, 590, 0, 64, 0, 1.0f, 0, 2, 200, 255, CellFlagPointMagnify},
      {500, 300, 3, 50, 25, 2.5f, 0, 3, 255, 90, 0},
      {700, 100, 0, 64, 32, 0.5f, 0, 1, 300, 255, CellFlagPointMinify},
      {400, 450, 0, 64, 32, 1.0f, 5000, 1, 255, 255, 0},
      {250, 350, 0, 64, 0, 1.0f, 0, 0, 128, 255, 0},
  };
  for (int k = 0; k < 2; ++k) {
    d3d::Switches().generalLoopsOnly = k == 1;
    ClearBack(0x00304050u);
    int32_t id = 1;
    for (const auto& sp : sprites) {
      CellDrawParams& c = NewSprite(id, sp.x, sp.y);
      c.srcX = sp.srcX, c.width = sp.width, c.originX = sp.originX;
      c.scaleX = c.scaleY = sp.scale;
      c.rotationZ = sp.rotationZ;
      c.blendMode = sp.mode, c.blendAmount = sp.amount, c.toneStrength = sp.tone, c.toneColour = 0x00C08040;
      c.flags |= sp.flags;
      DrawD3D(id++);
    }
    static std::vector<uint32_t> frames[2];
    frames[k].clear();
    for (int32_t y = 0; y < 600; ++y)
      for (int32_t x = 0; x < 800; ++x) frames[k].push_back(Back(x, y));
    if (k == 1) {
      EXPECT_TRUE(frames[0] == frames[1]) << "the faster loops changed the sprites";
    }
  }
  d3d::Switches().generalLoopsOnly = false;
}

TEST_F(SpriteQuad, NothingToDrawReturnsZero) {
  EXPECT_EQ(DrawSpriteQuad(0, nullptr, nullptr, nullptr, kTexture, nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                           nullptr, 0, 0),
            0);
  CellDrawParams& c = NewSprite(1, 0, 0);
  CurrentDrawCell = &c;
  GraphicsDevice->SetRenderState(d3d::D3DRS_ALPHAREF, 42);
  EXPECT_EQ(DrawSpriteQuad(0, nullptr, nullptr, nullptr, 999, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0,
                           0),
            0);
  EXPECT_EQ(Render(d3d::D3DRS_ALPHAREF), 42u);  // no device call
  EXPECT_EQ(DrawSpriteQuad(0, nullptr, nullptr, nullptr, kTexture, nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                           nullptr, 0, 0),
            1);
  CurrentDrawCell = nullptr;
  // The effect ops' entries are left to them.
  for (int32_t e : {32, 61, 62, 74}) EXPECT_NE(Direct3DRasterOpTable[e], &DrawSpriteQuad);
  EXPECT_EQ(Direct3DRasterOpTable[0], &DrawSpriteQuad);
  EXPECT_EQ(Direct3DRasterOpTable[79], &DrawSpriteQuad);
}

}  // namespace
