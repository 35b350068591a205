// Inside the lanes folder: the two kernel families and their tables.
#pragma once

#include "graphics/lanes/lanes.h"

extern const SpanKernel ScalarSpanKernels[32];
extern const SpanKernel Sse2SpanKernels[32];  // null entries when SSE2 is not built
bool Sse2KernelsBuilt();
extern const SpanKernel Avx2SpanKernels[32];  // null entries when not built
bool Avx2KernelsUsable();                     // built and the processor has AVX2
