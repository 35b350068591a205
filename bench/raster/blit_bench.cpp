// The blend kernels on raw rows beside memcpy and pixman's nearest operators,
// for a full 800 x 600 frame and a 256 x 256 sprite drawn into such a frame.
// "Ours" is the fastest kernel set the processor runs (AVX2 where present),
// "OursSse2" the SSE2 set every x86-64 processor runs.
// pixman works on premultiplied colour with exact /255 rounding, so only the
// throughput is compared, not the pixels.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "raster/lanes/lanes.h"

namespace {

constexpr int FrameW = 800, FrameH = 600;
constexpr uint32_t Key = 0x00FF00FFu;

struct Pictures {
  std::vector<uint32_t> frame, frameCopy, sprite, spritePremul, spriteOpaque;
  Pictures() : frame(FrameW * FrameH), frameCopy(FrameW * FrameH), sprite(FrameW * FrameH),
               spritePremul(FrameW * FrameH), spriteOpaque(FrameW * FrameH) {
    std::mt19937 rng(1);
    for (auto& p : frame) p = rng() | 0xFF000000u;
    frameCopy = frame;
    for (size_t i = 0; i < sprite.size(); ++i) {
      uint32_t p = rng();
      const uint32_t r = rng() % 100;
      // A quarter transparent, a quarter opaque, the rest partial, and one
      // pixel in ten the colour key.
      if (r < 25) p &= 0x00FFFFFF; else if (r < 50) p |= 0xFF000000u;
      if (rng() % 10 == 0) p = Key;
      sprite[i] = p;
      const uint32_t a = p >> 24;
      uint32_t q = a << 24;
      for (int c = 0; c < 3; ++c) q |= (((p >> (8 * c)) & 0xFF) * a / 255) << (8 * c);
      spritePremul[i] = p == Key ? 0 : q;
      spriteOpaque[i] = p | 0xFF000000u;
    }
  }
};

Pictures& Pics() {
  static Pictures p;
  return p;
}

// Arg 0: 0 = the full frame, 1 = a 256 x 256 sprite at (272, 172).
struct Area {
  int w, h, x, y;
};
Area AreaOf(int64_t arg) { return arg == 0 ? Area{FrameW, FrameH, 0, 0} : Area{256, 256, 272, 172}; }

void RunOurs(benchmark::State& state, uint32_t flags, int32_t mode, int32_t amount, uint32_t key,
             bool opaqueSource, LaneImpl impl = BestLaneImpl()) {
  Pictures& p = Pics();
  const Area ar = AreaOf(state.range(0));
  const BlendSetup s = MakeBlendSetup(flags, 255, amount, mode, key, key, nullptr);
  const SpanKernel k = SelectSpanKernel(s, impl);
  const uint32_t* src = opaqueSource ? p.spriteOpaque.data() : p.sprite.data();
  for (auto _ : state) {
    for (int y = 0; y < ar.h; ++y)
      k(p.frame.data() + (ar.y + y) * FrameW + ar.x, src + y * FrameW, ar.w, s);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ar.w * ar.h);
  state.SetBytesProcessed(state.iterations() * ar.w * ar.h * 4);
}

void RunMemcpy(benchmark::State& state) {
  Pictures& p = Pics();
  const Area ar = AreaOf(state.range(0));
  for (auto _ : state) {
    if (ar.w == FrameW) {
      std::memcpy(p.frame.data(), p.sprite.data(), size_t(FrameW) * FrameH * 4);
    } else {
      for (int y = 0; y < ar.h; ++y)
        std::memcpy(p.frame.data() + (ar.y + y) * FrameW + ar.x, p.sprite.data() + y * FrameW, size_t(ar.w) * 4);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ar.w * ar.h);
  state.SetBytesProcessed(state.iterations() * ar.w * ar.h * 4);
}

void RunPixman(benchmark::State& state, pixman_op_t op, uint32_t* srcBits, pixman_format_code_t srcFormat,
               int maskAlpha) {
  Pictures& p = Pics();
  const Area ar = AreaOf(state.range(0));
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, FrameW, FrameH, p.frame.data(), FrameW * 4);
  pixman_image_t* src = pixman_image_create_bits(srcFormat, FrameW, FrameH, srcBits, FrameW * 4);
  pixman_image_t* mask = nullptr;
  if (maskAlpha >= 0) {
    pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(maskAlpha * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }
  for (auto _ : state) {
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, ar.x, ar.y, ar.w, ar.h);
    benchmark::ClobberMemory();
  }
  if (mask) pixman_image_unref(mask);
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * ar.w * ar.h);
  state.SetBytesProcessed(state.iterations() * ar.w * ar.h * 4);
}

// Opaque copy: constant alpha, opaque mode.
void Copy_Memcpy(benchmark::State& s) { RunMemcpy(s); }
void Copy_Ours(benchmark::State& s) { RunOurs(s, 0x2, 0, 255, ColourKeyNone, false); }
void Copy_OursSse2(benchmark::State& s) { RunOurs(s, 0x2, 0, 255, ColourKeyNone, false, LaneImpl::Sse2); }
void Copy_PixmanSrc(benchmark::State& s) { RunPixman(s, PIXMAN_OP_SRC, Pics().sprite.data(), PIXMAN_a8r8g8b8, -1); }
// The default cell: per-pixel alpha.
void PerPixelAlpha_Ours(benchmark::State& s) { RunOurs(s, 0, 0, 255, ColourKeyNone, false); }
void PerPixelAlpha_OursSse2(benchmark::State& s) { RunOurs(s, 0, 0, 255, ColourKeyNone, false, LaneImpl::Sse2); }
void PerPixelAlpha_PixmanOver(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, Pics().spritePremul.data(), PIXMAN_a8r8g8b8, -1); }
// Constant alpha 192 (a message window).
void ConstAlpha_Ours(benchmark::State& s) { RunOurs(s, 0x2, 1, 192, ColourKeyNone, true); }
void ConstAlpha_OursSse2(benchmark::State& s) { RunOurs(s, 0x2, 1, 192, ColourKeyNone, true, LaneImpl::Sse2); }
void ConstAlpha_PixmanOverSolidMask(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, Pics().spriteOpaque.data(), PIXMAN_x8r8g8b8, 192); }
// Additive at amount 192.
void Add_Ours(benchmark::State& s) { RunOurs(s, 0x2, 2, 192, ColourKeyNone, false); }
void Add_OursSse2(benchmark::State& s) { RunOurs(s, 0x2, 2, 192, ColourKeyNone, false, LaneImpl::Sse2); }
void Add_PixmanAddSolidMask(benchmark::State& s) { RunPixman(s, PIXMAN_OP_ADD, Pics().sprite.data(), PIXMAN_a8r8g8b8, 192); }
// Keyed opaque copy; pixman's nearest is OVER of a source made transparent
// where the key is.
void Keyed_Ours(benchmark::State& s) { RunOurs(s, 0x2, 0, 255, Key, false); }
void Keyed_OursSse2(benchmark::State& s) { RunOurs(s, 0x2, 0, 255, Key, false, LaneImpl::Sse2); }
void Keyed_PixmanOver(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, Pics().spritePremul.data(), PIXMAN_a8r8g8b8, -1); }

#define ZV_AREAS ArgName("sprite")->Arg(0)->Arg(1)
BENCHMARK(Copy_Memcpy)->ZV_AREAS;
BENCHMARK(Copy_Ours)->ZV_AREAS;
BENCHMARK(Copy_OursSse2)->ZV_AREAS;
BENCHMARK(Copy_PixmanSrc)->ZV_AREAS;
BENCHMARK(PerPixelAlpha_Ours)->ZV_AREAS;
BENCHMARK(PerPixelAlpha_OursSse2)->ZV_AREAS;
BENCHMARK(PerPixelAlpha_PixmanOver)->ZV_AREAS;
BENCHMARK(ConstAlpha_Ours)->ZV_AREAS;
BENCHMARK(ConstAlpha_OursSse2)->ZV_AREAS;
BENCHMARK(ConstAlpha_PixmanOverSolidMask)->ZV_AREAS;
BENCHMARK(Add_Ours)->ZV_AREAS;
BENCHMARK(Add_OursSse2)->ZV_AREAS;
BENCHMARK(Add_PixmanAddSolidMask)->ZV_AREAS;
BENCHMARK(Keyed_Ours)->ZV_AREAS;
BENCHMARK(Keyed_OursSse2)->ZV_AREAS;
BENCHMARK(Keyed_PixmanOver)->ZV_AREAS;

}  // namespace

BENCHMARK_MAIN();
