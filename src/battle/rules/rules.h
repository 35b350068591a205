// The rules room's header, read by every room above it: overflow-free
// arithmetic, the modifier operations, unit flag tests, the battle's random
// draws and the small grid helpers.
#pragma once

#include <cstdint>
#include <cstring>

#include "battle/battle.h"
#include "core/checked.h"

namespace slg {

// The engine's checked arithmetic under the battle's short names.
inline int32_t Sat(int64_t v) { return checked::Sat32(v); }
using checked::WrapAdd;
using checked::WrapMul;
using checked::WrapSub;
// Truncating division in 64 bits that gives 0 for a zero divisor; a quotient
// past the int range (INT_MIN / -1) saturates.
inline int32_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : Sat(a / b); }
// (p × v + 99) ÷ 100, truncating, in 64 bits.
inline int32_t Percent(int32_t p, int32_t v) { return Sat((int64_t(p) * v + 99) / 100); }
inline int32_t SatAdd(int32_t a, int64_t b) { return Sat(int64_t(a) + b); }

// A float to int conversion that saturates and gives 0 for NaN.
inline int32_t FloatToInt(double v) { return checked::SatInt(v); }

// The modifier operations of pending modifiers and result entries: 0 set,
// 1 or, 2 and-not, 3 and, 16 add, 17 subtract, 18/34 multiply, 19 divide,
// 20 remainder, 35 unsigned divide; others do nothing.  Wrapping arithmetic;
// a zero divisor gives 0.
inline void ApplyOp(int32_t* word, int32_t op, int32_t v) {
  int32_t w = *word;
  switch (op) {
    case 0: w = v; break;
    case 1: w |= v; break;
    case 2: w &= ~v; break;
    case 3: w &= v; break;
    case 16: w = WrapAdd(w, v); break;
    case 17: w = WrapSub(w, v); break;
    case 18:
    case 34: w = WrapMul(w, v); break;
    case 19: w = (v == 0 || (w == INT32_MIN && v == -1)) ? 0 : w / v; break;
    case 20: w = (v == 0 || v == -1) ? 0 : w % v; break;
    case 35: w = v == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(w) / static_cast<uint32_t>(v)); break;
    default: return;
  }
  *word = w;
}

inline int32_t* Block(SlgUnit& u, int b) { return &u.words[kUnitBlock0 + b * kStatBlockWords]; }
inline const int32_t* Block(const SlgUnit& u, int b) { return &u.words[kUnitBlock0 + b * kStatBlockWords]; }
inline int32_t* B4(SlgUnit& u) { return Block(u, 4); }
inline const int32_t* B4(const SlgUnit& u) { return Block(u, 4); }

inline bool InUse(const SlgUnit& u) { return (u.words[kUnitFlags] & 1) != 0; }
// Present: in use, not gone (bit 4), not out (bit 31).
inline bool Present(const SlgUnit& u) {
  uint32_t f = static_cast<uint32_t>(u.words[kUnitFlags]);
  return (f & 1) && !(f & 0x10) && !(f & 0x80000000u);
}
// A held unit: its state bit 0x800000 stops its frame animation.
inline bool AnimationHeld(const SlgUnit& u) { return (B4(u)[kStatFlagsA] & 0x800000) != 0; }
inline bool Friends(const SlgUnit& a, const SlgUnit& b) {
  return ((a.words[kUnitFlags] & b.words[kUnitFlags]) & 0x300) != 0;
}
inline bool OnField(int x, int y) { return x >= 0 && x < 64 && y >= 0 && y < 64; }

// Whether a list of ids (ended by the first entry below 1, at most n) holds id.
inline bool ListHas(const int32_t* list, int n, int32_t id) {
  for (int i = 0; i < n && list[i] >= 1; ++i)
    if (list[i] == id) return true;
  return false;
}

// The battle's draws: the game generator on the main thread; the computer
// opponent's worker draws from a private copy of the same generator so that
// the two threads never share its state.
uint32_t Draw(uint32_t n);
void UsePrivateDraws(uint32_t* state);

// Range distance between two cells.
inline int RangeDistance(int dx, int dy) {
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  if (dx == 0 && dy == 0) return 0;
  if (dx == 0 || dy == 0) return 2 * (dx + dy) - 1;
  return 2 * (dx + dy) - 2;
}
// The step codes from (x, y) back along the reach map's direction bits to
// the cell without any (the walker's start), nearest the goal first; at most
// `cap`.  Returns their number.
inline int ReachPathCodes(const SlgReachMap& reach, int x, int y, int32_t* codes, int cap) {
  int n = 0;
  while (OnField(x, y) && reach.cell[y][x][2] && n < cap) {
    const int32_t dirs = reach.cell[y][x][2];
    if (dirs & 0x1) {
      codes[n++] = 0;
      --x;
    } else if (dirs & 0x2) {
      codes[n++] = 3;
      --y;
    } else if (dirs & 0x4) {
      codes[n++] = 2;
      ++x;
    } else {
      codes[n++] = 1;
      ++y;
    }
  }
  return n;
}

// Direction sector bits of a vector.
int Sector(int dx, int dy);

// The cells a unit covers, x0..x1 × y0..y1: its own cell, or x ± its low
// step, y ± its high step when its movement points are 0 or below.
void FootprintOf(const SlgUnit& u, int* x0, int* y0, int* x1, int* y1);

}  // namespace slg
