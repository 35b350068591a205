// Picture files into textures and plain surfaces: located in "Graph", read
// whole, decoded by the helper library.
#include <cstring>

#include "files/files.h"
#include "graphics/picture/picture.h"
#include "platform/d3dx/d3dx.h"

namespace {

// The located path and the file's bytes; the bytes are freed with it.
struct PictureFile {
  char path[PicturePathCapacity] = {};
  void* data = nullptr;
  uint32_t size = 0;
  ~PictureFile() { FreeFile(data); }
  bool Read(const char* fileName) {
    uint32_t found = 0;
    if (!fileName || !LocateResourceFile(path, PicturePathCapacity, &found, fileName, "Graph", kLocateDefault))
      return false;
    data = LoadFile(path, &size, 0, 0, LoadKind::Picture);
    return data != nullptr;
  }
};

uint32_t PoolFor(uint32_t flags) {
  if (flags & SurfaceRenderTarget) return PoolDefault;
  return (flags & SurfaceSystemMem) ? PoolSystemMem : PoolManaged;
}

// The picture's own size: from its header, else from the decoder (JPEG, TGA,
// a top-down BMP), never larger than what the texture holds.
void FillVisibleSize(SurfaceSlot* record, const PictureFile& file, const d3d::SurfaceDesc& desc) {
  SurfaceSlot header{};
  int32_t w = 0, h = 0;
  if (GetImageFileSize(nullptr, &header, file.data, file.size) && header.width > 0 && header.height > 0) {
    w = header.width;
    h = header.height;
    record->bitsPerPixel = header.bitsPerPixel;
    record->bytesPerPixel = header.bytesPerPixel;
    record->pitch = header.pitch;
    record->byteSize = header.byteSize;
  } else {
    d3dx::ImageInfo info{};
    if (d3d::Succeeded(d3dx::D3DXGetImageInfoFromFileInMemory(file.data, file.size, &info))) {
      w = static_cast<int32_t>(info.width);
      h = static_cast<int32_t>(info.height);
    }
  }
  const auto aw = static_cast<int32_t>(desc.width), ah = static_cast<int32_t>(desc.height);
  record->width = (w > 0 && w < aw) ? w : aw;
  record->height = (h > 0 && h < ah) ? h : ah;
  record->desc = desc;
}

void CopyPath(char* outPath, const PictureFile& file) {
  if (outPath) std::memcpy(outPath, file.path, PicturePathCapacity);
}

}  // namespace

d3d::HResult LoadTextureFile(d3d::Device* device, const char* fileName, d3d::Texture** out, SurfaceSlot* record,
                             char* outPath, uint32_t format, uint32_t flags) {
  if (!out) return d3d::E_POINTER;
  *out = nullptr;
  PictureFile file;
  if (!device || !file.Read(fileName)) return d3d::E_FAIL;
  const uint32_t usage = (flags & SurfaceRenderTarget) ? UsageRenderTarget : 0;
  const uint32_t fmt = (flags & SurfaceFloatFormat) ? FormatA32B32G32R32F : format;
  d3d::Texture* texture = nullptr;
  const d3d::HResult hr = d3dx::D3DXCreateTextureFromFileInMemoryEx(
      device, file.data, file.size, d3dx::D3DX_DEFAULT, d3dx::D3DX_DEFAULT, 1, usage, static_cast<d3d::Format>(fmt),
      static_cast<d3d::Pool>(PoolFor(flags)), d3dx::D3DX_FILTER_NONE, d3dx::D3DX_FILTER_NONE, 0, nullptr, nullptr,
      &texture);
  if (d3d::Failed(hr) || !texture) return d3d::Failed(hr) ? hr : d3d::E_FAIL;
  if (record) {
    d3d::SurfaceDesc desc{};
    texture->GetLevelDesc(0, &desc);
    FillVisibleSize(record, file, desc);
  }
  CopyPath(outPath, file);
  *out = texture;
  return d3d::D3D_OK;
}

d3d::HResult LoadSurfaceFile(d3d::Device* device, const char* fileName, d3d::Surface** out, SurfaceSlot* record,
                             char* outPath, uint32_t /*format*/, uint32_t flags) {
  if (!out) return d3d::E_POINTER;
  *out = nullptr;
  PictureFile file;
  if (!device || !file.Read(fileName)) return d3d::E_FAIL;
  // The surface the texture loader would make (the picture's sides rounded
  // up to powers of two, in the slot format), the picture written straight
  // into its top-left corner: no texture in between, and the padding stays
  // untouched (and so takes no memory).
  d3dx::DecodedImage picture;
  if (!d3dx::DecodeImage(file.data, file.size, &picture)) return d3dx::D3DXERR_INVALIDDATA;
  const uint32_t w = d3dx::TextureSideFor(d3dx::D3DX_DEFAULT, picture.info.width);
  const uint32_t h = d3dx::TextureSideFor(d3dx::D3DX_DEFAULT, picture.info.height);
  if (w > d3dx::kMaxImageSide || h > d3dx::kMaxImageSide) return d3d::D3DERR_INVALIDCALL;
  d3d::Format format = static_cast<d3d::Format>(SlotPixelFormat);
  if (!d3d::IsSurfaceFormat(format)) format = d3d::D3DFMT_A8R8G8B8;
  d3d::Surface* surface = nullptr;
  const d3d::HResult hr = device->CreateOffscreenPlainSurface(
      w, h, format, (flags & SurfaceSystemMem) ? d3d::D3DPOOL_SYSTEMMEM : d3d::D3DPOOL_DEFAULT, &surface);
  if (d3d::Failed(hr) || !surface) return d3d::Failed(hr) ? hr : d3d::E_FAIL;
  d3d::LockedRect to{};
  if (d3d::Failed(surface->LockRect(&to, nullptr, d3d::D3DLOCK_NOSYSLOCK))) {
    surface->Release();
    return d3d::E_FAIL;
  }
  d3dx::WritePicture(picture, 0, surface);
  surface->UnlockRect();
  if (record) {
    d3d::SurfaceDesc desc{};
    surface->GetDesc(&desc);
    FillVisibleSize(record, file, desc);
  }
  CopyPath(outPath, file);
  *out = surface;
  return d3d::D3D_OK;
}
