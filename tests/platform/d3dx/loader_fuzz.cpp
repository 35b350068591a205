// The picture loader over arbitrary bytes.  Half the inputs get a valid
// signature and header prefix of one of the formats so that random bytes
// reach the decoders' bodies, not only their signature checks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3dx/d3dx.h"

namespace {

void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

std::vector<uint8_t> Shape(const uint8_t* data, size_t size) {
  std::vector<uint8_t> v(data + 1, data + size);
  const uint8_t kind = data[0];
  const uint8_t w = size > 2 ? data[1] : 1, h = size > 3 ? data[2] : 1;
  switch (kind & 7) {
    case 0: {  // DDS header with small sizes and one of the pixel formats
      std::vector<uint8_t> d(128, 0);
      std::memcpy(d.data(), "DDS ", 4);
      Put32(d, 4, 124);
      Put32(d, 12, (h & 63) + 1);
      Put32(d, 16, (w & 63) + 1);
      Put32(d, 76, 32);
      static const uint32_t fourCC[] = {0x31545844, 0x33545844, 0x35545844};
      if (kind & 8) {
        Put32(d, 80, 4);
        Put32(d, 84, fourCC[(kind >> 4) % 3]);
      } else {
        Put32(d, 80, 0x41);
        Put32(d, 88, 8u * (1 + ((kind >> 4) & 3)));
        Put32(d, 92, 0x00FF0000);
        Put32(d, 96, 0x0000FF00);
        Put32(d, 100, 0x000000FF);
        Put32(d, 104, 0xFF000000);
      }
      d.insert(d.end(), v.begin(), v.end());
      return d;
    }
    case 1: {  // PNG signature and an IHDR of a small picture
      static const uint8_t sig[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
      std::vector<uint8_t> d(sig, sig + sizeof sig);
      const uint8_t ihdr[] = {0, 0, 0, uint8_t(w | 1), 0, 0, 0, uint8_t(h | 1), 8, uint8_t((kind >> 4) % 7), 0, 0, 0};
      d.insert(d.end(), ihdr, ihdr + sizeof ihdr);
      d.insert(d.end(), v.begin(), v.end());
      return d;
    }
    case 2: {  // BMP file header
      std::vector<uint8_t> d = {'B', 'M'};
      d.insert(d.end(), v.begin(), v.end());
      return d;
    }
    case 3: {  // PPM header
      std::vector<uint8_t> d;
      const char* hdr = (kind & 8) ? "P6\n7 5\n255\n" : "P5\n3 9\n255\n";
      d.assign(hdr, hdr + std::strlen(hdr));
      d.insert(d.end(), v.begin(), v.end());
      return d;
    }
    case 4: {  // JPEG start of image
      std::vector<uint8_t> d = {0xFF, 0xD8, 0xFF};
      d.insert(d.end(), v.begin(), v.end());
      return d;
    }
    default:
      return std::vector<uint8_t>(data, data + size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static d3d::Direct3D* d3dObj = d3d::Direct3DCreate9(d3d::kSdkVersion);
  static d3d::Device* dev = [] {
    d3d::PresentParameters pp;
    pp.backBufferWidth = 64;
    pp.backBufferHeight = 64;
    pp.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
    d3d::Device* d = nullptr;
    d3dObj->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, d3d::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d);
    return d;
  }();
  std::vector<uint8_t> file = Shape(data, size);
  d3dx::ImageInfo info;
  d3dx::D3DXGetImageInfoFromFileInMemory(file.data(), file.size(), &info);
  d3d::Texture* tex = nullptr;
  static const d3d::Format formats[] = {d3d::D3DFMT_A8R8G8B8, d3d::D3DFMT_A4R4G4B4, d3d::D3DFMT_A32B32G32R32F};
  if (d3d::Succeeded(d3dx::D3DXCreateTextureFromFileInMemoryEx(
          dev, file.data(), file.size(), d3dx::D3DX_DEFAULT, d3dx::D3DX_DEFAULT, 1, 0, formats[size % 3],
          d3d::D3DPOOL_MANAGED, d3dx::D3DX_FILTER_NONE, d3dx::D3DX_FILTER_NONE, 0, nullptr, nullptr, &tex)))
    tex->Release();
  return 0;
}
