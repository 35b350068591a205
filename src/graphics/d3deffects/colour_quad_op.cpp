// Effect 0 in the Direct3D pass: the sprite's rectangle without a texture,
// each corner in its own colour.  The states are the sprite quad's.
#include <algorithm>

#include "graphics/d3deffects/d3deffects.h"
#include "graphics/d3dops/d3dops.h"
#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

namespace {

using namespace d3d;

// Draws the current cell as an untextured strip of four vertices. ColourQuadDiffuse supplies the
// corner colours and Corners the offsets from the cell's origin; the screen placement then
// projects them here, while the world placement leaves view and projection to the device.
// CurrentDrawCell and CurrentDrawMatrices must describe the same sprite before the call. The state
// changes sit between BeginSpritePixelState and EndSpritePixelState, so a return added between
// them would skip the restore.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 3, 0, 1};


// The corners scaled in both placements: in the screen placement the world
// matrix scales once more, so there the quad grows with the square of the
// scale, as the stored scenes expect.
// The differences are taken in 64 bits before they become floats, so
// extreme origins and sizes cannot overflow.
float Span(int32_t a, int32_t b) { return static_cast<float>(int64_t{a} - b); }

// Offsets are relative to the origin: width 100, originX 50, scaleX 2 and k 1 give x from -100 to
// 100. The order is top-left, top-right, bottom-left, bottom-right, which the strip indices and
// the diffuse array both rely on.
void Corners(const CellDrawParams& c, float k, float x[4], float y[4]) {
  const float x0 = Span(0, c.originX) * c.scaleX * k, x1 = Span(c.width, c.originX) * c.scaleX * k;
  const float y0 = Span(0, c.originY) * c.scaleY * k, y1 = Span(c.height, c.originY) * c.scaleY * k;
  x[0] = x[2] = x0;
  x[1] = x[3] = x1;
  y[0] = y[1] = y0;
  y[2] = y[3] = y1;
}

}  // namespace

void SetColourQuadStages(Device* dev, const CellDrawParams& c) {
  if (c.blendMode == 3) {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // At stage 0 the current colour is the interpolated diffuse. Only the colour is complemented;
    // alpha passes unchanged and still weights the blend.
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_COMPLEMENT);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // A textured subtract sprite leaves its own complement in stage 1, which would invert this
    // colour a second time if it stayed enabled.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  } else {
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  }
}


int32_t DrawColourQuad(int32_t, const RECT*, const RECT*, const int32_t*, int32_t, const RECT*, const RECT*,
                       const int32_t*, int32_t, int32_t, int32_t, const int32_t* params, const int32_t*, int32_t,
                       uint32_t) {
  const CellDrawParams* cell = CurrentDrawCell;
  if (!cell) return 0;
  Device* dev = GraphicsDevice;
  if (!dev) return 1;
  const CellDrawParams& c = *cell;
  static const int32_t kNoParams[EffectParamCount] = {};
  uint32_t diffuse[4];
  // Without params the zeros give black corners whose alpha is the clamped blend amount.
  ColourQuadDiffuse(params ? params : kNoParams, c.blendAmount, diffuse);

  BeginSpritePixelState(dev, c);

  const bool screen = (c.flags & CellFlagScreenPlacement) != 0;
  float x[4], y[4];
  ScreenColourVertex sv[4];
  WorldColourVertex wv[4];
  if (screen) {
    Corners(c, 1.0f, x, y);
    const float px = static_cast<float>(c.x) * c.positionScale, py = static_cast<float>(c.y) * c.positionScale;
    // A higher order key gives a smaller z, so it wins under the usual less-or-equal test: key
    // 1000 at position scale 1 moves the quad 0.001 nearer.
    const float bias = static_cast<float>(c.orderKey) * c.positionScale * 0.000001f;
    Matrix wvm, m;
    d3dx::D3DXMatrixMultiply(&wvm, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.world),
                             reinterpret_cast<const Matrix*>(CurrentDrawMatrices.view));
    d3dx::D3DXMatrixMultiply(&m, &wvm, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.projection));
    for (int i = 0; i < 4; ++i) {
      const d3dx::Vector4 p{x[i], y[i], 0, 1};
      d3dx::Vector4 t;
      d3dx::D3DXVec4Transform(&t, &p, &m);
      sv[i] = {t.x / t.w + px, t.y / t.w / CameraAspect + py, t.z / t.w - bias, 1 / t.w, diffuse[i], 0xFF000000u};
    }
  } else {
    Corners(c, (c.flags & CellFlagTexelPerPixel) ? SpriteTexelPerPixelFactor() : 1.0f, x, y);
    const Matrix* world = reinterpret_cast<const Matrix*>(CurrentDrawMatrices.world);
    for (int i = 0; i < 4; ++i) {
      const d3dx::Vector4 p{x[i], -y[i], 0, 1};
      d3dx::Vector4 t;
      d3dx::D3DXVec4Transform(&t, &p, world);
      wv[i] = {t.x, t.y, t.z, diffuse[i], 0xFF000000u};
    }
  }

  SetSpritePixelStates(dev, c);
  SetColourQuadStages(dev, c);
  // The vertices already carry the world matrix; leaving one on the device would apply it twice.
  if (!screen) {
    const Matrix identity = IdentityMatrix();
    dev->SetTransform(D3DTS_WORLD, &identity);
  }
  dev->SetFVF(screen ? ScreenColourFvf : WorldColourFvf);
  const uint32_t primitives = (c.flags & CellFlagFourTriangles) ? 4 : 2;
  if (screen)
    dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, primitives, kQuadIndices, D3DFMT_INDEX16, sv, sizeof sv[0]);
  else
    dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, primitives, kQuadIndices, D3DFMT_INDEX16, wv, sizeof wv[0]);

  EndSpritePixelState(dev);
  return 1;
}
