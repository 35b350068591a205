// The scalar span kernels: one loop per blend variant, every decision taken by
// the template parameters, pixels processed one at a time from left to right.
#include "graphics/lanes/span_kernels.h"

namespace {

template <bool Keyed, bool PerPixel, int Mode, bool Toned>
void SpanScalar(uint32_t* dst, const uint32_t* src, int32_t n, const BlendSetup& s) {
  using V = Variant<Keyed, PerPixel, Mode, Toned>;
  for (int32_t i = 0; i < n; ++i) RuleBPixel<V>(dst + i, src[i], s);
}

template <int V>
constexpr SpanKernel ScalarEntry() {
  return &SpanScalar<(V & 1) != 0, (V & 2) != 0, (V >> 2) & 3, (V & 16) != 0>;
}

}  // namespace

const SpanKernel ScalarSpanKernels[32] = {
    ScalarEntry<0>(),  ScalarEntry<1>(),  ScalarEntry<2>(),  ScalarEntry<3>(),
    ScalarEntry<4>(),  ScalarEntry<5>(),  ScalarEntry<6>(),  ScalarEntry<7>(),
    ScalarEntry<8>(),  ScalarEntry<9>(),  ScalarEntry<10>(), ScalarEntry<11>(),
    ScalarEntry<12>(), ScalarEntry<13>(), ScalarEntry<14>(), ScalarEntry<15>(),
    ScalarEntry<16>(), ScalarEntry<17>(), ScalarEntry<18>(), ScalarEntry<19>(),
    ScalarEntry<20>(), ScalarEntry<21>(), ScalarEntry<22>(), ScalarEntry<23>(),
    ScalarEntry<24>(), ScalarEntry<25>(), ScalarEntry<26>(), ScalarEntry<27>(),
    ScalarEntry<28>(), ScalarEntry<29>(), ScalarEntry<30>(), ScalarEntry<31>(),
};
