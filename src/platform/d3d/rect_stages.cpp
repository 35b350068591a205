// The texture stages of a rectangle with one diffuse colour, as one formula
// per channel.  Every operation of the first stage whose arguments are the
// texel and constants is a rounded blend Div255(t x mul + add): selecting the
// texel (255, 0) or a constant k (0, 255 k), modulating by k (k, 0),
// blending the texel and k at factor f (f, k (255 - f)).  A second stage that
// passes the current colour on, complemented or not, flips bits.
#include "platform/d3d/div255.h"
#include "platform/d3d/rect_loops.h"

namespace d3d {
namespace {

constexpr int64_t kTexel = -1, kNone = -2;

// An argument's value in stage 0: the texel or a constant colour.
int64_t ArgumentAt0(uint32_t arg, uint32_t diffuse, uint32_t tfactor) {
  const uint32_t sel = arg & D3DTA_SELECTMASK;
  if (sel == D3DTA_TEXTURE) return (arg & (D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) ? kNone : kTexel;
  // The current colour of the first stage is the diffuse one; selectors the
  // stages do not know read it too.
  uint32_t v = sel == D3DTA_TFACTOR ? tfactor : sel == D3DTA_SPECULAR ? 0u : diffuse;
  if (arg & D3DTA_COMPLEMENT) v = ~v;
  if (arg & D3DTA_ALPHAREPLICATE) v = (v >> 24) * 0x01010101u;
  return v;
}

// One channel (shift sh) of a stage-0 operation.
bool ChannelOf(const StageOp& op, uint32_t diffuse, uint32_t tfactor, int sh, uint16_t* mul, uint16_t* add) {
  const int64_t v1 = ArgumentAt0(op.arg1, diffuse, tfactor), v2 = ArgumentAt0(op.arg2, diffuse, tfactor);
  auto k = [sh](int64_t v) { return uint32_t(v >> sh) & 0xFF; };
  auto pick = [&](int64_t v) {
    if (v == kNone) return false;
    if (v == kTexel) *mul = 255, *add = 0;
    else *mul = 0, *add = uint16_t(255 * k(v));
    return true;
  };
  switch (op.op) {
    case D3DTOP_SELECTARG1: return pick(v1);
    case D3DTOP_SELECTARG2: return pick(v2);
    case D3DTOP_MODULATE:
      if (v1 == kNone || v2 == kNone || (v1 == kTexel && v2 == kTexel)) return false;
      if (v1 == kTexel) *mul = uint16_t(k(v2)), *add = 0;
      else if (v2 == kTexel) *mul = uint16_t(k(v1)), *add = 0;
      else *mul = 0, *add = uint16_t(255 * Mul255(k(v1), k(v2)));
      return true;
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDCURRENTALPHA: {
      // The factor: the texture factor's alpha, or the diffuse (= current) one.
      const uint32_t f = (op.op == D3DTOP_BLENDFACTORALPHA ? tfactor : diffuse) >> 24;
      if (v1 == kNone || v2 == kNone) return false;
      if (v1 == kTexel && v2 == kTexel) *mul = 255, *add = 0;
      else if (v1 == kTexel) *mul = uint16_t(f), *add = uint16_t(k(v2) * (255 - f));
      else if (v2 == kTexel) *mul = uint16_t(255 - f), *add = uint16_t(k(v1) * f);
      else *mul = 0, *add = uint16_t(k(v1) * f + k(v2) * (255 - f));
      return true;
    }
    default:
      return false;
  }
}

// A second stage that selects the current colour: the bits it flips
// (0 or 0xFF), or -1 for any other operation.
int FlipOf(const StageOp& op) {
  uint32_t arg;
  if (op.op == D3DTOP_SELECTARG1) arg = op.arg1;
  else if (op.op == D3DTOP_SELECTARG2) arg = op.arg2;
  else return -1;
  const uint32_t sel = arg & D3DTA_SELECTMASK;
  if (sel != D3DTA_CURRENT || (arg & D3DTA_ALPHAREPLICATE)) return -1;
  return (arg & D3DTA_COMPLEMENT) ? 0xFF : 0;
}

}  // namespace

bool ChannelStagesFor(const StageProgram& p, uint32_t diffuse, ChannelStages* out) {
  *out = ChannelStages{};
  if (p.count == 0) {  // no stage: the diffuse colour
    for (int c = 0; c < 4; ++c) out->mul[c] = 0, out->add[c] = uint16_t(255 * ((diffuse >> (8 * c)) & 0xFF));
    return true;
  }
  if (p.count > 2) return false;
  for (int c = 0; c < 4; ++c) {
    const StageOp& op = c == 3 ? p.alpha[0] : p.color[0];
    if (!ChannelOf(op, diffuse, p.tfactor, 8 * c, &out->mul[c], &out->add[c])) return false;
  }
  if (p.count == 2) {
    const int colour = FlipOf(p.color[1]), alpha = FlipOf(p.alpha[1]);
    if (colour < 0 || alpha < 0) return false;
    out->flip = uint32_t(colour) * 0x010101u | uint32_t(alpha) << 24;
  }
  return true;
}

uint32_t ApplyChannelStages(const ChannelStages& c, uint32_t texel) {
  texel |= c.opaque;
  uint32_t r = 0;
  for (int k = 0; k < 4; ++k) {
    r |= Div255(((texel >> (8 * k)) & 0xFF) * c.mul[k] + c.add[k]) << (8 * k);
  }
  return r ^ c.flip;
}

}  // namespace d3d
