// Picture decoding for the texture loader: DDS by our reader, everything else
// through stb_image.
#include <climits>
#include <cstring>

#include <stb/stb_image.h>

#include "platform/d3dx/d3dx.h"
#include "platform/d3dx/dds.h"

namespace d3dx {
namespace {

thread_local std::string t_error;

bool Fail(const std::string& why) {
  t_error = why;
  return false;
}

ImageFileFormat SniffFormat(const uint8_t* d, size_t n) {
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return D3DXIFF_BMP;
  if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0) return D3DXIFF_PNG;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return D3DXIFF_JPG;
  if (n >= 2 && d[0] == 'P' && (d[1] == '5' || d[1] == '6')) return D3DXIFF_PPM;
  return D3DXIFF_TGA;  // no signature: stb decides whether it is one
}

bool StbInfo(const uint8_t* d, size_t n, ImageInfo* info) {
  if (n == 0 || n > size_t(INT_MAX)) return Fail("picture file is empty or too large");
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(d, int(n), &w, &h, &comp))
    return Fail(std::string("picture header is broken: ") + stbi_failure_reason());
  if (w <= 0 || h <= 0 || uint32_t(w) > kMaxImageSide || uint32_t(h) > kMaxImageSide)
    return Fail("picture size is zero or too large");
  const bool alpha = comp == 2 || comp == 4;
  *info = ImageInfo{uint32_t(w), uint32_t(h), 1, 1, alpha ? d3d::D3DFMT_A8R8G8B8 : d3d::D3DFMT_X8R8G8B8,
                    d3d::D3DRTYPE_TEXTURE, SniffFormat(d, n)};
  return true;
}

}  // namespace

const std::string& LastImageError() { return t_error; }

HResult D3DXGetImageInfoFromFileInMemory(const void* data, size_t size, ImageInfo* out) {
  if (!data || !out) return d3d::D3DERR_INVALIDCALL;
  const uint8_t* d = static_cast<const uint8_t*>(data);
  t_error.clear();
  if (IsDds(d, size)) {
    const char* why = "";
    if (!ReadDdsInfo(d, size, out, &why)) {
      t_error = why;
      return D3DXERR_INVALIDDATA;
    }
    return d3d::D3D_OK;
  }
  return StbInfo(d, size, out) ? d3d::D3D_OK : D3DXERR_INVALIDDATA;
}

bool DecodeImage(const void* data, size_t size, DecodedImage* out) {
  t_error.clear();
  if (!data || !out) return Fail("no picture data");
  const uint8_t* d = static_cast<const uint8_t*>(data);
  if (IsDds(d, size)) {
    const char* why = "";
    if (!DecodeDds(d, size, out, &why)) return Fail(why);
    return true;
  }
  // The header first, so that no oversized picture is ever allocated.
  if (!StbInfo(d, size, &out->info)) return false;
  int w = 0, h = 0, comp = 0;
  stbi_uc* px = stbi_load_from_memory(d, int(size), &w, &h, &comp, 4);
  if (!px) return Fail(std::string("picture data is broken: ") + stbi_failure_reason());
  if (uint32_t(w) != out->info.width || uint32_t(h) != out->info.height) {
    stbi_image_free(px);
    return Fail("picture size changed while decoding");
  }
  out->pixels.resize(size_t(w) * h);
  for (size_t i = 0, n = out->pixels.size(); i < n; ++i) {
    const stbi_uc* p = px + i * 4;  // R, G, B, A
    out->pixels[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  stbi_image_free(px);
  return true;
}

}  // namespace d3dx
