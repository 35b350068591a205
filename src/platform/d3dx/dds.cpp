/*
 * Reads the first surface of a DDS file into 0xAARRGGBB pixels. Both the info query and the
 * decoder go through ParseHeader, which must succeed before any pixel is touched, since it
 * establishes the size limits and bit counts the decoding relies on. Compressed pictures are then
 * unpacked in 4x4 blocks, while the others are read pixel by pixel through their channel masks.
 * Failures return false and point *why at a fixed message.
 */
#include "platform/d3dx/dds.h"

#include <cstring>

namespace d3dx {
namespace {

constexpr uint32_t kHeaderBytes = 128;  // magic + 124-byte header
constexpr uint32_t kPfAlphaPixels = 0x1, kPfAlpha = 0x2, kPfFourCC = 0x4, kPfRgb = 0x40, kPfLuminance = 0x20000;

// Built byte by byte, so it reads little-endian data on any host and at any alignment.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Header {
  uint32_t width, height, pfFlags, fourCC, bitCount, rMask, gMask, bMask, aMask;
};

// Writes *info only on success; *h may be partly filled after a failure.
bool ParseHeader(const uint8_t* d, size_t size, Header* h, ImageInfo* info, const char** why) {
  // The length test comes first and shields the fixed-offset reads after it. 124 and 32 are the
  // sizes that the header and its pixel format block state for themselves.
  if (size < kHeaderBytes || std::memcmp(d, "DDS ", 4) != 0 || U32(d + 4) != 124 || U32(d + 76) != 32) {
    *why = "DDS header is truncated or malformed";
    return false;
  }
  h->height = U32(d + 12);
  h->width = U32(d + 16);
  h->pfFlags = U32(d + 80);
  h->fourCC = U32(d + 84);
  h->bitCount = U32(d + 88);
  h->rMask = U32(d + 92);
  h->gMask = U32(d + 96);
  h->bMask = U32(d + 100);
  h->aMask = U32(d + 104);
  // The side limit also bounds the decoder's allocation: 8192 by 8192 pixels take 256 MiB.
  if (h->width == 0 || h->height == 0 || h->width > kMaxImageSide || h->height > kMaxImageSide) {
    *why = "DDS picture size is zero or too large";
    return false;
  }
  d3d::Format fmt = d3d::D3DFMT_UNKNOWN;
  if (h->pfFlags & kPfFourCC) {
    if (h->fourCC != d3d::D3DFMT_DXT1 && h->fourCC != d3d::D3DFMT_DXT3 && h->fourCC != d3d::D3DFMT_DXT5) {
      *why = "DDS compression is not supported";
      return false;
    }
    // The DXT format constants are the FourCC codes themselves, so the cast needs no table.
    fmt = static_cast<d3d::Format>(h->fourCC);
  } else if (h->pfFlags & (kPfRgb | kPfLuminance | kPfAlpha)) {
    // Whole bytes only, at most four, so a pixel fits the uint32_t that DecodeDds assembles.
    if (h->bitCount != 8 && h->bitCount != 16 && h->bitCount != 24 && h->bitCount != 32) {
      *why = "DDS bit count is not supported";
      return false;
    }
    // The format chosen below is only reported to the caller; DecodeDds goes by the masks.
    const bool alpha = (h->pfFlags & (kPfAlphaPixels | kPfAlpha)) && h->aMask;
    if (h->bitCount == 32 && h->rMask == 0xFF0000 && h->gMask == 0xFF00 && h->bMask == 0xFF)
      fmt = alpha ? d3d::D3DFMT_A8R8G8B8 : d3d::D3DFMT_X8R8G8B8;
    else if (h->bitCount == 32 && h->rMask == 0xFF && h->gMask == 0xFF00 && h->bMask == 0xFF0000)
      fmt = alpha ? d3d::D3DFMT_A8B8G8R8 : d3d::D3DFMT_X8B8G8R8;
    else if (h->bitCount == 24)
      fmt = d3d::D3DFMT_R8G8B8;
    else if (h->bitCount == 16 && h->rMask == 0xF800 && h->gMask == 0x7E0 && h->bMask == 0x1F)
      fmt = d3d::D3DFMT_R5G6B5;
    else if (h->bitCount == 16 && h->aMask == 0xF000 && h->rMask == 0xF00)
      fmt = d3d::D3DFMT_A4R4G4B4;
    else if (h->bitCount == 16 && h->aMask == 0x8000 && h->rMask == 0x7C00)
      fmt = d3d::D3DFMT_A1R5G5B5;
    else if (h->bitCount == 8 && (h->pfFlags & kPfAlpha))
      fmt = d3d::D3DFMT_A8;
    else
      fmt = alpha ? d3d::D3DFMT_A8R8G8B8 : d3d::D3DFMT_X8R8G8B8;  // described by its masks
  } else {
    *why = "DDS pixel format is not supported";
    return false;
  }
  *info = ImageInfo{h->width, h->height, 1, 1, fmt, d3d::D3DRTYPE_TEXTURE, D3DXIFF_DDS};
  return true;
}

// One channel by its mask, widened to 8 bits.
struct Channel {
  uint32_t mask = 0, shift = 0, max = 0;
  explicit Channel(uint32_t m) : mask(m) {
    // A zero mask has no lowest set bit, so the search for the shift would not end.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    max = m >> shift;
  }
  uint32_t Get(uint32_t px, uint32_t missing) const {
    if (!mask) return missing;
    uint64_t v = (px & mask) >> shift;
    // Scales with rounding: 16 in a 5-bit channel gives (4080 + 15) / 31 = 132. A full 32-bit mask
    // times 255 needs the 64-bit product.
    return static_cast<uint32_t>((v * 255 + max / 2) / max);
  }
};

void DecodeColorBlock(const uint8_t* b, bool dxt1, uint32_t out[16]) {
  const uint32_t c0 = uint32_t(b[0]) | uint32_t(b[1]) << 8, c1 = uint32_t(b[2]) | uint32_t(b[3]) << 8;
  uint32_t r[4], g[4], bl[4], a[4] = {255, 255, 255, 255};
  // Widens 5:6:5 by repeating the top bits in the low ones, so 31 becomes 255 and 0 stays 0.
  auto expand = [](uint32_t c, uint32_t* rr, uint32_t* gg, uint32_t* bb) {
    *rr = ((c >> 11) << 3) | ((c >> 11) >> 2);
    *gg = (((c >> 5) & 0x3F) << 2) | (((c >> 5) & 0x3F) >> 4);
    *bb = ((c & 0x1F) << 3) | ((c & 0x1F) >> 2);
  };
  expand(c0, &r[0], &g[0], &bl[0]);
  expand(c1, &r[1], &g[1], &bl[1]);
  // In DXT1 the order of the two endpoints selects the mode; DXT3 and DXT5 use four colours
  // regardless. Endpoints 255 and 0 give 170 and 85 in between.
  if (!dxt1 || c0 > c1) {
    r[2] = (2 * r[0] + r[1] + 1) / 3; g[2] = (2 * g[0] + g[1] + 1) / 3; bl[2] = (2 * bl[0] + bl[1] + 1) / 3;
    r[3] = (r[0] + 2 * r[1] + 1) / 3; g[3] = (g[0] + 2 * g[1] + 1) / 3; bl[3] = (bl[0] + 2 * bl[1] + 1) / 3;
  } else {
    r[2] = (r[0] + r[1]) / 2; g[2] = (g[0] + g[1]) / 2; bl[2] = (bl[0] + bl[1]) / 2;
    r[3] = g[3] = bl[3] = 0;
    a[3] = 0;  // transparent black
  }
  // Two bits per pixel, row by row, with the top-left pixel in the lowest bits.
  const uint32_t bits = U32(b + 4);
  for (int i = 0; i < 16; ++i) {
    uint32_t k = (bits >> (2 * i)) & 3;
    out[i] = a[k] << 24 | r[k] << 16 | g[k] << 8 | bl[k];
  }
}

}  // namespace

bool IsDds(const uint8_t* data, size_t size) { return size >= 4 && std::memcmp(data, "DDS ", 4) == 0; }

bool ReadDdsInfo(const uint8_t* data, size_t size, ImageInfo* info, const char** why) {
  Header h;
  return ParseHeader(data, size, &h, info, why);
}

bool DecodeDds(const uint8_t* data, size_t size, DecodedImage* out, const char** why) {
  Header h;
  if (!ParseHeader(data, size, &h, &out->info, why)) return false;
  const uint8_t* p = data + kHeaderBytes;
  // Cannot wrap, because ParseHeader refused anything shorter than the header.
  const size_t avail = size - kHeaderBytes;
  const uint32_t w = h.width, ht = h.height;
  out->pixels.assign(size_t(w) * ht, 0);
  if (h.pfFlags & kPfFourCC) {
    // Partial blocks are stored whole: a picture 5 pixels wide has 2 blocks per row.
    const size_t bw = (w + 3) / 4, bh = (ht + 3) / 4;
    const size_t blockBytes = h.fourCC == d3d::D3DFMT_DXT1 ? 8 : 16;
    if (bw * bh * blockBytes > avail) {
      *why = "DDS pixel data is truncated";
      return false;
    }
    for (size_t by = 0; by < bh; ++by)
      for (size_t bx = 0; bx < bw; ++bx) {
        const uint8_t* b = p + (by * bw + bx) * blockBytes;
        uint32_t px[16];
        if (h.fourCC == d3d::D3DFMT_DXT1) {
          DecodeColorBlock(b, true, px);
        } else {
          // The first 8 bytes of a DXT3 or DXT5 block hold alpha, the last 8 colour.
          DecodeColorBlock(b + 8, false, px);
          uint32_t alpha[16];
          if (h.fourCC == d3d::D3DFMT_DXT3) {
            // Multiplying by 17 spreads 0..15 over 0..255; even pixels use the low nibble.
            for (int i = 0; i < 16; ++i) alpha[i] = ((b[i / 2] >> (4 * (i & 1))) & 0xF) * 17;
          } else {
            uint32_t a[8] = {b[0], b[1]};
            // The endpoint order picks six blended steps, or four plus exact 0 and 255. For 255
            // and 0 the first step is 1533 / 7 = 219.
            if (a[0] > a[1]) {
              for (int i = 1; i < 7; ++i) a[i + 1] = ((7 - i) * a[0] + i * a[1] + 3) / 7;
            } else {
              for (int i = 1; i < 5; ++i) a[i + 1] = ((5 - i) * a[0] + i * a[1] + 2) / 5;
              a[6] = 0;
              a[7] = 255;
            }
            // Sixteen 3-bit indices make 48 bits, too many for a uint32_t.
            uint64_t bits = 0;
            for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
            for (int i = 0; i < 16; ++i) alpha[i] = a[(bits >> (3 * i)) & 7];
          }
          for (int i = 0; i < 16; ++i) px[i] = (px[i] & 0xFFFFFF) | alpha[i] << 24;
        }
        for (int i = 0; i < 16; ++i) {
          size_t x = bx * 4 + (i & 3), y = by * 4 + (i >> 2);
          // Drops the padding pixels of blocks that overhang the right or bottom edge.
          if (x < w && y < ht) out->pixels[y * w + x] = px[i];
        }
      }
    return true;
  }
  const uint32_t bpp = h.bitCount / 8;
  // Rows are taken as tightly packed: three 24-bit pixels occupy 9 bytes.
  const size_t pitch = size_t(w) * bpp;
  if (pitch * ht > avail) {
    *why = "DDS pixel data is truncated";
    return false;
  }
  const bool lum = h.pfFlags & kPfLuminance;
  const bool alphaOnly = (h.pfFlags & kPfAlpha) && !(h.pfFlags & (kPfRgb | kPfLuminance));
  const bool hasAlpha = (h.pfFlags & (kPfAlphaPixels | kPfAlpha)) != 0;
  // Luminance feeds the red mask to all three channels, giving grey. An alpha-only picture without
  // a mask uses its low byte, and its colour stays black. A zero alpha mask makes Get return 255,
  // so the picture is opaque.
  Channel r(lum ? h.rMask : h.rMask), g(lum ? h.rMask : h.gMask), b(lum ? h.rMask : h.bMask),
      a(hasAlpha ? (alphaOnly && !h.aMask ? 0xFFu : h.aMask) : 0);
  for (uint32_t y = 0; y < ht; ++y) {
    const uint8_t* row = p + y * pitch;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t px = 0;
      for (uint32_t k = 0; k < bpp; ++k) px |= uint32_t(row[x * bpp + k]) << (8 * k);
      uint32_t cr = alphaOnly ? 0 : r.Get(px, 0), cg = alphaOnly ? 0 : g.Get(px, 0),
               cb = alphaOnly ? 0 : b.Get(px, 0), ca = a.Get(px, 255);
      out->pixels[size_t(y) * w + x] = ca << 24 | cr << 16 | cg << 8 | cb;
    }
  }
  return true;
}

}  // namespace d3dx
