// The battle object itself: the one instance, its initial state, and the
// small helpers every room shares (the battle's random draws and the
// direction sectors).
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "core/core.h"

SlgSystem* SlgSystemInstance = nullptr;

namespace slg {

namespace {
thread_local uint32_t* PrivateDrawState = nullptr;
}

uint32_t Draw(uint32_t n) {
  // The game generator's formula, on the worker's own state when it has one.
  return PrivateDrawState ? RandomFrom(*PrivateDrawState, n) : Random(n);
}
void UsePrivateDraws(uint32_t* state) { PrivateDrawState = state; }

int Sector(int dx, int dy) {
  if (dx == 0 && dy == 0) return 0xf;
  int angle = 0;
  Atan2LenFixed(&angle, nullptr, dx, dy);
  angle &= 0xffff;
  int bits = 0;
  if (angle >= 0xe000 || angle <= 0x2000) bits |= 4;
  if (angle >= 0x2000 && angle <= 0x6000) bits |= 8;
  if (angle >= 0x6000 && angle <= 0xa000) bits |= 1;
  if (angle >= 0xa000 && angle <= 0xe000) bits |= 2;
  return bits;
}

}  // namespace slg

namespace {

void SetFloatBits(void* word, float f) { std::memcpy(word, &f, 4); }

}  // namespace

SlgSystem::SlgSystem() {
  defaultView.targetX = 768.0f;
  defaultView.targetY = -768.0f;
  defaultView.targetZ = 0.0f;
  // The default keeps its three distances in words 3..5 as floats.
  SetFloatBits(&defaultView.quarterTurn, 1600.0f);
  SetFloatBits(&defaultView.secondInt, 2400.0f);
  defaultView.distance = 3200.0f;
  defaultView.pitch = -0.5235988f;
  defaultView.yaw = 0.7853982f;
  defaultView.roll = 0.0f;
  view.targetX = 768.0f;
  view.targetY = -768.0f;
  view.targetZ = 0.0f;
  view.distance = 1600.0f;
  std::memcpy(view.carried, defaultView.carried, sizeof(float) * 6);
  // The sector lookup builds its table on first use: build it here, on the
  // main thread, before any worker can ask.
  Atan2LenFixed(nullptr, nullptr, 1, 1);
}
