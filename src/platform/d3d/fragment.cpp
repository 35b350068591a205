// Alpha test, depth and stencil, and blending onto the target.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d/div255.h"
#include "platform/d3d/pipeline.h"

namespace d3d {
namespace {

// Runs shaded pixels through the last stages before the target. AlphaTest and DepthStencil clear
// bytes in a shared mask, so they have to run before BlendSpan, which reads that mask and writes
// the surviving colours. WithCompare turns the comparison function into a template argument, so
// the pixel loops do not branch on it. KindOf sorts the blend state into kinds: BlendSpan has
// vector loops for copy, "over" and source-alpha add under a full write mask, and passes other
// states to BlendSpanScalar.
template <uint32_t Func, typename T>
inline bool Compare(T a, T b) {
  if constexpr (Func == D3DCMP_NEVER) return false;
  else if constexpr (Func == D3DCMP_LESS) return a < b;
  else if constexpr (Func == D3DCMP_EQUAL) return a == b;
  else if constexpr (Func == D3DCMP_LESSEQUAL) return a <= b;
  else if constexpr (Func == D3DCMP_GREATER) return a > b;
  else if constexpr (Func == D3DCMP_NOTEQUAL) return a != b;
  else if constexpr (Func == D3DCMP_GREATEREQUAL) return a >= b;
  else return true;
}

// Changes the bytes marked in `select`, in place. DepthStencil calls it three times with
// selections that do not overlap, so one pixel takes at most one operation.
void StencilOp(uint32_t op, uint8_t ref, uint8_t wmask, const uint8_t* select, int n, uint8_t* s) {
  if (op == D3DSTENCILOP_KEEP) return;
  for (int i = 0; i < n; ++i) {
    if (!select[i]) continue;
    const uint8_t old = s[i];
    uint8_t v;
    switch (op) {  // one of eight, the same for the whole run
      case D3DSTENCILOP_ZERO: v = 0; break;
      case D3DSTENCILOP_REPLACE: v = ref; break;
      case D3DSTENCILOP_INCRSAT: v = old == 255 ? 255 : uint8_t(old + 1); break;
      case D3DSTENCILOP_DECRSAT: v = old == 0 ? 0 : uint8_t(old - 1); break;
      case D3DSTENCILOP_INVERT: v = uint8_t(~old); break;
      // Unlike the saturating pair above, the cast wraps: 255 + 1 becomes 0, and in the next case
      // 0 - 1 becomes 255.
      case D3DSTENCILOP_INCR: v = uint8_t(old + 1); break;
      case D3DSTENCILOP_DECR: v = uint8_t(old - 1); break;
      default: v = old; break;
    }
    // Bits outside the write mask keep their old value: old 0xA5, new 0x3C and mask 0x0F give 0xA0
    // | 0x0C = 0xAC.
    s[i] = uint8_t((old & ~wmask) | (v & wmask));
  }
}

// The blend factor of one channel: `sh` picks the channel, `alphaSh` is 24.
inline uint32_t Factor(uint32_t f, uint32_t src, uint32_t dst, uint32_t constant, int sh) {
  // Factors run from 0 to 255, standing for 0 to 1. Colour factors follow the channel at `sh`;
  // alpha factors are the same for all four channels.
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return (src >> sh) & 0xFF;
    case D3DBLEND_INVSRCCOLOR: return 255 - ((src >> sh) & 0xFF);
    case D3DBLEND_SRCALPHA: return src >> 24;
    case D3DBLEND_INVSRCALPHA: return 255 - (src >> 24);
    case D3DBLEND_DESTALPHA: return dst >> 24;
    case D3DBLEND_INVDESTALPHA: return 255 - (dst >> 24);
    case D3DBLEND_DESTCOLOR: return (dst >> sh) & 0xFF;
    case D3DBLEND_INVDESTCOLOR: return 255 - ((dst >> sh) & 0xFF);
    case D3DBLEND_SRCALPHASAT:
      // Source alpha 200 over target alpha 100 gives min(200, 155) = 155 for the colours, while
      // the alpha channel takes the full 255.
      return sh == 24 ? 255 : std::min(src >> 24, 255 - (dst >> 24));
    case D3DBLEND_BLENDFACTOR: return (constant >> sh) & 0xFF;
    case D3DBLEND_INVBLENDFACTOR: return 255 - ((constant >> sh) & 0xFF);
    // An unknown factor drops its term from the sum.
    default: return 0;
  }
}

inline uint32_t BlendPixel(const FragmentSetup& f, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int sh = 0; sh < 32; sh += 8) {
    const uint32_t cs = (s >> sh) & 0xFF, cd = (d >> sh) & 0xFF;
    uint32_t v;
    // Minimum and maximum compare the raw channels and ignore both blend factors.
    switch (f.blendOp) {
      case D3DBLENDOP_MIN: v = std::min(cs, cd); break;
      case D3DBLENDOP_MAX: v = std::max(cs, cd); break;
      default: {
        // Signed, because the subtracting operations can go below zero. Each product is at most
        // 255 * 255 = 65025, so the sum fits easily.
        const int ts = int(cs * Factor(f.srcBlend, s, d, f.blendFactor, sh));
        const int td = int(cd * Factor(f.destBlend, s, d, f.blendFactor, sh));
        const int t = f.blendOp == D3DBLENDOP_SUBTRACT ? ts - td : f.blendOp == D3DBLENDOP_REVSUBTRACT ? td - ts : ts + td;
        // Negative results must become 0 before the cast to unsigned, or they would turn into huge
        // values. Sums can pass full scale: 200 and 100, both with factor 255, add up to 76500,
        // about 300 after the division, and are capped at 255.
        v = t <= 0 ? 0 : std::min<uint32_t>(255, Div255(uint32_t(t)));
      }
    }
    r |= v << sh;
  }
  return r;
}

}  // namespace

// With blending off the factors are not looked at. Callers rely on the answer to choose a loop, so
// a state may be given a special kind only if that loop computes the same formula.
BlendKind KindOf(const FragmentSetup& f) {
  if (!f.blend) return BlendKind::Copy;
  if (f.blendOp == D3DBLENDOP_ADD && f.srcBlend == D3DBLEND_SRCALPHA) {
    if (f.destBlend == D3DBLEND_INVSRCALPHA) return BlendKind::Over;
    if (f.destBlend == D3DBLEND_ONE) return BlendKind::AddAlpha;
  }
  // One times the source plus zero times the target is the source itself, so this enabled blend
  // can use the copy loops.
  if (f.blendOp == D3DBLENDOP_ADD && f.srcBlend == D3DBLEND_ONE && f.destBlend == D3DBLEND_ZERO) return BlendKind::Copy;
  return BlendKind::General;
}

namespace {

// Four mask bytes as four 32-bit lanes of all ones or zeros.
inline __m128i MaskLanes(const uint8_t* mask) {
  uint32_t m4;
  // Reads exactly four bytes through memcpy, since the mask pointer need not be aligned. Callers
  // must have four mask bytes left.
  std::memcpy(&m4, mask, 4);
  __m128i m = _mm_cvtsi32_si128(int(m4));
  // Two unpacks repeat each byte across its own lane: 1 becomes 0x01010101. Keeping the low byte
  // and comparing it with zero then gives all ones for a nonzero byte of whatever value.
  m = _mm_unpacklo_epi8(m, m);
  m = _mm_unpacklo_epi16(m, m);
  return _mm_cmpgt_epi32(_mm_and_si128(m, _mm_set1_epi32(0xFF)), _mm_setzero_si128());
}

inline __m128i BroadcastAlpha(__m128i x) {
  // Expects two pixels widened to 16 bits a channel. Word 3 of each half is that pixel's alpha,
  // copied over its four words.
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// s * a + d * (255 - a), all four channels, four pixels.
inline __m128i Over4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
  __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
  __m128i dlo = _mm_unpacklo_epi8(d, zero), dhi = _mm_unpackhi_epi8(d, zero);
  __m128i alo = BroadcastAlpha(slo), ahi = BroadcastAlpha(shi);
  // The weights add up to 255, so the sum stays within 65025 and fits an unsigned 16-bit word.
  // With s = 200, d = 100 and a = 128 it is 25600 + 12700 = 38300, which divides to 150.
  __m128i lo = _mm_add_epi16(_mm_mullo_epi16(slo, alo), _mm_mullo_epi16(dlo, _mm_sub_epi16(k255, alo)));
  __m128i hi = _mm_add_epi16(_mm_mullo_epi16(shi, ahi), _mm_mullo_epi16(dhi, _mm_sub_epi16(k255, ahi)));
  return _mm_packus_epi16(Div255x8(lo), Div255x8(hi));
}

// d + s * a, saturated.
inline __m128i AddAlpha4(__m128i s, __m128i d) {
  const __m128i zero = _mm_setzero_si128();
  __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
  // Dividing before the add keeps the words in range and leaves the clamp to the saturating byte
  // add: s = 200 at a = 128 gives 100, and 100 + 200 stops at 255.
  __m128i lo = Div255x8(_mm_mullo_epi16(slo, BroadcastAlpha(slo)));
  __m128i hi = Div255x8(_mm_mullo_epi16(shi, BroadcastAlpha(shi)));
  return _mm_adds_epu8(d, _mm_packus_epi16(lo, hi));
}

#if defined(__x86_64__) || defined(__i386__)
#define ZV_HAVE_AVX2_PATH 1
// Straight-alpha "over" of n pixels without a mask, eight at a time.
__attribute__((target("avx2"))) int OverAvx2(const uint32_t* color, int n, uint32_t* dst) {
  const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255),
                alphaBits = _mm256_set1_epi32(int(0xFF000000u));
  // The byte shuffle works within 128-bit halves, so the pattern appears twice: bytes 6 and 7 hold
  // the first pixel's alpha word, 14 and 15 the second's.
  const __m256i alphaShuffle = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6,
                                                7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(color + i));
    const __m256i sa = _mm256_and_si256(s, alphaBits);
    const int opaque = _mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alphaBits));
    __m256i* dp = reinterpret_cast<__m256i*>(dst + i);
    // All 32 mask bits set means eight opaque pixels, which replace the target without it being
    // read.
    if (opaque == -1) {
      _mm256_storeu_si256(dp, s);
      continue;
    }
    const __m256i transparent = _mm256_cmpeq_epi32(sa, zero);
    const int clear = _mm256_movemask_epi8(transparent);
    if (clear == -1) continue;
    const __m256i d = _mm256_loadu_si256(dp);
    // Unpacking and the later packing both work within 128-bit halves, so the pixels come out in
    // their original order.
    __m256i slo = _mm256_unpacklo_epi8(s, zero), shi = _mm256_unpackhi_epi8(s, zero);
    __m256i dlo = _mm256_unpacklo_epi8(d, zero), dhi = _mm256_unpackhi_epi8(d, zero);
    __m256i alo = _mm256_shuffle_epi8(slo, alphaShuffle), ahi = _mm256_shuffle_epi8(shi, alphaShuffle);
    const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(slo, alo), _mm256_mullo_epi16(dlo, _mm256_sub_epi16(k255, alo)));
    const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(shi, ahi), _mm256_mullo_epi16(dhi, _mm256_sub_epi16(k255, ahi)));
    _mm256_storeu_si256(dp, _mm256_packus_epi16(Div255x16(lo), Div255x16(hi)));
  }
  return i;
}

#endif

}  // namespace

bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  // The processor is asked once; the switch is read on every call, so changing it takes effect at
  // once.
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes && !Switches().sse2Only;
#else
  return false;
#endif
}

void AlphaTest(const FragmentSetup& f, const uint32_t* color, int n, uint8_t* mask) {
  // The reference is cut to eight bits to match the alpha byte. The loop clears mask bytes and
  // never sets one, so the caller must fill the mask first.
  const uint32_t ref = f.alphaRef & 0xFF;
  WithCompare(f.alphaFunc, [&]<uint32_t F>() {
    for (int i = 0; i < n; ++i)
      if (!Compare<F>(color[i] >> 24, ref)) mask[i] = 0;
  });
}

// With stencil on, `n` must not exceed kChunk, the size of the local arrays. A pixel whose mask
// byte is already zero changes neither buffer.
void DepthStencil(const FragmentSetup& f, const float* z, float* depth, uint8_t* stencil, int n, uint8_t* mask) {
  if (!f.stencil) {
    const bool write = f.depthWrite;
    WithCompare(f.depthFunc, [&]<uint32_t F>() {
      for (int i = 0; i < n; ++i) {
        if (!mask[i]) continue;
        if (Compare<F>(z[i], depth[i])) {
          if (write) depth[i] = z[i];
        } else {
          mask[i] = 0;
        }
      }
    });
    return;
  }
  // Stencil first, then depth on the survivors; the three operations run on
  // the pixels each outcome selected.
  uint8_t sfail[kChunk], zfail[kChunk], pass[kChunk];
  const uint8_t ref = uint8_t(f.stencilRef), sm = uint8_t(f.stencilMask), wm = uint8_t(f.stencilWriteMask);
  WithCompare(f.stencilFunc, [&]<uint32_t F>() {
    for (int i = 0; i < n; ++i) {
      // The reference stands on the left, and both sides go through the read mask: reference 0x13,
      // stored 0x05 and mask 0x0F compare 3 with 5, so LESS passes.
      const bool ok = Compare<F>(uint8_t(ref & sm), uint8_t(stencil[i] & sm));
      sfail[i] = mask[i] && !ok;
      pass[i] = mask[i] && ok;
    }
  });
  if (f.depthTest) {
    WithCompare(f.depthFunc, [&]<uint32_t F>() {
      for (int i = 0; i < n; ++i) {
        // A depth failure moves the pixel from `pass` to `zfail`, which keeps the three selections
        // apart.
        zfail[i] = pass[i] && !Compare<F>(z[i], depth[i]);
        if (zfail[i]) pass[i] = 0;
      }
    });
  } else {
    std::fill(zfail, zfail + n, 0);
  }
  // The stencil is updated after both tests are decided, so the comparisons above saw the old
  // values.
  StencilOp(f.stencilFail, ref, wm, sfail, n, stencil);
  StencilOp(f.stencilZFail, ref, wm, zfail, n, stencil);
  StencilOp(f.stencilPass, ref, wm, pass, n, stencil);
  for (int i = 0; i < n; ++i) {
    // Depth is written only when the depth test is on as well, whatever the write flag says.
    if (pass[i] && f.depthTest && f.depthWrite) depth[i] = z[i];
    mask[i] = pass[i];
  }
}

// Handles every blend kind and write mask, one pixel at a time; a null mask means all pixels are
// drawn.
void BlendSpanScalar(const FragmentSetup& f, const uint32_t* color, const uint8_t* mask, int n, uint32_t* dst) {
  const uint32_t wm = f.writeMask;
  const BlendKind kind = KindOf(f);
  for (int i = 0; i < n; ++i) {
    if (mask && !mask[i]) continue;
    const uint32_t s = color[i], d = dst[i];
    uint32_t r;
    if (kind == BlendKind::Copy) {
      r = s;
    } else if (kind == BlendKind::Over) {
      const uint32_t a = s >> 24;
      r = 0;
      for (int sh = 0; sh < 32; sh += 8)
        r |= Div255(((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a)) << sh;
    } else {
      r = BlendPixel(f, s, d);
    }
    // A write mask of 0x00FFFFFF takes the new colours and keeps the target's alpha.
    dst[i] = (r & wm) | (d & ~wm);
  }
}

void BlendSpan(const FragmentSetup& f, const uint32_t* color, const uint8_t* mask, int n, uint32_t* dst) {
  const BlendKind kind = KindOf(f);
  // The loops below store whole pixels and know nothing of a partial write mask.
  if (f.writeMask != 0xFFFFFFFFu || kind == BlendKind::General) {
    BlendSpanScalar(f, color, mask, n, dst);
    return;
  }
  int i = 0;
  if (kind == BlendKind::Copy) {
    if (!mask) {
      std::memcpy(dst, color, size_t(n) * 4);
      return;
    }
    for (; i + 4 <= n; i += 4) {
      const __m128i m = MaskLanes(mask + i);
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
      // Lanes with a zero mask get their old target value written back.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_and_si128(m, s), _mm_andnot_si128(m, d)));
    }
  } else if (kind == BlendKind::Over) {
    const __m128i alphaBits = _mm_set1_epi32(int(0xFF000000u));
#ifdef ZV_HAVE_AVX2_PATH
    // Takes the groups of eight; the loop below goes on from `i` in fours.
    if (!mask && CpuHasAvx2()) i = OverAvx2(color, n, dst);
#endif
    if (!mask) {
      for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i));
        const __m128i sa = _mm_and_si128(s, alphaBits);
        __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaBits)) == 0xFFFF) {
          _mm_storeu_si128(dp, s);
          continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, _mm_setzero_si128())) == 0xFFFF) continue;
        _mm_storeu_si128(dp, Over4(s, _mm_loadu_si128(dp)));
      }
      if (i < n) {  // the last one to three pixels through a small buffer
        // The padding keeps the vector code from touching memory past the row's end; only the real
        // pixels are copied back.
        alignas(16) uint32_t sb[4] = {0, 0, 0, 0}, db[4] = {0, 0, 0, 0};
        std::memcpy(sb, color + i, size_t(n - i) * 4);
        std::memcpy(db, dst + i, size_t(n - i) * 4);
        _mm_store_si128(reinterpret_cast<__m128i*>(db),
                        Over4(_mm_load_si128(reinterpret_cast<const __m128i*>(sb)),
                              _mm_load_si128(reinterpret_cast<const __m128i*>(db))));
        std::memcpy(dst + i, db, size_t(n - i) * 4);
        return;
      }
    }
    for (; i + 4 <= n; i += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i));
      const __m128i sa = _mm_and_si128(s, alphaBits);
      __m128i m = mask ? MaskLanes(mask + i) : _mm_set1_epi32(-1);
      // Four transparent pixels leave the target alone; four opaque ones
      // replace it.
      const __m128i transparent = _mm_cmpeq_epi32(sa, _mm_setzero_si128());
      // Transparent pixels leave the mask too, so a group with nothing to draw is skipped before
      // the target is read.
      m = _mm_andnot_si128(transparent, m);
      if (_mm_movemask_epi8(m) == 0) continue;
      __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
      const __m128i d = _mm_loadu_si128(dp);
      __m128i r;
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(sa, alphaBits)) == 0xFFFF)
        r = s;
      else
        r = Over4(s, d);
      _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(m, r), _mm_andnot_si128(m, d)));
    }
  } else {  // AddAlpha
    for (; i + 4 <= n; i += 4) {
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(color + i));
      const __m128i m = mask ? MaskLanes(mask + i) : _mm_set1_epi32(-1);
      __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
      const __m128i d = _mm_loadu_si128(dp);
      _mm_storeu_si128(dp, _mm_or_si128(_mm_and_si128(m, AddAlpha4(s, d)), _mm_andnot_si128(m, d)));
    }
  }
  // Up to three pixels are left. The pointers move on by `i`, and a null mask must stay null
  // rather than be offset.
  if (i < n) {
    if (kind == BlendKind::AddAlpha) {
      for (; i < n; ++i) {
        if (mask && !mask[i]) continue;
        dst[i] = BlendPixel(f, color[i], dst[i]);
      }
    } else {
      BlendSpanScalar(f, color + i, mask ? mask + i : nullptr, n - i, dst + i);
    }
  }
}

}  // namespace d3d
