// The pixel arithmetic shared by the plain software blits and every software
// effect: 32-bit pixels (bytes B, G, R, A in memory) widened to four signed
// 16-bit lanes, the tone, the two alpha kinds and the four blend modes, and
// the span kernels that run one of the 32 blend variants over a row.
//
// This folder knows nothing of surfaces or cells: callers hand it raw rows and
// a BlendSetup made once per call.  Every kernel has a scalar reference and an
// SSE2 form; both give the same bits for every input.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Lanes and the exact per-lane formulas.

enum BlendModeKind : int32_t {
  BlendOpaque = 0,
  BlendAlpha = 1,
  BlendAdd = 2,
  BlendSubtract = 3,
};

constexpr uint32_t ColourKeyNone = 0x00FFFFFFu;
constexpr uint32_t CellFlagConstantAlpha = 0x2u;

// Lane order B, G, R, A (the byte order of a pixel in memory).
struct PixelLanes {
  int16_t v[4];
};

inline int16_t Sat16(int32_t x) {
  return static_cast<int16_t>(x < -32768 ? -32768 : (x > 32767 ? 32767 : x));
}

inline PixelLanes UnpackLanes(uint32_t p) {
  PixelLanes l;
  for (int i = 0; i < 4; ++i) l.v[i] = static_cast<int16_t>((p >> (8 * i)) & 0xFF);
  return l;
}

inline uint32_t PackLanes(PixelLanes l) {
  uint32_t p = 0;
  for (int i = 0; i < 4; ++i) {
    int32_t x = l.v[i] < 0 ? 0 : (l.v[i] > 255 ? 255 : l.v[i]);
    p |= static_cast<uint32_t>(x) << (8 * i);
  }
  return p;
}

// Every lane times the weight of a (0..255); the weights of a and 255 - a add
// up to 128, which is why the blend is two separately truncated products and
// not one interpolation.
inline PixelLanes ScaleLanes(PixelLanes x, int32_t a) {
  const int32_t w = (a + 1) >> 1;
  PixelLanes r;
  for (int i = 0; i < 4; ++i) r.v[i] = Sat16((x.v[i] * w) >> 7);
  return r;
}

// (v * (m + 1) - 1) >> 8, never below 0; at most 254.
inline int32_t AlphaTimesAmount(int32_t v, int32_t m) {
  const int32_t prod = v * (m + 1);
  return prod == 0 ? 0 : (prod - 1) >> 8;
}

// ---------------------------------------------------------------------------
// What one call derives once from the drawn cell.

struct BlendSetup {
  int32_t amount = 255;        // m, clamped to 0..255 (255 for the opaque mode)
  int32_t toneStrength = 255;  // s, clamped to 0..255
  int32_t mode = BlendOpaque;  // effective BlendModeKind
  bool toned = false;          // s < 255
  bool keyed = false;          // the cell's key is not ColourKeyNone
  bool constantAlpha = false;  // flag 0x2: the amount alone is the alpha
  uint32_t key = ColourKeyNone;  // the value source pixels are compared with
  int16_t toneWeight[4] = {128, 128, 128, 128};  // (s + 1) >> 1 for B, G, R; 128 for A
  int16_t toneOffset[4] = {0, 0, 0, 0};          // B, G, R, A
};

// cellKey decides whether the keyed loops run; comparedKey is the value they
// compare with (the blit's argument 15).  toneOffsets may be null (zeros).
BlendSetup MakeBlendSetup(uint32_t cellFlags, int32_t toneStrength, int32_t blendAmount,
                          int32_t blendMode, uint32_t cellKey, uint32_t comparedKey,
                          const int32_t* toneOffsets);
// Variant number 0..31: keyed | per-pixel alpha << 1 | mode << 2 | toned << 4.
int BlendVariantOf(const BlendSetup& s);

// B, G, R lanes: (lane * ts >> 7) + offset; A keeps its value.  Unclamped.
inline PixelLanes ToneLanes(PixelLanes x, const BlendSetup& s) {
  PixelLanes r;
  for (int i = 0; i < 4; ++i) r.v[i] = Sat16(((x.v[i] * s.toneWeight[i]) >> 7) + s.toneOffset[i]);
  return r;
}

// The destination pixel d after colour lanes cs that already carry the
// source weight, the destination weighted by wd (the opaque and alpha modes)
// or cs added or subtracted.
inline uint32_t BlendScaledLanes(uint32_t d, const PixelLanes& cs, int32_t wd, int32_t mode) {
  const PixelLanes dl = UnpackLanes(d);
  PixelLanes r;
  if (mode == BlendAdd) {
    for (int i = 0; i < 4; ++i) r.v[i] = Sat16(dl.v[i] + cs.v[i]);
  } else if (mode == BlendSubtract) {
    for (int i = 0; i < 4; ++i) r.v[i] = Sat16(dl.v[i] - cs.v[i]);
  } else {
    for (int i = 0; i < 4; ++i) r.v[i] = Sat16(Sat16((dl.v[i] * wd) >> 7) + cs.v[i]);
  }
  return PackLanes(r);
}
// The destination pixel d after blending colour lanes c at weight a in mode.
inline uint32_t BlendPixelLanes(uint32_t d, const PixelLanes& c, int32_t a, int32_t mode) {
  return BlendScaledLanes(d, ScaleLanes(c, a), (256 - a) >> 1, mode);
}
// The same for a packed colour c.
inline uint32_t BlendLanes(uint32_t d, uint32_t c, int32_t a, int32_t mode) {
  return BlendPixelLanes(d, UnpackLanes(c), a, mode);
}

// The toned source pixel, clamped (src').
inline uint32_t TonedPixel(uint32_t p, const BlendSetup& s) {
  uint32_t r = p & 0xFF000000u;
  for (int i = 0; i < 3; ++i) {
    int32_t x = ((static_cast<int32_t>((p >> (8 * i)) & 0xFF) * s.toneWeight[i]) >> 7) + s.toneOffset[i];
    x = x < 0 ? 0 : (x > 255 ? 255 : x);
    r |= static_cast<uint32_t>(x) << (8 * i);
  }
  return r;
}

// The colour lanes of p at weight w = (a + 1) >> 1, each (lane * w) >> 7:
// two lanes per 32-bit half, exact because no product reaches 2^16.
inline uint32_t ScaledPairs(uint32_t p, int32_t w, uint32_t* hi) {
  const uint32_t uw = static_cast<uint32_t>(w);
  *hi = (((p >> 8) & 0x00FF00FFu) * uw >> 7) & 0x00FF00FFu;
  return ((p & 0x00FF00FFu) * uw >> 7) & 0x00FF00FFu;
}

// d after colour p at weight a (0..255) in Mode; all four lanes.  The
// lane pairs never carry into each other: the alpha formula's two terms add
// up to at most 255, and the sums and differences of add and subtract are
// saturated pair by pair.
template <int Mode>
inline uint32_t BlendAt(uint32_t d, uint32_t p, int32_t a) {
  uint32_t tHi;
  const uint32_t tLo = ScaledPairs(p, (a + 1) >> 1, &tHi);
  const uint32_t dLo = d & 0x00FF00FFu, dHi = (d >> 8) & 0x00FF00FFu;
  if constexpr (Mode == BlendAdd) {
    const auto add = [](uint32_t x, uint32_t t) {
      uint32_t s = x + t;
      const uint32_t over = s & 0x01000100u;
      return (s | (over - (over >> 8))) & 0x00FF00FFu;
    };
    return add(dLo, tLo) | (add(dHi, tHi) << 8);
  } else if constexpr (Mode == BlendSubtract) {
    const auto sub = [](uint32_t x, uint32_t t) {
      const uint32_t s = (x | 0x01000100u) - t;
      const uint32_t keep = (s & 0x01000100u) >> 8;
      return s & (keep * 0xFFu) & 0x00FF00FFu;
    };
    return sub(dLo, tLo) | (sub(dHi, tHi) << 8);
  } else {
    uint32_t kHi;
    const uint32_t kLo = ScaledPairs(d, (256 - a) >> 1, &kHi);
    return (kLo + tLo) | ((kHi + tHi) << 8);
  }
}

// The weight a of the other alpha rules the effects use.
// Rule M (mask rule): mask value v 0..255 of a pixel whose toned source alpha is srcA.
inline int32_t MaskRuleAlpha(const BlendSetup& s, int32_t v, int32_t srcA) {
  const int32_t prod = srcA * v;
  const int32_t vp = s.constantAlpha ? v : (prod == 0 ? 0 : (prod - 1) >> 8);
  return AlphaTimesAmount(vp, s.mode == BlendOpaque ? 255 : s.amount);
}
// Rule C (colour rule): a computed colour whose toned alpha is colourA.
inline int32_t ColourRuleAlpha(const BlendSetup& s, int32_t colourA) {
  return (colourA * ((s.mode == BlendOpaque ? 255 : s.amount) + 1)) >> 8;
}
// Rule W (weights rule): the weights and tone offsets of the drawing call,
// per lane ((c * ws) >> 7) + ((d * wd) >> 7) + offset, clamped.
// WeightedPixel takes the weights already halved ((w + 1) >> 1 of the
// saturated weight) and the saturated offsets, as a row loop prepares them once.
inline uint32_t WeightedPixel(uint32_t d, uint32_t c, const int32_t ws[4], const int32_t wd[4], const int32_t off[4]) {
  uint32_t out = 0;
  for (int l = 0; l < 4; ++l) {
    const int32_t cl = static_cast<int32_t>((c >> (8 * l)) & 0xFF), dl = static_cast<int32_t>((d >> (8 * l)) & 0xFF);
    int32_t x = Sat16(Sat16(Sat16((cl * ws[l]) >> 7) + Sat16((dl * wd[l]) >> 7)) + off[l]);
    x = x < 0 ? 0 : (x > 255 ? 255 : x);
    out |= static_cast<uint32_t>(x) << (8 * l);
  }
  return out;
}
inline uint32_t WeightsRuleLanes(uint32_t d, uint32_t c, const int32_t srcWeights[4], const int32_t dstWeights[4],
                                 const int32_t toneOffsets[4]) {
  int32_t ws[4], wd[4], off[4];
  for (int i = 0; i < 4; ++i) {
    ws[i] = (Sat16(srcWeights[i]) + 1) >> 1;
    wd[i] = (Sat16(dstWeights[i]) + 1) >> 1;
    off[i] = Sat16(toneOffsets[i]);
  }
  return WeightedPixel(d, c, ws, wd, off);
}

// Rule B for one pixel, written straight from the formulas: the oracle the
// kernels are checked against.  Returns the new destination pixel (the old one
// when a keyed setup skips the source pixel).
uint32_t BlitPixelReference(const BlendSetup& s, uint32_t src, uint32_t dst);

// ---------------------------------------------------------------------------
// Blend variants as types, so one loop per variant is written once.

template <bool Keyed, bool PerPixel, int Mode, bool Toned>
struct Variant {
  static constexpr bool keyed = Keyed;
  static constexpr bool perPixel = PerPixel;
  static constexpr int mode = Mode;
  static constexpr bool toned = Toned;
};

// Calls f(Variant<...>{}) for the setup's variant.
template <class F>
inline auto DispatchVariant(const BlendSetup& s, F&& f) {
#define ZV_VARIANT_CASE(v) \
  case v:                  \
    return f(Variant<((v) & 1) != 0, ((v) & 2) != 0, ((v) >> 2) & 3, ((v) & 16) != 0>{});
  switch (BlendVariantOf(s)) {
    ZV_VARIANT_CASE(0) ZV_VARIANT_CASE(1) ZV_VARIANT_CASE(2) ZV_VARIANT_CASE(3)
    ZV_VARIANT_CASE(4) ZV_VARIANT_CASE(5) ZV_VARIANT_CASE(6) ZV_VARIANT_CASE(7)
    ZV_VARIANT_CASE(8) ZV_VARIANT_CASE(9) ZV_VARIANT_CASE(10) ZV_VARIANT_CASE(11)
    ZV_VARIANT_CASE(12) ZV_VARIANT_CASE(13) ZV_VARIANT_CASE(14) ZV_VARIANT_CASE(15)
    ZV_VARIANT_CASE(16) ZV_VARIANT_CASE(17) ZV_VARIANT_CASE(18) ZV_VARIANT_CASE(19)
    ZV_VARIANT_CASE(20) ZV_VARIANT_CASE(21) ZV_VARIANT_CASE(22) ZV_VARIANT_CASE(23)
    ZV_VARIANT_CASE(24) ZV_VARIANT_CASE(25) ZV_VARIANT_CASE(26) ZV_VARIANT_CASE(27)
    ZV_VARIANT_CASE(28) ZV_VARIANT_CASE(29) ZV_VARIANT_CASE(30) ZV_VARIANT_CASE(31)
    default:
      return f(Variant<false, false, 0, false>{});
  }
#undef ZV_VARIANT_CASE
}

// Rule B for one pixel onto *d (the blit rule); the keyed skip included.
template <class V>
inline void RuleBPixel(uint32_t* d, uint32_t src, const BlendSetup& s) {
  if constexpr (V::keyed) {
    if (src == s.key) return;
  }
  uint32_t p = src;
  if constexpr (V::toned) p = TonedPixel(p, s);
  if constexpr (!V::perPixel && V::mode == BlendOpaque) {
    *d = p;
  } else if constexpr (!V::perPixel) {
    *d = BlendAt<V::mode>(*d, p, s.amount);
  } else {
    int32_t a = static_cast<int32_t>(p >> 24);
    if constexpr (V::mode != BlendOpaque) a = AlphaTimesAmount(a, s.amount);
    *d = BlendAt<V::mode>(*d, p, a);
  }
}

// ---------------------------------------------------------------------------
// Span kernels: n pixels of src blended onto dst by one BlendVariant.

using SpanKernel = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, const BlendSetup& s);

enum class LaneImpl { Scalar, Sse2, Avx2 };

// The kernel of the setup's variant.  Scalar kernels process pixels strictly
// left to right one at a time, so they are the ones to use when source and
// destination may overlap.
SpanKernel SelectSpanKernel(const BlendSetup& s, LaneImpl impl);
// The fastest implementation this build and CPU have.
LaneImpl BestLaneImpl();
bool LaneImplAvailable(LaneImpl impl);

// Nearest-neighbour stepping along a row: source index of destination pixel k
// is start + k * whole + sign * floor(k * frac / 65536), where whole
// already carries the sign.  A 16.16 stepper, in closed form.
struct StepLine {
  int32_t sign = 0;
  int64_t whole = 0;
  uint32_t frac = 0;
};

inline int64_t StepIndex(int64_t start, const StepLine& st, int64_t k) {
  return start + k * st.whole + st.sign * ((k * static_cast<int64_t>(st.frac)) >> 16);
}

// Blends n destination pixels taking source pixel StepIndex(start, st, k0 + k)
// for k = 0..n-1.  The caller guarantees every index read lies in the row.
// Scalar reads each source pixel just before writing the destination pixel, in
// order; the SSE2 form gathers a chunk first.
void BlendSteppedSpan(uint32_t* dst, const uint32_t* srcRow, int64_t start, const StepLine& st,
                      int64_t k0, int32_t n, const BlendSetup& s, LaneImpl impl);

// The same in two steps, for blits whose rows share one column sequence:
// the source indices once, then each row through them.
void FillStepIndices(int32_t* out, int64_t start, const StepLine& st, int64_t k0, int32_t n);
// Blends n destination pixels taking source pixel srcRow[idx[k]]; the
// indices must lie in the row.  Not for rows that overlap the source.
void BlendIndexedSpan(uint32_t* dst, const uint32_t* srcRow, const int32_t* idx, int32_t n, const BlendSetup& s,
                      LaneImpl impl);

// The range [*kFirst, *kEnd) of k in [0, count) whose StepIndex lies in
// [0, limit); empty when none does.  The index sequence is monotone.
void StepRangeInside(int64_t start, const StepLine& st, int64_t count, int64_t limit,
                     int64_t* kFirst, int64_t* kEnd);
