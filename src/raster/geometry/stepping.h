// Inside the geometry folder: the 16.16 walkers of FixedStep in closed form,
// so a row can start at its first visible pixel instead of stepping there.
#pragma once

#include <cstdint>

#include "raster/effectframe/effectframe.h"

// How far a walker moves in k steps from an accumulator of 0:
// k whole + sign floor (k fraction / 65536).
inline int64_t SteppedBy(const FixedStepRecord& r, int64_t k) {
  return k * r.whole + r.sign * ((k * r.fraction) >> 16);
}

// The walker after k steps from `start` and an accumulator of 0: its value
// and accumulator, ready for AdvanceFixedStep.
inline FixedStepRecord SteppedRecord(const FixedStepRecord& r, int64_t k) {
  FixedStepRecord s = r;
  s.accumulator = static_cast<int32_t>((k * r.fraction) & 0xFFFF);
  return s;
}

// The steps k in [k0, k1) whose value start + SteppedBy (r, k) lies in
// [lo, hi), as [*first, *end): the values are monotone in k, so they form
// one run (empty when *first >= *end).
inline void StepsInside(int64_t start, const FixedStepRecord& r, int64_t k0, int64_t k1, int64_t lo, int64_t hi,
                        int64_t* first, int64_t* end) {
  auto at = [&](int64_t k) { return start + SteppedBy(r, k); };
  // The first k in [k0, k1) where pred holds, pred turning true once.
  auto search = [&](auto pred) {
    int64_t a = k0, b = k1;
    while (a < b) {
      const int64_t m = a + (b - a) / 2;
      if (pred(m)) b = m; else a = m + 1;
    }
    return a;
  };
  if (r.sign >= 0) {
    *first = search([&](int64_t k) { return at(k) >= lo; });
    *end = search([&](int64_t k) { return at(k) >= hi; });
  } else {
    *first = search([&](int64_t k) { return at(k) < hi; });
    *end = search([&](int64_t k) { return at(k) < lo; });
  }
}

// Draws a run of n destination pixels from x on, pixel i reading the source
// at (a, b) after i steps of the walkers from (a0, b0) (their accumulators
// as given): gathered a chunk at a time into the rule B kernel, or, when the
// source is the destination, one pixel at a time in order, each read just
// before it is written.
inline void DrawSteppedRun(const PixelSurface& src, uint32_t* dstRow, int64_t x, int64_t n, int32_t a, int32_t b,
                           FixedStepRecord sa, FixedStepRecord sb, const BlendSetup& s, bool aliased) {
  if (aliased) {
    for (int64_t i = 0; i < n; ++i) {
      BlendRowRuleB(dstRow + x + i, src.Row(b) + a, 1, s, true);
      AdvanceFixedStep(&a, &sa);
      AdvanceFixedStep(&b, &sb);
    }
    return;
  }
  constexpr int32_t kRun = 256;
  uint32_t buf[kRun];
  // AdvanceFixedStep without its branch: the fraction is below 65536, so
  // the accumulator carries at most once a step.
  int32_t accA = sa.accumulator, accB = sb.accumulator;
  for (int64_t done = 0; done < n; done += kRun) {
    const int32_t m = static_cast<int32_t>(n - done < kRun ? n - done : kRun);
    for (int32_t i = 0; i < m; ++i) {
      buf[i] = src.pixels[static_cast<int64_t>(b) * src.stride + a];
      accA += sa.fraction;
      accB += sb.fraction;
      a += sa.whole + (sa.sign & -(accA >> 16));
      b += sb.whole + (sb.sign & -(accB >> 16));
      accA &= 0xFFFF;
      accB &= 0xFFFF;
    }
    BlendRowRuleB(dstRow + x + done, buf, m, s, false);
  }
}
