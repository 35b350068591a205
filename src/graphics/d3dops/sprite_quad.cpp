// DrawSpriteQuad: one sprite of the Direct3D pass as a textured quad, its
// cell flags turned into device states.
#include <algorithm>

#include "graphics/d3dops/d3dops.h"
#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"

// Turns the current cell into a textured strip of four vertices and the device states that go with
// it. DrawSpriteQuad checks its inputs, opens the pixel state bracket, builds positions for one of
// two placements, adds texture coordinates and colours, sets states and stages, draws, and closes
// the bracket. This pointer carries the captured state from BeginSpritePixelState to
// EndSpritePixelState; as there is only one, the pairs must not nest. The matrices come from
// CurrentDrawMatrices, which must already belong to the current cell.
d3d::StateBlock* PixelStateBlock = nullptr;

namespace {

using namespace d3d;

// As a strip these give the triangles 0-1-2, 1-2-3, 2-3-0 and 3-0-1. The first two cover the quad;
// the last two cover it again with the opposite winding, so a draw of four triangles shows from
// both sides under culling.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 3, 0, 1};
constexpr int32_t kMaskBlendEffect = 3;  // EffectKind 2 + 1

struct QuadCorners {
  float x[4], y[4];  // top-left, top-right, bottom-left, bottom-right
};

int32_t Clamp255(int32_t v) { return std::clamp(v, 0, 255); }

// Places the cell's origin at 0,0: height 60, originY 20 and ky 1 give y from -20 to 40, still
// running downwards.
QuadCorners Corners(const CellDrawParams& c, float kx, float ky) {
  // Differences in 64 bits: extreme origins and sizes cannot overflow.
  const float x0 = static_cast<float>(-int64_t{c.originX}) * kx;
  const float x1 = static_cast<float>(int64_t{c.width} - c.originX) * kx;
  const float y0 = static_cast<float>(-int64_t{c.originY}) * ky;
  const float y1 = static_cast<float>(int64_t{c.height} - c.originY) * ky;
  return {{x0, x1, x0, x1}, {y0, y0, y1, y1}};
}

// Pre-transformed vertices bypass the device's matrices, so the projection and the divide by w
// happen here. The cell's position is added after the divide and is therefore not affected by
// depth. Corners gets factors of 1 because the matrices alone size the quad in this placement.
// Only position and rhw are filled; TexCoordsAndColours writes the rest.
void ScreenGeometry(const CellDrawParams& c, ScreenQuadVertex* v) {
  const float px = static_cast<float>(c.x) * c.positionScale, py = static_cast<float>(c.y) * c.positionScale;
  // Subtracted from z so that a higher order key lies nearer: key 2000 at position scale 1 gives
  // 0.002.
  const float bias = static_cast<float>(c.orderKey) * c.positionScale * 0.000001f;
  Matrix wv, m;
  d3dx::D3DXMatrixMultiply(&wv, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.world),
                           reinterpret_cast<const Matrix*>(CurrentDrawMatrices.view));
  d3dx::D3DXMatrixMultiply(&m, &wv, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.projection));
  const QuadCorners q = Corners(c, 1, 1);
  for (int i = 0; i < 4; ++i) {
    const d3dx::Vector4 p{q.x[i], q.y[i], 0, 1};
    d3dx::Vector4 t;
    d3dx::D3DXVec4Transform(&t, &p, &m);
    v[i].x = t.x / t.w + px;
    v[i].y = t.y / t.w / CameraAspect + py;
    v[i].z = t.z / t.w - bias;
    v[i].rhw = 1 / t.w;
  }
}

// Applies only the world matrix, since view and projection remain the device's work.
// DrawSpriteQuad must therefore set an identity world transform before drawing these vertices.
void WorldGeometry(const CellDrawParams& c, WorldQuadVertex* v) {
  const float k = (c.flags & CellFlagTexelPerPixel) ? SpriteTexelPerPixelFactor() : 1.0f;
  const QuadCorners q = Corners(c, k * c.scaleX, k * c.scaleY);
  const Matrix* world = reinterpret_cast<const Matrix*>(CurrentDrawMatrices.world);
  for (int i = 0; i < 4; ++i) {
    // Screen y runs down, world y up.
    const d3dx::Vector4 p{q.x[i], -q.y[i], 0, 1};
    d3dx::Vector4 t;
    d3dx::D3DXVec4Transform(&t, &p, world);
    v[i].x = t.x, v[i].y = t.y, v[i].z = t.z;
  }
}

// Maps the source rectangle to the allocated texture size, not the picture size. The half texel
// lines texel centres up with Direct3D 9 pixel centres: srcX 0, width 64 and allocWidth 256 give u
// from 0.5/256 to 64.5/256. The inset flags end at 63.5/256 instead, the centre of the last source
// texel, so linear filtering does not reach the next column or row. A size of zero or less counts
// as 1 to keep the divisions defined.
template <class V>
void TexCoordsAndColours(const CellDrawParams& c, const SurfaceSlot& slot, uint32_t diffuse, V* v) {
  const float w = static_cast<float>(slot.allocWidth > 0 ? slot.allocWidth : 1);
  const float h = static_cast<float>(slot.allocHeight > 0 ? slot.allocHeight : 1);
  const float left = (static_cast<float>(c.srcX) + 0.5f) / w, top = (static_cast<float>(c.srcY) + 0.5f) / h;
  const float right = (static_cast<float>(int64_t{c.srcX} + c.width) + ((c.flags & CellFlagInsetRightTexel) ? -0.5f : 0.5f)) / w;
  const float bottom =
      (static_cast<float>(int64_t{c.srcY} + c.height) + ((c.flags & CellFlagInsetBottomTexel) ? -0.5f : 0.5f)) / h;
  const float us[4] = {left, right, left, right}, vs[4] = {top, top, bottom, bottom};
  for (int i = 0; i < 4; ++i) {
    v[i].diffuse = diffuse;
    v[i].specular = 0xFF000000u;
    v[i].u = us[i];
    v[i].v = vs[i];
  }
}

// Mixes texture and tone colour by the factor's alpha: tone 255 shows the texture alone, 0 the
// diffuse tone colour alone, and 128 turns texture 200 over tone 100 into about 150. Alpha is the
// texture's times the diffuse's, so the blend amount fades the sprite whatever the tone.
void SetStages(Device* dev, const CellDrawParams& c, int32_t tone) {
  dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
  dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
  dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
  dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
  uint32_t next = 1;
  if (c.blendMode == 3) {
    // "Subtract" adds the complement of the toned colour.
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT | D3DTA_COMPLEMENT);
    dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    dev->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    next = 2;
  }
  // Ends the chain after the last stage in use. Without it, a stage 1 left by an earlier subtract
  // sprite would complement this one too.
  dev->SetTextureStageState(next, D3DTSS_COLOROP, D3DTOP_DISABLE);
  dev->SetTextureStageState(next, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  dev->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<uint32_t>(tone) << 24);
}

}  // namespace

// Finds the eye-space depth of the cell's origin, then projects a point one unit right of the view
// axis at that depth. If it lands at x/w 0.005 with a back buffer 800 wide, the span is 0.005 *
// 400 = 2 pixels, and SpriteTexelPerPixelFactor returns 0.5. A missing back buffer slot counts as
// 800 wide.
float SpriteTexelPerPixelSpan() {
  Matrix wv;
  d3dx::D3DXMatrixMultiply(&wv, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.world),
                           reinterpret_cast<const Matrix*>(CurrentDrawMatrices.view));
  const d3dx::Vector4 origin{0, 0, 0, 1};
  d3dx::Vector4 e, p;
  d3dx::D3DXVec4Transform(&e, &origin, &wv);
  // Only z and w of the transformed origin matter; replacing x and y keeps the sprite's sideways
  // position out of the measure.
  e.x = e.y = 1.0f;
  d3dx::D3DXVec4Transform(&p, &e, reinterpret_cast<const Matrix*>(CurrentDrawMatrices.projection));
  const SurfaceSlot* back = GetSurfaceSlot(BackBufferSlot);
  const int32_t halfWidth = (back ? back->width : 800) / 2;
  return (p.x / p.w) * static_cast<float>(halfWidth);
}

float SpriteTexelPerPixelFactor() {
  const float span = SpriteTexelPerPixelSpan();
  return span != 0 ? 1 / span : 1.0f;
}

// Every state written here needs a counterpart in ResetSpriteDeviceState unless each later draw
// sets it again, because sprites without a captured block rely on that reset.
void SetSpritePixelStates(Device* dev, const CellDrawParams& c) {
  const uint32_t f = c.flags;
  const bool keep = (f & CellFlagKeepPixelState) != 0;
  dev->SetRenderState(D3DRS_LIGHTING, (f & CellFlagLighting) ? 1 : 0);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  // Modes 2 and 3 add the source, weighted by its alpha, to the target; for mode 3 the stages have
  // already complemented the colour.
  dev->SetRenderState(D3DRS_DESTBLEND, (c.blendMode == 2 || c.blendMode == 3) ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
  dev->SetSamplerState(0, D3DSAMP_MINFILTER, (f & CellFlagPointMinify) ? D3DTEXF_POINT : D3DTEXF_LINEAR);
  dev->SetSamplerState(0, D3DSAMP_MAGFILTER, (f & CellFlagPointMagnify) ? D3DTEXF_POINT : D3DTEXF_LINEAR);
  if (c.stencilWord == 0) {
    dev->SetRenderState(D3DRS_STENCILENABLE, 0);
  } else {
    dev->SetRenderState(D3DRS_STENCILENABLE, 1);
    // The mask word names the bits to leave out, so 0 selects all of them. The same value serves
    // as reference, read mask and write mask.
    const uint32_t mask = ~c.stencilMaskWord;
    dev->SetRenderState(D3DRS_STENCILREF, mask);
    dev->SetRenderState(D3DRS_STENCILMASK, mask);
    dev->SetRenderState(D3DRS_STENCILWRITEMASK, mask);
    // The stencil word packs function, fail, depth-fail and pass from the low byte up, and a zero
    // byte takes the fallback. 0x03000000 always passes the test, keeps the stencil on either
    // failure and replaces it on pass.
    const auto byte = [&](int i, uint32_t fallback) {
      const uint32_t b = (c.stencilWord >> (8 * i)) & 0xFF;
      return b ? b : fallback;
    };
    dev->SetRenderState(D3DRS_STENCILFUNC, byte(0, D3DCMP_ALWAYS));
    dev->SetRenderState(D3DRS_STENCILFAIL, byte(1, D3DSTENCILOP_KEEP));
    dev->SetRenderState(D3DRS_STENCILZFAIL, byte(2, D3DSTENCILOP_KEEP));
    dev->SetRenderState(D3DRS_STENCILPASS, byte(3, D3DSTENCILOP_KEEP));
  }
  // With reference 0 and "greater", fully transparent pixels are dropped and write no depth. A
  // sprite that keeps the pixel state uses the alpha reference and function already on the device.
  if (!keep) {
    dev->SetRenderState(D3DRS_ALPHAREF, 0);
    dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  }
  const uint32_t address = keep ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, address);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSV, address);
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  // The always flag wins when both depth flags are set.
  dev->SetRenderState(D3DRS_ZFUNC, (f & CellFlagDepthAlways)    ? D3DCMP_ALWAYS
                                   : (f & CellFlagDepthGreater) ? D3DCMP_GREATER
                                                                : D3DCMP_LESSEQUAL);
  dev->SetRenderState(D3DRS_ZWRITEENABLE, (f & CellFlagNoDepthWrite) ? 0 : 1);
}

// Leaves out the stencil functions and masks, which SetSpritePixelStates rewrites whenever it
// enables the stencil, and also the texture stages, texture and world transform, which ops set for
// themselves.
void ResetSpriteDeviceState(Device* dev) {
  dev->SetRenderState(D3DRS_LIGHTING, 0);
  dev->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
  dev->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
  dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  dev->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
  dev->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  dev->SetRenderState(D3DRS_STENCILENABLE, 0);
  dev->SetRenderState(D3DRS_ALPHAREF, 0);
  dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
  dev->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
  dev->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  dev->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  dev->SetRenderState(D3DRS_ZWRITEENABLE, 1);
}

// All failure returns come before BeginSpritePixelState, so a captured block cannot be left
// behind.
int32_t DrawSpriteQuad(int32_t, const RECT*, const RECT*, const int32_t*, int32_t srcSurface, const RECT*,
                       const RECT*, const int32_t*, int32_t, int32_t, int32_t, const int32_t* params,
                       const int32_t*, int32_t, uint32_t) {
  const CellDrawParams* cell = CurrentDrawCell;
  if (!cell) return 0;
  SurfaceSlot* slot = GetSurfaceSlot(srcSurface);
  if (!slot) return 0;
  Device* dev = GraphicsDevice;
  if (!dev) return 0;
  const CellDrawParams& c = *cell;

  BeginSpritePixelState(dev, c);

  int32_t alpha = Clamp255(c.blendAmount);
  // For this effect, params 1 and 0 in slots 1 and 2 make slot 3 replace the blend amount as the
  // sprite's alpha.
  if (c.effect == kMaskBlendEffect && params && params[1] == 1 && params[2] == 0) alpha = Clamp255(params[3]);
  const uint32_t diffuse = static_cast<uint32_t>(alpha) << 24 | (c.toneColour & 0xFFFFFFu);
  const int32_t tone = Clamp255(c.toneStrength);

  const bool screen = (c.flags & CellFlagScreenPlacement) != 0;
  ScreenQuadVertex sv[4];
  WorldQuadVertex wv[4];
  if (screen) {
    ScreenGeometry(c, sv);
    TexCoordsAndColours(c, *slot, diffuse, sv);
  } else {
    WorldGeometry(c, wv);
    TexCoordsAndColours(c, *slot, diffuse, wv);
  }

  SetSpritePixelStates(dev, c);
  LockSurfaceSlot(srcSurface, 0);
  dev->SetTexture(0, slot->texture);
  SetStages(dev, c, tone);
  // WorldGeometry has already applied the world matrix, so the device must not apply it again.
  if (!screen) {
    const Matrix identity = IdentityMatrix();
    dev->SetTransform(D3DTS_WORLD, &identity);
  }
  dev->SetFVF(screen ? ScreenQuadFvf : WorldQuadFvf);
  const uint32_t primitives = (c.flags & CellFlagFourTriangles) ? 4 : 2;
  if (screen)
    dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, primitives, kQuadIndices, D3DFMT_INDEX16, sv,
                                sizeof(ScreenQuadVertex));
  else
    dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 4, primitives, kQuadIndices, D3DFMT_INDEX16, wv,
                                sizeof(WorldQuadVertex));

  EndSpritePixelState(dev);
  return 1;
}

void BeginSpritePixelState(Device* dev, const CellDrawParams& c) {
  if (!(c.flags & CellFlagKeepPixelState)) return;
  // Without a block the state cannot be put back; the draw then ends with
  // the default state like any other.
  if (Failed(dev->CreateStateBlock(D3DSBT_PIXELSTATE, &PixelStateBlock))) PixelStateBlock = nullptr;
  if (PixelStateBlock) PixelStateBlock->Capture();
}

// Chooses by the pointer rather than the cell's flag, so a failed capture also ends in the default
// state. Clearing the pointer keeps the next unflagged sprite from applying a released block.
void EndSpritePixelState(Device* dev) {
  if (PixelStateBlock) {
    PixelStateBlock->Apply();
    PixelStateBlock->Release();
    PixelStateBlock = nullptr;
  } else {
    ResetSpriteDeviceState(dev);
  }
}

void InstallSpriteQuadOps() {
  for (int32_t entry = 0; entry < RasterOpCount; ++entry) {
    // Entries 61 and 62 lie 29 and 30 past 32, matching the number and text window kinds. Skipping
    // them means this loop does not overwrite effect ops installed earlier.
    if (entry == 32 || entry == 61 || entry == 62 || entry == 74) continue;
    InstallDirect3DOp(entry, &DrawSpriteQuad);
  }
}
