// The scalar span kernels: one loop per blend variant, every decision taken by
// the template parameters, pixels processed one at a time from left to right.
#include "graphics/lanes/span_kernels.h"

namespace {

inline uint32_t TonePixel(uint32_t p, const BlendSetup& s) {
  uint32_t r = p & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    int32_t x = ((static_cast<int32_t>((p >> (8 * i)) & 0xFF) * s.toneWeight[i]) >> 7) + s.toneOffset[i];
    x = x < 0 ? 0 : (x > 255 ? 255 : x);
    r |= static_cast<uint32_t>(x) << (8 * i);
  }
  return r;
}

// ws and wd are the halved weights of the source and the destination; their
// sum is 128.
template <int Mode>
inline uint32_t BlendWeighted(uint32_t d, uint32_t p, int32_t ws, int32_t wd) {
  uint32_t r = 0;
  for (int i = 0; i < 4; ++i) {
    const int32_t dl = static_cast<int32_t>((d >> (8 * i)) & 0xFF);
    const int32_t t = (static_cast<int32_t>((p >> (8 * i)) & 0xFF) * ws) >> 7;
    int32_t x;
    if constexpr (Mode == BlendAdd) {
      x = dl + t;
    } else if constexpr (Mode == BlendSubtract) {
      x = dl - t;
    } else {
      x = ((dl * wd) >> 7) + t;
    }
    x = x < 0 ? 0 : (x > 255 ? 255 : x);
    r |= static_cast<uint32_t>(x) << (8 * i);
  }
  return r;
}

template <bool Keyed, bool PerPixel, int Mode, bool Toned>
void SpanScalar(uint32_t* dst, const uint32_t* src, int32_t n, const BlendSetup& s) {
  const uint32_t key = s.key;
  const int32_t m = s.amount;
  const int32_t wsConst = (m + 1) >> 1;
  const int32_t wdConst = (256 - m) >> 1;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t p = src[i];
    if constexpr (Keyed) {
      if (p == key) continue;
    }
    if constexpr (Toned) p = TonePixel(p, s);
    if constexpr (!PerPixel && Mode == BlendOpaque) {
      dst[i] = p;
    } else if constexpr (!PerPixel) {
      dst[i] = BlendWeighted<Mode>(dst[i], p, wsConst, wdConst);
    } else {
      int32_t a = static_cast<int32_t>(p >> 24);
      if constexpr (Mode != BlendOpaque) a = AlphaTimesAmount(a, m);
      dst[i] = BlendWeighted<Mode>(dst[i], p, (a + 1) >> 1, (256 - a) >> 1);
    }
  }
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
