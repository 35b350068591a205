// Fill rate of the software device against pixman on the same picture:
// an 800 x 600 alpha-blended quad drawn 1:1 (bilinear, texel centres on
// pixel centres) and rotated by 30 degrees (nearest), each timed against
// pixman's OVER of the same picture (with the same affine transform and
// nearest filtering for the rotated case).  Ends with the time ratios.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/d3d/d3d.h"

using namespace d3d;

namespace {

constexpr int kW = 800, kH = 600;
constexpr double kAngle = 30.0 * M_PI / 180.0;

struct TLVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};

// A picture like a character sprite: opaque body, soft edges, clear around.
uint32_t PicturePixel(int x, int y) {
  const double dx = (x - kW / 2) / (kW * 0.35), dy = (y - kH / 2) / (kH * 0.45);
  const double r = std::sqrt(dx * dx + dy * dy);
  const uint32_t a = r < 0.8 ? 255u : r < 1.0 ? uint32_t((1.0 - r) / 0.2 * 255) : 0u;
  const uint32_t c = (uint32_t(x * 7) & 0xFF) << 16 | (uint32_t(y * 3) & 0xFF) << 8 | (uint32_t(x ^ y) & 0xFF);
  return a << 24 | c;
}

struct Scene {
  Direct3D* d3d = nullptr;
  Device* dev = nullptr;
  Texture* tex = nullptr;
  Surface* bb = nullptr;
  pixman_image_t* src = nullptr;  // premultiplied copy of the picture
  pixman_image_t* dst = nullptr;
  std::vector<uint32_t> srcBits, dstBits;

  Scene() {
    d3d = Direct3DCreate9(kSdkVersion);
    PresentParameters pp;
    pp.backBufferWidth = kW;
    pp.backBufferHeight = kH;
    pp.backBufferFormat = D3DFMT_X8R8G8B8;
    pp.enableAutoDepthStencil = 1;
    pp.autoDepthStencilFormat = D3DFMT_D24S8;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
    dev->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex);
    srcBits.resize(size_t(kW) * kH);
    uint32_t* t = reinterpret_cast<uint32_t*>(tex->Level0()->Bits());
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const uint32_t p = PicturePixel(x, y), a = p >> 24;
        t[size_t(y) * 1024 + x] = p;
        uint32_t pm = a << 24;
        for (int sh = 0; sh < 24; sh += 8) pm |= (((p >> sh) & 0xFF) * a + 127) / 255 << sh;
        srcBits[size_t(y) * kW + x] = pm;
      }
    dstBits.assign(size_t(kW) * kH, 0xFF204060u);
    src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, srcBits.data(), kW * 4);
    dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, kW, kH, dstBits.data(), kW * 4);
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &bb);
    dev->ColorFill(bb, nullptr, 0xFF204060u);
    // The sprite quad's states: bilinear, clamp, texture colour and alpha,
    // alpha blending, no depth.
    dev->SetFVF(0x1C4);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetTexture(0, tex);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
  }
  ~Scene() {
    pixman_image_unref(src);
    pixman_image_unref(dst);
    bb->Release();
    tex->Release();
    dev->Release();
    d3d->Release();
  }
  void Filter(uint32_t f) {
    dev->SetSamplerState(0, D3DSAMP_MINFILTER, f);
    dev->SetSamplerState(0, D3DSAMP_MAGFILTER, f);
  }
  void Draw(double angle, uint32_t diffuse = 0xFFFFFFFFu) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {{0, 0}, {kW, 0}, {0, kH}, {kW, kH}};
    TLVertex v[4];
    for (int i = 0; i < 4; ++i) {
      const double x = corners[i][0] - kW / 2.0, y = corners[i][1] - kH / 2.0;
      v[i] = {float(kW / 2.0 + x * c - y * s), float(kH / 2.0 + x * s + y * c), 0, 1, diffuse, 0,
              float((corners[i][0] + 0.5) / 1024), float((corners[i][1] + 0.5) / 1024)};
    }
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
  }
};

Scene& TheScene() {
  static Scene s;
  return s;
}

void BM_Device_1to1(benchmark::State& st) {
  Scene& s = TheScene();
  s.Filter(D3DTEXF_LINEAR);
  for (auto _ : st) s.Draw(0);
  st.SetItemsProcessed(st.iterations() * kW * kH);
}

// The same sprite fading: blend amount 128 in the diffuse alpha and a tone
// factor below 255, so the stages do real work.
void BM_Device_1to1_Faded(benchmark::State& st) {
  Scene& s = TheScene();
  s.Filter(D3DTEXF_LINEAR);
  s.dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xC0000000u);
  for (auto _ : st) s.Draw(0, 0x80FF8040u);
  s.dev->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
  st.SetItemsProcessed(st.iterations() * kW * kH);
}

void BM_Pixman_1to1(benchmark::State& st) {
  Scene& s = TheScene();
  pixman_image_set_transform(s.src, nullptr);
  pixman_image_set_filter(s.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, s.src, nullptr, s.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  st.SetItemsProcessed(st.iterations() * kW * kH);
}

void BM_Device_Rotated(benchmark::State& st) {
  Scene& s = TheScene();
  s.Filter(D3DTEXF_POINT);
  for (auto _ : st) s.Draw(kAngle);
  st.SetItemsProcessed(st.iterations() * kW * kH);
}

void BM_Pixman_Rotated(benchmark::State& st) {
  Scene& s = TheScene();
  // Destination to source: rotate by -angle about the centre.
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(-kW / 2), pixman_int_to_fixed(-kH / 2));
  pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(kAngle)),
                          pixman_double_to_fixed(-std::sin(kAngle)));
  pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(kW / 2), pixman_int_to_fixed(kH / 2));
  pixman_image_set_transform(s.src, &t);
  pixman_image_set_filter(s.src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  pixman_image_set_repeat(s.src, PIXMAN_REPEAT_NONE);
  for (auto _ : st) pixman_image_composite32(PIXMAN_OP_OVER, s.src, nullptr, s.dst, 0, 0, 0, 0, 0, 0, kW, kH);
  pixman_image_set_transform(s.src, nullptr);
  st.SetItemsProcessed(st.iterations() * kW * kH);
}

// The text layer of a busy frame: 2200 glyph quads of 24 x 24 from a
// 4-bit sheet, texture x diffuse, alpha test, bilinear, blended (no pixman
// counterpart; the budget is the whole 3D pass in a few milliseconds).
void BM_Device_Glyphs(benchmark::State& st) {
  Scene& s = TheScene();
  static Texture* sheet = [&] {
    Texture* t = nullptr;
    s.dev->CreateTexture(1024, 1024, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, &t);
    uint16_t* p = reinterpret_cast<uint16_t*>(t->Level0()->Bits());
    for (int i = 0; i < 1024 * 1024; ++i) p[i] = uint16_t(((i * 2654435761u) >> 20) & 0xF000) | 0x0FFF;
    return t;
  }();
  std::vector<TLVertex> v;
  for (int g = 0; g < 2200; ++g) {
    // 200 characters, each 11 times (glyph, 9 outline copies, shadow) a
    // pixel or two apart; texel centres on pixel centres, as the glyph
    // renderer places them.
    const int ch = g / 11, layer = g % 11;
    const float x = float((ch * 24) % 744 + 8 + layer % 3), y = float((ch * 24) / 744 * 30 + 40 + layer / 3 % 3),
                u = (float(ch % 40) * 24 + 0.5f) / 1024.0f, vv = (float(ch / 40) * 24 + 0.5f) / 1024.0f,
                k = 24 / 1024.0f;
    const uint32_t c = 0xFF000000u | uint32_t(g * 997);
    const TLVertex q[6] = {{x, y, 0, 1, c, 0, u, vv},         {x + 24, y, 0, 1, c, 0, u + k, vv},
                           {x, y + 24, 0, 1, c, 0, u, vv + k}, {x + 24, y, 0, 1, c, 0, u + k, vv},
                           {x + 24, y + 24, 0, 1, c, 0, u + k, vv + k}, {x, y + 24, 0, 1, c, 0, u, vv + k}};
    v.insert(v.end(), q, q + 6);
  }
  s.dev->SetTexture(0, sheet);
  s.Filter(D3DTEXF_LINEAR);
  s.dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  s.dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  s.dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  s.dev->SetRenderState(D3DRS_ALPHAREF, 8);
  s.dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
  for (auto _ : st) s.dev->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2200 * 2, v.data(), sizeof(TLVertex));
  s.dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  s.dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
  s.dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  s.dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  s.dev->SetTexture(0, s.tex);
  st.SetItemsProcessed(st.iterations() * 2200 * 24 * 24);
}

BENCHMARK(BM_Device_1to1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_1to1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device_1to1_Faded)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device_Rotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pixman_Rotated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Device_Glyphs)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* ours, const char* theirs) {
    auto a = reporter.times.find(ours), b = reporter.times.find(theirs);
    if (a != reporter.times.end() && b != reporter.times.end() && a->second > 0)
      std::printf("%-20s device %.0f us, pixman %.0f us: pixman time / device time = %.2f\n", ours, a->second,
                  b->second, b->second / a->second);
  };
  ratio("BM_Device_1to1", "BM_Pixman_1to1");
  ratio("BM_Device_Rotated", "BM_Pixman_Rotated");
  benchmark::Shutdown();
  return 0;
}
