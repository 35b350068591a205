// The texture stages: colour and alpha operations on 8-bit channels.
#include <emmintrin.h>

#include <algorithm>

#include "platform/d3d/div255.h"
#include "platform/d3d/pipeline.h"

namespace d3d {
namespace {

// Turns the texture-stage states into a short program, then runs that program over runs of pixels
// packed as 0xAARRGGBB. BuildStageProgram decodes up to two stages from the device state.
// IdentityFor tells whether, for one constant diffuse colour, the result would be the texel
// itself. RunStages resolves the arguments of a stage to pixel arrays, hands them to ApplyOp, and
// feeds the result to the next stage as the current colour. The rules for arguments and blend
// factors appear in both IdentityFor and RunStages, so a change to one must be carried to the
// other.
inline uint32_t Channel(uint32_t c, int sh) { return (c >> sh) & 0xFF; }

// Looks at what the operation reads, not at what the arguments name: under SELECTARG1 a texture
// left in arg2 does not count. The two listed blends also read the alpha of the texture or the
// diffuse colour as their factor, so they use it even when neither argument names it.
bool UsesArg(const StageOp& s, uint32_t arg) {
  auto is = [arg](uint32_t a) { return (a & D3DTA_SELECTMASK) == arg; };
  switch (s.op) {
    case D3DTOP_DISABLE: return false;
    case D3DTOP_SELECTARG1: return is(s.arg1);
    case D3DTOP_SELECTARG2: return is(s.arg2);
    case D3DTOP_BLENDTEXTUREALPHA: return arg == D3DTA_TEXTURE || is(s.arg1) || is(s.arg2);
    case D3DTOP_BLENDDIFFUSEALPHA: return arg == D3DTA_DIFFUSE || is(s.arg1) || is(s.arg2);
    default: return is(s.arg1) || is(s.arg2);
  }
}

// Hands the current colour on unchanged; it stands in for a disabled alpha operation and for a
// stage whose texture is missing.
constexpr StageOp kPassCurrent{D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_CURRENT};

}  // namespace

// Copies what it needs out of the state, so the program does not follow later state changes.
void BuildStageProgram(const DeviceState& st, StageProgram* p) {
  *p = StageProgram{};
  p->tfactor = st.render[D3DRS_TEXTUREFACTOR];
  for (int k = 0; k < 2; ++k) {
    const uint32_t* ss = st.stage[k];
    // The first disabled colour operation ends the chain, even if the stage after it is enabled.
    if (ss[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    StageOp c{ss[D3DTSS_COLOROP], ss[D3DTSS_COLORARG1], ss[D3DTSS_COLORARG2]};
    StageOp a{ss[D3DTSS_ALPHAOP], ss[D3DTSS_ALPHAARG1], ss[D3DTSS_ALPHAARG2]};
    // A disabled alpha operation alone does not end the chain: the stage still computes colour and
    // keeps the alpha it was given.
    if (a.op == D3DTOP_DISABLE) a = kPassCurrent;
    const bool needsTexture = UsesArg(c, D3DTA_TEXTURE) || UsesArg(a, D3DTA_TEXTURE);
    if (needsTexture && !st.texture[k]) {
      // A stage reading a texture that is not there passes the current
      // colour on, so untextured quads show their diffuse colour.
      c = a = kPassCurrent;
    }
    p->color[k] = c;
    p->alpha[k] = a;
    // needsTexture was worked out before the stage could be replaced above, so the pointer test is
    // what keeps this false for a missing texture.
    p->usesTexture[k] = needsTexture && st.texture[k];
    p->count = k + 1;
  }
  // Set whatever the arguments name, because diffuse is also the first stage's current colour and
  // the whole result when no stage is active.
  p->usesDiffuse = true;
}

// A false answer may just mean the case is not recognised. Take texture x diffuse for both
// operations: diffuse 0xFFFFFFFF gives true, while 0x80FFFFFF passes the colour test but fails the
// alpha test, since 0x80000000 is not the full alpha mask.
bool StageProgram::IdentityFor(uint32_t diffuse) const {
  if (count != 1 || !usesTexture[0]) return false;
  // The constant value of an argument, or -1 for the texel, -2 unknown.
  auto value = [&](uint32_t arg) -> int64_t {
    const uint32_t sel = arg & D3DTA_SELECTMASK;
    uint32_t v;
    // A complemented or alpha-replicated texel is no longer the plain texel, so it counts as
    // unknown.
    if (sel == D3DTA_TEXTURE) return (arg & ~D3DTA_SELECTMASK) ? -2 : -1;
    // With a single stage, the current colour is still the diffuse colour.
    if (sel == D3DTA_DIFFUSE || sel == D3DTA_CURRENT) v = diffuse;
    else if (sel == D3DTA_TFACTOR) v = tfactor;
    else return -2;
    if (arg & D3DTA_COMPLEMENT) v = ~v;
    if (arg & D3DTA_ALPHAREPLICATE) v = (v >> 24) * 0x01010101u;
    // Widening to 64 bits keeps white, 0xFFFFFFFF, a positive number instead of letting it collide
    // with the -1 marker.
    return v;
  };
  auto identity = [&](const StageOp& s, uint32_t mask) {
    const int64_t a1 = value(s.arg1), a2 = value(s.arg2);
    auto full = [mask](int64_t v) { return v >= 0 && (uint32_t(v) & mask) == mask; };
    switch (s.op) {
      case D3DTOP_SELECTARG1: return a1 == -1;
      case D3DTOP_SELECTARG2: return a2 == -1;
      case D3DTOP_MODULATE: return (a1 == -1 && full(a2)) || (a2 == -1 && full(a1));
      // At factor 255 a blend yields its first argument and at 0 its second, so just the argument
      // that survives has to be the texel.
      case D3DTOP_BLENDFACTORALPHA:
        return (a1 == -1 && (tfactor >> 24) == 255) || (a2 == -1 && (tfactor >> 24) == 0);
      case D3DTOP_BLENDDIFFUSEALPHA:
        return (a1 == -1 && (diffuse >> 24) == 255) || (a2 == -1 && (diffuse >> 24) == 0);
      default: return false;
    }
  };
  return identity(color[0], 0x00FFFFFFu) && identity(alpha[0], 0xFF000000u);
}

namespace {

// Loops of one operation over n pixels, all four channels.
void ApplyOp(uint32_t op, const uint32_t* a1, const uint32_t* a2, const uint32_t* factor, uint32_t constFactor,
             int n, uint32_t* out) {
  // The blends take their weight from the alpha byte of `factor`, pixel by pixel, or from that of
  // constFactor when `factor` is null. The other operations ignore both.
  switch (op) {
    case D3DTOP_SELECTARG1: std::copy(a1, a1 + n, out); return;
    case D3DTOP_SELECTARG2: std::copy(a2, a2 + n, out); return;
    case D3DTOP_MODULATE: {
      int i = 0;
      const __m128i zero = _mm_setzero_si128();
      for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a1 + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2 + i));
        // The largest product, 255 x 255 = 65025, fits 16 bits only as an unsigned value.
        __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
        __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(Div255x8(lo), Div255x8(hi)));
      }
      // Handles the last n % 4 pixels. It must round as the vector loop does, or the end of a run
      // would differ from the rest.
      for (; i < n; ++i) {
        uint32_t r = 0;
        for (int sh = 0; sh < 32; sh += 8) r |= Mul255(Channel(a1[i], sh), Channel(a2[i], sh)) << sh;
        out[i] = r;
      }
      return;
    }
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X: {
      // The shift comes after the division, so rounding is scaled too: 100 x 100 / 255 gives 39,
      // and 4X makes that 156. Results above 255 are clamped before they can spill into the next
      // channel.
      const int shift = op == D3DTOP_MODULATE2X ? 1 : 2;
      for (int i = 0; i < n; ++i) {
        uint32_t r = 0;
        for (int sh = 0; sh < 32; sh += 8)
          r |= std::min<uint32_t>(255, Mul255(Channel(a1[i], sh), Channel(a2[i], sh)) << shift) << sh;
        out[i] = r;
      }
      return;
    }
    case D3DTOP_ADD: {
      int i = 0;
      for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_adds_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a1 + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2 + i))));
      for (; i < n; ++i) {
        uint32_t r = 0;
        for (int sh = 0; sh < 32; sh += 8) r |= std::min<uint32_t>(255, Channel(a1[i], sh) + Channel(a2[i], sh)) << sh;
        out[i] = r;
      }
      return;
    }
    // The second argument acts as an offset around 128: 100 + 100 gives 72, and 20 + 30 stops at
    // 0. The sum becomes signed before 128 is taken off, so it can go below zero and be clamped.
    case D3DTOP_ADDSIGNED:
      for (int i = 0; i < n; ++i) {
        uint32_t r = 0;
        for (int sh = 0; sh < 32; sh += 8)
          r |= uint32_t(std::clamp(int(Channel(a1[i], sh) + Channel(a2[i], sh)) - 128, 0, 255)) << sh;
        out[i] = r;
      }
      return;
    case D3DTOP_SUBTRACT:
      for (int i = 0; i < n; ++i) {
        uint32_t r = 0;
        for (int sh = 0; sh < 32; sh += 8)
          r |= uint32_t(std::max(0, int(Channel(a1[i], sh)) - int(Channel(a2[i], sh)))) << sh;
        out[i] = r;
      }
      return;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA: {
      // a1 x f + a2 x (255 - f), rounded, four pixels at a time.
      int i = 0;
      const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
      // Weights f and 255 - f add up to 255, so the weighted sum never exceeds 65025 and stays
      // within 16 unsigned bits. With a1 = 200, a2 = 100 and f = 128 it is 25600 + 12700 = 38300,
      // which divides to 150.
      const __m128i constF = _mm_set1_epi16(short(constFactor >> 24));
      for (; i + 4 <= n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a1 + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a2 + i));
        __m128i flo = constF, fhi = constF;
        if (factor) {
          const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factor + i));
          const __m128i lo = _mm_unpacklo_epi8(f, zero), hi = _mm_unpackhi_epi8(f, zero);
          // After unpacking, each half of the register holds one pixel as B, G, R, A words;
          // copying word 3 over its half gives all four channels that pixel's alpha as weight.
          flo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(lo, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
          fhi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(hi, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        }
        const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(x, zero), flo),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(y, zero), _mm_sub_epi16(k255, flo)));
        const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(x, zero), fhi),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(y, zero), _mm_sub_epi16(k255, fhi)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(Div255x8(lo), Div255x8(hi)));
      }
      for (; i < n; ++i) {
        const uint32_t f = factor ? factor[i] >> 24 : constFactor >> 24;
        uint32_t r = 0;
        for (int sh = 0; sh < 32; sh += 8) {
          r |= Div255(Channel(a1[i], sh) * f + Channel(a2[i], sh) * (255 - f)) << sh;
        }
        out[i] = r;
      }
      return;
    }
    default:  // operations the engine never sets: the first argument
      std::copy(a1, a1 + n, out);
      return;
  }
}

}  // namespace

// n must not exceed kChunk, the size of the local buffers. A null `diffuse` means constDiffuse for
// every pixel.
void RunStages(const StageProgram& p, const uint32_t* tex0, const uint32_t* tex1, const uint32_t* diffuse,
               uint32_t constDiffuse, int n, uint32_t* out) {
  // Results go from buffer to buffer; the last stage writes `out` itself.
  uint32_t diffBuf[kChunk], work[2][kChunk], args[4][kChunk], rc[kChunk], ra[kChunk];
  const uint32_t* diff = diffuse;
  if (!diff) {
    std::fill(diffBuf, diffBuf + n, constDiffuse);
    diff = diffBuf;
  }
  if (p.count == 0) {
    std::copy(diff, diff + n, out);
    return;
  }
  const uint32_t* cur = diff;
  const uint32_t* tex[2] = {tex0, tex1};
  for (int k = 0; k < p.count; ++k) {
    // Intermediate stages alternate between work buffers, so a stage does not overwrite the
    // current colour it is still reading.
    uint32_t* dest = k == p.count - 1 ? out : work[k & 1];
    auto resolve = [&](uint32_t arg, uint32_t* buf) -> const uint32_t* {
      const uint32_t sel = arg & D3DTA_SELECTMASK;
      const uint32_t* src;
      uint32_t constant = 0;
      bool isConst = false;
      switch (sel) {
        case D3DTA_DIFFUSE: src = diff; break;
        // A null texture pointer falls back to the current colour, as does the texture-alpha
        // factor below.
        case D3DTA_TEXTURE: src = tex[k] ? tex[k] : cur; break;
        case D3DTA_TFACTOR: constant = p.tfactor; isConst = true; src = nullptr; break;
        case D3DTA_SPECULAR: constant = 0; isConst = true; src = nullptr; break;
        default: src = cur; break;
      }
      const uint32_t mods = arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE);
      // A plain array argument is used in place; `buf` is filled just for constants and modified
      // arguments.
      if (!isConst && !mods) return src;
      for (int i = 0; i < n; ++i) {
        uint32_t v = isConst ? constant : src[i];
        if (arg & D3DTA_COMPLEMENT) v = ~v;
        // Copies alpha into all four bytes: alpha 0x80 becomes 0x80808080.
        if (arg & D3DTA_ALPHAREPLICATE) v = (v >> 24) * 0x01010101u;
        buf[i] = v;
      }
      return buf;
    };
    // Gives the per-pixel source of the blend weight, or null with the texture factor as the
    // constant. Argument modifiers do not affect it.
    auto factorOf = [&](uint32_t op, uint32_t* constF) -> const uint32_t* {
      *constF = 0;
      switch (op) {
        case D3DTOP_BLENDDIFFUSEALPHA: return diff;
        case D3DTOP_BLENDTEXTUREALPHA: return tex[k] ? tex[k] : cur;
        case D3DTOP_BLENDCURRENTALPHA: return cur;
        default: *constF = p.tfactor; return nullptr;
      }
    };
    const StageOp& c = p.color[k];
    const StageOp& a = p.alpha[k];
    uint32_t cf, af;
    const uint32_t* c1 = resolve(c.arg1, args[0]);
    const uint32_t* c2 = resolve(c.arg2, args[1]);
    const uint32_t* cfac = factorOf(c.op, &cf);
    if (c.op == a.op && c.arg1 == a.arg1 && c.arg2 == a.arg2) {
      // One operation for all four channels (texture x diffuse and the like).
      ApplyOp(c.op, c1, c2, cfac, cf, n, dest);
      cur = dest;
      continue;
    }
    // Colour and alpha differ, so both run over all four channels into separate buffers and the
    // unwanted channels are dropped in the merge. `cur` must not move on until both are done,
    // since alpha reads the same incoming colour.
    ApplyOp(c.op, c1, c2, cfac, cf, n, rc);
    const uint32_t* a1 = resolve(a.arg1, args[2]);
    const uint32_t* a2 = resolve(a.arg2, args[3]);
    const uint32_t* afac = factorOf(a.op, &af);
    ApplyOp(a.op, a1, a2, afac, af, n, ra);
    const __m128i colorBits = _mm_set1_epi32(0x00FFFFFF);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
      const __m128i c4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rc + i));
      const __m128i a4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ra + i));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dest + i),
                       _mm_or_si128(_mm_and_si128(c4, colorBits), _mm_andnot_si128(colorBits, a4)));
    }
    // Colour 0x11223344 and alpha 0x80AABBCC merge to 0x80223344.
    for (; i < n; ++i) dest[i] = (rc[i] & 0x00FFFFFFu) | (ra[i] & 0xFF000000u);
    cur = dest;
  }
}

}  // namespace d3d
