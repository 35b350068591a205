/*
 * Indexes the SSE2 or scalar kernel table by blend variant; scalar serves unless SSE2 is requested
 * and built.
 */
#include "raster/lanes/span_kernels.h"

LaneImpl BestLaneImpl() { return Sse2KernelsBuilt() ? LaneImpl::Sse2 : LaneImpl::Scalar; }

SpanKernel SelectSpanKernel(const BlendSetup& s, LaneImpl impl) {
  const int v = BlendVariantOf(s);
  if (impl == LaneImpl::Sse2 && Sse2KernelsBuilt()) return Sse2SpanKernels[v];
  return ScalarSpanKernels[v];
}
