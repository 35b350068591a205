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

#include "graphics/lanes/lanes.h"

namespace {

constexpr int FrameW = 800, FrameH = 600;
// The key carries a zero alpha byte, so a key pixel counts as fully transparent wherever alpha is
// read, and becomes opaque magenta, 0xFFFF00FF, in spriteOpaque.
constexpr uint32_t Key = 0x00FF00FFu;

// One set of 800 x 600 pictures for all benchmarks. The three sprite versions hold the same random
// pixels, so kernels that need straight, premultiplied or opaque input still work on the same
// picture. A smaller sprite is the top left corner of these, with rows FrameW pixels apart.
struct Pictures {
  std::vector<uint32_t> frame, frameCopy, sprite, spritePremul, spriteOpaque;
  Pictures() : frame(FrameW * FrameH), frameCopy(FrameW * FrameH), sprite(FrameW * FrameH),
               spritePremul(FrameW * FrameH), spriteOpaque(FrameW * FrameH) {
    // The fixed seed gives the same pixels in each run, which keeps timings that depend on the
    // alpha mix comparable.
    std::mt19937 rng(1);
    for (auto& p : frame) p = rng() | 0xFF000000u;
    frameCopy = frame;
    for (size_t i = 0; i < sprite.size(); ++i) {
      uint32_t p = rng();
      // Drawn apart from the colour, so the alpha class is independent of it: 0 to 24 clears
      // alpha, 25 to 49 sets it to 255, and 50 to 99 keeps the random byte.
      const uint32_t r = rng() % 100;
      // A quarter transparent, a quarter opaque, the rest partial, and one
      // pixel in ten the colour key.
      if (r < 25) p &= 0x00FFFFFF; else if (r < 50) p |= 0xFF000000u;
      // Comes after the alpha choice because it replaces the whole pixel, alpha included.
      if (rng() % 10 == 0) p = Key;
      sprite[i] = p;
      const uint32_t a = p >> 24;
      uint32_t q = a << 24;
      // Scales each colour channel by alpha and truncates: a channel of 200 at alpha 128 gives
      // 25600 / 255 = 100.
      for (int c = 0; c < 3; ++c) q |= (((p >> (8 * c)) & 0xFF) * a / 255) << (8 * c);
      // A zero pixel adds nothing under OVER, so the frame shows through where the key was.
      spritePremul[i] = p == Key ? 0 : q;
      spriteOpaque[i] = p | 0xFF000000u;
    }
  }
};

// Built on the first call and then shared. Benchmarks draw into the same frame and nothing
// restores it, so a blend reads what earlier iterations left there.
Pictures& Pics() {
  static Pictures p;
  return p;
}

// Arg 0: 0 = the full frame, 1 = a 256 x 256 sprite at (272, 172).
struct Area {
  int w, h, x, y;
};
// The sprite position centres it: (800 - 256) / 2 = 272 and (600 - 256) / 2 = 172.
Area AreaOf(int64_t arg) { return arg == 0 ? Area{FrameW, FrameH, 0, 0} : Area{256, 256, 272, 172}; }

// Times one kernel over the chosen area. Setup and kernel selection happen once before the loop,
// so only the calls per row are measured.
void RunOurs(benchmark::State& state, uint32_t flags, int32_t mode, int32_t amount, uint32_t key,
             bool opaqueSource, LaneImpl impl = BestLaneImpl()) {
  Pictures& p = Pics();
  const Area ar = AreaOf(state.range(0));
  const BlendSetup s = MakeBlendSetup(flags, 255, amount, mode, key, key, nullptr);
  const SpanKernel k = SelectSpanKernel(s, impl);
  const uint32_t* src = opaqueSource ? p.spriteOpaque.data() : p.sprite.data();
  for (auto _ : state) {
    // The source advances by FrameW and not by ar.w, since the sprite is a corner of a wider
    // picture. For the sprite, row 0 lands at pixel 172 * 800 + 272 = 137872 of the frame.
    for (int y = 0; y < ar.h; ++y)
      k(p.frame.data() + (ar.y + y) * FrameW + ar.x, src + y * FrameW, ar.w, s);
    // Makes the compiler treat the written pixels as observed, so it can't drop or merge the
    // stores of successive iterations.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * ar.w * ar.h);
  // Counts destination bytes only, not source reads: 262144 per iteration for the sprite.
  state.SetBytesProcessed(state.iterations() * ar.w * ar.h * 4);
}

void RunMemcpy(benchmark::State& state) {
  Pictures& p = Pics();
  const Area ar = AreaOf(state.range(0));
  for (auto _ : state) {
    // Full-width rows lie back to back, so one call moves the whole frame; the sprite leaves gaps
    // between its rows and has to go row by row.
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

// Times one pixman composite over the same areas as RunOurs. A negative maskAlpha means no mask; 0
// to 255 scales the source by a constant alpha.
void RunPixman(benchmark::State& state, pixman_op_t op, uint32_t* srcBits, pixman_format_code_t srcFormat,
               int maskAlpha) {
  Pictures& p = Pics();
  const Area ar = AreaOf(state.range(0));
  // The images wrap the arrays in Pics without copying them, so pixman draws into the shared
  // frame. Strides are in bytes, hence the factor 4.
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, FrameW, FrameH, p.frame.data(), FrameW * 4);
  pixman_image_t* src = pixman_image_create_bits(srcFormat, FrameW, FrameH, srcBits, FrameW * 4);
  pixman_image_t* mask = nullptr;
  if (maskAlpha >= 0) {
    // Widens 8 bits to pixman's 16-bit channels: 255 * 257 = 65535 is exactly full, and 192 gives
    // 49344.
    pixman_color_t c = {0, 0, 0, static_cast<uint16_t>(maskAlpha * 257)};
    mask = pixman_image_create_solid_fill(&c);
  }
  for (auto _ : state) {
    pixman_image_composite32(op, src, mask, dst, 0, 0, 0, 0, ar.x, ar.y, ar.w, ar.h);
    benchmark::ClobberMemory();
  }
  // Releases the image objects only; the pixel arrays stay with Pics.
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
// OVER expects premultiplied colour, so this takes spritePremul where our kernel takes the
// straight sprite.
void PerPixelAlpha_PixmanOver(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, Pics().spritePremul.data(), PIXMAN_a8r8g8b8, -1); }
// Constant alpha 192 (a message window).
void ConstAlpha_Ours(benchmark::State& s) { RunOurs(s, 0x2, 1, 192, ColourKeyNone, true); }
void ConstAlpha_OursSse2(benchmark::State& s) { RunOurs(s, 0x2, 1, 192, ColourKeyNone, true, LaneImpl::Sse2); }
// The x8 format makes pixman take the source as opaque, so the mask alone sets the blend.
void ConstAlpha_PixmanOverSolidMask(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, Pics().spriteOpaque.data(), PIXMAN_x8r8g8b8, 192); }
// Additive at amount 192.
void Add_Ours(benchmark::State& s) { RunOurs(s, 0x2, 2, 192, ColourKeyNone, false); }
void Add_OursSse2(benchmark::State& s) { RunOurs(s, 0x2, 2, 192, ColourKeyNone, false, LaneImpl::Sse2); }
// The mask scales each source channel before the addition: 100 at 192 adds about 75.
void Add_PixmanAddSolidMask(benchmark::State& s) { RunPixman(s, PIXMAN_OP_ADD, Pics().sprite.data(), PIXMAN_a8r8g8b8, 192); }
// Keyed opaque copy; pixman's nearest is OVER of a source made transparent
// where the key is.
void Keyed_Ours(benchmark::State& s) { RunOurs(s, 0x2, 0, 255, Key, false); }
void Keyed_OursSse2(benchmark::State& s) { RunOurs(s, 0x2, 0, 255, Key, false, LaneImpl::Sse2); }
void Keyed_PixmanOver(benchmark::State& s) { RunPixman(s, PIXMAN_OP_OVER, Pics().spritePremul.data(), PIXMAN_a8r8g8b8, -1); }

// Nearest-neighbour scaling of the 256 x 256 sprite into the frame: arg 0 is
// the scale in percent (50, 200) or -100 for a mirrored copy.
void RunOursScaled(benchmark::State& state, uint32_t flags) {
  Pictures& p = Pics();
  const int64_t pct = state.range(0);
  // Gives 128, 512 or 256 pixels a side. The largest still fits the 600-row frame from row 20, as
  // 20 + 512 = 532.
  const int32_t dw = static_cast<int32_t>(256 * (pct < 0 ? -pct : pct) / 100), dh = dw;
  const BlendSetup s = MakeBlendSetup(flags, 255, 255, 0, ColourKeyNone, ColourKeyNone, nullptr);
  // Splits source pixels per destination pixel into sign, whole part and 16-bit fraction. It
  // splits the magnitude, because shifting a negative number would round away from zero. 256 to
  // 128 gives whole 2, fraction 0; 256 to 512 gives whole 0, fraction 0x8000; -256 to 256 gives
  // sign -1, whole -1, fraction 0.
  auto stepFor = [](int64_t sourceSpan, int64_t destSpan) {
    const int64_t num = sourceSpan * 65536 / destSpan, mag = num < 0 ? -num : num;
    StepLine st;
    st.sign = num < 0 ? -1 : 1;
    st.whole = (mag >> 16) * st.sign;
    st.frac = static_cast<uint32_t>(mag & 0xFFFF);
    return st;
  };
  const StepLine cols = stepFor(pct < 0 ? -256 : 256, dw), rows = stepFor(256, dh);
  // A mirrored copy starts at the sprite's last column and steps left. Rows run downwards in
  // either case.
  const int64_t start = pct < 0 ? 255 : 0;
  std::vector<int32_t> idx(static_cast<size_t>(dw));
  for (auto _ : state) {
    // As the scaled blit does it: the column indices once, then every row.
    FillStepIndices(idx.data(), start, cols, 0, dw);
    for (int32_t y = 0; y < dh; ++y) {
      const int64_t sy = StepIndex(0, rows, y);
      BlendIndexedSpan(p.frame.data() + (20 + y) * FrameW + 20, p.sprite.data() + sy * FrameW, idx.data(), dw, s,
                       BestLaneImpl());
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * dw * dh);
}

void RunPixmanScaled(benchmark::State& state, pixman_op_t op, uint32_t* srcBits) {
  Pictures& p = Pics();
  const int64_t pct = state.range(0);
  const int32_t dw = static_cast<int32_t>(256 * (pct < 0 ? -pct : pct) / 100), dh = dw;
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, FrameW, FrameH, p.frame.data(), FrameW * 4);
  // Declared 256 x 256 but with the stride of the full picture, so it is a view of the same corner
  // that RunOursScaled reads.
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, 256, 256, srcBits, FrameW * 4);
  pixman_transform_t t;
  pixman_transform_init_identity(&t);
  // A pixman transform maps destination to source, so the factor is the inverse of the scale: 50
  // percent gives 2.0, 200 percent gives 0.5.
  const pixman_fixed_t f = pixman_double_to_fixed(100.0 / static_cast<double>(pct < 0 ? -pct : pct));
  t.matrix[0][0] = pct < 0 ? -f : f;
  t.matrix[1][1] = f;
  // Shifts the negated x back into the sprite: the pixel centre 0.5 maps to 255.5, column 255, and
  // 255.5 maps to 0.5, column 0.
  if (pct < 0) t.matrix[0][2] = pixman_int_to_fixed(256);
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(op, src, nullptr, dst, 0, 0, 0, 0, 20, 20, dw, dh);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
  state.SetItemsProcessed(state.iterations() * dw * dh);
}

void ScaledCopy_Ours(benchmark::State& s) { RunOursScaled(s, 0x2); }
void ScaledCopy_PixmanSrc(benchmark::State& s) { RunPixmanScaled(s, PIXMAN_OP_SRC, Pics().sprite.data()); }
void ScaledPerPixelAlpha_Ours(benchmark::State& s) { RunOursScaled(s, 0); }
void ScaledPerPixelAlpha_PixmanOver(benchmark::State& s) {
  RunPixmanScaled(s, PIXMAN_OP_OVER, Pics().spritePremul.data());
}
// Expands to a chain of member calls, so it has to follow an arrow. The values are the percentages
// that both scaled runners read from range(0).
#define ZV_SCALES ArgName("percent")->Arg(50)->Arg(200)->Arg(-100)
BENCHMARK(ScaledCopy_Ours)->ZV_SCALES;
BENCHMARK(ScaledCopy_PixmanSrc)->ZV_SCALES;
BENCHMARK(ScaledPerPixelAlpha_Ours)->ZV_SCALES;
BENCHMARK(ScaledPerPixelAlpha_PixmanOver)->ZV_SCALES;

// Registers each benchmark twice, with the values AreaOf understands.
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
