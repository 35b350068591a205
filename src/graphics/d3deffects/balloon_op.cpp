// DrawPolygonFan: the balloon's fill as a triangle fan from its centre out of
// buffers made for this draw, and its outline as one antialiased line.
#include <vector>

#include "graphics/d3deffects/balloon.h"
#include "graphics/d3deffects/d3deffects.h"
#include "graphics/d3dops/d3dops.h"
#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {

using namespace d3d;

// Everything one draw makes, released whatever way the draw ends.
struct DrawObjects {
  VertexBuffer* vertices = nullptr;
  IndexBuffer* indices = nullptr;
  d3dx::Line* line = nullptr;
  ~DrawObjects() {
    if (line) line->Release();
    if (indices) indices->Release();
    if (vertices) vertices->Release();
  }
};

// Puts the pixel state back on every way out of the draw.
struct PixelStateGuard {
  Device* dev;
  ~PixelStateGuard() { EndSpritePixelState(dev); }
};

// Centre, outline 0..count+1, back to 0; then the same fan the other way
// round so that both windings are drawn.
void FanIndices(int32_t count, uint16_t* out) {
  int32_t n = 0;
  out[n++] = static_cast<uint16_t>(count + 2);
  for (int32_t i = 0; i <= count + 1; ++i) out[n++] = static_cast<uint16_t>(i);
  out[n++] = 0;
  for (int32_t i = count + 1; i >= 1; --i) out[n++] = static_cast<uint16_t>(i);
  out[n++] = 0;
}

// The outline in pixels: the screen placement's points as they are, the
// world placement's projected through the sprite's matrices.
void OutlinePixels(const BalloonGeometry& g, bool screen, std::vector<d3dx::Vector2>* out) {
  const int32_t n = g.count + 2;
  out->resize(static_cast<size_t>(n) + 1);
  Matrix wv, m;
  int32_t hw = 400, hh = 300;
  if (!screen) {
    d3dx::D3DXMatrixMultiply(&wv, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.world),
                             reinterpret_cast<const Matrix*>(CurrentDrawMatrices.view));
    d3dx::D3DXMatrixMultiply(&m, &wv, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.projection));
    if (const SurfaceSlot* back = GetSurfaceSlot(BackBufferSlot)) hw = back->width / 2, hh = back->height / 2;
  }
  for (int32_t i = 0; i < n; ++i) {
    const BalloonPoint& b = g.points[i];
    if (screen) {
      (*out)[i] = {b.x, b.y};
      continue;
    }
    const d3dx::Vector4 in{b.x, b.y, b.z, 1};
    d3dx::Vector4 t;
    d3dx::D3DXVec4Transform(&t, &in, &m);
    const float w = t.w != 0 ? t.w : 1.0f;
    (*out)[i] = {t.x / w * static_cast<float>(hw) + static_cast<float>(hw),
                 -(t.y / w) * static_cast<float>(hh) + static_cast<float>(hh)};
  }
  (*out)[n] = (*out)[0];
}

}  // namespace

int32_t DrawPolygonFan(int32_t, const RECT*, const RECT*, const int32_t*, int32_t, const RECT*, const RECT*,
                       const int32_t*, int32_t, int32_t, int32_t, const int32_t* params, const int32_t*, int32_t,
                       uint32_t) {
  const CellDrawParams* cell = CurrentDrawCell;
  Device* dev = GraphicsDevice;
  if (!cell || !dev) return 0;
  const CellDrawParams& c = *cell;
  static const int32_t kNoParams[EffectParamCount] = {};
  const int32_t* p = params ? params : kNoParams;
  BalloonGeometry g;
  if (!BuildBalloonGeometry(c, p, &g)) return 0;
  const int32_t count = g.count;
  const bool screen = (c.flags & CellFlagScreenPlacement) != 0;
  const uint32_t stride = screen ? sizeof(ScreenColourVertex) : sizeof(WorldColourVertex);
  const uint32_t vertexCount = static_cast<uint32_t>(count) + 4, indexCount = 2 * (static_cast<uint32_t>(count) + 3);

  BeginSpritePixelState(dev, c);
  PixelStateGuard restore{dev};
  DrawObjects objects;
  if (Failed(dev->CreateVertexBuffer(vertexCount * stride, D3DUSAGE_WRITEONLY, screen ? ScreenColourFvf : WorldColourFvf,
                                     D3DPOOL_MANAGED, &objects.vertices, nullptr)) ||
      Failed(dev->CreateIndexBuffer(indexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                    &objects.indices, nullptr)) ||
      Failed(d3dx::D3DXCreateLine(dev, &objects.line)))
    return 0;

  const uint32_t diffuse = static_cast<uint32_t>(p[5]);
  void* mem = nullptr;
  if (Failed(objects.vertices->Lock(0, 0, &mem, 0)) || !mem) return 0;
  if (screen) {
    auto* v = static_cast<ScreenColourVertex*>(mem);
    for (uint32_t i = 0; i < vertexCount; ++i) {
      const BalloonPoint& b = g.points[i];
      v[i] = {b.x, b.y, b.z, b.w != 0 ? 1 / b.w : 1.0f, diffuse, 0xFF000000u};
    }
  } else {
    // The fill goes through the device's view and projection: the points
    // only take the sprite's world matrix here.
    auto* v = static_cast<WorldColourVertex*>(mem);
    const Matrix* world = reinterpret_cast<const Matrix*>(CurrentDrawMatrices.world);
    for (uint32_t i = 0; i < vertexCount; ++i) {
      const d3dx::Vector4 in{g.points[i].x, g.points[i].y, g.points[i].z, 1};
      d3dx::Vector4 t;
      d3dx::D3DXVec4Transform(&t, &in, world);
      v[i] = {t.x, t.y, t.z, diffuse, 0xFF000000u};
    }
  }
  objects.vertices->Unlock();
  if (Failed(objects.indices->Lock(0, 0, &mem, 0)) || !mem) return 0;
  FanIndices(count, static_cast<uint16_t*>(mem));
  objects.indices->Unlock();

  SetSpritePixelStates(dev, c);
  SetColourQuadStages(dev, c);
  if (!screen) {
    const Matrix identity = IdentityMatrix();
    dev->SetTransform(D3DTS_WORLD, &identity);
  }
  dev->SetStreamSource(0, objects.vertices, 0, stride);
  dev->SetFVF(screen ? ScreenColourFvf : WorldColourFvf);
  dev->SetIndices(objects.indices);
  // Only the buffered vertices are named: the second, reversed fan reuses them.
  const uint32_t primitives = (c.flags & CellFlagFourTriangles) ? 2 * (static_cast<uint32_t>(count) + 2)
                                                                : static_cast<uint32_t>(count) + 2;
  dev->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, 0, 0, vertexCount, 0, primitives);
  dev->SetStreamSource(0, nullptr, 0, 0);
  dev->SetIndices(nullptr);

  std::vector<d3dx::Vector2> outline;
  OutlinePixels(g, screen, &outline);
  d3dx::Line* line = objects.line;
  line->SetGLLines(0);
  line->SetAntialias(1);
  line->SetWidth(static_cast<float>(p[7]));
  line->SetPattern(0xFFFFFFFFu);
  line->SetPatternScale(2.0f);
  line->Begin();
  line->Draw(outline.data(), static_cast<uint32_t>(outline.size()), static_cast<uint32_t>(p[6]));
  line->End();
  return 1;
}
