// The fused loops of the rectangle loops: four pixels at a time from the
// texel through the channel stages, the alpha test, the depth test against
// one depth (with its write) and the blend, all in registers.  The formulas
// are those of RunStages, AlphaTest, DepthStencil and BlendSpan; a test
// compares the loops with them.
#include <cstring>

#include "platform/d3d/rect_loops.h"

namespace d3d {
namespace {

inline __m128i Div255x8(__m128i t) {
  return _mm_mulhi_epu16(_mm_add_epi16(t, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

inline __m128i BroadcastAlpha(__m128i x) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// The channel stages on four texels.
inline __m128i Stages(const FusedSpan& k, __m128i t) {
  const __m128i zero = _mm_setzero_si128();
  t = _mm_or_si128(t, k.opaque);
  __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), k.mul), k.add);
  __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), k.mul), k.add);
  return _mm_xor_si128(_mm_packus_epi16(Div255x8(lo), Div255x8(hi)), k.flip);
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

inline __m128i Select(__m128i m, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }

// Four pixels, all passes.
template <BlendKind K, bool AlphaTest, bool Depth, bool DepthWrite, int Passes>
inline void Four(const FusedSpan& k, const uint32_t* texel, float* depth, uint32_t* dst) {
  const __m128i c = Stages(k, _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel)));
  __m128i tested = _mm_set1_epi32(-1);
  if constexpr (AlphaTest) {
    const __m128i a = _mm_srli_epi32(c, 24);
    tested = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_cmplt_epi32(a, k.alphaRef), k.alphaLess),
                                       _mm_and_si128(_mm_cmpeq_epi32(a, k.alphaRef), k.alphaEqual)),
                          _mm_and_si128(_mm_cmpgt_epi32(a, k.alphaRef), k.alphaGreater));
    if (_mm_movemask_epi8(tested) == 0) return;
  }
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst));
  __m128 z;
  if constexpr (Depth) z = _mm_loadu_ps(depth);
  for (int p = 0; p < Passes; ++p) {
    __m128i m = tested;
    if constexpr (Depth) {
      const __m128 pass = _mm_or_ps(_mm_or_ps(_mm_and_ps(_mm_cmplt_ps(k.z, z), k.depthLess),
                                              _mm_and_ps(_mm_cmpeq_ps(k.z, z), k.depthEqual)),
                                    _mm_and_ps(_mm_cmpgt_ps(k.z, z), k.depthGreater));
      m = _mm_and_si128(m, _mm_castps_si128(pass));
      if constexpr (DepthWrite) z = _mm_or_ps(_mm_and_ps(_mm_castsi128_ps(m), k.z), _mm_andnot_ps(_mm_castsi128_ps(m), z));
    }
    if constexpr (!AlphaTest && !Depth) d = Blend<K>(c, d);
    else d = Select(m, Blend<K>(c, d), d);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), d);
  if constexpr (Depth && DepthWrite) _mm_storeu_ps(depth, z);
}

template <BlendKind K, bool AlphaTest, bool Depth, bool DepthWrite, int Passes>
void Fused(const FusedSpan& k, const uint32_t* texel, int n, float* depth, uint32_t* dst) {
  int i = 0;
  for (; i + 4 <= n; i += 4) Four<K, AlphaTest, Depth, DepthWrite, Passes>(k, texel + i, depth + i, dst + i);
  if (i < n) {
    // The last one to three pixels through a small buffer.
    alignas(16) uint32_t t[4] = {0, 0, 0, 0}, c[4] = {0, 0, 0, 0};
    alignas(16) float z[4] = {0, 0, 0, 0};
    const size_t m = size_t(n - i);
    std::memcpy(t, texel + i, m * 4);
    std::memcpy(c, dst + i, m * 4);
    if (Depth) std::memcpy(z, depth + i, m * 4);
    Four<K, AlphaTest, Depth, DepthWrite, Passes>(k, t, z, c);
    std::memcpy(dst + i, c, m * 4);
    if (Depth && DepthWrite) std::memcpy(depth + i, z, m * 4);
  }
}

template <BlendKind K, int Passes>
FusedLoop PickFor(bool alphaTest, bool depth, bool write) {
  if (!depth) return alphaTest ? Fused<K, true, false, false, Passes> : Fused<K, false, false, false, Passes>;
  if (write) return alphaTest ? Fused<K, true, true, true, Passes> : Fused<K, false, true, true, Passes>;
  return alphaTest ? Fused<K, true, true, false, Passes> : Fused<K, false, true, false, Passes>;
}

template <BlendKind K>
FusedLoop PickPasses(bool alphaTest, bool depth, bool write, int passes) {
  return passes == 2 ? PickFor<K, 2>(alphaTest, depth, write) : PickFor<K, 1>(alphaTest, depth, write);
}

// Lane masks for the outcomes a comparison passes on: less, equal, greater.
void Outcomes(uint32_t func, bool out[3]) {
  switch (func) {
    case D3DCMP_NEVER: out[0] = out[1] = out[2] = false; break;
    case D3DCMP_LESS: out[0] = true, out[1] = out[2] = false; break;
    case D3DCMP_EQUAL: out[1] = true, out[0] = out[2] = false; break;
    case D3DCMP_LESSEQUAL: out[0] = out[1] = true, out[2] = false; break;
    case D3DCMP_GREATER: out[2] = true, out[0] = out[1] = false; break;
    case D3DCMP_NOTEQUAL: out[0] = out[2] = true, out[1] = false; break;
    case D3DCMP_GREATEREQUAL: out[1] = out[2] = true, out[0] = false; break;
    default: out[0] = out[1] = out[2] = true; break;
  }
}

}  // namespace

void MakeFusedSpan(const FragmentSetup& f, const ChannelStages& c, float z, FusedSpan* out) {
  out->mul = _mm_setr_epi16(short(c.mul[0]), short(c.mul[1]), short(c.mul[2]), short(c.mul[3]), short(c.mul[0]),
                            short(c.mul[1]), short(c.mul[2]), short(c.mul[3]));
  out->add = _mm_setr_epi16(short(c.add[0]), short(c.add[1]), short(c.add[2]), short(c.add[3]), short(c.add[0]),
                            short(c.add[1]), short(c.add[2]), short(c.add[3]));
  out->opaque = _mm_set1_epi32(int(c.opaque));
  out->flip = _mm_set1_epi32(int(c.flip));
  out->alphaRef = _mm_set1_epi32(int(f.alphaRef & 0xFF));
  bool a[3], d[3];
  Outcomes(f.alphaFunc, a);
  Outcomes(f.depthFunc, d);
  auto lanes = [](bool b) { return _mm_set1_epi32(b ? -1 : 0); };
  out->alphaLess = lanes(a[0]), out->alphaEqual = lanes(a[1]), out->alphaGreater = lanes(a[2]);
  out->depthLess = _mm_castsi128_ps(lanes(d[0]));
  out->depthEqual = _mm_castsi128_ps(lanes(d[1]));
  out->depthGreater = _mm_castsi128_ps(lanes(d[2]));
  out->z = _mm_set1_ps(z);
}

FusedLoop PickFusedLoop(const FragmentSetup& f, bool alphaTest, bool depth, int passes) {
  if (f.writeMask != 0xFFFFFFFFu || passes < 1 || passes > 2) return nullptr;
  const bool write = depth && f.depthWrite;
  switch (KindOf(f)) {
    case BlendKind::Copy: return PickPasses<BlendKind::Copy>(alphaTest, depth, write, passes);
    case BlendKind::Over: return PickPasses<BlendKind::Over>(alphaTest, depth, write, passes);
    case BlendKind::AddAlpha: return PickPasses<BlendKind::AddAlpha>(alphaTest, depth, write, passes);
    default: return nullptr;
  }
}

}  // namespace d3d
