// The fused loops of the rectangle loops: pixels taken from the texel
// through the channel stages, the alpha test, the depth test against one
// depth (with its write) and the blend, all in registers, four at a time
// (SSE2) or eight (AVX2, where the processor has it).  The formulas are
// those of RunStages, AlphaTest, DepthStencil and BlendSpan, lane for lane;
// a test compares the loops with them.
#include <immintrin.h>

#include <cstring>

#include "platform/d3d/div255.h"
#include "platform/d3d/rect_loops.h"

namespace d3d {
namespace {

// ---------------------------------------------------------------------------
// SSE2, four pixels.

inline __m128i BroadcastAlpha(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

inline __m128i Select(__m128i m, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }

template <bool Identity>
inline __m128i Stages(const FusedSpan& k, __m128i t) {
  t = _mm_or_si128(t, _mm_set1_epi32(int(k.opaque)));
  if constexpr (!Identity) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i mul = _mm_load_si128(reinterpret_cast<const __m128i*>(k.mul));
    const __m128i add = _mm_load_si128(reinterpret_cast<const __m128i*>(k.add));
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), mul), add);
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), mul), add);
    t = _mm_packus_epi16(Div255x8(lo), Div255x8(hi));
  }
  return _mm_xor_si128(t, _mm_set1_epi32(int(k.flip)));
}

template <BlendKind K>
inline __m128i Blend(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  if constexpr (K == BlendKind::Copy) {
    return s;
  } else if constexpr (K == BlendKind::Over) {
    const __m128i k255 = _mm_set1_epi16(255);
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i alo = BroadcastAlpha(slo), ahi = BroadcastAlpha(shi);
    const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(slo, alo),
                                     _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(k255, alo)));
    const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(shi, ahi),
                                     _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), _mm_sub_epi16(k255, ahi)));
    return _mm_packus_epi16(Div255x8(lo), Div255x8(hi));
  } else {  // AddAlpha: d + s x alpha, saturated
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i lo = Div255x8(_mm_mullo_epi16(slo, BroadcastAlpha(slo)));
    const __m128i hi = Div255x8(_mm_mullo_epi16(shi, BroadcastAlpha(shi)));
    return _mm_adds_epu8(d, _mm_packus_epi16(lo, hi));
  }
}

template <BlendKind K, bool AlphaTest, bool Depth, bool DepthWrite, bool Identity>
inline void Four(const FusedSpan& k, const uint32_t* texel, float* depth, uint32_t* dst) {
  const __m128i c = Stages<Identity>(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel)));
  const __m128i alpha = _mm_srli_epi32(c, 24);
  __m128i tested = _mm_set1_epi32(-1);
  if constexpr (AlphaTest) {
    const __m128i ref = _mm_set1_epi32(k.alphaRef);
    tested = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(alpha, ref), _mm_set1_epi32(k.alphaLess)),
                     _mm_and_si128(_mm_cmpeq_epi32(alpha, ref), _mm_set1_epi32(k.alphaEqual))),
        _mm_and_si128(_mm_cmpgt_epi32(alpha, ref), _mm_set1_epi32(k.alphaGreater)));
    if (_mm_movemask_epi8(tested) == 0) return;
  }
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  __m128 z = _mm_setzero_ps();
  if constexpr (Depth) z = _mm_loadu_ps(depth);
  const __m128 zk = _mm_set1_ps(k.z);
  // Opaque texels over anything give the texels.
  const bool opaque = K == BlendKind::Over && _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF;
  __m128i m = tested;
  if constexpr (Depth) {
    const __m128 pass =
        _mm_or_ps(_mm_or_ps(_mm_and_ps(_mm_cmplt_ps(zk, z), _mm_castsi128_ps(_mm_set1_epi32(k.depthLess))),
                            _mm_and_ps(_mm_cmpeq_ps(zk, z), _mm_castsi128_ps(_mm_set1_epi32(k.depthEqual)))),
                  _mm_and_ps(_mm_cmpgt_ps(zk, z), _mm_castsi128_ps(_mm_set1_epi32(k.depthGreater))));
    m = _mm_and_si128(m, _mm_castps_si128(pass));
    if constexpr (DepthWrite)
      z = _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(m), zk), _mm_andnot_ps(_mm_castsi128_ps(m), z));
  }
  const __m128i b = opaque ? c : Blend<K>(c, d);
  if constexpr (!AlphaTest && !Depth) d = b;
  else d = Select(m, b, d);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), d);
  if constexpr (Depth && DepthWrite) _mm_storeu_ps(depth, z);
}

template <BlendKind K, bool AlphaTest, bool Depth, bool DepthWrite, bool Identity>
void RowSse2(const FusedSpan& k, const uint32_t* texel, int n, float* depth, uint32_t* dst) {
  int i = 0;
  for (; i + 4 <= n; i += 4)
    Four<K, AlphaTest, Depth, DepthWrite, Identity>(k, texel + i, Depth ? depth + i : nullptr, dst + i);
  if (i < n) {
    // The last one to three pixels through a small buffer.
    alignas(16) uint32_t t[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0};
    alignas(16) float z[4] = {0, 0, 0, 0};
    const size_t m = size_t(n - i);
    std::memcpy(t, texel + i, m * 4);
    std::memcpy(c, dst + i, m * 4);
    if (Depth) std::memcpy(z, depth + i, m * 4);
    Four<K, AlphaTest, Depth, DepthWrite, Identity>(k, t, z, c);
    std::memcpy(dst + i, c, m * 4);
    if (Depth && DepthWrite) std::memcpy(depth + i, z, m * 4);
  }
}

template <BlendKind K, bool AlphaTest, bool Depth, bool DepthWrite, bool Identity>
void FusedSse2(const FusedSpan& span, const uint32_t* texel, ptrdiff_t texelStride, int n, int rows, float* depth,
               ptrdiff_t depthStride, uint32_t* dst, ptrdiff_t dstStride, bool) {
  const FusedSpan k = span;  // out of the stores' reach, as in the AVX2 loops
  for (int j = 0; j < rows; ++j, texel += texelStride, dst += dstStride, depth += Depth ? depthStride : 0)
    RowSse2<K, AlphaTest, Depth, DepthWrite, Identity>(k, texel, n, depth, dst);
}

// ---------------------------------------------------------------------------
// AVX2, eight pixels: the same formulas, on channel pairs (see PairLanes).

#if defined(__x86_64__) && defined(__GNUC__)
#define ZV_D3D_AVX2 1
#define AVX2 __attribute__((target("avx2")))

AVX2 inline __m256i Select8(__m256i m, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, m); }

// The alpha test on eight alphas: any function, or "at least", a > above
// (GREATER ref: above = ref; GREATEREQUAL ref: above = ref - 1).
template <int Alpha>
AVX2 inline __m256i AlphaPasses8(const FusedSpan& k, __m256i alpha) {
  if constexpr (Alpha == kAlphaAtLeast) {
    return _mm256_cmpgt_epi32(alpha, _mm256_set1_epi32(k.alphaAbove));
  } else {
    const __m256i ref = _mm256_set1_epi32(k.alphaRef);
    const __m256i gt = _mm256_cmpgt_epi32(alpha, ref), eq = _mm256_cmpeq_epi32(alpha, ref);
    const __m256i lt = _mm256_andnot_si256(_mm256_or_si256(gt, eq), _mm256_set1_epi32(-1));
    return _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(lt, _mm256_set1_epi32(k.alphaLess)),
                                           _mm256_and_si256(eq, _mm256_set1_epi32(k.alphaEqual))),
                           _mm256_and_si256(gt, _mm256_set1_epi32(k.alphaGreater)));
  }
}

// The depth test of the constant depth against eight depths.
template <int Depth>
AVX2 inline __m256 DepthPasses8(const FusedSpan& k, __m256 zk, __m256 z) {
  if constexpr (Depth == kDepthLessEqual) {
    return _mm256_cmp_ps(zk, z, _CMP_LE_OQ);
  } else {
    return _mm256_or_ps(
        _mm256_or_ps(_mm256_and_ps(_mm256_cmp_ps(zk, z, _CMP_LT_OQ), _mm256_castsi256_ps(_mm256_set1_epi32(k.depthLess))),
                     _mm256_and_ps(_mm256_cmp_ps(zk, z, _CMP_EQ_OQ), _mm256_castsi256_ps(_mm256_set1_epi32(k.depthEqual)))),
        _mm256_and_ps(_mm256_cmp_ps(zk, z, _CMP_GT_OQ), _mm256_castsi256_ps(_mm256_set1_epi32(k.depthGreater))));
  }
}

// The draw's constants in the lanes of the loops below.  A pixel's channels
// go in pairs, B and R in the 16-bit lanes of one register and G and A in
// those of another, each channel in the low byte of its lane: a mask and a
// shift split the pixels and a shift and an OR join them, where unpacking
// and packing would keep the processor's few shuffle units busy.
struct PairLanes {
  __m256i opaque, flip;                // the identity's texel ORs and flips
  __m256i mulBR, mulGA, addBR, addGA;  // the stages, ORs and flips folded in
  bool mayBeClear, mayBeOpaque;        // the stages can give alpha 0, alpha 255
};

AVX2 inline __m256i Pair8(uint32_t lo, uint32_t hi) { return _mm256_set1_epi32(int(lo | hi << 16)); }

AVX2 inline PairLanes PairLanesOf(const FusedSpan& k) {
  PairLanes p;
  p.opaque = _mm256_set1_epi32(int(k.opaque));
  p.flip = _mm256_set1_epi32(int(k.flip));
  // Each channel's Div255 (t x mul + add) ^ flip as one Div255 (t x mul' +
  // add'), every sum within 0..255 x 255 and the rounding's 128 added in
  // (the sum plus 128 stays within 16 bits):
  // - a channel the texture lacks reads 255: t x 0 + (255 mul + add);
  // - flipping all bits is 255 minus the channel, and 255 - Div255 (x) =
  //   Div255 (255 x 255 - x), x / 255 never being a half: t x -mul mod 2^16
  //   + (255 x 255 - add).
  uint32_t mul[4], add[4];
  for (int c = 0; c < 4; ++c) {
    mul[c] = k.mul[c], add[c] = k.add[c];
    if ((k.opaque >> (8 * c)) & 0xFF) add[c] += 255 * mul[c], mul[c] = 0;
    if ((k.flip >> (8 * c)) & 0xFF) mul[c] = (0x10000u - mul[c]) & 0xFFFF, add[c] = 255 * 255 - add[c];
    add[c] += 128;
  }
  p.mulBR = Pair8(mul[0], mul[2]);
  p.mulGA = Pair8(mul[1], mul[3]);
  p.addBR = Pair8(add[0], add[2]);
  p.addGA = Pair8(add[1], add[3]);
  // The stages' alpha rises with the texel's: its least and greatest.
  uint32_t least = Div255(k.add[3]), most = Div255(255u * k.mul[3] + k.add[3]);
  if (k.opaque >> 24) least = most;
  if (k.flip >> 24) {
    const uint32_t l = least;
    least = 255 - most, most = 255 - l;
  }
  p.mayBeClear = least == 0;
  p.mayBeOpaque = most == 255;
  return p;
}

// The stages on eight texels, as B-R and G-A pairs.
AVX2 inline void StagePairs8(const PairLanes& p, __m256i t, __m256i* br, __m256i* ga) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF), k257 = _mm256_set1_epi16(257);
  *br = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(t, low), p.mulBR), p.addBR), k257);
  *ga = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(t, 8), p.mulGA), p.addGA), k257);
}

AVX2 inline __m256i JoinPairs8(__m256i br, __m256i ga) { return _mm256_or_si256(br, _mm256_slli_epi16(ga, 8)); }

// The stages' eight alphas, from whole pixels or from the G-A pairs.
template <bool Identity>
AVX2 inline __m256i Alphas8(__m256i c, __m256i ga) {
  return Identity ? _mm256_srli_epi32(c, 24) : _mm256_srli_epi32(ga, 16);
}

// "Over" and "add" of source pairs onto eight target pixels.
template <BlendKind K>
AVX2 inline __m256i BlendPairs8(__m256i br, __m256i ga, __m256i d) {
  const __m256i low = _mm256_set1_epi32(0x00FF00FF), k257 = _mm256_set1_epi16(257), k128 = _mm256_set1_epi16(128);
  // Each pixel's alpha in both its lanes, from byte 2 of its G-A pair.
  const __m256i spread = _mm256_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1,  //
                                          2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1);
  const __m256i a = _mm256_shuffle_epi8(ga, spread);
  __m256i lo, hi;
  if constexpr (K == BlendKind::Over) {
    const __m256i inv = _mm256_xor_si256(a, low);  // 255 - a
    lo = _mm256_add_epi16(_mm256_mullo_epi16(br, a), _mm256_mullo_epi16(_mm256_and_si256(d, low), inv));
    hi = _mm256_add_epi16(_mm256_mullo_epi16(ga, a), _mm256_mullo_epi16(_mm256_srli_epi16(d, 8), inv));
  } else {
    lo = _mm256_mullo_epi16(br, a);
    hi = _mm256_mullo_epi16(ga, a);
  }
  lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, k128), k257);
  hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, k128), k257);
  const __m256i s = JoinPairs8(lo, hi);
  if constexpr (K == BlendKind::Over) return s;
  else return _mm256_adds_epu8(d, s);  // d + s x alpha, saturated
}

// Eight pixels, or the first m of them (`Part`: the texels are read masked;
// the target and depth too unless `room` says eight of them lie in the row,
// then the lanes past m are written back as they were read).
template <BlendKind K, int Alpha, int Depth, bool Write, bool Identity, bool Part>
AVX2 inline void Eight(const FusedSpan& k, const PairLanes& p, const uint32_t* texel, float* depth, uint32_t* dst,
                       __m256i valid, bool room) {
  __m256i t;
  if constexpr (Part) t = _mm256_maskload_epi32(reinterpret_cast<const int*>(texel), valid);
  else t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texel));
  // The stages' colours: whole pixels when they are the texels, else pairs.
  __m256i br = _mm256_setzero_si256(), ga = br, c = br;
  if constexpr (Identity) c = _mm256_xor_si256(_mm256_or_si256(t, p.opaque), p.flip);
  else StagePairs8(p, t, &br, &ga);
  __m256i m = Part ? valid : _mm256_set1_epi32(-1);
  if constexpr (Alpha != kAlphaNone) {
    const __m256i passes = AlphaPasses8<Alpha>(k, Alphas8<Identity>(c, ga));
    m = Part ? _mm256_and_si256(m, passes) : passes;
    if (_mm256_testz_si256(m, m)) return;
  }
  const bool masked = Part && !room;
  __m256i d;
  if (masked) d = _mm256_maskload_epi32(reinterpret_cast<const int*>(dst), valid);
  else d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
  if constexpr (Depth == kDepthWriteOnly) {
    // The test passes everywhere: the depth is written wherever the pixel is.
    const __m256 zk = _mm256_set1_ps(k.z);
    if (masked) {
      _mm256_maskstore_ps(depth, valid, _mm256_blendv_ps(_mm256_maskload_ps(depth, valid), zk, _mm256_castsi256_ps(m)));
    } else if (_mm256_movemask_ps(_mm256_castsi256_ps(m)) == 0xFF) {
      _mm256_storeu_ps(depth, zk);
    } else {
      _mm256_storeu_ps(depth, _mm256_blendv_ps(_mm256_loadu_ps(depth), zk, _mm256_castsi256_ps(m)));
    }
  } else if constexpr (Depth != kDepthNone) {
    __m256 z;
    if (masked) z = _mm256_maskload_ps(depth, valid);
    else z = _mm256_loadu_ps(depth);
    const __m256 zk = _mm256_set1_ps(k.z);
    m = _mm256_and_si256(m, _mm256_castps_si256(DepthPasses8<Depth>(k, zk, z)));
    if constexpr (Write) {
      z = _mm256_blendv_ps(z, zk, _mm256_castsi256_ps(m));
      if (masked) _mm256_maskstore_ps(depth, valid, z);
      else _mm256_storeu_ps(depth, z);
    }
  }
  __m256i b;
  if constexpr (K == BlendKind::Copy) {
    b = Identity ? c : JoinPairs8(br, ga);
  } else {
    // Clear texels over anything leave it (the alpha test aside, which
    // already took them out or kept them); opaque ones over anything give
    // the texels.  Each check only where the stages can give such alphas.
    if (p.mayBeClear &&
        _mm256_testz_si256(Identity ? c : ga, _mm256_set1_epi32(Identity ? int(0xFF000000u) : 0x00FF0000)))
      return;
    if (K == BlendKind::Over && p.mayBeOpaque &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(Alphas8<Identity>(c, ga), _mm256_set1_epi32(255))) == -1) {
      b = Identity ? c : JoinPairs8(br, ga);
    } else {
      if constexpr (Identity) {
        br = _mm256_and_si256(c, _mm256_set1_epi32(0x00FF00FF));
        ga = _mm256_srli_epi16(c, 8);
      }
      b = BlendPairs8<K>(br, ga, d);
    }
  }
  if constexpr (Alpha == kAlphaNone && Depth == kDepthNone && !Part) d = b;
  else d = Select8(m, b, d);
  if (masked) _mm256_maskstore_epi32(reinterpret_cast<int*>(dst), valid, d);
  else _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), d);
}

template <BlendKind K, int Alpha, int Depth, bool Write, bool Identity>
AVX2 void FusedAvx2(const FusedSpan& span, const uint32_t* texel, ptrdiff_t texelStride, int n, int rows, float* depth,
                    ptrdiff_t depthStride, uint32_t* dst, ptrdiff_t dstStride, bool room) {
  // Copies the target's stores cannot reach: their constants stay in
  // registers across the loop instead of being read again for every eight.
  const FusedSpan k = span;
  const PairLanes p = PairLanesOf(span);
  const __m256i all = _mm256_set1_epi32(-1);
  const int whole = n & ~7;
  const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - whole), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  constexpr bool kDepth = Depth != kDepthNone;
  for (int j = 0; j < rows; ++j, texel += texelStride, dst += dstStride, depth += kDepth ? depthStride : 0) {
    // The target and depth rows a few rows down, asked for before they are
    // needed (rows lie a pitch apart, out of the prefetchers' sight).
    if (j + 4 < rows) {
      _mm_prefetch(reinterpret_cast<const char*>(dst + 4 * dstStride), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(dst + 4 * dstStride + n - 1), _MM_HINT_T0);
      if constexpr (kDepth) {
        _mm_prefetch(reinterpret_cast<const char*>(depth + 4 * depthStride), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(depth + 4 * depthStride + n - 1), _MM_HINT_T0);
      }
    }
    for (int i = 0; i < whole; i += 8)
      Eight<K, Alpha, Depth, Write, Identity, false>(k, p, texel + i, kDepth ? depth + i : nullptr, dst + i, all, true);
    if (whole < n)
      Eight<K, Alpha, Depth, Write, Identity, true>(k, p, texel + whole, kDepth ? depth + whole : nullptr, dst + whole,
                                                    valid, room);
  }
}
#undef AVX2
#endif

// ---------------------------------------------------------------------------
// Picking a loop once per draw.

template <BlendKind K, bool I>
FusedLoop PickSse2(bool alphaTest, bool depth, bool write) {
  if (!depth) return alphaTest ? FusedSse2<K, true, false, false, I> : FusedSse2<K, false, false, false, I>;
  if (write) return alphaTest ? FusedSse2<K, true, true, true, I> : FusedSse2<K, false, true, true, I>;
  return alphaTest ? FusedSse2<K, true, true, false, I> : FusedSse2<K, false, true, false, I>;
}

#ifdef ZV_D3D_AVX2
template <BlendKind K, int A, bool I>
FusedLoop PickAvx2Depth(int depth, bool write) {
  switch (depth) {
    case kDepthNone: return FusedAvx2<K, A, kDepthNone, false, I>;
    case kDepthLessEqual: return write ? FusedAvx2<K, A, kDepthLessEqual, true, I> : FusedAvx2<K, A, kDepthLessEqual, false, I>;
    case kDepthWriteOnly: return FusedAvx2<K, A, kDepthWriteOnly, true, I>;
    default: return write ? FusedAvx2<K, A, kDepthAny, true, I> : FusedAvx2<K, A, kDepthAny, false, I>;
  }
}

template <BlendKind K, bool I>
FusedLoop PickAvx2(int alpha, int depth, bool write) {
  switch (alpha) {
    case kAlphaNone: return PickAvx2Depth<K, kAlphaNone, I>(depth, write);
    case kAlphaAtLeast: return PickAvx2Depth<K, kAlphaAtLeast, I>(depth, write);
    default: return PickAvx2Depth<K, kAlphaAny, I>(depth, write);
  }
}
#endif

template <BlendKind K>
FusedLoop PickFor(int alpha, int depth, bool write, bool identity) {
#ifdef ZV_D3D_AVX2
  if (CpuHasAvx2()) return identity ? PickAvx2<K, true>(alpha, depth, write) : PickAvx2<K, false>(alpha, depth, write);
#endif
  // The SSE2 loops test a depth that cannot fail too: the same bits.
  return identity ? PickSse2<K, true>(alpha != kAlphaNone, depth != kDepthNone, write)
                  : PickSse2<K, false>(alpha != kAlphaNone, depth != kDepthNone, write);
}

// The outcomes a comparison passes on: less, equal, greater.
void Outcomes(uint32_t func, int32_t out[3]) {
  bool o[3];
  switch (func) {
    case D3DCMP_NEVER: o[0] = o[1] = o[2] = false; break;
    case D3DCMP_LESS: o[0] = true, o[1] = o[2] = false; break;
    case D3DCMP_EQUAL: o[1] = true, o[0] = o[2] = false; break;
    case D3DCMP_LESSEQUAL: o[0] = o[1] = true, o[2] = false; break;
    case D3DCMP_GREATER: o[2] = true, o[0] = o[1] = false; break;
    case D3DCMP_NOTEQUAL: o[0] = o[2] = true, o[1] = false; break;
    case D3DCMP_GREATEREQUAL: o[1] = o[2] = true, o[0] = false; break;
    default: o[0] = o[1] = o[2] = true; break;
  }
  for (int i = 0; i < 3; ++i) out[i] = o[i] ? -1 : 0;
}

}  // namespace

void MakeFusedSpan(const FragmentSetup& f, const ChannelStages& c, float z, FusedSpan* out) {
  for (int i = 0; i < 16; ++i) out->mul[i] = c.mul[i & 3], out->add[i] = c.add[i & 3];
  out->opaque = c.opaque;
  out->flip = c.flip;
  out->identity = c.mul[0] == 255 && c.mul[1] == 255 && c.mul[2] == 255 && c.mul[3] == 255 &&
                  (c.add[0] | c.add[1] | c.add[2] | c.add[3]) == 0;
  out->alphaRef = int32_t(f.alphaRef & 0xFF);
  out->alphaAbove = f.alphaFunc == D3DCMP_GREATER ? out->alphaRef : out->alphaRef - 1;
  int32_t a[3], d[3];
  Outcomes(f.alphaFunc, a);
  Outcomes(f.depthFunc, d);
  out->alphaLess = a[0], out->alphaEqual = a[1], out->alphaGreater = a[2];
  out->depthLess = d[0], out->depthEqual = d[1], out->depthGreater = d[2];
  out->z = z;
}

FusedLoop PickFusedLoop(const FragmentSetup& f, bool alphaTest, DepthUse depth, bool identity) {
  if (f.writeMask != 0xFFFFFFFFu) return nullptr;
  // The engine's alpha tests (GREATER, GREATEREQUAL) and depth test
  // (LESSEQUAL) have loops of their own.
  const int alpha = !alphaTest                             ? kAlphaNone
                    : f.alphaFunc == D3DCMP_GREATER || f.alphaFunc == D3DCMP_GREATEREQUAL ? kAlphaAtLeast
                                                           : kAlphaAny;
  const bool write = depth != DepthUse::None && f.depthWrite;
  const int test = depth == DepthUse::None                                ? kDepthNone
                   : depth == DepthUse::WriteOnly                         ? (write ? kDepthWriteOnly : kDepthNone)
                   : f.depthFunc == D3DCMP_LESSEQUAL                      ? kDepthLessEqual
                                                                          : kDepthAny;
  switch (KindOf(f)) {
    case BlendKind::Copy: return PickFor<BlendKind::Copy>(alpha, test, write, identity);
    case BlendKind::Over: return PickFor<BlendKind::Over>(alpha, test, write, identity);
    case BlendKind::AddAlpha: return PickFor<BlendKind::AddAlpha>(alpha, test, write, identity);
    default: return nullptr;
  }
}

}  // namespace d3d
