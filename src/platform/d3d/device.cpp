// The device: swap chain, loss and reset, resource creation, copies, cursor.
#include <algorithm>
#include <cstring>

#include "platform/d3d/d3d.h"
#include "platform/d3d/pipeline.h"
#include "platform/d3d/present.h"

namespace d3d {

using Guard = std::lock_guard<std::recursive_mutex>;

// Construction only takes a reference on the parent object, stores the parameters and sets the
// default states. The back buffer, render target and depth buffer come into being when
// BuildSwapChain succeeds, so methods here that need them test for null or empty first. Most
// public methods take the recursive lock, which lets one call another while holding it, as Clear
// does with ColorFill.
Device::Device(Direct3D* d3d, DevType type, uint32_t flags, const PresentParameters& pp)
    : d3d_(d3d), type_(type), flags_(flags), pp_(pp) {
  d3d_->AddRef();
  ResetStates();
}

// The swap chain goes first, while the parent object is still referenced.
Device::~Device() {
  ReleaseSwapChain();
  d3d_->Release();
}

// A positive count starts phase 1 (lost), and zero or less goes straight to phase 2 (ready for
// Reset). With lostPolls 3, TestCooperativeLevel answers D3DERR_DEVICELOST three times and
// D3DERR_DEVICENOTRESET from the fourth call on, until a Reset succeeds and puts the phase back to
// 0.
void SimulateDeviceLoss(Device* dev, int lostPolls) {
  if (!dev) return;
  Guard g(dev->mutex_);
  dev->lossPhase_ = lostPolls > 0 ? 1 : 2;
  dev->lossPolls_ = lostPolls;
}

// Checks and completes the parameters, then replaces the back buffer and the depth buffer. Every
// parameter check comes before the old swap chain is released, so a refused request leaves the
// existing one intact. Running out of memory is different: the old one is gone by then, and both
// backBuffer_ and renderTarget_ stay null.
HResult Device::BuildSwapChain(PresentParameters* pp) {
  // Work on a copy, so the caller's structure changes only on success, when it receives the
  // filled-in defaults.
  PresentParameters p = *pp;
  if (p.windowed) {
    if (p.backBufferWidth == 0) p.backBufferWidth = 800;
    if (p.backBufferHeight == 0) p.backBufferHeight = 600;
    if (p.backBufferFormat == D3DFMT_UNKNOWN) p.backBufferFormat = D3DFMT_X8R8G8B8;
  } else {
    // Full screen takes no default size: width and height must both match a listed mode exactly.
    bool found = false;
    for (uint32_t i = 0, n = d3d_->GetAdapterModeCount(0, D3DFMT_X8R8G8B8); i < n; ++i) {
      DisplayMode m;
      d3d_->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m);
      if (m.width == p.backBufferWidth && m.height == p.backBufferHeight) found = true;
    }
    if (!found) return D3DERR_INVALIDCALL;
  }
  if (p.backBufferFormat != D3DFMT_X8R8G8B8 && p.backBufferFormat != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  if (p.backBufferWidth > 8192 || p.backBufferHeight > 8192 || p.backBufferCount > 1 ||
      p.multiSampleType != D3DMULTISAMPLE_NONE)
    return D3DERR_INVALIDCALL;
  if (p.enableAutoDepthStencil && p.autoDepthStencilFormat != D3DFMT_D16 &&
      p.autoDepthStencilFormat != D3DFMT_D24X8 && p.autoDepthStencilFormat != D3DFMT_D24S8)
    return D3DERR_INVALIDCALL;
  // A count of 0 means one back buffer. Since larger counts were refused above, the stored value
  // is 1 from here on.
  if (p.backBufferCount == 0) p.backBufferCount = 1;

  ReleaseSwapChain();
  backBuffer_ = new Surface(this, p.backBufferWidth, p.backBufferHeight, p.backBufferFormat, D3DPOOL_DEFAULT,
                            D3DUSAGE_RENDERTARGET, nullptr);
  backBuffer_->implicit_ = true;
  // The count starts at zero because the device owns this surface outright and deletes it itself.
  // CountResetBlockers can then read refs_ as the number of references held by others.
  backBuffer_->refs_ = 0;
  if (!backBuffer_->bits_) {
    delete backBuffer_;
    backBuffer_ = nullptr;
    return E_OUTOFMEMORY;
  }
  // Borrowed without AddRef. Throughout the class, renderTarget_ carries a reference only when it
  // is not the back buffer.
  renderTarget_ = backBuffer_;
  depth_ = DepthStencilBuffer{};
  if (p.enableAutoDepthStencil) {
    depth_.width = p.backBufferWidth;
    depth_.height = p.backBufferHeight;
    depth_.format = p.autoDepthStencilFormat;
    // One depth and one stencil entry per pixel, row by row without padding: 800 by 600 gives
    // 480000 of each. Clear relies on this layout.
    size_t n = size_t(p.backBufferWidth) * p.backBufferHeight;
    depth_.depth.assign(n, 1.0f);
    depth_.stencil.assign(n, 0);
    // All depths were just set to 1.0, so that is the exact lower bound.
    depth_.floorKnown = true, depth_.floor = 1.0f;
  }
  pp_ = p;
  *pp = p;
  ResetStates();
  return D3D_OK;
}

// Compare before deleting: a render target other than the back buffer holds a reference to give
// back, while the back buffer is deleted directly whatever its count. Calling this twice is
// harmless, as both pointers end up null.
void Device::ReleaseSwapChain() {
  if (renderTarget_ && renderTarget_ != backBuffer_) renderTarget_->Release();
  renderTarget_ = nullptr;
  delete backBuffer_;
  backBuffer_ = nullptr;
}

// Adds up what stands in the way of a Reset. With resetBlockers_ at 1, one state block and two
// outside references to the back buffer, the result is 4. A separate render target adds one more,
// so callers must set the back buffer as target again before resetting.
int Device::CountResetBlockers() const {
  Guard g(mutex_);
  int n = resetBlockers_ + static_cast<int>(blocks_.size());
  if (backBuffer_) n += static_cast<int>(backBuffer_->refs_.load());
  if (renderTarget_ && renderTarget_ != backBuffer_) ++n;
  return n;
}

// Each call in phase 1 uses up one poll. The call that uses the last one still reports the device
// as lost; the change to phase 2 shows on the next call.
HResult Device::TestCooperativeLevel() {
  Guard g(mutex_);
  if (lossPhase_ == 1) {
    if (--lossPolls_ <= 0) lossPhase_ = 2;
    return D3DERR_DEVICELOST;
  }
  if (lossPhase_ == 2) return D3DERR_DEVICENOTRESET;
  return D3D_OK;
}

// Refused outright in phase 1, but allowed in phase 0 as well as 2. Any later failure leaves the
// device in phase 2, so even a device that was working must then be reset successfully before
// Present accepts a frame.
HResult Device::Reset(PresentParameters* pp) {
  Guard g(mutex_);
  if (!pp) return D3DERR_INVALIDCALL;
  if (lossPhase_ == 1) return D3DERR_DEVICELOST;
  // Like a real device, refuse while anything of the default pool (or a
  // state block, or a reference to the back buffer) is still held.
  if (CountResetBlockers() > 0) {
    lossPhase_ = 2;
    return D3DERR_INVALIDCALL;
  }
  HResult hr = BuildSwapChain(pp);
  if (Failed(hr)) {
    lossPhase_ = 2;
    return hr;
  }
  lossPhase_ = 0;
  // A scene left open before the reset is forgotten, so BeginScene can be called at once.
  inScene_ = false;
  return D3D_OK;
}

HResult Device::Present(const Rect*, const Rect*, void*, const void*) {
  // Waited for outside the device's lock: the movie threads may use the
  // device meanwhile.
  WaitForRefresh(pp_.presentationInterval);
  Guard g(mutex_);
  // Tested after the wait, under the lock, so a loss that began during the wait is noticed.
  if (lossPhase_ != 0) return D3DERR_DEVICELOST;
  if (inScene_) return D3DERR_INVALIDCALL;
  if (!backBuffer_) return D3DERR_INVALIDCALL;
  HandOverFrame(backBuffer_->Bits(), int(backBuffer_->Width()), int(backBuffer_->Height()), backBuffer_->Pitch());
  // A discarded depth-stencil buffer has no defined contents after Present;
  // this device makes them "far and zero", so that every frame starts its
  // depth and stencil tests afresh even though the engine never clears.
  if ((pp_.flags & D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL) && !depth_.depth.empty()) {
    // The floor is left alone: raising depths to 1.0 cannot put any of them below the existing
    // lower bound.
    std::fill(depth_.depth.begin(), depth_.depth.end(), 1.0f);
    std::fill(depth_.stencil.begin(), depth_.stencil.end(), uint8_t(0));
  }
  return D3D_OK;
}

HResult Device::GetDirect3D(Direct3D** out) {
  if (!out) return D3DERR_INVALIDCALL;
  d3d_->AddRef();
  *out = d3d_;
  return D3D_OK;
}

HResult Device::GetDeviceCaps(Caps* out) const { return d3d_->GetDeviceCaps(0, type_, out); }

// In a window the adapter's own mode is reported; in full screen the mode comes from the back
// buffer size, with a fixed refresh rate of 60.
HResult Device::GetDisplayMode(uint32_t swapChain, DisplayMode* out) const {
  if (swapChain != 0 || !out) return D3DERR_INVALIDCALL;
  if (pp_.windowed) return d3d_->GetAdapterDisplayMode(0, out);
  *out = {pp_.backBufferWidth, pp_.backBufferHeight, 60, D3DFMT_X8R8G8B8};
  return D3D_OK;
}

// A constant 512 MB, given in bytes (536870912). It does not shrink as textures are created.
uint32_t Device::GetAvailableTextureMem() const { return 512u << 20; }

HResult Device::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, Surface** out) {
  Guard g(mutex_);
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (swapChain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO || !backBuffer_) return D3DERR_INVALIDCALL;
  // The caller must release this reference, since Reset fails while it is held.
  backBuffer_->AddRef();
  *out = backBuffer_;
  return D3D_OK;
}

HResult Device::GetRenderTarget(uint32_t index, Surface** out) {
  Guard g(mutex_);
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (index != 0 || !renderTarget_) return D3DERR_NOTFOUND;
  renderTarget_->AddRef();
  *out = renderTarget_;
  return D3D_OK;
}

// Takes over a new target under the rule that only targets other than the back buffer are counted.
HResult Device::SetRenderTarget(uint32_t index, Surface* s) {
  Guard g(mutex_);
  if (index != 0 || !s) return D3DERR_INVALIDCALL;
  if (s->GetFormat() != D3DFMT_X8R8G8B8 && s->GetFormat() != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  // AddRef comes before the old target's Release, so setting the current target again cannot drop
  // its last reference in between.
  if (s != backBuffer_) s->AddRef();
  if (renderTarget_ && renderTarget_ != backBuffer_) renderTarget_->Release();
  renderTarget_ = s;
  // Setting a render target resets the viewport to the whole target.
  state_.viewport = {0, 0, s->Width(), s->Height(), 0.0f, 1.0f};
  return D3D_OK;
}

HResult Device::GetViewport(Viewport* out) const {
  Guard g(mutex_);
  if (!out) return D3DERR_INVALIDCALL;
  *out = state_.viewport;
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Resources

HResult Device::CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, Format fmt, Pool pool,
                              Texture** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // A level count of 0 or 1 is accepted, and either way the texture has a single level.
  if (w == 0 || h == 0 || w > 8192 || h > 8192 || levels > 1 || !IsSurfaceFormat(fmt) || pool > D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  // The device reference and the pool count are taken before the bits are checked, because the
  // failure path disposes of the texture through its ordinary Release. The other creation methods
  // take them last.
  AddRef();
  if (pool == D3DPOOL_DEFAULT) Track(1);
  Texture* t = new Texture(this, w, h, fmt, pool, usage);
  if (!t->level_->bits_) {
    t->Release();
    return E_OUTOFMEMORY;
  }
  *out = t;
  return D3D_OK;
}

HResult Device::CreateOffscreenPlainSurface(uint32_t w, uint32_t h, Format fmt, Pool pool, Surface** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (w == 0 || h == 0 || w > 8192 || h > 8192 || !IsSurfaceFormat(fmt) || pool == D3DPOOL_MANAGED ||
      pool > D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  Surface* s = new Surface(this, w, h, fmt, pool, 0, nullptr);
  if (!s->bits_) {
    // Deleted directly, as no device reference or pool count has been taken yet.
    delete s;
    return E_OUTOFMEMORY;
  }
  AddRef();
  if (pool == D3DPOOL_DEFAULT) Track(1);
  *out = s;
  return D3D_OK;
}

HResult Device::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool, VertexBuffer** out,
                                   void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // The limit is 256 MB, and the scratch pool is refused for buffers.
  if (size == 0 || size > (256u << 20) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *out = new VertexBuffer(this, size, usage, fvf, pool);
  AddRef();
  if (pool == D3DPOOL_DEFAULT) Track(1);
  return D3D_OK;
}

HResult Device::CreateIndexBuffer(uint32_t size, uint32_t usage, Format fmt, Pool pool, IndexBuffer** out, void*) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (size == 0 || size > (256u << 20) || pool > D3DPOOL_SYSTEMMEM ||
      (fmt != D3DFMT_INDEX16 && fmt != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *out = new IndexBuffer(this, size, usage, fmt, pool);
  AddRef();
  if (pool == D3DPOOL_DEFAULT) Track(1);
  return D3D_OK;
}

namespace {

// Right and bottom are exclusive, and empty or inverted rectangles fail. On a 640 by 480 surface
// {0, 0, 640, 480} passes and a right edge of 641 does not. Callers depend on this for staying
// inside the pixel memory.
bool ValidRect(const Rect& r, const Surface* s) {
  return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && r.right <= long(s->Width()) &&
         r.bottom <= long(s->Height());
}

Rect WholeRect(const Surface* s) { return Rect{0, 0, long(s->Width()), long(s->Height())}; }

}  // namespace

// Copies without scaling or conversion, so formats must match and the target rectangle takes its
// size from the source. A source of {16, 16, 48, 32} placed at (100, 50) covers {100, 50, 132,
// 66}. A target that does not fit is refused, not clipped.
HResult Device::UpdateSurface(Surface* src, const Rect* srcRect, Surface* dst, const Point* dstPoint) {
  if (!src || !dst || src == dst || src->GetFormat() != dst->GetFormat()) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  Rect r = srcRect ? *srcRect : WholeRect(src);
  long dx = 0, dy = 0;
  if (dstPoint) {
    dx = dstPoint->x;
    dy = dstPoint->y;
  }
  if (!ValidRect(r, src)) return D3DERR_INVALIDCALL;
  Rect d{dx, dy, dx + (r.right - r.left), dy + (r.bottom - r.top)};
  if (!ValidRect(d, dst)) return D3DERR_INVALIDCALL;
  const int bpp = BytesPerPixel(src->GetFormat());
  const size_t rowBytes = size_t(r.right - r.left) * bpp;
  // Row by row, because the two surfaces may have different pitches.
  for (long y = 0; y < r.bottom - r.top; ++y)
    std::memcpy(dst->Bits() + size_t(d.top + y) * dst->Pitch() + size_t(d.left) * bpp,
                src->Bits() + size_t(r.top + y) * src->Pitch() + size_t(r.left) * bpp, rowBytes);
  return D3D_OK;
}

// Scales by picking the nearest source pixel, whichever filter is passed. Different formats are
// allowed if their pixels have the same size in bytes, and are then converted pixel by pixel.
HResult Device::StretchRect(Surface* src, const Rect* srcRect, Surface* dst, const Rect* dstRect, uint32_t filter) {
  if (!src || !dst || filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
  const int bpp = BytesPerPixel(src->GetFormat());
  if (bpp != BytesPerPixel(dst->GetFormat())) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  Rect s = srcRect ? *srcRect : WholeRect(src);
  Rect d = dstRect ? *dstRect : WholeRect(dst);
  if (!ValidRect(s, src) || !ValidRect(d, dst)) return D3DERR_INVALIDCALL;
  const long sw = s.right - s.left, sh = s.bottom - s.top, dw = d.right - d.left, dh = d.bottom - d.top;
  const bool sameFormat = src->GetFormat() == dst->GetFormat();
  for (long y = 0; y < dh; ++y) {
    // Samples at the centre of each target row. Shrinking 4 rows to 2 picks rows 1 and 3;
    // enlarging 2 to 4 picks 0, 0, 1, 1. The quotient stays below sh, so the last row never reads
    // past the source rectangle.
    long sy = s.top + ((2 * y + 1) * sh) / (2 * dh);
    const uint8_t* srow = src->Bits() + size_t(sy) * src->Pitch();
    uint8_t* drow = dst->Bits() + size_t(d.top + y) * dst->Pitch();
    // With equal widths and formats a whole row can be copied at once, even when the height is
    // scaled.
    if (sw == dw && sameFormat) {
      std::memcpy(drow + size_t(d.left) * bpp, srow + size_t(s.left) * bpp, size_t(dw) * bpp);
      continue;
    }
    for (long x = 0; x < dw; ++x) {
      long sx = s.left + ((2 * x + 1) * sw) / (2 * dw);
      const uint8_t* sp = srow + size_t(sx) * bpp;
      uint8_t* dp = drow + size_t(d.left + x) * bpp;
      if (sameFormat)
        std::memcpy(dp, sp, bpp);
      else
        EncodePixel(dst->GetFormat(), DecodePixel(src->GetFormat(), sp), dp);
    }
  }
  return D3D_OK;
}

HResult Device::ColorFill(Surface* s, const Rect* r, Color c) {
  if (!s) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  Rect rr = r ? *r : WholeRect(s);
  if (!ValidRect(rr, s)) return D3DERR_INVALIDCALL;
  const int bpp = BytesPerPixel(s->GetFormat());
  uint8_t px[16];
  // The colour is encoded once and its bytes repeated for each pixel.
  EncodePixel(s->GetFormat(), c, px);
  for (long y = rr.top; y < rr.bottom; ++y) {
    uint8_t* p = s->Bits() + size_t(y) * s->Pitch() + size_t(rr.left) * bpp;
    for (long x = rr.left; x < rr.right; ++x, p += bpp) std::memcpy(p, px, bpp);
  }
  return D3D_OK;
}

// Clears the parts of the viewport that the rectangles cover, or all of it when none are given.
// Asking for depth or stencil without a depth buffer fails before anything is touched.
HResult Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, Color c, float z, uint32_t stencil) {
  Guard g(mutex_);
  if (!renderTarget_) return D3DERR_INVALIDCALL;
  if (((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0) && depth_.depth.empty()) return D3DERR_INVALIDCALL;
  // Written as a negated range test so that NaN is refused too.
  if (!(z >= 0.0f && z <= 1.0f)) return D3DERR_INVALIDCALL;
  const Viewport& vp = state_.viewport;
  Rect area{long(vp.x), long(vp.y), long(vp.x + vp.width), long(vp.y + vp.height)};
  area.right = std::min(area.right, long(renderTarget_->Width()));
  area.bottom = std::min(area.bottom, long(renderTarget_->Height()));
  uint32_t n = (rects && count) ? count : 1;
  for (uint32_t i = 0; i < n; ++i) {
    // Each rectangle is cut to the viewport and target: {600, 400, 700, 500} in a 640 by 480 area
    // becomes {600, 400, 640, 480}. One that falls wholly outside is skipped without an error.
    Rect r = area;
    if (rects && count) {
      r.left = std::max(r.left, rects[i].left);
      r.top = std::max(r.top, rects[i].top);
      r.right = std::min(r.right, rects[i].right);
      r.bottom = std::min(r.bottom, rects[i].bottom);
    }
    if (r.right <= r.left || r.bottom <= r.top) continue;
    if (flags & D3DCLEAR_TARGET) ColorFill(renderTarget_, &r, c);
    if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
      // The render target may be larger than the depth buffer, so depth and stencil need their own
      // clipping.
      const long right = std::min(r.right, long(depth_.width)), bottom = std::min(r.bottom, long(depth_.height));
      if (r.left >= right || r.top >= bottom) continue;
      for (long y = r.top; y < bottom; ++y) {
        const size_t k = size_t(y) * depth_.width + size_t(r.left), n = size_t(right - r.left);
        if (flags & D3DCLEAR_ZBUFFER) std::fill_n(depth_.depth.begin() + ptrdiff_t(k), n, z);
        if (flags & D3DCLEAR_STENCIL) std::fill_n(depth_.stencil.begin() + ptrdiff_t(k), n, uint8_t(stencil));
      }
      // After a partial clear the floor can only fall: from 1.0, clearing a corner to 0.5 makes it
      // 0.5, and clearing that corner back to 1.0 leaves it there. Only a full clear can raise it.
      if (flags & D3DCLEAR_ZBUFFER) {
        // Every depth now z, or none below the lower of z and the floor.
        if (r.left == 0 && r.top == 0 && right == long(depth_.width) && bottom == long(depth_.height))
          depth_.floorKnown = true, depth_.floor = z;
        else
          depth_.floor = std::min(depth_.floor, z);
      }
    }
  }
  return D3D_OK;
}

// Scenes do not nest, and Present refuses to run until EndScene has closed the open one.
HResult Device::BeginScene() {
  Guard g(mutex_);
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HResult Device::EndScene() {
  Guard g(mutex_);
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Hardware cursor

HResult Device::SetCursorProperties(uint32_t hotX, uint32_t hotY, Surface* image) {
  if (!image || image->GetFormat() != D3DFMT_A8R8G8B8) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  if (hotX >= image->Width() || hotY >= image->Height()) return D3DERR_INVALIDCALL;
  cursor_.hotX = hotX;
  cursor_.hotY = hotY;
  cursor_.width = image->Width();
  cursor_.height = image->Height();
  cursor_.pixels.resize(size_t(cursor_.width) * cursor_.height);
  // One block copy at 4 bytes a pixel, 4096 bytes for a 32 by 32 image. It relies on rows being
  // packed, with a pitch of exactly four times the width.
  std::memcpy(cursor_.pixels.data(), image->Bits(), cursor_.pixels.size() * 4);
  // Changes with each new image, but not when the cursor is moved, shown or hidden.
  ++cursor_.generation;
  return D3D_OK;
}

void Device::SetCursorPosition(int x, int y, uint32_t) {
  Guard g(mutex_);
  cursor_.x = x;
  cursor_.y = y;
}

// Returns the previous visibility as 1 or 0. It is a plain switch, not a counter, so repeated
// hides need only one show.
int Device::ShowCursor(int show) {
  Guard g(mutex_);
  int was = cursor_.visible ? 1 : 0;
  cursor_.visible = show != 0;
  return was;
}

}  // namespace d3d
