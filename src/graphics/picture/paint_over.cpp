// "Over" with straight alpha, integer divisions truncating, as pasted
// pictures are put onto a slot.  Fully opaque and fully clear picture pixels
// are the common case in pasted artwork and give the same result as the full
// formula, so they skip the divisions.
#include "graphics/picture/picture.h"

void PaintOverRow32(uint32_t* dst, const uint32_t* src, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    const uint32_t sa = s >> 24;
    if (sa == 0) continue;
    if (sa == 255) {
      dst[i] = s;
      continue;
    }
    const uint32_t d = dst[i];
    const uint32_t da = d >> 24;
    const uint32_t oa = 255 - (255 - sa) * (255 - da) / 255;
    const uint32_t wd = (255 - sa) * da / oa;
    const uint32_t ws = 255 * sa / oa;
    uint32_t out = oa << 24;
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t c = (((s >> shift) & 0xFF) * ws + ((d >> shift) & 0xFF) * wd) / 255;
      out |= c << shift;
    }
    dst[i] = out;
  }
}

void PaintOverRow16(uint16_t* dst, const uint16_t* src, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    const uint32_t d = dst[i];
    const uint32_t sa = s >> 12, da = d >> 12;
    const uint32_t oa = 15 - (15 - sa) * (15 - da) / 15;
    if (oa == 0) continue;
    const uint32_t wd = (15 - sa) * da / oa;
    const uint32_t ws = 15 * sa / oa;
    uint32_t out = oa << 12;
    for (int shift = 0; shift < 12; shift += 4) {
      const uint32_t c = (((s >> shift) & 0xF) * ws + ((d >> shift) & 0xF) * wd) / 15;
      out |= c << shift;
    }
    dst[i] = static_cast<uint16_t>(out);
  }
}
