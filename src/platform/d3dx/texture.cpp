// Texture creation and the texture-from-memory loader.
#include <bit>
#include <cstring>

#include "platform/d3dx/d3dx.h"

namespace d3dx {
namespace {

// Smallest power of two not below v: 300 gives 512, 256 stays 256 and 0 gives 1. v must not exceed
// 2^31, because p would then shift out to 0 and the loop would not end.
uint32_t NextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

// For a picture side of 300 the default gives 512, the non-power-of-two default gives 300, and an
// explicit 64 stays 64 without rounding.
uint32_t TextureSideFor(uint32_t asked, uint32_t picture) {
  if (asked == 0 || asked == D3DX_DEFAULT) return NextPow2(picture);
  if (asked == D3DX_DEFAULT_NONPOW2) return picture;
  return asked;
}

// Copies the overlap of picture and surface from the top-left corner; whatever lies beyond either
// one is left alone.
void WritePicture(const DecodedImage& img, d3d::Color colorKey, d3d::Surface* s) {
  if (!s || !s->Bits()) return;
  const d3d::Format fmt = s->GetFormat();
  const uint32_t cw = img.info.width < s->Width() ? img.info.width : s->Width();
  const uint32_t ch = img.info.height < s->Height() ? img.info.height : s->Height();
  const int bpp = d3d::BytesPerPixel(fmt);
  // 0xAARRGGBB words are the bytes of both 32-bit formats as they are.
  static_assert(std::endian::native == std::endian::little);
  // A colour key forces the slow path even for these formats, since each pixel has to be compared.
  const bool asIs = colorKey == 0 && (fmt == d3d::D3DFMT_A8R8G8B8 || fmt == d3d::D3DFMT_X8R8G8B8);
  for (uint32_t y = 0; y < ch; ++y) {
    const uint32_t* src = img.pixels.data() + size_t(y) * img.info.width;
    // Source rows are packed by picture width while surface rows are pitch bytes apart, so the two
    // steps must stay separate.
    uint8_t* dst = s->Bits() + size_t(y) * s->Pitch();
    if (asIs) {
      std::memcpy(dst, src, size_t(cw) * 4);
      continue;
    }
    for (uint32_t x = 0; x < cw; ++x) {
      uint32_t p = src[x];
      // The whole word is compared, alpha included, so a key of 0xFF00FF00 matches only opaque
      // green. A key of 0 means no key.
      if (colorKey != 0 && p == colorKey) p = 0;
      d3d::EncodePixel(fmt, p, dst + size_t(x) * bpp);
    }
  }
}

HResult D3DXCreateTexture(d3d::Device* dev, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          d3d::Format fmt, d3d::Pool pool, d3d::Texture** out) {
  if (!dev || !out) return d3d::D3DERR_INVALIDCALL;
  if (width == 0 || width == D3DX_DEFAULT) width = 256;
  if (height == 0 || height == D3DX_DEFAULT) height = 256;
  // Must precede the clamp below, which would otherwise turn the default into 1 instead of 0.
  if (levels == D3DX_DEFAULT) levels = 0;
  if (levels > 1) levels = 1;  // the device makes one level only
  if (fmt == d3d::D3DFMT_UNKNOWN) fmt = d3d::D3DFMT_A8R8G8B8;
  return dev->CreateTexture(width, height, levels, usage, fmt, pool, out);
}

HResult D3DXCreateTextureFromFileInMemoryEx(d3d::Device* dev, const void* data, size_t size, uint32_t width,
                                            uint32_t height, uint32_t mipLevels, uint32_t usage, d3d::Format fmt,
                                            d3d::Pool pool, uint32_t /*filter*/, uint32_t /*mipFilter*/,
                                            d3d::Color colorKey, ImageInfo* srcInfo, void* /*palette*/,
                                            d3d::Texture** out) {
  // out is checked alone and nulled first, so that every later failure leaves the caller with a
  // null texture.
  if (!out) return d3d::D3DERR_INVALIDCALL;
  *out = nullptr;
  if (!dev || !data || size == 0) return d3d::D3DERR_INVALIDCALL;
  DecodedImage img;
  if (!DecodeImage(data, size, &img)) return D3DXERR_INVALIDDATA;
  // Filled as soon as decoding succeeds, so it describes the picture even if creating the texture
  // fails.
  if (srcInfo) *srcInfo = img.info;
  const uint32_t tw = TextureSideFor(width, img.info.width), th = TextureSideFor(height, img.info.height);
  // Tested after rounding, since a picture within the limit could still round up past it.
  if (tw > kMaxImageSide || th > kMaxImageSide) return d3d::D3DERR_INVALIDCALL;
  if (!d3d::IsSurfaceFormat(fmt)) fmt = d3d::D3DFMT_A8R8G8B8;
  (void)mipLevels;  // one level whatever is asked
  d3d::Texture* tex = nullptr;
  HResult hr = dev->CreateTexture(tw, th, 1, usage, fmt, pool, &tex);
  if (d3d::Failed(hr)) return hr;
  // The texture starts zeroed (transparent black); the picture goes to the
  // top-left corner unscaled.
  WritePicture(img, colorKey, tex->Level0());
  *out = tex;
  return d3d::D3D_OK;
}

// The default sides round up to powers of two: a 300x200 picture lands in the corner of a 512x256
// texture, so texture coordinates for it end at 300/512 and 200/256.
HResult D3DXCreateTextureFromFileInMemory(d3d::Device* dev, const void* data, size_t size, d3d::Texture** out) {
  return D3DXCreateTextureFromFileInMemoryEx(dev, data, size, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                             d3d::D3DFMT_UNKNOWN, d3d::D3DPOOL_MANAGED, D3DX_DEFAULT,
                                             D3DX_DEFAULT, 0, nullptr, nullptr, out);
}

}  // namespace d3dx
