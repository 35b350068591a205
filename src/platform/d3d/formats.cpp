/*
 * Measures pixels and vertices and converts single pixels between Direct3D formats. DecodePixel
 * widens stored bytes to a common 32-bit ARGB value, blue in the low byte, and EncodePixel narrows
 * that value again, so chaining them converts between formats. Both touch BytesPerPixel(f) bytes
 * at p, which the caller must provide. No state is kept between calls, and an unlisted format
 * gives 0 or writes nothing.
 */
#include <cstring>

#include "platform/d3d/d3d.h"

namespace d3d {

int BytesPerPixel(Format f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A4R4G4B4: return 2;
    case D3DFMT_A32B32G32R32F: return 16;
    default: return 0;
  }
}

bool IsSurfaceFormat(Format f) { return BytesPerPixel(f) != 0; }

int FvfStride(uint32_t fvf) {
  // Only the layouts the engine draws: a position, optional diffuse and
  // specular colours and at most one 2D texture coordinate set.
  const uint32_t known = D3DFVF_POSITION_MASK | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;
  // Rejecting other bits, including the texture coordinate size flags, keeps the fixed 8 bytes per
  // set below valid.
  if (fvf & ~known) return 0;
  int bytes;
  switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: bytes = 12; break;
    case D3DFVF_XYZRHW: bytes = 16; break;
    default: return 0;
  }
  if (fvf & D3DFVF_DIFFUSE) bytes += 4;
  if (fvf & D3DFVF_SPECULAR) bytes += 4;
  // The set count starts at bit 8. XYZ with diffuse and one set gives 12 + 4 + 8 = 24.
  uint32_t tex = (fvf & D3DFVF_TEXCOUNT_MASK) >> 8;
  if (tex > 1) return 0;
  bytes += static_cast<int>(tex) * 8;
  return bytes;
}

Matrix IdentityMatrix() {
  Matrix m{};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

}  // namespace d3d

namespace d3d {

uint32_t DecodePixel(Format f, const uint8_t* p) {
  switch (f) {
    case D3DFMT_A8R8G8B8: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case D3DFMT_X8R8G8B8: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
    case D3DFMT_A4R4G4B4: {
      uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
      // Multiplying by 17 repeats the nibble, so 0xF becomes 255 and 0x8 becomes 0x88.
      uint32_t b = (v & 0xF) * 17, g = ((v >> 4) & 0xF) * 17, r = ((v >> 8) & 0xF) * 17, a = (v >> 12) * 17;
      return b | g << 8 | r << 16 | a << 24;
    }
    case D3DFMT_R5G6B5: {
      uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
      uint32_t b = v & 0x1F, g = (v >> 5) & 0x3F, r = v >> 11;
      // Copying the top bits into the gap reaches full range: 31 gives 248 | 7 = 255.
      b = (b << 3) | (b >> 2);
      g = (g << 2) | (g >> 4);
      r = (r << 3) | (r >> 2);
      return b | g << 8 | r << 16 | 0xFF000000u;
    }
    case D3DFMT_A32B32G32R32F: {
      float c[4];
      std::memcpy(c, p, 16);  // R, G, B, A
      uint32_t out = 0;
      const int shift[4] = {16, 8, 0, 24};
      for (int i = 0; i < 4; ++i) {
        float v = c[i];
        // The negated test also sends NaN to 0, which keeps the cast defined; 0.5 rounds to 128.
        uint32_t q = !(v > 0.0f) ? 0u : v >= 1.0f ? 255u : static_cast<uint32_t>(v * 255.0f + 0.5f);
        out |= q << shift[i];
      }
      return out;
    }
    default: return 0;
  }
}

void EncodePixel(Format f, uint32_t argb, uint8_t* p) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      p[0] = uint8_t(b); p[1] = uint8_t(g); p[2] = uint8_t(r); p[3] = uint8_t(a);
      break;
    case D3DFMT_A4R4G4B4: {
      // Low bits are dropped without rounding, so decoded 4-bit values survive re-encoding
      // exactly.
      uint32_t v = (b >> 4) | (g >> 4) << 4 | (r >> 4) << 8 | (a >> 4) << 12;
      p[0] = uint8_t(v); p[1] = uint8_t(v >> 8);
      break;
    }
    case D3DFMT_R5G6B5: {
      uint32_t v = (b >> 3) | (g >> 2) << 5 | (r >> 3) << 11;
      p[0] = uint8_t(v); p[1] = uint8_t(v >> 8);
      break;
    }
    case D3DFMT_A32B32G32R32F: {
      float c[4] = {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
      std::memcpy(p, c, 16);
      break;
    }
    default: break;
  }
}

}  // namespace d3d
