// The behaviours that move cursor effects: followers, motion, lifetime,
// easing and the four emitters that spawn particles into a ring of slots.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/cursor/cursor.h"
#include "core/core.h"

namespace {

constexpr float kAngleUnit = 0.0000958738f;  // 2 pi / 65536

CursorField* F(CursorSystem* cs, int32_t slot) { return cs->slots[slot].f; }
int16_t Low16(const CursorField& v) { return static_cast<int16_t>(v.u & 0xFFFF); }
int16_t High16(const CursorField& v) { return static_cast<int16_t>(v.u >> 16); }
uint16_t LowU16(const CursorField& v) { return static_cast<uint16_t>(v.u & 0xFFFF); }
uint16_t HighU16(const CursorField& v) { return static_cast<uint16_t>(v.u >> 16); }

// The previous position moves to the one before it; x, y become the previous.
void KeepPrevious(CursorField* f) {
  // The older pair must be filled before 31 and 32 are overwritten. StepMotion uses the same four
  // fields as velocity and acceleration, so a slot that runs this cannot sensibly run Inertia or
  // Polar as well.
  f[35].f = f[31].f;
  f[36].f = f[32].f;
  f[31].f = f[kCsX].f;
  f[32].f = f[kCsY].f;
}

void SetHidden(CursorField* f, bool hidden) {
  if (hidden) f[kCsState].u |= kCursorHidden;
  else f[kCsState].u &= ~kCursorHidden;
}

int32_t FollowMouse(CursorSystem* cs, int32_t slot) {
  CursorField* f = F(cs, slot);
  KeepPrevious(f);
  f[kCsX].f = static_cast<float>(MousePosition.x);
  f[kCsY].f = static_cast<float>(MousePosition.y);
  const bool may = !TheCursorSystemHooks.customCursorMayShow || TheCursorSystemHooks.customCursorMayShow();
  SetHidden(f, !may);
  return 1;
}

int32_t FollowCell(CursorSystem* cs, int32_t slot) {
  CursorField* f = F(cs, slot);
  KeepPrevious(f);
  SetHidden(f, true);
  float x = 0, y = 0;
  if (TheCursorSystemHooks.keyWaitIconPosition &&
      TheCursorSystemHooks.keyWaitIconPosition(f[10].i, f[11].u, f[12].u, &x, &y)) {
    f[kCsX].f = x + static_cast<float>(f[13].i);
    f[kCsY].f = y + static_cast<float>(f[14].i);
    SetHidden(f, false);
  }
  return 1;
}

// Fields 31..38 as velocity (or length and direction), friction,
// acceleration and its factor.
void StepMotion(CursorField* f) {
  // With velocity 2, acceleration 1, factor 0.5 and friction 0.5, the acceleration becomes 0.5 and
  // the velocity (2 + 0.5) * 0.5 = 1.25.
  f[35].f *= f[37].f;
  f[36].f *= f[38].f;
  f[31].f = (f[31].f + f[35].f) * f[33].f;
  f[32].f = (f[32].f + f[36].f) * f[34].f;
}

int32_t Inertia(CursorSystem* cs, int32_t slot) {
  CursorField* f = F(cs, slot);
  StepMotion(f);
  f[kCsX].f += f[31].f;
  f[kCsY].f += f[32].f;
  return 1;
}

int32_t ToFixedAngle(float radians) {
  // NaN gives 0, and the clamp keeps the cast to 64 bits in range. The mask folds the angle into
  // one turn: -1 radian becomes -10430, then 55106.
  const double a = std::trunc(static_cast<double>(radians) * 10430.378);
  if (!(a == a)) return 0;
  return static_cast<int32_t>(static_cast<int64_t>(std::clamp(a, -9.0e15, 9.0e15)) & 0xFFFF);
}

int32_t Polar(CursorSystem* cs, int32_t slot) {
  CursorField* f = F(cs, slot);
  StepMotion(f);
  // Here 31 is a length and 32 a direction in radians, so the acceleration in 36 turns the path.
  const int32_t d = ToFixedAngle(f[32].f);
  f[kCsX].f += static_cast<float>(CosFixed(d)) * f[31].f / 65536.0f;
  f[kCsY].f += static_cast<float>(SinFixed(d)) * f[31].f / 65536.0f;
  return 1;
}

CursorEffectSlot* EmitterOf(CursorSystem* cs, const CursorField* f) {
  const int32_t e = f[kCsEmitter].i - 1;
  return e >= 0 && e < kCursorSlotCount ? &cs->slots[e] : nullptr;
}

int32_t Lifetime(CursorSystem* cs, int32_t slot) {
  CursorField* f = F(cs, slot);
  // Field 22 holds the lifetime in its low half and the age in its high half. With lifetime 10,
  // new age 4 and emitter alpha 200, the particle gets 200 * 6 / 10 = 120.
  const uint32_t lifetime = LowU16(f[22]);
  const uint32_t age = static_cast<uint32_t>(HighU16(f[22])) + 1;
  f[22].u = (f[22].u & 0xFFFF) | (age & 0xFFFF) << 16;
  const CursorEffectSlot* e = EmitterOf(cs, f);
  // Taking the emitter's current alpha lets particles fade along with it. Without an emitter the
  // slot's own, already faded alpha is scaled again, so it falls faster.
  const int32_t emitterAlpha = e ? e->f[kCsAlpha].i : f[kCsAlpha].i;
  // A lifetime of 0 ends at once, without a division.
  if (lifetime > 0 && age < lifetime)
    f[kCsAlpha].i = static_cast<int32_t>(int64_t{emitterAlpha} * (int64_t{lifetime} - age) / lifetime);
  else
    f[kCsAlpha].i = 0;
  if (age >= lifetime) {
    cs->SetBehaviours(slot, 0, 0, 0, 0);
    cs->SetState(slot, 0);
  }
  return 1;
}

int32_t EaseToTarget(CursorSystem* cs, int32_t slot) {
  CursorField* f = F(cs, slot);
  CursorEffectSlot* e = EmitterOf(cs, f);
  const CursorField* target = nullptr;
  // Field 19 was copied from the emitter at spawn. While both are equal this is the newest
  // particle and it follows the emitter; later it follows the ring slot filled after its own,
  // which makes a chain. In a ring of 4 from slot 10, the particle in 11 chases 12.
  if (e && e->f[19].u == f[19].u) {
    target = e->f;
  } else {
    const int64_t t = int64_t{f[18].i} + HighU16(f[19]);
    if (t >= 0 && t < kCursorSlotCount) target = cs->slots[t].f;
  }
  if (target) {
    // k is the target's weight out of 65536: 16384 covers a quarter of the remaining distance in
    // each step.
    const double k = f[24].i;
    f[kCsX].f = static_cast<float>((k * target[kCsX].f + (65536.0 - k) * f[kCsX].f) / 65536.0);
    f[kCsY].f = static_cast<float>((k * target[kCsY].f + (65536.0 - k) * f[kCsY].f) / 65536.0);
  }
  if (f[kCsAnimation].i != f[23].i) {
    cs->SetBehaviours(slot, 0, 0, 0, 0);
    cs->SetState(slot, 0);
  }
  return 1;
}

int32_t RandomRange(uint32_t range) { return static_cast<int32_t>(Random(range)); }

void SetUpLinear(CursorField* p) {
  p[35].f = static_cast<float>(Low16(p[16])) / 256.0f;
  p[36].f = static_cast<float>(High16(p[16])) / 256.0f;
  p[37].f = p[38].f = 1.0f;
  p[31].f = static_cast<float>(Low16(p[15])) / 256.0f;
  p[32].f = static_cast<float>(High16(p[15])) / 256.0f;
  p[33].f = p[34].f = 1.0f;
  // The low half is the base and the high half the spread. The angle is centred on its base: base
  // 16384 with spread 8192 starts from 12288.
  const int32_t s = RandomRange(HighU16(p[24])) + LowU16(p[24]);
  const int32_t a = RandomRange(HighU16(p[25])) + Low16(p[25]) - HighU16(p[25]) / 2;
  p[31].f += static_cast<float>(int64_t{CosFixed(a)} * s) / 16777216.0f;
  p[32].f += static_cast<float>(int64_t{SinFixed(a)} * s) / 16777216.0f;
  p[kCsX].f += static_cast<float>(Low16(p[14])) / 256.0f;
  p[kCsY].f += static_cast<float>(High16(p[14])) / 256.0f;
}

void SetUpRotating(CursorField* p) {
  p[35].f = static_cast<float>(Low16(p[16])) / 256.0f;
  // Polar reads its direction in radians, so angles are converted here, while the start offset
  // below stays in 65536ths of a turn for CosFixed.
  p[36].f = static_cast<float>(High16(p[16])) * kAngleUnit;
  p[37].f = p[38].f = 1.0f;
  p[31].f = static_cast<float>(Low16(p[15])) / 256.0f +
            static_cast<float>(RandomRange(HighU16(p[24])) + LowU16(p[24])) / 256.0f;
  p[32].f = static_cast<float>(High16(p[15]) + RandomRange(HighU16(p[25])) + Low16(p[25]) - HighU16(p[25]) / 2) *
            kAngleUnit;
  p[33].f = p[34].f = 1.0f;
  const int32_t r0 = Low16(p[14]), a0 = High16(p[14]);
  p[kCsX].f += static_cast<float>(int64_t{CosFixed(a0)} * r0) / 16777216.0f;
  p[kCsY].f += static_cast<float>(int64_t{SinFixed(a0)} * r0) / 16777216.0f;
}

void SetUpBurst(CursorField* p, const CursorField* e) {
  p[35].f = p[36].f = 0;
  p[37].f = p[38].f = 1.0f;
  // From the lowest byte up: the size of the random jitter added to the emitter's movement, the
  // percentage of that movement passed on, the percentage that scales a push in a random direction
  // by its length, and the friction in percent.
  const uint32_t b0 = e[24].u & 0xFF, b1 = (e[24].u >> 8) & 0xFF, b2 = (e[24].u >> 16) & 0xFF,
                 b3 = (e[24].u >> 24) & 0xFF;
  float dx = e[kCsX].f - e[35].f, dy = e[kCsY].f - e[36].f;
  const int32_t r = RandomRange(b0 * 256), a = RandomRange(65536);
  dx += static_cast<float>(int64_t{CosFixed(a)} * r) / 16777216.0f;
  dy += static_cast<float>(int64_t{SinFixed(a)} * r) / 16777216.0f;
  auto trunc = [](float v) {
    if (!(v == v)) return 0;
    return static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f));
  };
  int32_t length = 0;
  Atan2LenFixed(nullptr, &length, trunc(dx), trunc(dy));
  const float s = static_cast<float>(b2) * (static_cast<float>(length) / 256.0f) * 0.01f;
  const int32_t a2 = RandomRange(65536);
  p[31].f = static_cast<float>(CosFixed(a2)) * s / 65536.0f + dx * static_cast<float>(b1) * 0.01f;
  p[32].f = static_cast<float>(SinFixed(a2)) * s / 65536.0f + dy * static_cast<float>(b1) * 0.01f;
  p[33].f = p[34].f = static_cast<float>(b3) * 0.01f;
}

template <int Kind>
int32_t Emit(CursorSystem* cs, int32_t slot) {
  CursorField* e = F(cs, slot);
  const int16_t period = Low16(e[20]);
  bool emit = (e[kCsState].u & (kCursorShown | kCursorHidden)) == kCursorShown;
  // A period of 0 or less emits only when x differs from the kept position; its absolute value
  // still sets the rhythm below.
  if (emit && period <= 0 && e[kCsX].f == e[31].f) emit = false;
  // Two steps are held back so that KeepPrevious can fill the positions SetUpBurst subtracts.
  if (emit && Kind == 26 && e[25].i < 2) {
    ++e[25].i;
    emit = false;
  }
  if (emit) {
    const uint16_t phase = HighU16(e[20]);
    if (phase == 0) {
      for (int32_t k = 0; k < e[21].i && k < kCursorSlotCount; ++k) {
        const uint16_t size = LowU16(e[19]);
        uint16_t next = HighU16(e[19]);
        const int64_t target = int64_t{e[18].i} + next;
        // A ring of no slots, or one reaching past the table, emits nothing there.
        if (size == 0 || target < 0 || target >= kCursorSlotCount || target == slot) break;
        next = static_cast<uint16_t>((next + 1) % size);
        // Advanced before the copy, so that the particle carries the number of the ring slot after
        // its own, which EaseToTarget relies on.
        e[19].u = size | static_cast<uint32_t>(next) << 16;
        const int32_t p = static_cast<int32_t>(target);
        // The copy brings the emitter's behaviours and state along, so both are replaced below;
        // otherwise the particle would emit too.
        std::memcpy(&cs->slots[p], &cs->slots[slot], sizeof(CursorEffectSlot));
        CursorField* q = F(cs, p);
        q[kCsEmitter].i = slot + 1;
        if (Kind == 16) {
          cs->SetBehaviours(p, 15, 3, 0, 0);
          SetUpLinear(q);
        } else if (Kind == 17) {
          cs->SetBehaviours(p, 15, 4, 0, 0);
          SetUpRotating(q);
        } else if (Kind == 26) {
          cs->SetBehaviours(p, 15, 3, 0, 0);
          SetUpBurst(q, e);
        } else {
          cs->SetBehaviours(p, 15, 25, 0, 0);
          q[23].i = e[kCsAnimation].i;
        }
        cs->SetAnimation(p, e[23].i, Kind == 24 ? 1 : 0);
        cs->SetState(p, kCursorShown | kCursorAnimated);
      }
    }
    const uint32_t mod = static_cast<uint32_t>(period < 0 ? -period : period);
    // Period 3 gives phases 0, 1, 2 and emits on 0; period 0 stays at phase 0 and emits each time.
    // The phase stands still while emission is blocked.
    const uint32_t nextPhase = mod ? (static_cast<uint32_t>(phase) + 1) % mod : 0;
    e[20].u = (e[20].u & 0xFFFF) | nextPhase << 16;
  }
  // Runs even when nothing was emitted, or the movement tests would compare against stale
  // positions.
  KeepPrevious(e);
  return 0;
}

}  // namespace

// The position in the table is the behaviour's number: Emit passes 15, 3, 4 and 25 by index, and
// each Emit argument equals its own place.
const CursorBehaviour CursorBehaviourTable[kCursorBehaviourCount] = {
    nullptr,      FollowMouse, FollowCell, Inertia,  Polar,   nullptr, nullptr, nullptr, nullptr,
    nullptr,      nullptr,     nullptr,    nullptr,  nullptr, nullptr, Lifetime, Emit<16>, Emit<17>,
    nullptr,      nullptr,     nullptr,    nullptr,  nullptr, nullptr, Emit<24>, EaseToTarget, Emit<26>,
};
