// Texture sampling: point and bilinear filters, wrap and clamp addressing,
// every surface format, texel centres at (i + 0.5) / size.
#include <cstring>

#include "platform/d3d/pipeline.h"

namespace d3d {
namespace {

template <Format F>
inline uint32_t Fetch(const uint8_t* row, int x) {
  if constexpr (F == D3DFMT_A8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v;
  } else if constexpr (F == D3DFMT_X8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + size_t(x) * 4, 4);
    return v | 0xFF000000u;  // X8 reads as opaque
  } else {
    return DecodePixel(F, row + size_t(x) * BytesPerPixel(F));
  }
}

template <bool Wrap>
inline int Address(int64_t i, int size) {
  if constexpr (Wrap) {
    int64_t m = i % size;
    return int(m < 0 ? m + size : m);
  } else {
    return i < 0 ? 0 : i >= size ? size - 1 : int(i);
  }
}

template <Format F, bool WrapU, bool WrapV>
void SamplePoint(const SamplerSetup& s, const int64_t* tx, const int64_t* ty, int n, uint32_t* out) {
  for (int i = 0; i < n; ++i) {
    const int x = Address<WrapU>(tx[i] >> 32, s.width);
    const int y = Address<WrapV>(ty[i] >> 32, s.height);
    out[i] = Fetch<F>(s.bits + size_t(y) * s.pitch, x);
  }
}

template <Format F, bool WrapU, bool WrapV>
void SampleLinear(const SamplerSetup& s, const int64_t* tx, const int64_t* ty, int n, uint32_t* out) {
  constexpr int64_t kHalf = int64_t(1) << 31;
  for (int i = 0; i < n; ++i) {
    const int64_t sx = tx[i] - kHalf, sy = ty[i] - kHalf;
    const int64_t ix = sx >> 32, iy = sy >> 32;
    const uint64_t fx = uint64_t(sx >> 16) & 0xFFFF, fy = uint64_t(sy >> 16) & 0xFFFF;
    const int x0 = Address<WrapU>(ix, s.width), x1 = Address<WrapU>(ix + 1, s.width);
    const int y0 = Address<WrapV>(iy, s.height), y1 = Address<WrapV>(iy + 1, s.height);
    const uint8_t* r0 = s.bits + size_t(y0) * s.pitch;
    const uint8_t* r1 = s.bits + size_t(y1) * s.pitch;
    const uint32_t c00 = Fetch<F>(r0, x0), c10 = Fetch<F>(r0, x1), c01 = Fetch<F>(r1, x0), c11 = Fetch<F>(r1, x1);
    uint32_t res = 0;
    for (int sh = 0; sh < 32; sh += 8) {
      const uint64_t top = ((c00 >> sh) & 0xFF) * (0x10000 - fx) + ((c10 >> sh) & 0xFF) * fx;
      const uint64_t bot = ((c01 >> sh) & 0xFF) * (0x10000 - fx) + ((c11 >> sh) & 0xFF) * fx;
      const uint64_t v = (top * (0x10000 - fy) + bot * fy + (uint64_t(1) << 31)) >> 32;
      res |= uint32_t(v) << sh;
    }
    out[i] = res;
  }
}

template <Format F>
void PickFor(SamplerSetup* s) {
  const bool wu = s->addressU == D3DTADDRESS_WRAP, wv = s->addressV == D3DTADDRESS_WRAP;
  if (wu && wv) {
    s->point = SamplePoint<F, true, true>;
    s->linear = SampleLinear<F, true, true>;
  } else if (wu) {
    s->point = SamplePoint<F, true, false>;
    s->linear = SampleLinear<F, true, false>;
  } else if (wv) {
    s->point = SamplePoint<F, false, true>;
    s->linear = SampleLinear<F, false, true>;
  } else {
    s->point = SamplePoint<F, false, false>;
    s->linear = SampleLinear<F, false, false>;
  }
}

}  // namespace

void PickSamplers(SamplerSetup* s) {
  switch (s->format) {
    case D3DFMT_A8R8G8B8: PickFor<D3DFMT_A8R8G8B8>(s); break;
    case D3DFMT_X8R8G8B8: PickFor<D3DFMT_X8R8G8B8>(s); break;
    case D3DFMT_A4R4G4B4: PickFor<D3DFMT_A4R4G4B4>(s); break;
    case D3DFMT_R5G6B5: PickFor<D3DFMT_R5G6B5>(s); break;
    case D3DFMT_A32B32G32R32F: PickFor<D3DFMT_A32B32G32R32F>(s); break;
    default: s->point = s->linear = nullptr; break;
  }
}

}  // namespace d3d
