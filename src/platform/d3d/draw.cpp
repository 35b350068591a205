// Draw calls: validate, assemble primitives and hand triangles on.
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/d3d/pipeline.h"
#include "platform/d3d/rect_loops.h"

namespace d3d {

namespace {

uint32_t VertexCountFor(PrimitiveType type, uint32_t prims) {
  switch (type) {
    case D3DPT_TRIANGLELIST: return prims * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return prims + 2;
    case D3DPT_LINELIST: return prims * 2;
    case D3DPT_LINESTRIP: return prims + 1;
    case D3DPT_POINTLIST: return prims;
    default: return 0;
  }
}

}  // namespace

HResult Device::DrawTriangles(PrimitiveType type, uint32_t prims, const uint8_t* vertices, uint32_t vertexCount,
                              uint32_t stride, const void* indices, int indexSize, int baseVertex) {
  if (prims == 0) return D3D_OK;
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN) {
    // Points and lines are not drawn by the engine: accepted, nothing drawn.
    return type >= D3DPT_POINTLIST && type <= D3DPT_LINESTRIP ? D3D_OK : D3DERR_INVALIDCALL;
  }
  VertexReader reader;
  if (!BuildVertexReader(state_, &reader)) return D3DERR_INVALIDCALL;
  if (stride < uint32_t(FvfStride(state_.fvf))) return D3DERR_INVALIDCALL;
  DrawSetup setup;
  if (!BuildDrawSetup(*this, &setup)) return D3D_OK;
  RectFragmentMemo memo;
  setup.memo = &memo;
  // Texel blocks a glyph's copies share, for this draw only.
  if (setup.rect.usable && setup.rect.textured) {
    if (!texelCache_) texelCache_.reset(new (std::nothrow) RectTexelCache);
    if (texelCache_) texelCache_->BeginDraw();
    setup.cache = texelCache_.get();
  }
  const uint32_t count = VertexCountFor(type, prims);
  auto vertexAt = [&](uint32_t i, const uint8_t** out) -> bool {
    int64_t v = i;
    if (indices) {
      const uint8_t* ip = static_cast<const uint8_t*>(indices) + size_t(i) * indexSize;
      uint32_t idx;
      if (indexSize == 2) {
        uint16_t s16;
        std::memcpy(&s16, ip, 2);
        idx = s16;
      } else {
        std::memcpy(&idx, ip, 4);
      }
      v = int64_t(idx) + baseVertex;
    }
    if (v < 0 || uint64_t(v) >= vertexCount) return false;
    *out = vertices + size_t(v) * stride;
    return true;
  };
  auto corners = [&](uint32_t p, uint32_t* i) {
    if (type == D3DPT_TRIANGLELIST) {
      i[0] = 3 * p; i[1] = 3 * p + 1; i[2] = 3 * p + 2;
    } else if (type == D3DPT_TRIANGLESTRIP) {
      i[0] = p; i[1] = p + 1; i[2] = p + 2;
      if (p & 1) std::swap(i[1], i[2]);
    } else {
      i[0] = 0; i[1] = p + 1; i[2] = p + 2;
    }
  };
  // Triangles p and p + 1 as one rectangle, when they form one.
  auto pairAt = [&](uint32_t p, ScreenRect* out) {
    uint32_t ia[3], ib[3];
    corners(p, ia);
    corners(p + 1, ib);
    const uint8_t* a[3];
    const uint8_t* b[3];
    if (!(ib[2] < count && vertexAt(ia[0], &a[0]) && vertexAt(ia[1], &a[1]) && vertexAt(ia[2], &a[2]) &&
          vertexAt(ib[0], &b[0]) && vertexAt(ib[1], &b[1]) && vertexAt(ib[2], &b[2])))
      return PairKind::Triangles;
    return PrepareRectPair(setup, reader, a, b, out);
  };
  // The pair looked at after a rectangle, kept for the next round when it
  // is not drawn with it (the next glyph's quad, mostly): preparing a pair
  // reads nothing that drawing changes.
  uint32_t aheadAt = UINT32_MAX;
  PairKind aheadKind = PairKind::Triangles;
  ScreenRect ahead;
  for (uint32_t p = 0; p < prims; ++p) {
    // Sprites and glyphs come as two triangles of one screen rectangle:
    // drawn together they take one span a row instead of two.
    if (reader.transformed && !setup.flat && p + 1 < prims && type != D3DPT_TRIANGLEFAN) {
      ScreenRect rect[kMaxRectPasses];
      PairKind kind;
      if (aheadAt == p) {
        kind = aheadKind;
        if (kind == PairKind::Rect) rect[0] = ahead;
      } else {
        kind = pairAt(p, &rect[0]);
      }
      if (kind == PairKind::Nothing) {
        ++p;
        continue;
      }
      if (kind == PairKind::Rect) {
        // A sprite quad of four triangles covers its rectangle twice, once
        // split along each diagonal: when the second pair covers the same
        // pixels, both passes are shaded together; when it is culled, it is
        // passed over.
        int count = 1, skip = 0;
        if (p + 3 < prims) {
          const PairKind next = pairAt(p + 2, &rect[1]);
          if (next == PairKind::Nothing) skip = 2;
          else if (next == PairKind::Rect && !setup.targetSampled && SameCoverage(rect[0], rect[1])) count = 2;
          if (skip == 0 && count == 1) {
            aheadAt = p + 2;
            aheadKind = next;
            if (next == PairKind::Rect) ahead = rect[1];
          }
        }
        DrawPreparedRects(setup, rect, count);
        p += 2 * count + skip - 1;
        continue;
      }
    }
    uint32_t i0, i1, i2;
    if (type == D3DPT_TRIANGLELIST) {
      i0 = 3 * p; i1 = 3 * p + 1; i2 = 3 * p + 2;
    } else if (type == D3DPT_TRIANGLESTRIP) {
      // Every second triangle is taken in the other order so that all keep
      // the first one's facing.
      i0 = p; i1 = p + 1; i2 = p + 2;
      if (p & 1) std::swap(i1, i2);
    } else {
      i0 = 0; i1 = p + 1; i2 = p + 2;
    }
    if (i2 >= count) break;
    const uint8_t *a, *b, *c;
    // An index outside the vertex data skips its triangle.
    if (!vertexAt(i0, &a) || !vertexAt(i1, &b) || !vertexAt(i2, &c)) continue;
    // A triangle's depths are not followed: the buffer's floor is forgotten.
    if (setup.depth && setup.fragment.depthWrite) setup.depth->floorKnown = false;
    DrawTriangle(setup, reader, a, b, c);
  }
  return D3D_OK;
}

HResult Device::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t prims) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (recording_) return D3DERR_INVALIDCALL;
  const VertexBuffer* vb = state_.stream;
  if (!vb || state_.streamStride == 0) return D3DERR_INVALIDCALL;
  if (state_.streamOffset > vb->Size()) return D3DERR_INVALIDCALL;
  const uint32_t avail = (vb->Size() - state_.streamOffset) / state_.streamStride;
  if (startVertex > avail) return D3DERR_INVALIDCALL;
  const uint8_t* base = vb->Data() + state_.streamOffset + size_t(startVertex) * state_.streamStride;
  const uint32_t count = VertexCountFor(type, prims);
  if (count > avail - startVertex) return D3DERR_INVALIDCALL;
  return DrawTriangles(type, prims, base, avail - startVertex, state_.streamStride, nullptr, 0, 0);
}

HResult Device::DrawIndexedPrimitive(PrimitiveType type, int baseVertex, uint32_t /*minIndex*/,
                                     uint32_t /*numVertices*/, uint32_t startIndex, uint32_t prims) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (recording_) return D3DERR_INVALIDCALL;
  const VertexBuffer* vb = state_.stream;
  const IndexBuffer* ib = state_.indices;
  if (!vb || !ib || state_.streamStride == 0 || state_.streamOffset > vb->Size()) return D3DERR_INVALIDCALL;
  const int isz = ib->IndexFormat() == D3DFMT_INDEX32 ? 4 : 2;
  const uint64_t count = VertexCountFor(type, prims);
  if ((uint64_t(startIndex) + count) * isz > ib->Size()) return D3DERR_INVALIDCALL;
  // The vertex range given by the caller is not trusted (the balloon passes
  // more than the buffer holds): every index is checked against the buffer.
  const uint32_t avail = (vb->Size() - state_.streamOffset) / state_.streamStride;
  return DrawTriangles(type, prims, vb->Data() + state_.streamOffset, avail, state_.streamStride,
                       ib->Data() + size_t(startIndex) * isz, isz, baseVertex);
}

HResult Device::DrawPrimitiveUP(PrimitiveType type, uint32_t prims, const void* vertices, uint32_t stride) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (recording_ || !vertices || stride == 0) return D3DERR_INVALIDCALL;
  const uint32_t count = VertexCountFor(type, prims);
  return DrawTriangles(type, prims, static_cast<const uint8_t*>(vertices), count, stride, nullptr, 0, 0);
}

HResult Device::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t prims,
                                       const void* indices, Format indexFormat, const void* vertices,
                                       uint32_t stride) {
  std::lock_guard<std::recursive_mutex> g(mutex_);
  if (recording_ || !vertices || !indices || stride == 0) return D3DERR_INVALIDCALL;
  if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  // User-memory vertices: only minIndex + numVertices of them exist.
  return DrawTriangles(type, prims, static_cast<const uint8_t*>(vertices), minIndex + numVertices, stride, indices,
                       indexFormat == D3DFMT_INDEX32 ? 4 : 2, 0);
}

}  // namespace d3d
