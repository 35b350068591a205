// The battle camera: keys and timed moves between them, the per-frame view
// build and the integer projection of world points onto the screen.
#include <cmath>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "graphics/graphics.h"
#include "graphics/placement/placement.h"
#include "platform/d3d/d3d.h"
#include "platform/d3dx/d3dx.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// One world unit is 1/600 of a camera unit, so a 48-unit cell measures 0.08 and a 16-unit height
// step 0.026666667, the factors that appear in CameraCommand.
constexpr float kPerWorld = 0.0016666667f;  // camera units per world unit
constexpr float kAngleUnit = 9.58738e-05f;  // radians per 1/65536 turn
constexpr float kTurn = 6.2831855f;
// These indices must match the order of the braces in ViewKey, since keys are interpolated and
// copied by position.
enum KeyWord { kTX, kTY, kTZ, kDist, kC0, kC1, kC2, kPitch, kYaw, kRoll };

// Brings an angle into [0, 2π) by whole turns, as the scripts expect of
// repeated steps; an angle too far out for that is reduced at once.
float Normalize(float a) {
  // An infinity would keep the loops below running forever, so it is returned as it is, like a
  // NaN.
  if (!std::isfinite(a)) return a;
  // At large magnitudes adding one turn may not change a float at all, so fmod must come before
  // the loops.
  if (std::fabs(a) > 64 * kTurn) a = std::fmod(a, kTurn);
  while (a < 0) a += kTurn;
  while (a >= kTurn) a -= kTurn;
  return a;
}

void NormalizeAngles(float* w) {
  w[kPitch] = Normalize(w[kPitch]);
  w[kYaw] = Normalize(w[kYaw]);
  w[kRoll] = Normalize(w[kRoll]);
}

// The key words chosen by a mask of 0x1241 and 0x1242, in the order of
// their values there.
constexpr int kMaskBits[7][2] = {{0x1, kTX}, {0x2, kTZ}, {0x4, kTY}, {0x10, kDist}, {0x100, kPitch}, {0x200, kRoll}, {0x400, kYaw}};

// Rounds toward minus infinity where C++ division rounds toward zero: -1 / 48 gives -1, not 0.
// Steps therefore stay even on both sides of the camera target. A zero divisor gives 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  if (b == 0) return 0;
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

SlgCameraKey SlgSystem::ViewKey() const {
  return {{view.targetX, view.targetY, view.targetZ, view.distance, view.carried[0], view.carried[1], view.carried[2],
           view.pitch, view.yaw, view.roll}};
}

// Changes only the view's fields; the matrices and the eye follow at the next BuildView.
void SlgSystem::SetViewKey(const SlgCameraKey& k) {
  view.targetX = k.w[kTX];
  view.targetY = k.w[kTY];
  view.targetZ = k.w[kTZ];
  view.distance = k.w[kDist];
  view.carried[0] = k.w[kC0];
  view.carried[1] = k.w[kC1];
  view.carried[2] = k.w[kC2];
  view.pitch = k.w[kPitch];
  view.yaw = k.w[kYaw];
  view.roll = k.w[kRoll];
}

int32_t SlgSystem::CameraCommand(int32_t code, const int32_t* a) {
  // This code and 0x1243 are answered before a[0] is read, so neither needs a key index there.
  if (code == 0x4200) {
    BuildView();
    return 0;
  }
  if (code == 0x1243) return FloatToInt(view.distance);
  if (a[0] < 0 || a[0] > 3) return 0;
  SlgCameraKey& key = cameraKeys[a[0]];
  switch (code) {
    // Starts from the current view, so the modes that only pick a target keep its distance and
    // angles. Mode 2 takes the view whole, mode 1 another key.
    case 0x1240: {
      SlgCameraKey k = ViewKey();
      bool fill = true;
      auto atUnit = [&](const SlgUnit& u) {
        k.w[kTX] = float(u.words[kUnitWorldX]) * kPerWorld;
        k.w[kTY] = float(u.words[kUnitWorldH]) * kPerWorld;
        // World Y runs along negative camera Z, hence the sign here and wherever Z is set.
        k.w[kTZ] = float(u.words[kUnitWorldY]) * -kPerWorld;
      };
      switch (a[1]) {
        case 0: k.w[kTX] = k.w[kTY] = k.w[kTZ] = 0.0f; break;
        case 1:
          if (a[2] >= 0 && a[2] <= 3) k = cameraKeys[a[2]];
          else fill = false;
          break;
        case 2: break;
        case 3:
          if (a[2] >= 0 && a[2] <= 127) atUnit(units[a[2]]);
          else fill = false;
          break;
        case 4: {
          fill = false;
          // The first match among units 0..31 wins; without one the key keeps its old words.
          for (int i = 0; i < 32 && !fill; ++i)
            if (units[i].words[kUnitClass] == a[2]) {
              atUnit(units[i]);
              fill = true;
            }
          break;
        }
        case 5:
          // Half the sum of the bounds times 0.08 is the middle of the map: bounds 0 and 19 give
          // 0.76, or 9.5 cells.
          k.w[kTX] = float(mapBounds[0] + mapBounds[1]) * 0.04f;
          k.w[kTY] = 0.026666667f;
          k.w[kTZ] = float(mapBounds[2] + mapBounds[3]) * -0.04f;
          break;
        case 6:
          k.w[kTX] = float(aimCell[0]) * 0.08f;
          k.w[kTY] = float(aimCell[2]) * 0.026666667f;
          k.w[kTZ] = float(aimCell[1]) * -0.08f;
          break;
        default: fill = false;
      }
      if (fill) key = k;
      // Angles are reduced before the offsets are added, not after, so a key may hold more than a
      // turn. With yaw 0 and a[9] = -65536 the key gets a full turn, and a timed move spins
      // through it. The offsets apply even when no source was found.
      NormalizeAngles(key.w);
      key.w[kTX] += float(a[3]) * kPerWorld;
      key.w[kTZ] -= float(a[4]) * kPerWorld;
      key.w[kTY] += float(a[5]) * kPerWorld;
      key.w[kDist] += float(a[6]);
      key.w[kPitch] += float(a[7]) * kAngleUnit;
      key.w[kRoll] -= float(a[8]) * kAngleUnit;
      key.w[kYaw] -= float(a[9]) * kAngleUnit;
      return 0;
    }
    case 0x1241: {
      // The order must follow kMaskBits, where Z comes before Y and roll before yaw. Mask 0x402
      // takes Z from a[3] and yaw from a[8].
      const float values[7] = {float(a[2]) * kPerWorld, float(a[3]) * -kPerWorld, float(a[4]) * kPerWorld, float(a[5]),
                               float(a[6]) * kAngleUnit, float(a[7]) * -kAngleUnit, float(a[8]) * -kAngleUnit};
      for (int i = 0; i < 7; ++i)
        if (a[1] & kMaskBits[i][0]) key.w[kMaskBits[i][1]] = values[i];
      return 0;
    }
    case 0x1242:
      if (a[1] < 0 || a[1] > 3) return 0;
      for (const auto& b : kMaskBits)
        if (a[2] & b[0]) key.w[b[1]] = cameraKeys[a[1]].w[b[1]];
      return 0;
    case 0x124f:
      // Both ends are copied, so later edits to the key do not disturb a running move.
      cameraMove.from = ViewKey();
      cameraMove.to = key;
      cameraMove.duration = a[1];
      cameraMove.elapsed = 0;
      if (a[1] > 0) {
        if (a[2] == 0) stateFlags |= 0x40;
        if (a[2] == 1) stateFlags |= 0x80;
      } else {
        SetViewKey(key);
      }
      return 0;
  }
  return 0;
}

// Bit 0x40 moves linearly, 0x80 eases with a cosine. At step 1 of 4, t is 0.25 or about 0.146. The
// step is counted first, so the first call already moves the view.
void SlgSystem::AdvanceCameraMove() {
  for (int32_t bit : {0x40, 0x80}) {
    if (!(stateFlags & bit)) continue;
    SlgCameraMove& m = cameraMove;
    if (m.elapsed < m.duration) ++m.elapsed;
    const double d = m.duration > 0 ? m.duration : 1;
    const double t = bit == 0x40 ? m.elapsed / d : (1.0 - std::cos(m.elapsed * 3.14159265358979323846 / d)) * 0.5;
    SlgCameraKey k;
    for (int i = 0; i < 10; ++i) k.w[i] = static_cast<float>((1.0 - t) * m.from.w[i] + t * m.to.w[i]);
    if (m.elapsed >= m.duration) {
      // Only the final key is reduced; both ends keep their whole turns until then, so that the
      // path includes them.
      NormalizeAngles(k.w);
      stateFlags &= ~bit;
      if (stateFlags & 0x20) stateFlags &= ~0x01;
    }
    SetViewKey(k);
  }
}

void SlgSystem::BuildView() {
  const int follow = turnState[1];
  // A followed unit overrides the target set by keys or moves at each build; an index outside
  // 0..127 leaves it alone.
  if (follow >= 0 && follow <= 127) {
    const SlgUnit& u = units[follow];
    view.targetX = float(u.words[kUnitWorldX]) * kPerWorld;
    view.targetY = float(u.words[kUnitWorldH]) * kPerWorld;
    view.targetZ = float(u.words[kUnitWorldY]) * -kPerWorld;
  }
  // The eye is the target minus this rotated vector. With zero angles and distance 600 it sits one
  // camera unit toward +Z, looking along increasing world Y. Roll turns about this vector's own
  // axis, so it reaches only CameraOrientation.
  const d3d::Vector3 v{0.0f, 0.0f, view.distance * -kPerWorld};
  d3d::Matrix R;
  d3dx::D3DXMatrixRotationYawPitchRoll(&R, view.yaw, view.pitch, view.roll);
  CameraOrientation = R;
  d3d::Vector3 rv;
  d3dx::D3DXVec3TransformCoord(&rv, &v, &R);
  const d3d::Vector3 T{view.targetX, view.targetY, view.targetZ};
  const d3d::Vector3 E{T.x - rv.x, T.y - rv.y, T.z - rv.z};
  const float hx = T.x - E.x, hz = T.z - E.z;
  d3d::Vector3 up{0.0f, 1.0f, 0.0f};
  // Looking straight up or down, the vertical up vector is parallel to the view and look-at has no
  // solution. The heading from yaw replaces it: at yaw 0 and a quarter turn of pitch, up is +Z.
  // The negated test also catches NaN.
  if (!(hx * hx + hz * hz >= 1e-8f)) {
    const float sy = std::sin(view.yaw), cy = std::cos(view.yaw);
    up = std::sin(view.pitch) >= 0 ? d3d::Vector3{sy, 0.0f, cy} : d3d::Vector3{-sy, 0.0f, -cy};
  }
  d3d::Matrix V;
  d3dx::D3DXMatrixLookAtLH(&V, &E, &T, &up);
  CameraEye[0] = E.x;
  CameraEye[1] = E.y;
  CameraEye[2] = E.z;
  CameraTarget[0] = T.x;
  CameraTarget[1] = T.y;
  CameraTarget[2] = T.z;
  if (CameraProjectionMode == 1) {
    // Scaling comes after the look-at, so it is centred on the eye; distance 1200 gives 0.5.
    const float s = 1.0f / (view.distance * kPerWorld);
    // A distance of 0 has no scale: the view stays unscaled.
    if (std::isfinite(s)) {
      d3d::Matrix S, VS;
      d3dx::D3DXMatrixScaling(&S, s, s, s);
      d3dx::D3DXMatrixMultiply(&VS, &V, &S);
      V = VS;
    }
  }
  // Must follow the scaling, so that the planes match the matrix given to the device.
  BuildFrustumPlanes(&V);
  if (device) static_cast<d3d::Device*>(device)->SetTransform(d3d::D3DTS_VIEW, &V);
  // The turn markers follow the interface's hide bit; the number shows the turn.
  const bool shown = !(stateFlags & 0x400000);
  if (SpriteObject* banner = SpriteObjectTable[kTurnBannerCell]) banner->draw.visibleCount = shown ? 1 : 0;
  if (SpriteObject* number = SpriteObjectTable[kTurnNumberCell]) {
    number->draw.visibleCount = 0;
    if (shown) {
      OperateEffectParam(number->draw.effectSlot, 7, static_cast<int32_t>(turnWord & 0xFFFFF), 0);
      number->draw.visibleCount = 1;
    }
  }
}

// Uses only the target and the iso settings, not the angles or distance. IsPointInCell calls it
// too, so picking agrees with drawing.
void SlgSystem::ProjectToScreen(int32_t* out, int32_t x, int32_t y, int32_t h) const {
  float tolF;
  // The bits of a float just below 1. Added before truncation, it rounds negative coordinates down
  // (-0.6 becomes -1) without pushing a tiny excess over a whole number to the next one.
  const uint32_t tolBits = 0x3F7FFFEF;
  std::memcpy(&tolF, &tolBits, 4);
  const double tol = tolF;
  auto toWorld = [&](float c) -> int64_t {
    if (c >= 0) return FloatToInt(std::trunc(double(c) * 600.0));
    return -int64_t(FloatToInt(std::trunc(-double(c) * 600.0 + tol)));
  };
  const int64_t Tx = toWorld(view.targetX), Th = toWorld(view.targetY), Tz = toWorld(view.targetZ);
  // Tz is already negated world Y, so adding it subtracts the target.
  const int64_t dx = x - Tx, dy = y + Tz, dh = h - Th;
  // With 64 × 32 tiles, one cell along x moves the point 32 right and 16 down, and 16 units of
  // height lift it by 10.
  const int64_t W = iso.tileWidth / 2, H = iso.tileHeight / 2, K = iso.tileHeight / 3;
  out[0] = Sat(iso.originX + FloorDiv(dx * W, 48) - FloorDiv(dy * W, 48));
  out[1] = Sat(iso.originY + FloorDiv(dx * H, 48) + FloorDiv(dy * H, 48) - FloorDiv(dh * K, 16));
  out[2] = out[3] = 0;
  const float one = 1.0f;
  std::memcpy(&out[4], &one, 4);
}
