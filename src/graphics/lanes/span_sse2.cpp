// The SSE2 span kernels: four pixels per step as two registers of two pixels
// in 16-bit lanes.  Every product of the formulas fits an unsigned 16-bit
// lane (the largest, alpha times amount + 1, is 65280), so pmullw gives the
// exact product; the blend adds two separately truncated products, exactly as
// the scalar loops do.  The last n % 4 pixels go through the scalar kernel of
// the same variant.
#include "graphics/lanes/span_kernels.h"

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstring>

namespace {

struct Consts {
  __m128i zero, one, c128, c255, key, toneW, toneOff, amountPlus1, wsConst, wdConst;
  explicit Consts(const BlendSetup& s) {
    zero = _mm_setzero_si128();
    one = _mm_set1_epi16(1);
    c128 = _mm_set1_epi16(128);
    c255 = _mm_set1_epi16(255);
    key = _mm_set1_epi32(static_cast<int32_t>(s.key));
    toneW = _mm_setr_epi16(s.toneWeight[0], s.toneWeight[1], s.toneWeight[2], s.toneWeight[3],
                           s.toneWeight[0], s.toneWeight[1], s.toneWeight[2], s.toneWeight[3]);
    toneOff = _mm_setr_epi16(s.toneOffset[0], s.toneOffset[1], s.toneOffset[2], s.toneOffset[3],
                             s.toneOffset[0], s.toneOffset[1], s.toneOffset[2], s.toneOffset[3]);
    amountPlus1 = _mm_set1_epi16(static_cast<int16_t>(s.amount + 1));
    wsConst = _mm_set1_epi16(static_cast<int16_t>((s.amount + 1) >> 1));
    wdConst = _mm_set1_epi16(static_cast<int16_t>((256 - s.amount) >> 1));
  }
};

// Toned lanes of two pixels, clamped to 0..255 (PackLanes without the pack).
inline __m128i Tone(__m128i p, const Consts& c) {
  __m128i t = _mm_srli_epi16(_mm_mullo_epi16(p, c.toneW), 7);
  t = _mm_adds_epi16(t, c.toneOff);
  return _mm_min_epi16(_mm_max_epi16(t, c.zero), c.c255);
}

inline __m128i BroadcastAlpha(__m128i p) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xFF), 0xFF);
}

// The new lanes of two destination pixels (not yet packed).
template <bool PerPixel, int Mode>
inline __m128i BlendHalf(__m128i p, __m128i d, const Consts& c) {
  __m128i ws, wd;
  if constexpr (PerPixel) {
    __m128i a = BroadcastAlpha(p);
    if constexpr (Mode != BlendOpaque) {
      a = _mm_srli_epi16(_mm_subs_epu16(_mm_mullo_epi16(a, c.amountPlus1), c.one), 8);
    }
    // (a + 1) >> 1, and the destination weight is what is left of 128.
    ws = _mm_avg_epu16(a, c.zero);
    wd = _mm_sub_epi16(c.c128, ws);
  } else {
    ws = c.wsConst;
    wd = c.wdConst;
  }
  const __m128i t = _mm_srli_epi16(_mm_mullo_epi16(p, ws), 7);
  if constexpr (Mode == BlendAdd) {
    return _mm_add_epi16(d, t);
  } else if constexpr (Mode == BlendSubtract) {
    return _mm_sub_epi16(d, t);
  } else {
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(d, wd), 7), t);
  }
}

template <bool Keyed, bool PerPixel, int Mode, bool Toned>
void SpanSse2(uint32_t* dst, const uint32_t* src, int32_t n, const BlendSetup& s) {
  constexpr int V = (Keyed ? 1 : 0) | (PerPixel ? 2 : 0) | (Mode << 2) | (Toned ? 16 : 0);
  int32_t i = 0;
  if constexpr (!Keyed && !PerPixel && Mode == BlendOpaque && !Toned) {
    // A plain copy; memmove because a cell may draw its own surface.
    if (n > 0) std::memmove(dst, src, static_cast<size_t>(n) * 4);
    return;
  } else {
    const Consts c(s);
    for (; i + 4 <= n; i += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      __m128i r;
      __m128i d;
      if constexpr (Keyed || PerPixel || Mode != BlendOpaque) {
        d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      }
      __m128i plo = _mm_unpacklo_epi8(p, c.zero);
      __m128i phi = _mm_unpackhi_epi8(p, c.zero);
      if constexpr (Toned) {
        plo = Tone(plo, c);
        phi = Tone(phi, c);
      }
      if constexpr (!PerPixel && Mode == BlendOpaque) {
        r = _mm_packus_epi16(plo, phi);
      } else {
        const __m128i dlo = _mm_unpacklo_epi8(d, c.zero);
        const __m128i dhi = _mm_unpackhi_epi8(d, c.zero);
        r = _mm_packus_epi16(BlendHalf<PerPixel, Mode>(plo, dlo, c),
                             BlendHalf<PerPixel, Mode>(phi, dhi, c));
      }
      if constexpr (Keyed) {
        const __m128i same = _mm_cmpeq_epi32(p, c.key);
        r = _mm_or_si128(_mm_and_si128(same, d), _mm_andnot_si128(same, r));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), r);
    }
  }
  if (i < n) ScalarSpanKernels[V](dst + i, src + i, n - i, s);
}

template <int V>
constexpr SpanKernel Sse2Entry() {
  return &SpanSse2<(V & 1) != 0, (V & 2) != 0, (V >> 2) & 3, (V & 16) != 0>;
}

}  // namespace

const SpanKernel Sse2SpanKernels[32] = {
    Sse2Entry<0>(),  Sse2Entry<1>(),  Sse2Entry<2>(),  Sse2Entry<3>(),
    Sse2Entry<4>(),  Sse2Entry<5>(),  Sse2Entry<6>(),  Sse2Entry<7>(),
    Sse2Entry<8>(),  Sse2Entry<9>(),  Sse2Entry<10>(), Sse2Entry<11>(),
    Sse2Entry<12>(), Sse2Entry<13>(), Sse2Entry<14>(), Sse2Entry<15>(),
    Sse2Entry<16>(), Sse2Entry<17>(), Sse2Entry<18>(), Sse2Entry<19>(),
    Sse2Entry<20>(), Sse2Entry<21>(), Sse2Entry<22>(), Sse2Entry<23>(),
    Sse2Entry<24>(), Sse2Entry<25>(), Sse2Entry<26>(), Sse2Entry<27>(),
    Sse2Entry<28>(), Sse2Entry<29>(), Sse2Entry<30>(), Sse2Entry<31>(),
};

bool Sse2KernelsBuilt() { return true; }

#else

const SpanKernel Sse2SpanKernels[32] = {};
bool Sse2KernelsBuilt() { return false; }

#endif
