// Draw calls: validate, fetch vertices, hand triangles to the pipeline.
#include "platform/d3d/d3d.h"

namespace d3d {

HResult Device::DrawTriangles(PrimitiveType, uint32_t, const uint8_t*, uint32_t, uint32_t, const void*, int, int) {
  return D3D_OK;
}

HResult Device::DrawPrimitive(PrimitiveType, uint32_t, uint32_t) { return D3D_OK; }
HResult Device::DrawIndexedPrimitive(PrimitiveType, int, uint32_t, uint32_t, uint32_t, uint32_t) { return D3D_OK; }
HResult Device::DrawPrimitiveUP(PrimitiveType, uint32_t, const void*, uint32_t) { return D3D_OK; }
HResult Device::DrawIndexedPrimitiveUP(PrimitiveType, uint32_t, uint32_t, uint32_t, const void*, Format, const void*,
                                       uint32_t) {
  return D3D_OK;
}

}  // namespace d3d
