// Inside the device: the pieces of the rectangle loops.  The stages of a
// rectangle whose inputs are one texel and constants, turned into one
// formula per channel; and the fused loops that run that formula, the alpha
// and depth tests and the blend over a span in one pass through the pixels.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "platform/d3d/pipeline.h"

namespace d3d {

// The stage program for one constant diffuse colour as
//   out = (Div255(t x mul + add)) ^ flip   per channel (bytes B, G, R, A),
// with t the texel (ORed with `opaque`, for X8 textures), Div255 the
// rounded division of the stages and every t x mul + add within 0..65025.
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

// Constants of a fused loop, from the draw's states and the rectangle's
// stages and depth.
struct FusedSpan {
  __m128i mul, add, opaque, flip;  // the stages, two pixels of 16-bit lanes
  __m128i alphaRef;
  __m128i alphaLess, alphaEqual, alphaGreater;  // lanes that pass for each outcome
  __m128 depthLess, depthEqual, depthGreater;
  __m128 z;
};
void MakeFusedSpan(const FragmentSetup& f, const ChannelStages& c, float z, FusedSpan* out);

// n pixels of texels through the stages, the tests and the blend onto dst,
// `passes` times (each pass sees the depth and colour the last one left).
using FusedLoop = void (*)(const FusedSpan& k, const uint32_t* texel, int n, float* depth, uint32_t* dst);
// The loop for the draw's blend and tests, or null when the blend has none
// (general blend factors, a colour write mask).
FusedLoop PickFusedLoop(const FragmentSetup& f, bool alphaTest, bool depth, int passes);

}  // namespace d3d
