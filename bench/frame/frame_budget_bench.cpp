// The frame budget: every scene that must fit a 60 Hz frame, through the
// engine's own drawing paths, each printed beside three yardsticks measured
// in the same run on the same area: memcpy of one 800 x 600 frame, and
// pixman's nearest and bilinear OVER of as many pixels as the scene covers
// (pixman works on premultiplied colour, so only the times compare).
//
// Scenes: the Direct3D pass (a page of outlined text, decorated text, 1000
// screen-placed sprites against the same sprites in the 2D pass, full-frame
// quads 1:1, modulated and rotated), the software effects at full frame
// (rotation zoomed 1x, 10x and 40x, the largest mosaics, every other
// effect), and the worst frame: a text page, 1500 sprites and two heavy
// effects together.  The table at the end gives each time in milliseconds
// and as ratios; the targets are checked against the same run.
//
// Run pinned to one core (taskset -c N) in a Release build, with
// --benchmark_repetitions=N to keep the best of N on a busy machine.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/core.h"
#include "graphics/d3deffects/d3deffects.h"
#include "graphics/d3dops/d3dops.h"
#include "graphics/glyph/glyph.h"
#include "graphics/graphics.h"
#include "graphics/placement/placement.h"
#include "platform/d3d/d3d.h"
#include "raster/effect_scenes.h"
#include "raster/effects/effects.h"
#include "raster/pixelfx/pixelfx.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

namespace {

constexpr int kW = 800, kH = 600;
constexpr int64_t kFrame = int64_t{kW} * kH;
constexpr int32_t kSpriteSlot = 10, kBackgroundSlot = 11, kSmallSlot = 12;

// ---------------------------------------------------------------------------
// The world: a device as the game makes it (800 x 600, D24S8), the slots of
// the two passes, a cell table, the raster ops, pictures.

CellDrawParams cells[CellCount];
bool exists[CellCount];
CellDrawParams* Lookup(int32_t id) { return id >= 0 && id < CellCount && exists[id] ? &cells[id] : nullptr; }

std::vector<uint8_t> EffectTable;
DataTableView TableView(int32_t n) {
  return n == 3 ? DataTableView{static_cast<int32_t>(EffectTable.size()), EffectTable.data()}
                : DataTableView{0, nullptr};
}
int32_t SmoothingOn() { return 0; }

// A character-like picture: opaque body, soft edge, transparent around.
uint32_t BodyPixel(int x, int y, int w, int h, uint32_t seed) {
  const double dx = (x - w / 2.0) / (w * 0.45), dy = (y - h / 2.0) / (h * 0.48);
  const double r = std::sqrt(dx * dx + dy * dy);
  const uint32_t a = r < 0.8 ? 255u : r < 1.0 ? uint32_t((1.0 - r) / 0.2 * 255) : 0u;
  const uint32_t c = (uint32_t(x * 7 + seed) & 0xFF) << 16 | (uint32_t(y * 3 + seed) & 0xFF) << 8 |
                     (uint32_t(x ^ y) & 0xFF);
  return a << 24 | c;
}

void FillSlot(int32_t n, const std::function<uint32_t(int, int)>& f) {
  const SurfaceSlot* s = SurfaceSlotTable[n];
  testsupport::FillSlot(n, s->width, s->height, f);
  LockSurfaceSlot(n, 0);
}

struct World {
  testsupport::TestDevice device;
  d3d::Device* dev = nullptr;
  d3d::Surface* back = nullptr;
  std::unique_ptr<GlyphTextRenderer> text;

  World() {
    testsupport::OpenGraphicsDevice(&device, testsupport::DepthPresentParameters(kW, kH));
    dev = device.device;
    BackBufferFormat = FormatA8R8G8B8;
    CellLookupHook = &Lookup;
    dev->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &back);
    RegisterSurfaceSlot(BackBufferSlot, back);
    CreateSurfaceSlot(SoftwareFrameSlots, kW, kH, SurfacePlain | SurfaceSystemMem);
    CreateSurfaceSlot(SoftwareFrameSlots + 1, kW, kH, SurfacePlain | SurfaceSystemMem);
    InstallSpriteQuadOps();
    InstallDirect3DEffectOps();
    InstallRasterEffects();
    InstallCellPlacement();
    ResetCamera();
    SetDefaultCamera(kW, kH);
    DataTableLookupHook = TableView;
    TextSmoothingOffHook = SmoothingOn;

    CreateSurfaceSlot(kSpriteSlot, 64, 64, 0);
    FillSlot(kSpriteSlot, [](int x, int y) { return BodyPixel(x, y, 64, 64, 11); });
    CreateSurfaceSlot(kSmallSlot, 32, 32, 0);
    FillSlot(kSmallSlot, [](int x, int y) { return BodyPixel(x, y, 32, 32, 5); });
    CreateSurfaceSlot(kBackgroundSlot, kW, kH, SurfacePlain);
    FillSlot(kBackgroundSlot, [](int x, int y) { return 0xFF000000u | uint32_t(x * 3) << 8 | uint32_t(y) << 16 | uint32_t(x ^ y); });
    for (int32_t s : {EffectSceneSrc, EffectSceneDst, EffectSceneMask}) {
      CreateSurfaceSlot(s, kW, kH, SurfacePlain);
      std::mt19937 rng(static_cast<uint32_t>(s));
      FillSlot(s, [&](int x, int y) {
        // A picture with transparent holes (the mosaic's "never sampled"
        // colour 0), else noise.
        return BodyPixel(x % 200, y % 150, 200, 150, 3) >> 24 ? rng() | 0x01000000u : 0u;
      });
    }
    MakeText();
  }

  // The renderer with the start-up font slots of the script system.
  void MakeText() {
    static const char kImageFontChars[] = ".HA!####0123456789abcdefghijklmnopqrstuvwxyz+-*/";
    text = std::make_unique<GlyphTextRenderer>(1024, 1024, 32, 32, 16, 16, kImageFontChars, 32, 4096);
    static const char* const gothic[] = {"\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e",
                                         "*\x83\x53\x83\x56\x83\x62\x83\x4e*", nullptr};
    static const char* const exclude[] = {"@*", nullptr};
    for (int slot = 0; slot < 3; ++slot) text->SetFontSlot(slot, gothic, exclude, "", slot, 0);
    text->RestoreDeviceResources(dev);
    text->CreateDrawResources();
  }

  void ClearCells() {
    for (bool& e : exists) e = false;
    FullRedrawFlag = 0;
  }
  CellDrawParams& AddCell(int32_t id, int32_t src, int32_t x, int32_t y, int32_t w, int32_t h) {
    CellDrawParams& c = cells[id];
    SetCellDrawDefaults(&c);
    exists[id] = true;
    c.srcSurface = src;
    c.x = x, c.y = y, c.width = w, c.height = h;
    c.visibleCount = 1;
    c.changed = 1;
    return c;
  }
  void ClearDepth() { dev->Clear(0, nullptr, d3d::D3DCLEAR_ZBUFFER | d3d::D3DCLEAR_STENCIL, 0, 1.0f, 0); }
};

World& TheWorld() {
  static World w;
  return w;
}

// ---------------------------------------------------------------------------
// Scene areas for the yardsticks (pixels a scene covers).

std::map<std::string, double> SceneArea;

// ---------------------------------------------------------------------------
// Yardsticks.

struct PixmanPictures {
  std::vector<uint32_t> srcBits, dstBits;
  pixman_image_t *src = nullptr, *dst = nullptr;
  PixmanPictures() {
    srcBits.resize(kFrame);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = BodyPixel(x, y, kW, kH, 1), a = p >> 24;
        uint32_t pm = a << 24;
        for (int sh = 0; sh < 24; sh += 8) pm |= (((p >> sh) & 0xFF) * a + 127) / 255 << sh;
        srcBits[size_t(y) * kW + x] = pm;
      }
    dstBits.assign(kFrame, 0xFF204060u);
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstBits.data(), kW * 4);
  }
  void Rotated(double angle, pixman_filter_t filter) {
    pixman_transform_t t;
    pixman_transform_init_identity(&t);
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(angle)), pixman_double_to_fixed(-std::sin(angle)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, filter, nullptr, 0);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NONE);
  }
  void Plain() {
    pixman_image_set_transform(src, nullptr);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  }
};

PixmanPictures& Pixman() {
  static PixmanPictures p;
  return p;
}

constexpr double kAngle = 30.0 * M_PI / 180.0;

void Yard_Memcpy(benchmark::State& st) {
  static std::vector<uint32_t> a(kFrame, 1), b(kFrame, 2);
  for (auto _ : st) {
    std::memcpy(a.data(), b.data(), kFrame * 4);
    benchmark::ClobberMemory();
  }
}
void Yard_PixmanNearestOver(benchmark::State& st) {
  PixmanPictures& p = Pixman();
  p.Plain();
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
}
// Bilinear OVER needs a transform that is not a whole-pixel move (pixman
// turns bilinear into nearest for those): the frame turned by 30 degrees.
void Yard_PixmanBilinearOver(benchmark::State& st) {
  PixmanPictures& p = Pixman();
  p.Rotated(kAngle, PIXMAN_FILTER_BILINEAR);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  p.Plain();
}
void Yard_PixmanNearestRotated(benchmark::State& st) {
  PixmanPictures& p = Pixman();
  p.Rotated(kAngle, PIXMAN_FILTER_NEAREST);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, p.src, nullptr, p.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  p.Plain();
}

// ---------------------------------------------------------------------------
// Full-frame quads straight on the device, with the sprite quad's states.

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

struct QuadScene {
  d3d::Texture* tex = nullptr;
  QuadScene() {
    World& w = TheWorld();
    w.dev->CreateTexture(1024, 1024, 1, 0, d3d::D3DFMT_A8R8G8B8, d3d::D3DPOOL_MANAGED, &tex);
    uint32_t* t = reinterpret_cast<uint32_t*>(tex->Level0()->Bits());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) t[size_t(y) * 1024 + x] = BodyPixel(x, y, kW, kH, 1);
  }
  void States(uint32_t filter, uint32_t tfactor) {
    d3d::Device* dev = TheWorld().dev;
    dev->SetFVF(0x1C4);
    dev->SetRenderState(d3d::D3DRS_LIGHTING, 0);
    dev->SetRenderState(d3d::D3DRS_ZENABLE, 0);
    dev->SetRenderState(d3d::D3DRS_ALPHATESTENABLE, 0);
    dev->SetRenderState(d3d::D3DRS_STENCILENABLE, 0);
    dev->SetRenderState(d3d::D3DRS_CULLMODE, d3d::D3DCULL_NONE);
    dev->SetRenderState(d3d::D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(d3d::D3DRS_SRCBLEND, d3d::D3DBLEND_SRCALPHA);
    dev->SetRenderState(d3d::D3DRS_DESTBLEND, d3d::D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, d3d::D3DSAMP_ADDRESSU, d3d::D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, d3d::D3DSAMP_ADDRESSV, d3d::D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, d3d::D3DSAMP_MINFILTER, filter);
    dev->SetSamplerState(0, d3d::D3DSAMP_MAGFILTER, filter);
    dev->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_BLENDFACTORALPHA);
    dev->SetTextureStageState(0, d3d::D3DTSS_COLORARG1, d3d::D3DTA_TEXTURE);
    dev->SetTextureStageState(0, d3d::D3DTSS_COLORARG2, d3d::D3DTA_CURRENT);
    dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_MODULATE);
    dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG1, d3d::D3DTA_TEXTURE);
    dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG2, d3d::D3DTA_CURRENT);
    dev->SetTextureStageState(1, d3d::D3DTSS_COLOROP, d3d::D3DTOP_DISABLE);
    dev->SetTextureStageState(1, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_DISABLE);
    dev->SetRenderState(d3d::D3DRS_TEXTUREFACTOR, tfactor);
  }
  void Draw(double angle, uint32_t diffuse) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    TLVertex v[4];
    for (int i = 0; i < 4; ++i) {
      const double x = corners[i][0] - kW / 2.0, y = corners[i][1] - kH / 2.0;
      v[i] = {float(kW / 2.0 + x * c - y * s), float(kH / 2.0 + x * s + y * c), 0, 1, diffuse, 0,
              float((corners[i][0] + 0.5) / 1024), float((corners[i][1] + 0.5) / 1024)};
    }
    TheWorld().dev->DrawPrimitiveUP(d3d::D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
  }
};

QuadScene& Quads() {
  static QuadScene q;
  return q;
}

void RunQuad(benchmark::State& st, const char* name, uint32_t filter, double angle, uint32_t diffuse, uint32_t tf) {
  QuadScene& q = Quads();
  q.States(filter, tf);
  for (auto _ : st) {
    q.Draw(angle, diffuse);
    benchmark::ClobberMemory();
  }
  SceneArea[name] = double(kFrame);
}
void Quad_Plain1to1(benchmark::State& st) {
  RunQuad(st, "Quad_Plain1to1", d3d::D3DTEXF_LINEAR, 0, 0xFFFFFFFFu, 0xFF000000u);
}
// Blend amount 128 in the diffuse alpha and a tone factor: the stages work.
void Quad_Modulated1to1(benchmark::State& st) {
  RunQuad(st, "Quad_Modulated1to1", d3d::D3DTEXF_LINEAR, 0, 0x80FF8040u, 0xC0000000u);
}
void Quad_RotatedBilinear(benchmark::State& st) {
  RunQuad(st, "Quad_RotatedBilinear", d3d::D3DTEXF_LINEAR, kAngle, 0xFFFFFFFFu, 0xFF000000u);
}
void Quad_RotatedNearest(benchmark::State& st) {
  RunQuad(st, "Quad_RotatedNearest", d3d::D3DTEXF_POINT, kAngle, 0xFFFFFFFFu, 0xFF000000u);
}

// ---------------------------------------------------------------------------
// Text in the Direct3D pass, with the device state every op leaves behind.

// Full-width kana and kanji, 50 different characters.
const char* const kKanji =
    "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf\x82\xb1"
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x96\xbe\x92\xa9"
    "\x8e\x9a\x90\x6c\x8a\xd4\x90\xa2\x8a\x45\x95\xb6\x8f\xcd\x95\x97\x8c\x69\x8e\x9e"
    "\x8a\xd4\x8b\xf3\x8a\x43\x8e\x52\x90\xec\x89\xd4\x92\xb9\x8c\x8e\x96\xe9\x90\xaf"
    "\x8c\xf5\x89\x65\x90\x46\x89\xb9\x8a\x79\x90\x53\x8e\x76\x88\xa4\x96\xb2\x8a\xf3";

struct TextScene {
  int32_t triangles = 0;
  float charSize = 0;
  // Lines of `perLine` characters, `lines` of them, with the effect code
  // (layer flags: 1 box, 2 shadow, 4 outline, 8 second decoration).
  void Build(int lines, int perLine, float size, float pitch, float lineHeight, uint32_t code) {
    World& w = TheWorld();
    GlyphTextRenderer& r = *w.text;
    r.FreeGroup(0, 0);
    r.groups[0].positionX = 16;
    r.groups[0].positionY = 16;
    for (int l = 0; l < lines; ++l) {
      std::string s;
      for (int k = 0; k < perLine; ++k) s.append(kKanji + 2 * ((l * 7 + k) % 50), 2);
      AddStringParams p{};
      p.group = 0;
      p.x = 0;
      p.y = l * lineHeight;
      p.fontSlot = 0;
      p.charWidth = p.charHeight = size;
      p.pitch = pitch;
      p.lineHeight = lineHeight;
      p.colours[0] = 0xFFFFFFFF;  // glyph
      p.colours[1] = 0x80203040;  // box
      p.colours[2] = 0x80000000;  // shadow
      p.colours[3] = 0xFF000000;  // outline
      p.colours[4] = 0xC0402000;  // second decoration
      p.text = s.c_str();
      p.effectCode = code;
      r.AddString(p);
    }
    r.RunCharEffects();
    charSize = size;
  }
  int32_t Draw() {
    World& w = TheWorld();
    w.dev->BeginScene();
    ResetSpriteDeviceState(w.dev);
    triangles = w.text->DrawTextWindow(0);
    w.dev->EndScene();
    return triangles;
  }
};

void RunText(benchmark::State& st, const char* name, int lines, int perLine, float size, float pitch, float lh,
             uint32_t code) {
  TextScene t;
  t.Build(lines, perLine, size, pitch, lh, code);
  for (auto _ : st) {
    st.PauseTiming();
    TheWorld().ClearDepth();
    st.ResumeTiming();
    t.Draw();
  }
  st.counters["quads"] = t.triangles / 2;
  SceneArea[name] = double(t.triangles / 2) * t.charSize * t.charSize;
}
// 200 characters of 24 pixels with outline and shadow: 11 quads each.
void Text_OutlinedPage200(benchmark::State& st) { RunText(st, "Text_OutlinedPage200", 8, 25, 24, 26, 30, 0x06); }
// 760 characters of 20 pixels with every layer: box, shadow, outline,
// second decoration and glyph, 13 quads each.
void Text_Decorated760(benchmark::State& st) { RunText(st, "Text_Decorated760", 20, 38, 20, 20, 28, 0x0F); }

// ---------------------------------------------------------------------------
// 1000 sprites of 64 x 64: in the Direct3D pass (screen-placed, the default
// flags of a new cell) and the same cells in the 2D pass.  Two in three are
// alpha-blended at full amount, one in three added at amount 128.

void BuildSprites(int count, bool direct3d) {
  World& w = TheWorld();
  w.ClearCells();
  std::mt19937 rng(7);
  for (int i = 0; i < count; ++i) {
    CellDrawParams& c = w.AddCell(i, kSpriteSlot, int32_t(rng() % (kW - 64)), int32_t(rng() % (kH - 64)), 64, 64);
    // The 3D pass draws at depth 0 (a depth would scale the sprite by the
    // perspective); the 2D pass orders by cell id alike.
    if (direct3d) c.flags |= CellFlag3D;
    if (i % 3 == 2) c.blendMode = 2, c.blendAmount = 128;
  }
}

void Sprites_Direct3D1000(benchmark::State& st) {
  World& w = TheWorld();
  BuildSprites(1000, true);
  for (auto _ : st) {
    st.PauseTiming();
    w.ClearDepth();
    st.ResumeTiming();
    BuildRenderList();
    SortRenderList();
    w.dev->BeginScene();
    DrawRenderPass(1);
    w.dev->EndScene();
  }
  w.ClearCells();
  SceneArea["Sprites_Direct3D1000"] = 1000.0 * 64 * 64;
}

void Sprites_Software1000(benchmark::State& st) {
  World& w = TheWorld();
  BuildSprites(1000, false);
  for (auto _ : st) {
    cells[0].changed = 1;
    BuildRenderList();
    SortRenderList();
    RunSoftwarePass();
    benchmark::ClobberMemory();
  }
  w.ClearCells();
  SceneArea["Sprites_Software1000"] = 1000.0 * 64 * 64;
}

// ---------------------------------------------------------------------------
// Software effects on a full frame, called as the pass calls them.

CellDrawParams EffectCell;

void DrawEffect(int32_t kind, const EffectScene& s, const RECT& d, const RECT& sr) {
  const RECT clip{0, 0, kW, kH}, bounds{0, 0, kW, kH};
  int32_t dstW[4] = {55, 55, 55, 55}, srcW[4] = {200, 200, 200, 200}, tone[4] = {0, 0, 0, 0};
  CurrentDrawCell = &EffectCell;
  SoftwareRasterOpTable[EffectOpBase + kind](EffectSceneDst, &d, &clip, dstW, EffectSceneSrc, &sr, &bounds, srcW,
                                             s.extra, 0, 0, s.params.data(), tone, 0, EffectCell.colourKey);
  CurrentDrawCell = nullptr;
}

void PrepareEffectCell(int32_t kind, RECT* d, RECT* sr) {
  TheWorld();
  SetCellDrawDefaults(&EffectCell);
  EffectCell.srcSurface = EffectSceneSrc;
  EffectCell.blendMode = 1, EffectCell.blendAmount = 200;
  EffectCell.toneColour = 0xC040E0FF;
  EffectSceneRects(kind, &EffectCell.width, &EffectCell.height, d, sr);
}

void RunEffect(benchmark::State& st, const std::string& name, int32_t kind) {
  RECT d, sr;
  PrepareEffectCell(kind, &d, &sr);
  const EffectScene s = EffectSceneFor(kind);
  EffectTable = s.table;
  for (auto _ : st) {
    DrawEffect(kind, s, d, sr);
    benchmark::ClobberMemory();
  }
  SceneArea[name] = double(kFrame);
}

// Rotation by 30 degrees about the picture's centre, the destination
// rectangle zoomed about the screen's centre: only the screen is drawn.
void RunRotation(benchmark::State& st, const char* name, int zoom) {
  RECT d, sr;
  PrepareEffectCell(3, &d, &sr);
  EffectScene s = EffectSceneFor(3);
  s.params[0] = 65536 * 30 / 360, s.params[1] = kW / 2, s.params[2] = kH / 2;
  d = RECT{kW / 2 - kW / 2 * zoom, kH / 2 - kH / 2 * zoom, kW / 2 + kW / 2 * zoom, kH / 2 + kH / 2 * zoom};
  for (auto _ : st) {
    DrawEffect(3, s, d, sr);
    benchmark::ClobberMemory();
  }
  // The area is what the turned picture covers of the frame (at 1x its
  // corners leave the screen's corners empty; zoomed it covers them all).
  const double c = std::cos(M_PI / 6), sn = std::sin(M_PI / 6), hw = kW / 2.0 * zoom, hh = kH / 2.0 * zoom;
  int64_t covered = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double dx = x + 0.5 - kW / 2.0, dy = y + 0.5 - kH / 2.0;
      covered += std::fabs(c * dx + sn * dy) < hw && std::fabs(-sn * dx + c * dy) < hh;
    }
  SceneArea[name] = double(covered);
}
void Rotation_Zoom1(benchmark::State& st) { RunRotation(st, "Rotation_Zoom1", 1); }
void Rotation_Zoom10(benchmark::State& st) { RunRotation(st, "Rotation_Zoom10", 10); }
void Rotation_Zoom40(benchmark::State& st) { RunRotation(st, "Rotation_Zoom40", 40); }

// Mosaics over the full frame sampled from the picture with holes: grid
// W x H, window w x h, steps sx, sy.
void RunMosaic(benchmark::State& st, const char* name, int32_t W, int32_t H, int32_t w, int32_t h, int32_t sx,
               int32_t sy) {
  RECT d, sr;
  PrepareEffectCell(20, &d, &sr);
  EffectScene s = EffectSceneFor(20);
  s.params[2] = W, s.params[3] = H;
  s.params[6] = -w / 2 * sx, s.params[7] = -h / 2 * sy;
  s.params[8] = w * sx, s.params[9] = h * sy, s.params[10] = sx, s.params[11] = sy;
  s.params[5] = 0;  // transparent black is never sampled
  LockSurfaceSlot(EffectSceneDst, 1);  // as the pass holds the frame it draws
  for (auto _ : st) {
    DrawEffect(20, s, d, sr);
    benchmark::ClobberMemory();
  }
  SceneArea[name] = double(kFrame);
}
// The largest: one grid cell a pixel, 256 samples each.
void Mosaic_Grid1Window16(benchmark::State& st) { RunMosaic(st, "Mosaic_Grid1Window16", 1, 1, 16, 16, 1, 1); }
void Mosaic_Grid1Window256x1(benchmark::State& st) { RunMosaic(st, "Mosaic_Grid1Window256x1", 1, 1, 256, 1, 1, 1); }
void Mosaic_Grid1Window1x256(benchmark::State& st) { RunMosaic(st, "Mosaic_Grid1Window1x256", 1, 1, 1, 256, 1, 1); }
void Mosaic_Grid2Window16Step3(benchmark::State& st) {
  RunMosaic(st, "Mosaic_Grid2Window16Step3", 2, 2, 16, 16, 3, 3);
}
void Mosaic_Grid8Window8(benchmark::State& st) { RunMosaic(st, "Mosaic_Grid8Window8", 8, 8, 8, 8, 1, 1); }
// The floor of a one-pixel grid: its 480,000 random numbers alone, one a
// filled grid cell, drawn in order from the game generator.
void Yard_RandomChain(benchmark::State& st) {
  for (auto _ : st) {
    uint32_t state = RandomState, sum = 0;
    for (int64_t i = 0; i < kFrame; ++i) sum += RandomFrom(state, 256);
    RandomState = state;
    benchmark::DoNotOptimize(sum);
  }
}

const struct {
  const char* name;
  int32_t kind;
} kEffects[] = {
    {"Effect_FillColour", 0},    {"Effect_Wave", 1},          {"Effect_MaskBlend", 2},
    {"Effect_Rotation", 3},      {"Effect_ThickLine", 6},     {"Effect_Polyline200", 7},
    {"Effect_Stamps", 15},       {"Effect_HalfSize", 17},     {"Effect_Displacement", 18},
    {"Effect_ColourRemap", 19},  {"Effect_Mosaic", 20},       {"Effect_MeshWarp", 21},
    {"Effect_RowShift", 22},     {"Effect_Blur", 23},         {"Effect_Number", 29},
    {"Effect_Diamond", 32},      {"Effect_MaskThreshold", 34}, {"Effect_MaskModulate", 35},
};

// ---------------------------------------------------------------------------
// The worst frame: a background, 1497 sprites of 32 x 32 and two heavy
// effects (a full-frame blur and a full-frame rotation) in the 2D pass, the
// work frame into the back buffer, and the outlined text page on top.

void Worst_Scene(benchmark::State& st) {
  World& w = TheWorld();
  TextScene text;
  text.Build(8, 25, 24, 26, 30, 0x06);
  w.ClearCells();
  CellDrawParams& bg = w.AddCell(0, kBackgroundSlot, 0, 0, kW, kH);
  bg.flags |= CellFlagConstAlpha;
  std::mt19937 rng(9);
  for (int32_t i = 1; i < CellCount - 2; ++i) {
    CellDrawParams& c = w.AddCell(i, kSmallSlot, int32_t(rng() % (kW - 32)), int32_t(rng() % (kH - 32)), 32, 32);
    c.z = 1;
    if (i % 3 == 2) c.blendMode = 2, c.blendAmount = 128;
  }
  const struct {
    int32_t kind;
    int32_t params[4];
  } heavy[2] = {{23, {0, 1900, 1900, 0}}, {3, {65536 * 30 / 360, kW / 2, kH / 2, 0}}};
  for (int k = 0; k < 2; ++k) {
    const int32_t id = CellCount - 2 + k;
    CellDrawParams& c = w.AddCell(id, EffectSceneSrc, 0, 0, kW, kH);
    c.z = 2 + k;
    c.effect = heavy[k].kind + 1;
    c.effectSlot = AllocEffectParamSlot(id);
    c.blendAmount = 200;
    for (int i = 0; i < 4; ++i) EffectParamSlotTable[c.effectSlot].params[i] = heavy[k].params[i];
  }
  for (auto _ : st) {
    st.PauseTiming();
    w.ClearDepth();
    st.ResumeTiming();
    cells[0].changed = 1;
    BuildRenderList();
    SortRenderList();
    RunSoftwarePass();
    PresentWorkFrame();
    text.Draw();
  }
  for (int k = 0; k < 2; ++k) FreeEffectParamSlot(cells[CellCount - 2 + k].effectSlot);
  w.ClearCells();
  SceneArea["Worst_Scene"] = double(kFrame);
}

// Keeps each scene's best time per iteration (over the repetitions, when
// asked for: the machine is shared) for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ms;
  std::vector<std::string> order;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const std::string n = r.run_name.function_name;
      // Processor time, in the unit of the run (milliseconds): on a shared
      // machine it leaves out the time other programs held the core.
      const double t = r.GetAdjustedCPUTime();
      if (!ms.count(n)) order.push_back(n), ms[n] = t;
      else if (t < ms[n]) ms[n] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

void PrintTable(const TableReporter& t) {
  auto get = [&](const std::string& n) {
    auto it = t.ms.find(n);
    return it == t.ms.end() ? -1.0 : it->second;
  };
  const double memcpyMs = get("Yard_Memcpy"), nearest = get("Yard_PixmanNearestOver"),
               bilinear = get("Yard_PixmanBilinearOver");
  std::printf("\n%-28s %9s %9s %9s %9s %9s\n", "scene", "ms", "Mpixels", "/memcpy", "/pxNear", "/pxBilin");
  for (const std::string& n : t.order) {
    if (n.rfind("Yard_", 0) == 0) continue;
    const double ms = get(n), area = SceneArea.count(n) ? SceneArea[n] : double(kFrame);
    const double nearArea = nearest * area / kFrame, bilArea = bilinear * area / kFrame;
    std::printf("%-28s %9.3f %9.3f %9.2f %9.2f %9.2f\n", n.c_str(), ms, area / 1e6, ms / memcpyMs, ms / nearArea,
                ms / bilArea);
  }
  std::printf("\nyardsticks: memcpy of a frame %.3f ms, pixman nearest OVER %.3f ms and bilinear OVER %.3f ms per frame\n",
              memcpyMs, nearest, bilinear);
  auto check = [&](const char* what, double value, double limit, const char* unit) {
    if (value < 0) return;
    std::printf("%-58s %8.3f %-3s (target %s %.3f) %s\n", what, value, unit, "<=", limit,
                value <= limit ? "ok" : "MISSED");
  };
  check("outlined 200-character page", get("Text_OutlinedPage200"), 3.0, "ms");
  check("760 decorated characters", get("Text_Decorated760"), 10.0, "ms");
  check("1000 sprites, Direct3D / 2D pass", get("Sprites_Direct3D1000") / get("Sprites_Software1000"), 2.0, "x");
  check("rotated bilinear quad / pixman bilinear", get("Quad_RotatedBilinear") / bilinear, 1.0, "x");
  check("rotated nearest quad / pixman nearest", get("Quad_RotatedNearest") / get("Yard_PixmanNearestRotated"), 1.0,
        "x");
  check("modulated 1:1 quad / plain 1:1 quad", get("Quad_Modulated1to1") / get("Quad_Plain1to1"), 2.0, "x");
  check("rotation at 40x / at 1x", get("Rotation_Zoom40") / get("Rotation_Zoom1"), 1.0, "x");
  check("the same per pixel covered", (get("Rotation_Zoom40") / SceneArea["Rotation_Zoom40"]) /
                                          (get("Rotation_Zoom1") / SceneArea["Rotation_Zoom1"]),
        1.0, "x");
  double worstMosaic = 0, worstEffect = 0;
  std::string worstMosaicName, worstEffectName;
  for (const std::string& n : t.order) {
    if (n.rfind("Mosaic_", 0) == 0 && get(n) > worstMosaic) worstMosaic = get(n), worstMosaicName = n;
    if ((n.rfind("Effect_", 0) == 0 || n.rfind("Rotation_", 0) == 0) && get(n) > worstEffect)
      worstEffect = get(n), worstEffectName = n;
  }
  check(("slowest mosaic (" + worstMosaicName + ")").c_str(), worstMosaic, 2.0, "ms");
  check(("slowest effect (" + worstEffectName + ")").c_str(), worstEffect, 3.0, "ms");
  check("worst scene", get("Worst_Scene"), 8.0, "ms");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const auto ms = benchmark::kMillisecond;
  benchmark::RegisterBenchmark("Yard_Memcpy", Yard_Memcpy)->Unit(ms);
  benchmark::RegisterBenchmark("Yard_PixmanNearestOver", Yard_PixmanNearestOver)->Unit(ms);
  benchmark::RegisterBenchmark("Yard_PixmanBilinearOver", Yard_PixmanBilinearOver)->Unit(ms);
  benchmark::RegisterBenchmark("Yard_PixmanNearestRotated", Yard_PixmanNearestRotated)->Unit(ms);
  benchmark::RegisterBenchmark("Text_OutlinedPage200", Text_OutlinedPage200)->Unit(ms);
  benchmark::RegisterBenchmark("Text_Decorated760", Text_Decorated760)->Unit(ms);
  benchmark::RegisterBenchmark("Sprites_Direct3D1000", Sprites_Direct3D1000)->Unit(ms);
  benchmark::RegisterBenchmark("Sprites_Software1000", Sprites_Software1000)->Unit(ms);
  benchmark::RegisterBenchmark("Quad_Plain1to1", Quad_Plain1to1)->Unit(ms);
  benchmark::RegisterBenchmark("Quad_Modulated1to1", Quad_Modulated1to1)->Unit(ms);
  benchmark::RegisterBenchmark("Quad_RotatedBilinear", Quad_RotatedBilinear)->Unit(ms);
  benchmark::RegisterBenchmark("Quad_RotatedNearest", Quad_RotatedNearest)->Unit(ms);
  benchmark::RegisterBenchmark("Rotation_Zoom1", Rotation_Zoom1)->Unit(ms);
  benchmark::RegisterBenchmark("Rotation_Zoom10", Rotation_Zoom10)->Unit(ms);
  benchmark::RegisterBenchmark("Rotation_Zoom40", Rotation_Zoom40)->Unit(ms);
  benchmark::RegisterBenchmark("Mosaic_Grid1Window16", Mosaic_Grid1Window16)->Unit(ms);
  benchmark::RegisterBenchmark("Mosaic_Grid1Window256x1", Mosaic_Grid1Window256x1)->Unit(ms);
  benchmark::RegisterBenchmark("Mosaic_Grid1Window1x256", Mosaic_Grid1Window1x256)->Unit(ms);
  benchmark::RegisterBenchmark("Mosaic_Grid2Window16Step3", Mosaic_Grid2Window16Step3)->Unit(ms);
  benchmark::RegisterBenchmark("Mosaic_Grid8Window8", Mosaic_Grid8Window8)->Unit(ms);
  benchmark::RegisterBenchmark("Yard_RandomChain", Yard_RandomChain)->Unit(ms);
  for (const auto& e : kEffects) {
    const std::string name = e.name;
    const int32_t kind = e.kind;
    benchmark::RegisterBenchmark(e.name, [name, kind](benchmark::State& st) { RunEffect(st, name, kind); })->Unit(ms);
  }
  benchmark::RegisterBenchmark("Worst_Scene", Worst_Scene)->Unit(ms);
  TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintTable(reporter);
  benchmark::Shutdown();
  return 0;
}
