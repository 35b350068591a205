// What the ExCalc sub-commands share inside the folder.
#pragma once

#include <cstdint>

#include "script/excalc/excalc.h"

namespace excalc {

constexpr int kArgCount = 20;

// Records first..end-1 of a table (clipped to its block) and the flag
// filter: a point is selected when its flags have a bit of `any` and none
// of `none`.
struct Selection {
  ExCalcPoint* points;
  int32_t first, end;
  uint32_t any, none, options;
  bool Selected(const ExCalcPoint& p) const { return (p.flags & any) && !(p.flags & none); }
};

// R(k): an unsigned draw 0..k-1; 0 for k <= 0.
float Draw(int64_t k);
// R(hi - lo) + lo.
float DrawBetween(int32_t lo, int32_t hi);
// "Range (lo, hi)": hi when hi < 1 or hi <= lo, else R(hi - lo) + lo.
float Range(int32_t lo, int32_t hi);
// x / d, 0 for a zero divisor.
float Div(float x, float d);

enum class Target { Position, Velocity, Acceleration };
float* TargetOf(ExCalcPoint& p, Target t);

// The emitters and forces; a = a1.. of the sub-command.
void AddBox(const Selection& s, Target t, const int32_t* a);
void AddShell(const Selection& s, Target t, const int32_t* a);
void AddCone(const Selection& s, Target t, const int32_t* a);
void AddRadial(const Selection& s, Target t, const int32_t* a, bool inward);
void AddSwirl(const Selection& s, const int32_t* a);

}  // namespace excalc
