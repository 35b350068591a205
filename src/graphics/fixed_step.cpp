#include "graphics/graphics.h"

void FixedStep(FixedStepRecord* out, int32_t num, int32_t den) {
  *out = FixedStepRecord{0, 0, 0, 0};
  if (den <= 0 || num == 0) return;
  // |num| in unsigned arithmetic, so that INT_MIN has a magnitude too.
  const uint32_t mag = num < 0 ? 0u - static_cast<uint32_t>(num) : static_cast<uint32_t>(num);
  const uint32_t d = static_cast<uint32_t>(den);
  out->sign = num < 0 ? -1 : 1;
  const uint32_t whole = mag / d;
  out->whole = num < 0 ? static_cast<int32_t>(0u - whole) : static_cast<int32_t>(whole);
  // The fraction rounds up; in 32 bits it is exact for denominators up to 65536.
  out->fraction = static_cast<int32_t>(((mag % d) * 65536u + d - 1) / d);
}
