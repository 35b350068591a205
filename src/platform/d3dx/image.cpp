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

// The stb_image of this system trusts a JPEG Huffman table's code counts and
// writes past its size table when they add up to more than 256.  Such a file
// is broken anyway: refuse it before stb sees it.  Entropy-coded data stuffs
// every 0xFF byte, so each 0xFF 0xC4 pair in a file is a table segment, and
// checking all of them covers whatever path stb's marker search takes.
bool JpegTablesSane(const uint8_t* d, size_t n) {
  for (size_t at = 0; at + 1 < n; ++at) {
    if (d[at] != 0xFF || d[at + 1] != 0xC4) continue;
    if (at + 4 > n) return false;
    const size_t len = size_t(d[at + 2]) << 8 | d[at + 3];
    const size_t end = at + 2 + len;
    if (len < 2 || end > n) return false;
    for (size_t p = at + 4; p < end;) {
      if (p + 17 > end) return false;
      size_t total = 0;
      for (int i = 0; i < 16; ++i) total += d[p + 1 + i];
      if (total > 256) return false;
      p += 17 + total;
    }
  }
  return true;
}

bool StbInfo(const uint8_t* d, size_t n, ImageInfo* info) {
  if (n == 0 || n > size_t(INT_MAX)) return Fail("picture file is empty or too large");
  // stb takes fill bytes (0xFF) before the start marker, so they must not
  // get a JPEG past the table check either.
  size_t soi = 0;
  while (soi < n && d[soi] == 0xFF) ++soi;
  if (soi >= 1 && soi < n && d[soi] == 0xD8 && !JpegTablesSane(d, n))
    return Fail("JPEG Huffman table is malformed");
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(d, int(n), &w, &h, &comp))
    return Fail(std::string("picture header is broken: ") + stbi_failure_reason());
  const ImageFileFormat kind = SniffFormat(d, n);
  // A BMP stored top-down keeps its height negative; stb's header query hands
  // it over as it is, while its decoder flips the rows into place.
  if (kind == D3DXIFF_BMP && h < 0 && h != INT_MIN) h = -h;
  if (w <= 0 || h <= 0 || uint32_t(w) > kMaxImageSide || uint32_t(h) > kMaxImageSide)
    return Fail("picture size is zero or too large");
  // A few bytes must not make the decoder allocate and fill a huge picture:
  // no real file packs more pixels per byte than its format can (1-bit BMP
  // rows, 128-pixel TGA runs, zlib's and JPEG's best ratios).
  const uint64_t perByte = kind == D3DXIFF_PPM ? 1 : kind == D3DXIFF_BMP ? 8 : kind == D3DXIFF_TGA ? 128 : 1024;
  if (uint64_t(w) * uint64_t(h) > perByte * n) return Fail("picture size does not fit the file's length");
  const bool alpha = comp == 2 || comp == 4;
  *info = ImageInfo{uint32_t(w), uint32_t(h), 1, 1, alpha ? d3d::D3DFMT_A8R8G8B8 : d3d::D3DFMT_X8R8G8B8,
                    d3d::D3DRTYPE_TEXTURE, kind};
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
