// The surface slots' objects on the platform device: textures made through
// the helper library, plain surfaces, locks, descriptions and the present copy.
#include "graphics/slot_device.h"
#include "platform/d3dx/d3dx.h"

// Carries the slot operations out on the Direct3D device that GraphicsDevice points to; while it
// is null, creating, copying and state calls fail. A slot holds either a texture or a plain
// surface, and the functions that take a slot pick whichever is there. Slots are filled by
// SlotCreateObject, which makes the object, or by the two Register functions, which take a
// reference to one made elsewhere; SlotReleaseObjects gives that reference back.
d3d::Device* GraphicsDevice = nullptr;

namespace {

d3d::Surface* SurfaceOf(const SurfaceSlot* s) {
  if (s->surface) return s->surface;
  return s->texture ? s->texture->Level0() : nullptr;
}

}  // namespace

d3d::HResult DeviceSetRenderState(uint32_t state, uint32_t value) {
  if (!GraphicsDevice) return d3d::D3DERR_INVALIDCALL;
  return GraphicsDevice->SetRenderState(static_cast<d3d::RenderState>(state), value);
}

d3d::HResult DeviceSetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
  if (!GraphicsDevice) return d3d::D3DERR_INVALIDCALL;
  return GraphicsDevice->SetSamplerState(sampler, static_cast<d3d::SamplerState>(type), value);
}

bool SlotDeviceReady() { return GraphicsDevice != nullptr; }

SlotTextureCaps SlotDeviceCaps() {
  d3d::Caps caps{};
  // A failed query reads as no restrictions, so texture sides are then not rounded up on the
  // device's account.
  if (!GraphicsDevice || d3d::Failed(GraphicsDevice->GetDeviceCaps(&caps))) return {false, false};
  return {(caps.textureCaps & d3d::D3DPTEXTURECAPS_POW2) != 0,
          (caps.textureCaps & d3d::D3DPTEXTURECAPS_SQUAREONLY) != 0};
}

bool SlotCreateObject(SurfaceSlot* s, bool plain, int32_t width, int32_t height, uint32_t usage, uint32_t format,
                      uint32_t pool) {
  if (!GraphicsDevice || width <= 0 || height <= 0) return false;
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const auto f = static_cast<d3d::Format>(format);
  const auto p = static_cast<d3d::Pool>(pool);
  if (plain) {
    d3d::Surface* surface = nullptr;
    // A success code with a null pointer still counts as failure, so s stays untouched.
    if (d3d::Failed(GraphicsDevice->CreateOffscreenPlainSurface(w, h, f, p, &surface)) || !surface) return false;
    surface->GetDesc(&s->desc);
    s->surface = surface;
    return true;
  }
  d3d::Texture* texture = nullptr;
  if (d3d::Failed(d3dx::D3DXCreateTexture(GraphicsDevice, w, h, 1, usage, f, p, &texture)) || !texture) return false;
  // D3DXCreateTexture may adjust the size or format to what the device supports, so the real
  // values are read back.
  texture->GetLevelDesc(0, &s->desc);
  s->texture = texture;
  return true;
}

void SlotReleaseObjects(SurfaceSlot* s) {
  if (s->surface) s->surface->Release();
  if (s->texture) s->texture->Release();
  // Cleared pointers make a second call do nothing and let SlotHasObject answer false.
  s->surface = nullptr;
  s->texture = nullptr;
}

bool SlotHasObject(const SurfaceSlot* s) { return s->texture || s->surface; }

uint8_t* SlotLockObject(SurfaceSlot* s) {
  d3d::LockedRect lr{};
  d3d::HResult hr;
  if (s->texture) {
    hr = s->texture->LockRect(0, &lr, nullptr, d3d::D3DLOCK_NOSYSLOCK);
  } else if (s->surface) {
    hr = s->surface->LockRect(&lr, nullptr, d3d::D3DLOCK_NOSYSLOCK);
  } else {
    return nullptr;
  }
  return d3d::Failed(hr) ? nullptr : static_cast<uint8_t*>(lr.bits);
}

void SlotUnlockObject(SurfaceSlot* s) {
  if (s->texture) s->texture->UnlockRect(0);
  else if (s->surface) s->surface->UnlockRect();
}

bool SlotUpdateSurface(SurfaceSlot* src, SurfaceSlot* dst) {
  d3d::Surface* a = SurfaceOf(src);
  d3d::Surface* b = SurfaceOf(dst);
  if (!GraphicsDevice || !a || !b) return false;
  // Direct3D wants the source in system memory and the destination in the default pool; null
  // rectangle and point mean the whole surface.
  return d3d::Succeeded(GraphicsDevice->UpdateSurface(a, nullptr, b, nullptr));
}

uint32_t SlotAvailableTextureMemory() { return GraphicsDevice ? GraphicsDevice->GetAvailableTextureMem() : 0; }

bool SlotProbePlain(int32_t width, int32_t height, uint32_t format, uint32_t pool) {
  if (!GraphicsDevice) return false;
  d3d::Surface* surface = nullptr;
  if (d3d::Failed(GraphicsDevice->CreateOffscreenPlainSurface(static_cast<uint32_t>(width),
                                                               static_cast<uint32_t>(height),
                                                               static_cast<d3d::Format>(format),
                                                               static_cast<d3d::Pool>(pool), &surface)) ||
      !surface)
    return false;
  surface->Release();
  return true;
}

bool RegisterSurfaceSlot(int32_t number, d3d::Surface* surface) {
  if (!surface || !NewSurfaceSlot(number)) return false;
  SurfaceSlot* s = SurfaceSlotTable[number];
  // The slot owns a reference of its own, which FreeSurfaceSlot releases later. NewSurfaceSlot has
  // already released the former occupant, so the caller must hold a reference across this call.
  surface->AddRef();
  s->surface = surface;
  surface->GetDesc(&s->desc);
  // RecreateSurfaceSlot reads this flag to make a plain surface again; RegisterTextureSlot leaves
  // the flags at 0 and gets a texture.
  s->createFlags = SurfacePlain;
  s->width = static_cast<int32_t>(s->desc.width);
  s->height = static_cast<int32_t>(s->desc.height);
  SetSlotLayout(s);
  return true;
}

bool RegisterTextureSlot(int32_t number, d3d::Texture* texture, int32_t visibleWidth, int32_t visibleHeight) {
  if (!texture || !NewSurfaceSlot(number)) return false;
  SurfaceSlot* s = SurfaceSlotTable[number];
  texture->AddRef();
  s->texture = texture;
  texture->GetLevelDesc(0, &s->desc);
  const auto aw = static_cast<int32_t>(s->desc.width), ah = static_cast<int32_t>(s->desc.height);
  // For a texture 256 wide, a visibleWidth of 200 is kept, while 0 or 300 gives 256. The pitch
  // still follows the 256.
  s->width = visibleWidth > 0 && visibleWidth < aw ? visibleWidth : aw;
  s->height = visibleHeight > 0 && visibleHeight < ah ? visibleHeight : ah;
  SetSlotLayout(s);
  return true;
}
