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

// k steps of AdvanceFixedStep at once (the accumulator below 65536 and the
// fraction at most 65536, as FixedStep makes them: each step carries once at
// most, so the carries are the accumulator's total over 65536).
inline void AdvanceFixedSteps(int32_t* value, FixedStepRecord* r, int64_t k) {
  const int64_t total = int64_t{r->accumulator} + k * r->fraction;
  *value = static_cast<int32_t>(*value + k * r->whole + r->sign * (total >> 16));
  r->accumulator = static_cast<int32_t>(total & 0xFFFF);
}

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZV_STEPPED_AVX2 1
// The samples of m pixels (a multiple of 8) into buf, eight at a time: each
// lane's walker values in closed form from the run's (a, accA) and (b, accB),
// which come back advanced by m steps.  Every sample lies in the surface and
// its offset fits 32 bits (the caller checks the surface's size).
__attribute__((target("avx2"))) inline void GatherStepped8(const PixelSurface& src, uint32_t* buf, int32_t m,
                                                           int32_t* a, int32_t* b, int32_t* accA, int32_t* accB,
                                                           const FixedStepRecord& sa, const FixedStepRecord& sb) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), stride = _mm256_set1_epi32(src.stride);
  const __m256i fa = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sa.fraction));
  const __m256i fb = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sb.fraction));
  const __m256i wa = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sa.whole));
  const __m256i wb = _mm256_mullo_epi32(lane, _mm256_set1_epi32(sb.whole));
  const __m256i signA = _mm256_set1_epi32(sa.sign), signB = _mm256_set1_epi32(sb.sign);
  for (int32_t i = 0; i < m; i += 8) {
    const __m256i ta = _mm256_srai_epi32(_mm256_add_epi32(_mm256_set1_epi32(*accA), fa), 16);
    const __m256i tb = _mm256_srai_epi32(_mm256_add_epi32(_mm256_set1_epi32(*accB), fb), 16);
    const __m256i va = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(*a), wa), _mm256_mullo_epi32(signA, ta));
    const __m256i vb = _mm256_add_epi32(_mm256_add_epi32(_mm256_set1_epi32(*b), wb), _mm256_mullo_epi32(signB, tb));
    const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(vb, stride), va);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i),
                        _mm256_i32gather_epi32(reinterpret_cast<const int*>(src.pixels), at, 4));
    FixedStepRecord ra = sa, rb = sb;
    ra.accumulator = *accA, rb.accumulator = *accB;
    AdvanceFixedSteps(a, &ra, 8);
    AdvanceFixedSteps(b, &rb, 8);
    *accA = ra.accumulator, *accB = rb.accumulator;
  }
}
#endif

// True when the runs from `src` may gather eight samples at a time.  That
// pays on long runs (a rotation's rows); a mesh tile's 16 pixels are too
// few for the set-up and go one by one.
inline bool GathersEight(const PixelSurface& src) {
#ifdef ZV_STEPPED_AVX2
  return EffectLaneImpl() == LaneImpl::Avx2 && int64_t{src.stride} * src.height < (int64_t{1} << 31);
#else
  (void)src;
  return false;
#endif
}

// Draws a run of n destination pixels from x on, pixel i reading the source
// at (a, b) after i steps of the walkers from (a0, b0) (their accumulators
// as given): gathered a chunk at a time into the rule B kernel, or, when the
// source is the destination, one pixel at a time in order, each read just
// before it is written.  `gather8`: the AVX2 lanes gather eight samples at
// a time.
inline void DrawSteppedRun(const PixelSurface& src, uint32_t* dstRow, int64_t x, int64_t n, int32_t a, int32_t b,
                           FixedStepRecord sa, FixedStepRecord sb, const BlendSetup& s, bool aliased,
                           bool gather8 = false) {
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
    int32_t i = 0;
#ifdef ZV_STEPPED_AVX2
    if (gather8) {
      i = m & ~7;
      GatherStepped8(src, buf, i, &a, &b, &accA, &accB, sa, sb);
    }
#else
    (void)gather8;
#endif
    for (; i < m; ++i) {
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
