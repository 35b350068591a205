// The frame sink: each channel's frame texture, registered as surface
// MovieFrameSlotBase + channel, and the copy of every new frame into it.
#include "graphics/graphics.h"
#include "movie/movie_internal.h"

namespace {

d3d::Texture* g_textures[kMovieChannelCount] = {};

uint32_t NextPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

}  // namespace

int CreateMovieFrameSurface(int channel, int width, int height) {
  if (channel < 0 || channel >= kMovieChannelCount || width <= 0 || height <= 0) return 0;
  std::lock_guard<std::recursive_mutex> render(RenderLock);
  FreeMovieFrameSurface(channel);
  d3d::Device* device = GraphicsDevice;
  if (!device) return 0;
  uint32_t tw = static_cast<uint32_t>(width), th = static_cast<uint32_t>(height);
  d3d::Caps caps{};
  if (device->GetDeviceCaps(&caps) >= 0 && (caps.textureCaps & d3d::D3DPTEXTURECAPS_POW2)) {
    tw = NextPowerOfTwo(tw);
    th = NextPowerOfTwo(th);
  }
  // The frame is 32-bit like the back buffer; other back-buffer formats get
  // the plain 32-bit one.
  const auto format = static_cast<d3d::Format>(SurfaceFormatBits(BackBufferFormat) == 32 && BackBufferFormat != FormatA32B32G32R32F
                                                   ? BackBufferFormat
                                                   : FormatX8R8G8B8);
  d3d::Texture* tex = nullptr;
  if (device->CreateTexture(tw, th, 1, d3d::D3DUSAGE_RENDERTARGET, format, d3d::D3DPOOL_DEFAULT, &tex) < 0 || !tex)
    return 0;
  if (!RegisterTextureSlot(MovieFrameSlotBase + channel, tex, width, height)) {
    tex->Release();
    return 0;
  }
  g_textures[channel] = tex;
  return 1;
}

int UploadMovieFrame(int channel, movie::Player* player) {
  if (channel < 0 || channel >= kMovieChannelCount || !player) return 0;
  // The renderer holds RenderLock and then takes the frame lock: same order.
  std::lock_guard<std::recursive_mutex> render(RenderLock);
  std::lock_guard<std::mutex> frame(MovieFrameLocks[channel]);
  d3d::Texture* tex = g_textures[channel];
  if (!tex) return 0;
  d3d::SurfaceDesc desc{};
  tex->GetLevelDesc(0, &desc);
  if (desc.width < static_cast<uint32_t>(player->Width()) || desc.height < static_cast<uint32_t>(player->Height()))
    return 0;
  d3d::LockedRect locked{};
  if (tex->LockRect(0, &locked, nullptr, 0) < 0) return 0;
  const bool ok = player->CopyFrame(static_cast<uint8_t*>(locked.bits), locked.pitch);
  tex->UnlockRect(0);
  return ok ? 1 : 0;
}

void FreeMovieFrameSurface(int channel) {
  if (channel < 0 || channel >= kMovieChannelCount) return;
  std::lock_guard<std::recursive_mutex> render(RenderLock);
  if (!g_textures[channel]) return;
  FreeSurfaceSlot(MovieFrameSlotBase + channel);
  g_textures[channel]->Release();
  g_textures[channel] = nullptr;
}
