// Nearest-neighbour rows: the source index of every destination pixel comes
// from the closed form of the 16.16 stepper, so a clipped start costs nothing
// and the valid range can be found before the loop.
#include "graphics/lanes/span_kernels.h"

void BlendSteppedSpan(uint32_t* dst, const uint32_t* srcRow, int64_t start, const StepLine& st,
                      int64_t k0, int32_t n, const BlendSetup& s, LaneImpl impl) {
  if (n <= 0) return;
  const SpanKernel kernel = SelectSpanKernel(s, impl);
  if (impl == LaneImpl::Scalar) {
    // In order, one pixel at a time: a cell that draws its own surface reads
    // what the row has written so far, as the stepper always did.
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t* p = srcRow + StepIndex(start, st, k0 + k);
      kernel(dst + k, p, 1, s);
    }
    return;
  }
  constexpr int32_t Chunk = 256;
  int32_t idx[Chunk];
  for (int32_t done = 0; done < n; done += Chunk) {
    const int32_t m = n - done < Chunk ? n - done : Chunk;
    FillStepIndices(idx, start, st, k0 + done, m);
    BlendIndexedSpan(dst + done, srcRow, idx, m, s, impl);
  }
}

void FillStepIndices(int32_t* out, int64_t start, const StepLine& st, int64_t k0, int32_t n) {
  // The stepper itself from k0 on: whole steps, the fraction carried.
  int64_t pos = StepIndex(start, st, k0);
  uint32_t acc = static_cast<uint32_t>((k0 * static_cast<int64_t>(st.frac)) & 0xFFFF);
  for (int32_t k = 0; k < n; ++k) {
    out[k] = static_cast<int32_t>(pos);
    pos += st.whole;
    acc += st.frac;
    pos += st.sign * static_cast<int64_t>(acc >> 16);
    acc &= 0xFFFF;
  }
}

void BlendIndexedSpan(uint32_t* dst, const uint32_t* srcRow, const int32_t* idx, int32_t n, const BlendSetup& s,
                      LaneImpl impl) {
  const SpanKernel kernel = SelectSpanKernel(s, impl);
  constexpr int32_t Chunk = 256;
  uint32_t gathered[Chunk];
  for (int32_t done = 0; done < n; done += Chunk) {
    const int32_t m = n - done < Chunk ? n - done : Chunk;
    for (int32_t k = 0; k < m; ++k) gathered[k] = srcRow[idx[done + k]];
    kernel(dst + done, gathered, m, s);
  }
}

void StepRangeInside(int64_t start, const StepLine& st, int64_t count, int64_t limit,
                     int64_t* kFirst, int64_t* kEnd) {
  *kFirst = 0;
  *kEnd = 0;
  if (count <= 0 || limit <= 0) return;
  auto inside = [&](int64_t k) {
    const int64_t i = StepIndex(start, st, k);
    return i >= 0 && i < limit;
  };
  // The sequence is monotone (non-decreasing for sign >= 0, else
  // non-increasing), so "before the surface" and "past the surface" are each
  // a prefix or a suffix: find where the inside run begins and ends.
  const bool up = st.sign >= 0;
  auto before = [&](int64_t k) {  // true on a prefix: not yet inside
    const int64_t i = StepIndex(start, st, k);
    return up ? i < 0 : i >= limit;
  };
  auto past = [&](int64_t k) {  // true on a suffix: left the surface
    const int64_t i = StepIndex(start, st, k);
    return up ? i >= limit : i < 0;
  };
  int64_t lo = 0, hi = count;  // first k with !before(k)
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (before(mid)) lo = mid + 1; else hi = mid;
  }
  const int64_t first = lo;
  lo = first;
  hi = count;  // first k >= first with past(k)
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (past(mid)) hi = mid; else lo = mid + 1;
  }
  if (first < lo && inside(first)) {
    *kFirst = first;
    *kEnd = lo;
  }
}
