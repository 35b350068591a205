// Inside the window module: the bilinear scaler that fills the window surface
// with the frame when the window is not the frame's size.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window/window.h"

namespace window {

// One axis of a scale: for every destination pixel, the two source pixels it
// lies between and the weight (0..256) of the second.  Pixel centres map onto
// pixel centres, so a scale of 1 takes every source pixel with weight 0.
struct ScaleAxis {
  std::vector<int32_t> first;   // the left (upper) source pixel
  std::vector<int32_t> second;  // the right (lower) one, clamped to the edge
  std::vector<uint16_t> weight;
};
void BuildScaleAxis(int srcSize, int dstSize, ScaleAxis* axis);

// A scale of packed 4-byte pixels (each byte a channel) from src into dst,
// bilinear: per channel, rows blended first, then columns, each blend
// (a·(256 − w) + b·w + 128) >> 8.  `row` is scratch for one blended source
// row (srcW pixels).  The SIMD form and the scalar reference give the same
// bytes.
struct ScaleJob {
  const uint8_t* src = nullptr;
  int srcW = 0, srcH = 0, srcPitch = 0;
  uint8_t* dst = nullptr;
  int dstW = 0, dstH = 0, dstPitch = 0;
};
void ScaleBilinear(const ScaleJob& job, const ScaleAxis& xs, const ScaleAxis& ys, uint32_t* row);
void ScaleBilinearReference(const ScaleJob& job, const ScaleAxis& xs, const ScaleAxis& ys, uint32_t* row);

// Copies the frame into the window's pixels at its viewport, scaled when the
// sizes differ.  Keeps its axes and scratch row between calls.
class FrameScaler {
 public:
  void Draw(const uint8_t* src, int srcW, int srcH, int srcPitch, uint8_t* dst, int dstW, int dstH, int dstPitch);

 private:
  int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
  ScaleAxis xs_, ys_;
  std::vector<uint32_t> row_;
};

}  // namespace window
