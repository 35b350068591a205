// The AVX2 span kernels: the SSE2 arithmetic on eight pixels per step.  The
// byte-to-lane unpacks and the pack work within each 128-bit half, so every
// pixel comes back to its own place.  Built for every x86-64 target and used
// only when the processor has AVX2.
#include "graphics/lanes/span_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include <cstring>

#include "graphics/lanes/tone_avx2.h"

// Enables AVX2 for one function at a time, so the rest of the build keeps its baseline; a function
// here that uses the 256-bit intrinsics needs it to compile.
#define ZV_AVX2 __attribute__((target("avx2")))

namespace {

struct Consts8 {
  __m256i zero, one, c128, key, amountPlus1, wsConst, wdConst;
  ToneAvx2 tone;
};

ZV_AVX2 inline Consts8 MakeConsts(const BlendSetup& s) {
  Consts8 c;
  c.zero = _mm256_setzero_si256();
  c.one = _mm256_set1_epi16(1);
  c.c128 = _mm256_set1_epi16(128);
  c.key = _mm256_set1_epi32(static_cast<int32_t>(s.key));
  c.tone = MakeToneAvx2(s.toneWeight, s.toneOffset);
  // At most 256, so it fits the signed lane.
  c.amountPlus1 = _mm256_set1_epi16(static_cast<int16_t>(s.amount + 1));
  c.wsConst = _mm256_set1_epi16(static_cast<int16_t>((s.amount + 1) >> 1));
  // Together with wsConst this adds up to 128: amount 128 gives 64 and 64, amount 255 gives 128
  // and 0.
  c.wdConst = _mm256_set1_epi16(static_cast<int16_t>((256 - s.amount) >> 1));
  return c;
}

ZV_AVX2 inline __m256i Tone(__m256i p, const Consts8& c) { return ApplyToneAvx2(p, c.tone); }

template <bool PerPixel, int Mode>
ZV_AVX2 inline __m256i BlendHalf(__m256i p, __m256i d, const Consts8& c) {
  __m256i ws, wd;
  if constexpr (PerPixel) {
    // Copies lane 3 of each pixel, its alpha after any tone, over all four of its lanes.
    __m256i a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p, 0xFF), 0xFF);
    if constexpr (Mode != BlendOpaque) {
      // The saturating subtract keeps a zero product at 0 instead of wrapping to 65535. Alpha 255
      // with amount 255 gives 65279 >> 8 = 254.
      a = _mm256_srli_epi16(_mm256_subs_epu16(_mm256_mullo_epi16(a, c.amountPlus1), c.one), 8);
    }
    // Averaging with zero rounds up, which is (a + 1) >> 1: 255 becomes 128 and leaves the
    // destination a weight of 0.
    ws = _mm256_avg_epu16(a, c.zero);
    wd = _mm256_sub_epi16(c.c128, ws);
  } else {
    ws = c.wsConst;
    wd = c.wdConst;
  }
  const __m256i t = _mm256_srli_epi16(_mm256_mullo_epi16(p, ws), 7);
  if constexpr (Mode == BlendAdd) {
    // Plain adds suffice: sums reach 510 and differences -255, both inside a signed lane, and the
    // caller's unsigned pack clamps them to 0..255.
    return _mm256_add_epi16(d, t);
  } else if constexpr (Mode == BlendSubtract) {
    return _mm256_sub_epi16(d, t);
  } else {
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(d, wd), 7), t);
  }
}

template <bool Keyed, bool PerPixel, int Mode, bool Toned>
ZV_AVX2 void SpanAvx2(uint32_t* dst, const uint32_t* src, int32_t n, const BlendSetup& s) {
  // The inverse of the decoding in Avx2Entry; it must stay so, or the tail would run another
  // variant.
  constexpr int V = (Keyed ? 1 : 0) | (PerPixel ? 2 : 0) | (Mode << 2) | (Toned ? 16 : 0);
  int32_t i = 0;
  if constexpr (!Keyed && !PerPixel && Mode == BlendOpaque && !Toned) {
    // The test on n keeps a negative count from turning into a huge size_t.
    if (n > 0) std::memmove(dst, src, static_cast<size_t>(n) * 4);
    return;
  } else {
    const Consts8 c = MakeConsts(s);
    // Eight source pixels are read before any is written, so overlapping rows can differ from the
    // scalar left-to-right result.
    for (; i + 8 <= n; i += 8) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      __m256i d = c.zero;
      if constexpr (Keyed || PerPixel || Mode != BlendOpaque) {
        d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
      }
      // plo holds pixels 0, 1, 4, 5 and phi 2, 3, 6, 7; the pack restores the order 0 to 7.
      __m256i plo = _mm256_unpacklo_epi8(p, c.zero);
      __m256i phi = _mm256_unpackhi_epi8(p, c.zero);
      if constexpr (Toned) {
        plo = Tone(plo, c);
        phi = Tone(phi, c);
      }
      __m256i r;
      if constexpr (!PerPixel && Mode == BlendOpaque) {
        r = _mm256_packus_epi16(plo, phi);
      } else {
        const __m256i dlo = _mm256_unpacklo_epi8(d, c.zero);
        const __m256i dhi = _mm256_unpackhi_epi8(d, c.zero);
        r = _mm256_packus_epi16(BlendHalf<PerPixel, Mode>(plo, dlo, c), BlendHalf<PerPixel, Mode>(phi, dhi, c));
      }
      if constexpr (Keyed) {
        // Compares the source before toning, all 32 bits with alpha, as RuleBPixel does; matching
        // pixels keep d.
        const __m256i same = _mm256_cmpeq_epi32(p, c.key);
        r = _mm256_blendv_epi8(r, d, same);
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
  }
  // Takes the last 0 to 7 pixels, or the whole row when n is below 8.
  if (i < n) ScalarSpanKernels[V](dst + i, src + i, n - i, s);
}

// Number 21 = 16 + 4 + 1 decodes to toned, BlendAlpha and keyed.
template <int V>
constexpr SpanKernel Avx2Entry() {
  return &SpanAvx2<(V & 1) != 0, (V & 2) != 0, (V >> 2) & 3, (V & 16) != 0>;
}

}  // namespace

const SpanKernel Avx2SpanKernels[32] = {
    Avx2Entry<0>(),  Avx2Entry<1>(),  Avx2Entry<2>(),  Avx2Entry<3>(),
    Avx2Entry<4>(),  Avx2Entry<5>(),  Avx2Entry<6>(),  Avx2Entry<7>(),
    Avx2Entry<8>(),  Avx2Entry<9>(),  Avx2Entry<10>(), Avx2Entry<11>(),
    Avx2Entry<12>(), Avx2Entry<13>(), Avx2Entry<14>(), Avx2Entry<15>(),
    Avx2Entry<16>(), Avx2Entry<17>(), Avx2Entry<18>(), Avx2Entry<19>(),
    Avx2Entry<20>(), Avx2Entry<21>(), Avx2Entry<22>(), Avx2Entry<23>(),
    Avx2Entry<24>(), Avx2Entry<25>(), Avx2Entry<26>(), Avx2Entry<27>(),
    Avx2Entry<28>(), Avx2Entry<29>(), Avx2Entry<30>(), Avx2Entry<31>(),
};

bool Avx2KernelsUsable() {
  static const bool usable = __builtin_cpu_supports("avx2");
  return usable;
}

#else

const SpanKernel Avx2SpanKernels[32] = {};
bool Avx2KernelsUsable() { return false; }

#endif
