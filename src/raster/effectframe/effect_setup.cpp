// The drawn cell's blend setup and the row kernels the effects share.
#include "raster/effectframe/effectframe.h"

namespace {

bool LaneOverride = false;
LaneImpl LaneChoice = LaneImpl::Scalar;

}  // namespace

BlendSetup CellBlendSetup(const int32_t* toneOffsets, uint32_t comparedKey) {
  const CellDrawParams* c = CurrentDrawCell;
  // With no drawn cell the setup is opaque, without flags or a cell key, but the caller's compared
  // key and tone offsets still apply.
  if (!c) return MakeBlendSetup(0, 255, 255, BlendOpaque, ColourKeyNone, comparedKey, toneOffsets);
  return MakeBlendSetup(c->flags, c->toneStrength, c->blendAmount, c->blendMode, c->colourKey, comparedKey,
                        toneOffsets);
}

LaneImpl EffectLaneImpl() { return LaneOverride ? LaneChoice : BestLaneImpl(); }
void SetEffectLaneImpl(LaneImpl impl) {
  LaneOverride = true;
  // An unavailable choice becomes Scalar and the override stays on until it is reset.
  LaneChoice = LaneImplAvailable(impl) ? impl : LaneImpl::Scalar;
}
void ResetEffectLaneImpl() { LaneOverride = false; }

void BlendRowRuleB(uint32_t* dst, const uint32_t* src, int32_t n, const BlendSetup& s, bool aliased) {
  if (n <= 0) return;
  // Wider lanes could load source pixels before earlier writes to the same row are stored.
  const SpanKernel k = SelectSpanKernel(s, aliased ? LaneImpl::Scalar : EffectLaneImpl());
  k(dst, src, n, s);
}
