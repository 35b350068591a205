// Textures, plain surfaces, vertex and index buffers.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/d3d/d3d.h"

namespace d3d {

uint32_t Unknown::AddRef() { return ++refs_; }

uint32_t Unknown::Release() {
  uint32_t left = --refs_;
  if (left == 0) delete this;
  return left;
}

// ---------------------------------------------------------------------------
// Surface

namespace {

// Pixel memory.  Large blocks are pages of their own, zero from the system
// and given memory only where written: rows a picture's padding never
// reaches, or a work frame a scene never draws into, cost nothing.  An
// unreadable page on either side stops a stray loop at the first byte past
// the block (the block ends where the page after it begins).  Small blocks
// come from the heap, cleared.
constexpr size_t kOwnPagesFrom = 64 * 1024;

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

size_t BlockBytes(int pitch, uint32_t h) {
  size_t rounded = (static_cast<size_t>(pitch) * h + 63) / 64 * 64;
  return rounded == 0 ? 64 : rounded;
}

size_t MappedBytes(size_t bytes) {
  const size_t page = PageSize();
  return (bytes + page - 1) / page * page + 2 * page;
}

uint8_t* AllocPixels(size_t bytes) {
  if (bytes < kOwnPagesFrom) {
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(64, bytes));
    if (p) std::memset(p, 0, bytes);
    return p;
  }
  const size_t page = PageSize(), total = MappedBytes(bytes);
  void* m = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  auto* base = static_cast<uint8_t*>(m);
  if (mprotect(base + page, total - 2 * page, PROT_READ | PROT_WRITE) != 0) {
    munmap(m, total);
    return nullptr;
  }
  // Small pages, where the system would hand out large ones on first touch:
  // a row written must not bring in 2 MiB around it.
  madvise(base, total, MADV_NOHUGEPAGE);
  return base + total - page - bytes;
}

void FreePixels(uint8_t* p, size_t bytes) {
  if (!p) return;
  if (bytes < kOwnPagesFrom) {
    std::free(p);
    return;
  }
  const size_t page = PageSize(), total = MappedBytes(bytes);
  munmap(p + bytes + page - total, total);
}

}  // namespace

Surface::Surface(Device* dev, uint32_t w, uint32_t h, Format f, Pool p, uint32_t usage, Texture* container)
    : device_(dev), container_(container), width_(w), height_(h), format_(f), pool_(p), usage_(usage) {
  pitch_ = static_cast<int>(w) * BytesPerPixel(f);
  bits_ = AllocPixels(BlockBytes(pitch_, h));
}

Surface::~Surface() { FreePixels(bits_, BlockBytes(pitch_, height_)); }

uint32_t Surface::AddRef() {
  if (container_) return container_->AddRef();
  if (implicit_) {
    device_->AddRef();
    return ++refs_;
  }
  // The surface holds one device reference for its whole life (taken when it
  // was made, given back when it goes), however many references it has.
  return Unknown::AddRef();
}

uint32_t Surface::Release() {
  if (container_) return container_->Release();
  if (implicit_) {
    // The device owns the back buffer; outside references only count.
    uint32_t left = refs_ > 0 ? --refs_ : 0;
    device_->Release();
    return left;
  }
  Device* dev = device_;
  uint32_t left;
  {
    std::lock_guard<std::recursive_mutex> g(dev->Mutex());
    left = --refs_;
    if (left == 0) {
      if (pool_ == D3DPOOL_DEFAULT) dev->Track(-1);
      delete this;
    }
  }
  if (left == 0) dev->Release();
  return left;
}

HResult Surface::GetDesc(SurfaceDesc* out) const {
  if (!out) return D3DERR_INVALIDCALL;
  *out = SurfaceDesc{format_, D3DRTYPE_SURFACE, usage_, pool_, D3DMULTISAMPLE_NONE, 0, width_, height_};
  return D3D_OK;
}

HResult Surface::LockRect(LockedRect* out, const Rect* rect, uint32_t /*flags*/) {
  if (!out) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> g(device_->Mutex());
  size_t offset = 0;
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
        rect->right > static_cast<long>(width_) || rect->bottom > static_cast<long>(height_))
      return D3DERR_INVALIDCALL;
    offset = static_cast<size_t>(rect->top) * pitch_ + static_cast<size_t>(rect->left) * BytesPerPixel(format_);
  }
  ++lockCount_;
  out->pitch = pitch_;
  out->bits = bits_ + offset;
  return D3D_OK;
}

HResult Surface::UnlockRect() {
  std::lock_guard<std::recursive_mutex> g(device_->Mutex());
  if (lockCount_ == 0) return D3DERR_INVALIDCALL;
  --lockCount_;
  return D3D_OK;
}

// ---------------------------------------------------------------------------
// Texture

Texture::Texture(Device* dev, uint32_t w, uint32_t h, Format f, Pool p, uint32_t usage) : device_(dev) {
  level_ = new Surface(dev, w, h, f, p, usage, this);
}

Texture::~Texture() {
  {
    std::lock_guard<std::recursive_mutex> g(device_->Mutex());
    if (level_->pool_ == D3DPOOL_DEFAULT) device_->Track(-1);
    // The device keeps no references to bound objects, so a binding of a
    // released texture must not outlive it.
    device_->Forget(this);
    delete level_;
  }
  // Last: this may be the device's last reference (and its lock).
  device_->Release();
}

HResult Texture::GetLevelDesc(uint32_t level, SurfaceDesc* out) const {
  if (level != 0 || !out) return D3DERR_INVALIDCALL;
  HResult hr = level_->GetDesc(out);
  out->type = D3DRTYPE_TEXTURE;
  return hr;
}

HResult Texture::GetSurfaceLevel(uint32_t level, Surface** out) {
  if (level != 0 || !out) return D3DERR_INVALIDCALL;
  AddRef();
  *out = level_;
  return D3D_OK;
}

HResult Texture::LockRect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->LockRect(out, rect, flags);
}

HResult Texture::UnlockRect(uint32_t level) {
  if (level != 0) return D3DERR_INVALIDCALL;
  return level_->UnlockRect();
}

// ---------------------------------------------------------------------------
// Buffers

VertexBuffer::VertexBuffer(Device* dev, uint32_t size, uint32_t usage, uint32_t fvf, Pool pool)
    : device_(dev), data_(size), usage_(usage), fvf_(fvf), pool_(pool) {}

VertexBuffer::~VertexBuffer() {
  {
    std::lock_guard<std::recursive_mutex> g(device_->Mutex());
    if (pool_ == D3DPOOL_DEFAULT) device_->Track(-1);
    device_->Forget(this);
  }
  device_->Release();
}

HResult VertexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t) {
  if (!out || offset > data_.size()) return D3DERR_INVALIDCALL;
  if (size != 0 && size > data_.size() - offset) return D3DERR_INVALIDCALL;
  *out = data_.data() + offset;
  return D3D_OK;
}

HResult VertexBuffer::Unlock() { return D3D_OK; }

IndexBuffer::IndexBuffer(Device* dev, uint32_t size, uint32_t usage, Format fmt, Pool pool)
    : device_(dev), data_(size), usage_(usage), format_(fmt), pool_(pool) {}

IndexBuffer::~IndexBuffer() {
  {
    std::lock_guard<std::recursive_mutex> g(device_->Mutex());
    if (pool_ == D3DPOOL_DEFAULT) device_->Track(-1);
    device_->Forget(this);
  }
  device_->Release();
}

HResult IndexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t) {
  if (!out || offset > data_.size()) return D3DERR_INVALIDCALL;
  if (size != 0 && size > data_.size() - offset) return D3DERR_INVALIDCALL;
  *out = data_.data() + offset;
  return D3D_OK;
}

HResult IndexBuffer::Unlock() { return D3D_OK; }

}  // namespace d3d
