/*
 * Condenses a cell's drawing values into a BlendSetup, numbers the blend variant it calls for and
 * computes the result for a single pixel. MakeBlendSetup does the clamping, and the other two
 * functions rely on its values without checking them again. A pixel passes through the key test,
 * toning, the choice of alpha and the blend, in that order.
 */
#include "graphics/lanes/lanes.h"

namespace {

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

}  // namespace

BlendSetup MakeBlendSetup(uint32_t cellFlags, int32_t toneStrength, int32_t blendAmount,
                          int32_t blendMode, uint32_t cellKey, uint32_t comparedKey,
                          const int32_t* toneOffsets) {
  BlendSetup s;
  s.amount = Clamp255(blendAmount);
  s.toneStrength = Clamp255(toneStrength);
  if (blendMode == BlendAlpha) {
    s.mode = s.amount >= 255 ? BlendOpaque : BlendAlpha;
  } else if (blendMode == BlendAdd || blendMode == BlendSubtract) {
    s.mode = blendMode;
  } else {
    s.mode = BlendOpaque;
    s.amount = 255;
  }
  s.toned = s.toneStrength < 255;
  s.keyed = cellKey != ColourKeyNone;
  s.constantAlpha = (cellFlags & CellFlagConstantAlpha) != 0;
  s.key = comparedKey;
  // Maps 0..255 to 0..128, so strength 255 gives 128, the weight the alpha lane always has, and
  // 100 gives 50.
  const int16_t ts = static_cast<int16_t>((s.toneStrength + 1) >> 1);
  s.toneWeight[0] = s.toneWeight[1] = s.toneWeight[2] = ts;
  s.toneWeight[3] = 128;
  for (int i = 0; i < 4; ++i) s.toneOffset[i] = 0;
  if (toneOffsets) {
    // The alpha lane keeps its value whatever the caller put there.
    for (int i = 0; i < 3; ++i) s.toneOffset[i] = Sat16(toneOffsets[i]);
  }
  return s;
}

int BlendVariantOf(const BlendSetup& s) {
  // The mode starts at bit 2 and toning is bit 4, so mode values must stay below 4 to keep
  // variants distinct.
  return (s.keyed ? 1 : 0) | (s.constantAlpha ? 0 : 2) | (s.mode << 2) | (s.toned ? 16 : 0);
}

uint32_t BlitPixelReference(const BlendSetup& s, uint32_t src, uint32_t dst) {
  // The key is compared with the source before toning, which would change its colour.
  if (s.keyed && src == s.key) return dst;
  const uint32_t p = s.toned ? PackLanes(ToneLanes(UnpackLanes(src), s)) : src;
  const int32_t pa = static_cast<int32_t>(p >> 24);
  int32_t a;
  if (s.constantAlpha) {
    if (s.mode == BlendOpaque) return p;
    a = s.amount;
  } else {
    a = s.mode == BlendOpaque ? pa : AlphaTimesAmount(pa, s.amount);
  }
  return BlendLanes(dst, p, a, s.mode);
}
