// Inside the device: the pieces of the rectangle loops.  The stages of a
// rectangle whose inputs are one texel and constants, turned into one
// formula per channel; and the fused loops that run that formula, the alpha
// and depth tests and the blend over a span in one pass through the pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d/pipeline.h"

namespace d3d {

// The stage program for one constant diffuse colour as
//   out = (Div255(t x mul + add)) ^ flip   per channel (bytes B, G, R, A),
// with t the texel (ORed with `opaque`, for X8 textures), Div255 the
// rounded division of the stages and every t x mul + add within 0..65025;
// each byte of `opaque` and `flip` is 0 or 0xFF.
// Covers the engine's programs (the texel alone, texture x diffuse, the
// sprite's tone blend with a modulated alpha, the complement of the
// subtract mode, the diffuse alone); false for any other.
struct ChannelStages {
  uint16_t mul[4], add[4];
  uint32_t opaque = 0, flip = 0;
};
bool ChannelStagesFor(const StageProgram& p, uint32_t diffuse, ChannelStages* out);
// The formula on one texel, for the tests.
uint32_t ApplyChannelStages(const ChannelStages& c, uint32_t texel);

// Bilinear filtering of an axis-aligned rectangle, across then down (see
// rect_bilinear.cpp).  A padded texel row holds texels lo..hi of the row as
// its addressing extends it; column c reads the pair pair[c], pair[c] + 1 of
// it (offsets from lo) with weight[c] = f << 16 | (4096 - f); `across` holds
// four 16-bit lanes a column, and every count is a multiple of 4.
using PaddedRowFn = const uint32_t* (*)(const SamplerSetup& s, int y, int lo, int hi, uint32_t* buf);
PaddedRowFn PickPaddedRow(Format f, bool wrap);
void AcrossPairs(const uint32_t* row, const int32_t* pair, const int32_t* weight, int n, int16_t* across);
void DownPairs(const int16_t* top, const int16_t* bottom, int32_t weight, int n, uint32_t* out);
// The SSE2 forms, for the tests (the others pick AVX2 where it runs).
void AcrossPairsSse2(const uint32_t* row, const int32_t* pair, const int32_t* weight, int n, int16_t* across);
void DownPairsSse2(const int16_t* top, const int16_t* bottom, int32_t weight, int n, uint32_t* out);

// Constants of a fused loop, from the draw's states and the rectangle's
// stages and depth.
struct FusedSpan {
  alignas(32) uint16_t mul[16], add[16];  // the stages, B, G, R, A four times over
  uint32_t opaque, flip;
  bool identity;                           // the stages give the texel itself
  int32_t alphaRef, alphaAbove;  // alphaAbove: the "at least" form, alpha > alphaAbove
  int32_t alphaLess, alphaEqual, alphaGreater;  // -1 where the outcome passes, else 0
  int32_t depthLess, depthEqual, depthGreater;
  float z;
};
void MakeFusedSpan(const FragmentSetup& f, const ChannelStages& c, float z, FusedSpan* out);

// `rows` rows of n pixels of texels through the stages, the tests and the
// blend onto dst; the three arrays' rows lie their strides (in elements)
// apart.  `room`: the target and depth rows hold n rounded up to 8 pixels
// (the loops may read and write back the ones past n).
using FusedLoop = void (*)(const FusedSpan& k, const uint32_t* texel, ptrdiff_t texelStride, int n, int rows,
                           float* depth, ptrdiff_t depthStride, uint32_t* dst, ptrdiff_t dstStride, bool room);
// The tests' forms the loops are specialised for.  kDepthWriteOnly: the
// depth test cannot fail (the buffer holds nothing nearer than the span's
// depth), so the loop only writes the depth where the pixel is drawn.
enum { kAlphaNone, kAlphaAny, kAlphaAtLeast };
enum { kDepthNone, kDepthAny, kDepthLessEqual, kDepthWriteOnly };
// How a draw's rectangles use the depth buffer: not at all, tested (and
// written as the states say), or written only.
enum class DepthUse { None, Test, WriteOnly };
// The loop for the draw's blend and tests, or null when the blend has none
// (general blend factors, a colour write mask).  `identity`: a loop that
// skips the stage arithmetic, for spans whose stages give the texel itself.
FusedLoop PickFusedLoop(const FragmentSetup& f, bool alphaTest, DepthUse depth, bool identity);

// The fused constants of the last few rectangles of a draw, by colour and
// depth: the rectangles of one draw mostly share them.
struct RectFragmentMemo {
  static constexpr int kEntries = 4;
  struct Entry {
    bool valid = false;
    uint32_t colour = 0, zBits = 0;
    bool opaque = false;
    bool fits = false;  // the stages fit the fused loops
    FusedSpan span;
  };
  Entry entry[kEntries];
  int next = 0;
  FusedLoop loop[2][3] = {};  // by identity and DepthUse, once picked
  bool picked[2][3] = {};
};

}  // namespace d3d
