/*
 * Chooses the span kernel for a setup, falling back from AVX2 to SSE2 to scalar; the vector tables
 * may hold nulls, so their availability checks come before any lookup.
 */
#include "graphics/lanes/span_kernels.h"

LaneImpl BestLaneImpl() {
  if (Avx2KernelsUsable()) return LaneImpl::Avx2;
  return Sse2KernelsBuilt() ? LaneImpl::Sse2 : LaneImpl::Scalar;
}

bool LaneImplAvailable(LaneImpl impl) {
  switch (impl) {
    case LaneImpl::Scalar: return true;
    case LaneImpl::Sse2: return Sse2KernelsBuilt();
    case LaneImpl::Avx2: return Avx2KernelsUsable();
  }
  return false;
}

SpanKernel SelectSpanKernel(const BlendSetup& s, LaneImpl impl) {
  const int v = BlendVariantOf(s);
  if (impl == LaneImpl::Avx2 && Avx2KernelsUsable()) return Avx2SpanKernels[v];
  // An AVX2 request the processor cannot serve also lands here.
  if (impl != LaneImpl::Scalar && Sse2KernelsBuilt()) return Sse2SpanKernels[v];
  return ScalarSpanKernels[v];
}
