// Checked arithmetic for values that come from scripts and data files.
//
// The rule wherever such a value reaches arithmetic:
//  1. Sums, differences and products are formed in 64 bits.  Where the result
//     goes back into a 32-bit field it saturates (Sat32, SatAdd, SatMul): a
//     cell at INT_MAX plus its width stays at the far edge instead of wrapping
//     round to the other side of the screen.
//  2. Arithmetic the script language defines as 32-bit two's complement (the
//     value operations, the calculator) wraps on purpose (WrapAdd, WrapMul, ...).
//  3. Division and remainder by 0, and INT_MIN / -1, give 0 (Div32, Rem32,
//     UDiv32); shift counts are taken modulo 32 (Shl32, Sar32).
//  4. A float that becomes an int saturates at the int's range, and NaN gives
//     0 (SatInt).
//  5. Clamp where the result stays meaningful (a rectangle cut to the surface
//     draws the same pixels); draw or do nothing where it does not (a field
//     width of INT_MIN draws no digit at all).
//  6. The work of one script line is bounded by the data, never by a count the
//     data does not have: a loop over a count from a script runs at most as
//     many times as the table, the surface or the screen has room for
//     (ClampCount), and a loop that skips absent items stops at the same edge
//     as one that draws them.
//
// Header only, no dependencies: every layer from the core up includes it.
#pragma once

#include <cstdint>
#include <limits>

namespace checked {

constexpr int32_t Sat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
constexpr int32_t SatAdd(int32_t a, int32_t b) { return Sat32(int64_t{a} + b); }
constexpr int32_t SatSub(int32_t a, int32_t b) { return Sat32(int64_t{a} - b); }
constexpr int32_t SatMul(int32_t a, int32_t b) { return Sat32(int64_t{a} * b); }
// The sum of two 64-bit values that may each be anywhere in range.
constexpr int64_t SatAdd64(int64_t a, int64_t b) {
  if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
  if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
  return a + b;
}

constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t WrapNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

constexpr int32_t Div32(int32_t a, int32_t b) { return b == 0 || (a == INT32_MIN && b == -1) ? 0 : a / b; }
constexpr int32_t Rem32(int32_t a, int32_t b) { return b == 0 || (a == INT32_MIN && b == -1) ? 0 : a % b; }
constexpr int32_t UDiv32(int32_t a, int32_t b) {
  return b == 0 ? 0 : static_cast<int32_t>(static_cast<uint32_t>(a) / static_cast<uint32_t>(b));
}
constexpr int32_t Shl32(int32_t v, int32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) << (static_cast<uint32_t>(count) & 31u));
}
constexpr int32_t Sar32(int32_t v, int32_t count) { return v >> (static_cast<uint32_t>(count) & 31u); }

// Float (or double) to int toward zero, saturating; NaN gives 0.
template <class F>
constexpr int32_t SatInt(F v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<F>(2147483647.0)) return INT32_MAX;
  if (v <= static_cast<F>(-2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// The same into 64 bits, for sums that are checked or clamped afterwards.
template <class F>
constexpr int64_t SatInt64(F v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<F>(9.2233720368547748e18)) return INT64_MAX;
  if (v <= static_cast<F>(-9.2233720368547758e18)) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// A count from a script cut to the room the data has: 0..room.
constexpr int64_t ClampCount(int64_t count, int64_t room) {
  return count < 0 ? 0 : room < 0 ? 0 : count > room ? room : count;
}
constexpr int64_t Clamp64(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace checked
