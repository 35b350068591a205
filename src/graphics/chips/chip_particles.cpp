// Particles: their start, their motion cascade, the projection of their
// cells and their three kinds of look.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/chips/chip_internal.h"
#include "graphics/graphics.h"
#include "graphics/placement/placement.h"
#include "core/core.h"

namespace {

ChipSlot& Slot(int32_t i) { return ChipSlotTable[i]; }
// Slot 0 stands for no emitter, and group numbers out of range are treated the same way.
int32_t EmitterOf(const ChipSlot& p) {
  const int32_t e = p.w[kChipGroup];
  return e >= 1 && e < kChipSlotCount ? e : 0;
}

// Float to int as the cells take it: truncated, saturating out of range.
int32_t ToInt(double v) {
  // NaN is the one value unequal to itself; casting it to int would be undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// A zero bound makes no draw, so the random sequence does not advance.
int32_t Jitter(int32_t bound) { return bound != 0 ? ChipRandom(bound) : 0; }

// The directional term: the magnitude multiplied in turn by the cosine and
// sine of the three angles whose bits (0x04..0x80) the selection byte holds.
int32_t Directional(int32_t magnitude, const int32_t* angles, uint32_t selection) {
  // With no angle bit set the term is 0, not the bare magnitude.
  if (!(selection & 0xFC)) return 0;
  int32_t v = magnitude;
  for (int k = 0; k < 3; ++k) {
    // Each angle has a cosine bit and then a sine bit. Selection 0x24 multiplies by the cosine of
    // angle 0 (0x04) and the sine of angle 1 (0x20).
    if (selection & (0x04u << (2 * k))) v = Mul16(v, CosFixed(angles[k]));
    if (selection & (0x08u << (2 * k))) v = Mul16(v, SinFixed(angles[k]));
  }
  return v;
}

// One word packs a selection byte for each axis, x in the lowest.
uint32_t SelectionByte(int32_t word, int i) { return (static_cast<uint32_t>(word) >> (8 * i)) & 0xFF; }

// Source picture of a sprite or twinkle particle: a table entry, or the
// whole surface with its centre as the origin.
void SetParticlePicture(int32_t cellId, const ChipSlot& p) {
  CellDrawParams* c = LookupCell(cellId);
  if (!c) return;
  c->srcSurface = p.w[kChipSurface];
  const SurfaceSlot* s = GetSurfaceSlot(p.w[kChipSurface]);
  if (s && s->cellTable) {
    SetCellFromCellTable(cellId, p.w[kChipCellRect], p.w[kChipSurface]);
  } else if (s) {
    c->srcX = c->srcY = 0;
    c->width = s->width;
    c->height = s->height;
    c->originX = s->width / 2;
    c->originY = s->height / 2;
  }
  c->blendMode = 2;
  c->blendAmount = 255;
}

// Starts a particle of kind 2 (sprite), 3 (polygon) or 4 (twinkle): takes a cell, gives it a look,
// picks a random heading and projects it once so the cell has a place at once. Returns 0 if no
// cell can be had.
int32_t InitParticle(int32_t slot, int kind) {
  ChipSlot& p = Slot(slot);
  const int32_t e = EmitterOf(p);
  const int32_t cell = AllocChipCell(e);
  if (cell < 0) return 0;
  p.w[kChipCell] = p.w[kChipFirstCell] = cell;
  // First and end cell form a half-open range, which ProjectChip walks.
  p.w[kChipEndCell] = WrapAdd(cell, p.w[kChipCellStep]);
  CellDrawParams* c = LookupCell(cell);
  if (!c) return 0;
  // A polygon particle is drawn through an effect slot instead of a source picture.
  if (kind == 3) {
    c->blendMode = 0;
    c->blendAmount = 255;
    const int32_t fx = AllocEffectParamSlot(cell);
    c->effectSlot = fx;
    c->effect = 6 + 1;
    if (EffectParamSlot* s = GetEffectParamSlot(fx)) {
      s->params[0] = 0xFFFFF;
      s->params[5] = 1;
      s->params[6] = 0;
      s->params[7] = 0;
    }
  } else {
    SetParticlePicture(cell, p);
  }
  p.w[kChipAngles1 + 2] = ChipRandom(65536);
  if (kind != 2) {
    const uint32_t raw = static_cast<uint32_t>(p.w[kChipVelocity + 1]);
    // Negating as unsigned avoids signed overflow when the value is INT32_MIN.
    const int32_t speed = static_cast<int32_t>(p.w[kChipVelocity + 1] < 0 ? 0u - raw : raw);
    auto draw = [&] { return kind == 3 ? ChipRandom(speed) / 8 : 2 * ChipRandom(speed); };
    const int32_t angle = p.w[kChipAngles1 + 2];
    // The y velocity serves as the bound for the sideways speed. x and z draw separately, so the
    // speed differs between them as well as the heading.
    p.w[kChipVelocity] = Mul16(draw(), CosFixed(angle));
    p.w[kChipVelocity + 2] = Mul16(draw(), SinFixed(angle));
    if (kind == 4) {
      // The heading has been used by now, so the angle can be drawn afresh for the particle's own
      // rotation.
      p.w[kChipAngles1 + 2] = ChipRandom(65536);
      p.w[kChipTwinkle] = ChipRandom(65536);
    }
  }
  // ProjectChip reads the projected position, which the motion step has not filled yet.
  for (int i = 0; i < 3; ++i) p.w[kChipProjected + i] = p.w[kChipPosition + i];
  const int32_t depth = ProjectChip(slot);
  if (kind == 2) ApplyDepthFade(cell, depth);
  if (kind == 3) {
    if (EffectParamSlot* s = GetEffectParamSlot(c->effectSlot)) {
      // All five points of the trail start at the projected place, so this must follow
      // ProjectChip.
      for (int k : {1, 3, 8, 10, 12}) s->params[k] = c->x;
      for (int k : {2, 4, 9, 11, 13}) s->params[k] = c->y;
    }
  }
  PushHideWhenModeSet(cell);
  return 1;
}

// Advances one particle: motion, projection, look, then the bounds test. Returns 1 while it lives
// and 0 once its slot has been freed.
int32_t UpdateParticle(int32_t slot, int kind) {
  ChipSlot& p = Slot(slot);
  const int32_t cell = p.w[kChipCell];
  CellDrawParams* c = cell >= 0 ? LookupCell(cell) : nullptr;
  if (!c) {
    FreeChip(slot);
    return 0;
  }
  // An all-zero emitter lets the motion code add its biases without a special case.
  static const ChipSlot kNoEmitter{};
  const int32_t e = EmitterOf(p);
  IntegrateChipMotion(p, e ? Slot(e) : kNoEmitter);
  // When a draw from 100 gives 0, the rate at which the third angle turns is replaced, so
  // particles change their spin now and then.
  if (kind != 3 && ChipRandom(100) == 0) p.w[kChipAngles2 + 2] = ChipRandom(65536);
  const int32_t depth = ProjectChip(slot);
  if (kind == 2) {
    ApplyDepthFade(cell, depth);
  } else if (kind == 4) {
    p.w[kChipTwinkle] = WrapAdd(p.w[kChipTwinkle], ChipRandom(512));
    // The sine swings the blend amount around 127; a sine of 32768 gives 64 + 127 = 191.
    c->blendAmount = (SinFixed(p.w[kChipTwinkle]) >> 9) + 127;
  } else if (EffectParamSlot* s = GetEffectParamSlot(c->effectSlot)) {
    // Moves the trail on by one point, oldest first so nothing is overwritten before it is copied:
    // 8/9 to 1/2, 10/11 to 8/9, 12/13 to 10/11, 3/4 to 12/13. The new position then goes into 3/4.
    int32_t* q = s->params;
    q[1] = q[8];
    q[2] = q[9];
    q[8] = q[10];
    q[9] = q[11];
    q[10] = q[12];
    q[11] = q[13];
    q[12] = q[3];
    q[13] = q[4];
    q[3] = c->x;
    q[4] = c->y;
  }
  const int32_t* b = p.w + kChipBounds;
  const int32_t* pos = p.w + kChipPosition;
  // The bounds are inclusive and test the integrated position, not the projected one. Leaving them
  // ends the particle, while leaving the screen rectangle just hides its cell for this update.
  if (pos[0] >= b[0] && pos[0] <= b[1] && pos[1] >= b[2] && pos[1] <= b[3] && pos[2] >= b[4] && pos[2] <= b[5]) {
    const int32_t* r = p.w + kChipScreenRect;
    if (c->x < r[0] || c->x > r[1] || c->y < r[2] || c->y > r[3]) c->visibleCount = 0;
    PushHideWhenModeSet(cell);
    return 1;
  }
  if (TheChipCellHooks.freeNow) TheChipCellHooks.freeNow(cell);
  FreeChip(slot);
  return 0;
}

}  // namespace

void PushHideWhenModeSet(int32_t cellId) {
  if (ChipModeValue == 1 && TheChipCellHooks.pushHide) TheChipCellHooks.pushHide(cellId);
}

void ApplyDepthFade(int32_t cellId, int32_t depth) {
  CellDrawParams* c = LookupCell(cellId);
  if (!c) return;
  if (depth > 65536) {
    c->visibleCount = 0;
    return;
  }
  // Full strength up to 49152 (0.75 in 16.16), then a linear fall to 0 at 65536. Depth 57344 gives
  // 8192 * 255 / 16384 = 127.
  c->blendAmount = depth <= 49152 ? 255 : static_cast<int32_t>((65536 - int64_t{depth}) * 255 / 16384);
}

// Runs the cascade from acceleration to velocity to position. The order matters: each level uses
// the values just updated above it, so velocity 10 with acceleration 2 and no jitter or bias moves
// the position by 12 in the same call. The emitter is read for its biases and not changed.
void IntegrateChipMotion(ChipSlot& p, const ChipSlot& e) {
  int32_t* w = p.w;
  // Level 3 into level 2.
  w[kChipMagnitude2] = WrapAdd(w[kChipMagnitude2], WrapAdd(w[kChipMagnitude3], Jitter(w[kChipJitterMagnitude2])));
  for (int i = 0; i < 3; ++i) {
    int32_t v = WrapAdd(w[kChipAcceleration + i], Jitter(w[kChipJitterVelocity + i]));
    v = WrapAdd(v, e.w[kChipVelocityBias + i]);
    w[kChipVelocity + i] = WrapAdd(w[kChipVelocity + i], v);
    w[kChipAngles2 + i] =
        WrapAdd(w[kChipAngles2 + i], WrapAdd(w[kChipAngles3 + i], Jitter(w[kChipJitterAngles2 + i])));
    w[kChipVelocity + i] = WrapAdd(
        w[kChipVelocity + i], Directional(w[kChipMagnitude3], w + kChipAngles3, SelectionByte(w[kChipDir3], i)));
  }
  // Level 2 into level 1.
  w[kChipMagnitude1] =
      WrapAdd(w[kChipMagnitude1], WrapAdd(w[kChipMagnitude2], ChipRandom(w[kChipJitterMagnitude1])));
  for (int i = 0; i < 3; ++i) {
    int32_t v = WrapAdd(w[kChipVelocity + i], ChipRandom(w[kChipJitterPosition + i]));
    w[kChipPosition + i] = WrapAdd(w[kChipPosition + i], WrapAdd(v, e.w[kChipPositionBias + i]));
    w[kChipAngles1 + i] =
        WrapAdd(w[kChipAngles1 + i], WrapAdd(w[kChipAngles2 + i], ChipRandom(w[kChipJitterAngles1 + i])));
    w[kChipPosition + i] = WrapAdd(
        w[kChipPosition + i], Directional(w[kChipMagnitude2], w + kChipAngles2, SelectionByte(w[kChipDir2], i)));
  }
  // Level 1 into the projected position.
  for (int i = 0; i < 3; ++i)
    w[kChipProjected + i] =
        WrapAdd(WrapAdd(w[kChipPosition + i], e.w[kChipProjectedOffset + i]),
                Directional(w[kChipMagnitude1], w + kChipAngles1, SelectionByte(w[kChipDir1], i)));
}

// Projects the particle through the camera and writes place, scale and order key to each of its
// cells. Returns the depth in 16.16, or INT32_MIN for a bad slot or when no cell was found.
int32_t ProjectChip(int32_t slot) {
  if (slot < 1 || slot >= kChipSlotCount) return static_cast<int32_t>(0x80000000u);
  ChipSlot& p = Slot(slot);
  const d3d::Matrix& v = CameraView;
  const d3d::Matrix& pr = CameraProjection;
  // Positions carry 8 fractional bits, so 256 is one unit.
  const double px = p.w[kChipProjected] / 256.0, py = p.w[kChipProjected + 1] / 256.0,
               pz = p.w[kChipProjected + 2] / 256.0;
  double view[4], clip[4];
  // Points are row vectors, with the translation in matrix row 3.
  for (int c = 0; c < 4; ++c) view[c] = px * v.m[0][c] + py * v.m[1][c] + pz * v.m[2][c] + v.m[3][c];
  for (int c = 0; c < 4; ++c)
    clip[c] = view[0] * pr.m[0][c] + view[1] * pr.m[1][c] + view[2] * pr.m[2][c] + view[3] * pr.m[3][c];
  // A zero w is replaced by 1 to avoid dividing by zero.
  const double w = clip[3] != 0.0 ? clip[3] : 1.0;
  const double sx = clip[0] / w, sy = clip[1] / w, d = clip[2] / w;
  // The on-screen size of one unit at the particle's depth.
  double unit[4] = {0, 0, 0, 0};
  // Projects the view-space point (1, 0, z), so scale shrinks with distance as the perspective
  // does.
  for (int c = 0; c < 4; ++c) unit[c] = pr.m[0][c] + view[2] * pr.m[2][c] + pr.m[3][c];
  const double unitX = unit[3] != 0.0 ? unit[0] / unit[3] : unit[0];
  const float scale = static_cast<float>(p.w[kChipSizeFactor] * 1.9073486e-8 * unitX);
  int32_t result = static_cast<int32_t>(0x80000000u);
  bool first = true;
  // The range is clamped to existing cell numbers before the walk.
  const int32_t begin = std::max(p.w[kChipFirstCell], 0);
  const int32_t end = std::min(p.w[kChipEndCell], CellCount);
  for (int32_t id = begin; id < end; ++id) {
    CellDrawParams* c = LookupCell(id);
    if (!c) continue;
    c->x = ToInt(400.0 + sx);
    c->y = ToInt(300.0 + sy / 1.3333334);
    c->scaleX = c->scaleY = scale;
    // Depth outside -1 to 1 hides the cell; inside, a hidden cell is shown again and a larger
    // visibleCount is kept.
    if (d < -1.0 || d > 1.0) {
      c->visibleCount = 0;
    } else {
      if (c->visibleCount <= 0) c->visibleCount = 1;
      const int32_t k0 = p.w[kChipOrderKey0];
      // Blends from the middle key towards the far key for positive depth and the near key for
      // negative. With keys 100, 200 (far) and 40 (near), depth 0.5 gives 150 and -0.5 gives 70.
      c->orderKey = d >= 0 ? ToInt(k0 + d * (p.w[kChipOrderKeyFar] - static_cast<double>(k0)))
                           : ToInt(k0 - d * (p.w[kChipOrderKeyNear] - static_cast<double>(k0)));
    }
    c->changed = 1;
    PushHideWhenModeSet(id);
    if (first) {
      result = ToInt(d * 65536.0);
      first = false;
    }
  }
  return result;
}

// The kind numbers passed here are the ones the shared start and update code branches on, so each
// pair must agree.
int32_t InitSpriteChip(int32_t slot) { return InitParticle(slot, 2); }
int32_t InitPolygonChip(int32_t slot) { return InitParticle(slot, 3); }
int32_t InitTwinkleChip(int32_t slot) { return InitParticle(slot, 4); }
int32_t UpdateSpriteChip(int32_t slot) { return UpdateParticle(slot, 2); }
int32_t UpdatePolygonChip(int32_t slot) { return UpdateParticle(slot, 3); }
int32_t UpdateTwinkleChip(int32_t slot) { return UpdateParticle(slot, 4); }
