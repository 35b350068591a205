// The frame sink: each channel's frame textures, one of which is registered
// as surface MovieFrameSlotBase + channel.  The decoder converts its pictures
// straight into the textures that are not on show; a new frame is shown by
// putting its texture into the slot, so no frame is ever copied on the main
// thread.
#include "graphics/graphics.h"
#include "movie/movie_internal.h"

struct MovieFrameTextures {
  d3d::Texture* textures[movie::kPictureBuffers] = {};
};

namespace {

struct FrameSink {
  d3d::Texture* textures[movie::kPictureBuffers] = {};
  int shown = -1;                     // the texture in the slot
  movie::Player* lentTo = nullptr;    // the player converting into them
};
FrameSink g_sinks[kMovieChannelCount];

uint32_t NextPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

bool ValidChannel(int c) { return c >= 0 && c < kMovieChannelCount; }

void ReleaseTextures(d3d::Texture** textures) {
  for (int i = 0; i < movie::kPictureBuffers; ++i)
    if (textures[i]) {
      textures[i]->Release();
      textures[i] = nullptr;
    }
}

}  // namespace

int CreateMovieFrameSurface(int channel, movie::Player* player) {
  if (!ValidChannel(channel) || !player || !player->HasVideo()) return 0;
  const int width = player->Width(), height = player->Height();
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
  FrameSink& sink = g_sinks[channel];
  uint8_t* buffers[movie::kPictureBuffers] = {};
  int pitch = 0;
  for (int i = 0; i < movie::kPictureBuffers; ++i) {
    d3d::Texture* tex = nullptr;
    d3d::LockedRect locked{};
    if (device->CreateTexture(tw, th, 1, d3d::D3DUSAGE_RENDERTARGET, format, d3d::D3DPOOL_DEFAULT, &tex) < 0 || !tex ||
        tex->LockRect(0, &locked, nullptr, 0) < 0) {
      if (tex) tex->Release();
      ReleaseTextures(sink.textures);
      return 0;
    }
    // The device never moves a texture's pixels, locked or not.
    tex->UnlockRect(0);
    sink.textures[i] = tex;
    buffers[i] = static_cast<uint8_t*>(locked.bits);
    pitch = locked.pitch;
  }
  if (!RegisterTextureSlot(MovieFrameSlotBase + channel, sink.textures[0], width, height)) {
    ReleaseTextures(sink.textures);
    return 0;
  }
  sink.shown = 0;
  // A player that does not take them (it has begun decoding) gets its
  // frames copied instead.
  sink.lentTo = player->SetPictureBuffers(buffers, pitch) ? player : nullptr;
  return 1;
}

int ShowMovieFrame(int channel, movie::Player* player) {
  if (!ValidChannel(channel) || !player) return 0;
  // The renderer holds RenderLock and then takes the frame lock: same order.
  std::lock_guard<std::recursive_mutex> render(RenderLock);
  std::lock_guard<std::mutex> frame(MovieFrameLocks[channel]);
  FrameSink& sink = g_sinks[channel];
  SurfaceSlot* slot = GetSurfaceSlot(MovieFrameSlotBase + channel);
  if (!slot || sink.shown < 0 || slot->texture != sink.textures[sink.shown]) return 0;
  const int index = player->CurrentPicture();
  if (index < 0) return 0;
  if (player != sink.lentTo) {
    // A player with buffers of its own: its frame is copied in.
    d3d::LockedRect locked{};
    if (slot->texture->LockRect(0, &locked, nullptr, 0) < 0) return 0;
    const bool ok = player->CopyFrame(static_cast<uint8_t*>(locked.bits), locked.pitch);
    slot->texture->UnlockRect(0);
    return ok ? 1 : 0;
  }
  if (index == sink.shown) return 1;
  d3d::Texture* next = sink.textures[index];
  // A slot left locked (effects keep their locks) stays locked on the new
  // texture, at its pixels.
  if (slot->lockedPixels) {
    d3d::LockedRect locked{};
    if (next->LockRect(0, &locked, nullptr, 0) < 0) return 0;
    slot->texture->UnlockRect(0);
    slot->lockedPixels = static_cast<uint8_t*>(locked.bits);
  }
  next->AddRef();
  slot->texture->Release();
  slot->texture = next;
  sink.shown = index;
  return 1;
}

void FreeMovieFrameSurface(int channel) {
  if (!ValidChannel(channel)) return;
  std::lock_guard<std::recursive_mutex> render(RenderLock);
  FrameSink& sink = g_sinks[channel];
  if (sink.shown < 0) return;
  FreeSurfaceSlot(MovieFrameSlotBase + channel);
  ReleaseTextures(sink.textures);
  sink.shown = -1;
  sink.lentTo = nullptr;
}

MovieFrameTextures* HoldMovieFrameTextures(int channel, movie::Player* player) {
  if (!ValidChannel(channel) || g_sinks[channel].shown < 0 || g_sinks[channel].lentTo != player) return nullptr;
  auto* hold = new MovieFrameTextures;
  for (int i = 0; i < movie::kPictureBuffers; ++i) {
    hold->textures[i] = g_sinks[channel].textures[i];
    hold->textures[i]->AddRef();
  }
  return hold;
}

void DropMovieFrameTextures(MovieFrameTextures* hold) {
  if (!hold) return;
  std::lock_guard<std::recursive_mutex> render(RenderLock);
  ReleaseTextures(hold->textures);
  delete hold;
}
