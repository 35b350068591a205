// 3D sprites with arbitrary drawing parameters (as scripts and saves can set
// them: any flags, positions, scales, turns, parents, stencil words) placed
// and drawn through the Direct3D table onto a small back buffer, under each
// kind of camera.
#include <cstdint>
#include <cstring>

#include "graphics/d3dops/d3dops.h"
#include "graphics/placement/placement.h"
#include "platform/d3d/d3d.h"
#include "platform/d3dx/d3dx.h"
#include "support/fuzz_reader.h"
#include "support/test_device.h"

namespace {

// An id is also its index here; entry 0 is a spare that Lookup does not hand out.
CellDrawParams cells[3];
CellDrawParams* Lookup(int32_t id) { return id >= 1 && id <= 2 ? &cells[id] : nullptr; }

void Setup() {
  d3d::PresentParameters pp = testsupport::TestPresentParameters(64, 48);
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
  // Static, because GraphicsDevice goes on using it for later inputs, long after Setup has
  // returned.
  static testsupport::TestDevice device;
  testsupport::OpenGraphicsDevice(&device, pp);
  d3d::Surface* back = nullptr;
  GraphicsDevice->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &back);
  RegisterSurfaceSlot(BackBufferSlot, back);
  // GetBackBuffer added a reference for its caller, which is given back once the slot is
  // registered.
  back->Release();
  CreateSurfaceSlot(1, 37, 23, 0);
  CreateSurfaceSlot(2, 16, 16, SurfacePlain);  // no texture
  CellLookupHook = &Lookup;
  InstallSpriteQuadOps();
}

using Reader = testsupport::FuzzReader;

// Fields take their bytes in the order written, so moving a line changes what a saved input means.
void FillCell(CellDrawParams* c, Reader* r) {
  SetCellDrawDefaults(c);
  c->flags = r->Get<uint32_t>() | CellFlag3D;
  c->srcSurface = r->Get<uint8_t>() % 4;
  // Ids 0 and 3 find no parent; 1 and 2 can name the cell itself or the other one, so loops of
  // parents occur.
  c->parent = r->Get<uint8_t>() % 4;
  c->x = r->Get<int16_t>(), c->y = r->Get<int16_t>(), c->z = r->Get<int16_t>();
  c->orderKey = r->Get<int32_t>();
  c->positionScale = r->Get<float>();
  c->srcX = r->Get<int8_t>(), c->srcY = r->Get<int8_t>();
  c->width = r->Get<int8_t>(), c->height = r->Get<int8_t>();
  c->originX = r->Get<int16_t>(), c->originY = r->Get<int16_t>();
  c->scaleX = r->Get<float>(), c->scaleY = r->Get<float>(), c->scaleZ = r->Get<float>();
  c->rotationX = r->Get<int32_t>(), c->rotationY = r->Get<int32_t>(), c->rotationZ = r->Get<int32_t>();
  // Fixed, not read from the input: at 0 or below DrawCell would draw nothing and the input would
  // be wasted.
  c->visibleCount = 1;
  c->toneStrength = r->Get<int16_t>();
  c->blendAmount = r->Get<int16_t>();
  c->blendMode = r->Get<int8_t>();
  c->toneColour = r->Get<uint32_t>();
  c->stencilWord = r->Get<uint32_t>();
  c->stencilMaskWord = r->Get<uint32_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The comma expression runs Setup once, at the first input; device and surfaces are then kept,
  // while camera, cells and buffers are set afresh below.
  static bool ready = (Setup(), true);
  (void)ready;
  Reader r{data, size};
  const uint8_t camera = r.Get<uint8_t>();
  ResetCamera();
  SetCameraProjection(camera & 1, 0.19634955f, 4.0f / 3.0f, 0.125f, 512);
  const float angles[3] = {r.Get<float>(), r.Get<float>(), r.Get<float>()};
  const float target[3] = {r.Get<float>(), r.Get<float>(), r.Get<float>()};
  // Reads four more bytes only when bit 1 is set, which shifts the cells' data. With bits 1 and 2
  // both set, the default camera is applied after the orbit one.
  if (camera & 2) SetOrbitCamera(target, angles, r.Get<float>());
  if (camera & 4) SetDefaultCamera(64, 48);
  FillCell(&cells[1], &r);
  FillCell(&cells[2], &r);
  GraphicsDevice->SetTransform(d3d::D3DTS_VIEW, &CameraView);
  GraphicsDevice->SetTransform(d3d::D3DTS_PROJECTION, &CameraProjection);
  GraphicsDevice->Clear(0, nullptr, d3d::D3DCLEAR_TARGET | d3d::D3DCLEAR_ZBUFFER | d3d::D3DCLEAR_STENCIL, 0, 1, 0);
  GraphicsDevice->BeginScene();
  RasterPassSelector = 1;
  for (int32_t id = 1; id <= 2; ++id) {
    d3d::Matrix w, v, p;
    GetCellMatrices(&w, &v, &p, &cells[id]);
    // DrawCell is given only an id, so the matrices (16 floats, 64 bytes each) reach the op
    // through this global and must be set before each draw.
    std::memcpy(CurrentDrawMatrices.world, &w, 64);
    std::memcpy(CurrentDrawMatrices.view, &v, 64);
    std::memcpy(CurrentDrawMatrices.projection, &p, 64);
    DrawCell(BackBufferSlot, id, nullptr);
  }
  RasterPassSelector = 0;
  GraphicsDevice->EndScene();
  return 0;
}
