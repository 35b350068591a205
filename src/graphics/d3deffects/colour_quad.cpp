// Corner colours of the untextured colour quad.
#include <algorithm>

#include "graphics/d3deffects/d3deffects.h"

// Builds each corner's colour from its byte of p[4]: the low two bits pick p[0] to p[3], and bit 7
// scales the clamped blend amount by that colour's alpha, 128 * 128 / 255 = 64.
void ColourQuadDiffuse(const int32_t* p, int32_t blendAmount, uint32_t out[4]) {
  const uint32_t amount = static_cast<uint32_t>(std::clamp(blendAmount, 0, 255));
  const uint32_t selector = static_cast<uint32_t>(p[4]);
  for (int i = 0; i < 4; ++i) {
    const uint32_t b = (selector >> (8 * i)) & 0xFF;
    const uint32_t colour = static_cast<uint32_t>(p[b & 3]);
    const uint32_t alpha = (b & 0x80) ? (colour >> 24) * amount / 255 : amount;
    out[i] = alpha << 24 | (colour & 0xFFFFFF);
  }
}
