// From device states to a DrawSetup, once per draw call.
#include <algorithm>

#include "platform/d3d/pipeline.h"

namespace d3d {

// Gathers what a draw needs from the device state into one DrawSetup: the clip rectangle, depth,
// stencil and blend settings, the stage program and a sampler per used texture. The clip rectangle
// starts as the viewport and is narrowed by the target, the scissor and the depth buffer before it
// is tested for being empty. The stage program comes before the samplers because it says which
// textures are read, and PickRectLoops runs last, on the finished setup. A false result means no
// draw, and *out may then be partly filled.
bool BuildDrawSetup(Device& dev, DrawSetup* out) {
  DrawSetup& s = *out;
  s = DrawSetup{};
  const DeviceState& st = dev.State();
  const uint32_t* rs = st.render;
  Surface* target = dev.CurrentRenderTarget();
  if (!target || BytesPerPixel(target->GetFormat()) != 4) return false;
  s.target = target;

  const Viewport& vp = st.viewport;
  // Sums are taken in 64 bits so that x + width can't wrap before it is cut to the target. With x
  // = 0xFFFFFFFF and width = 2, a 32-bit sum would give a right edge of 1.
  s.clipLeft = int(std::min<uint64_t>(vp.x, target->Width()));
  s.clipTop = int(std::min<uint64_t>(vp.y, target->Height()));
  s.clipRight = int(std::min<uint64_t>(uint64_t(vp.x) + vp.width, target->Width()));
  s.clipBottom = int(std::min<uint64_t>(uint64_t(vp.y) + vp.height, target->Height()));
  // The scissor can only shrink the rectangle. An inverted one, say left 100 and right 50, yields
  // right <= left and is caught by the empty test further down.
  if (rs[D3DRS_SCISSORTESTENABLE]) {
    s.clipLeft = int(std::max<long>(s.clipLeft, st.scissor.left));
    s.clipTop = int(std::max<long>(s.clipTop, st.scissor.top));
    s.clipRight = int(std::min<long>(s.clipRight, st.scissor.right));
    s.clipBottom = int(std::min<long>(s.clipBottom, st.scissor.bottom));
  }

  DepthStencilBuffer& ds = dev.depth_;  // not DepthStencil(): the draw keeps what is known of it
  // An empty depth array stands for having no depth buffer; depth and stencil are then off
  // whatever the render states say.
  const bool haveDepth = !ds.depth.empty();
  FragmentSetup& f = s.fragment;
  f.depthTest = haveDepth && rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  // Depth is written only while the depth test is on, so ZWRITEENABLE alone has no effect.
  f.depthWrite = f.depthTest && rs[D3DRS_ZWRITEENABLE];
  f.depthFunc = rs[D3DRS_ZFUNC];
  f.stencil = haveDepth && ds.format == D3DFMT_D24S8 && rs[D3DRS_STENCILENABLE];
  f.stencilFunc = rs[D3DRS_STENCILFUNC];
  f.stencilRef = rs[D3DRS_STENCILREF];
  f.stencilMask = rs[D3DRS_STENCILMASK];
  f.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK];
  f.stencilFail = rs[D3DRS_STENCILFAIL];
  f.stencilZFail = rs[D3DRS_STENCILZFAIL];
  f.stencilPass = rs[D3DRS_STENCILPASS];
  // The depth buffer may be smaller than the target, so the clip is cut to it whenever a pixel
  // would read or write it.
  if (f.depthTest || f.stencil) {
    s.depth = &ds;
    s.clipRight = std::min(s.clipRight, int(ds.width));
    s.clipBottom = std::min(s.clipBottom, int(ds.height));
  }
  f.alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
  f.alphaFunc = rs[D3DRS_ALPHAFUNC];
  f.alphaRef = rs[D3DRS_ALPHAREF];
  f.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  f.srcBlend = rs[D3DRS_SRCBLEND];
  f.destBlend = rs[D3DRS_DESTBLEND];
  f.blendOp = rs[D3DRS_BLENDOP];
  f.blendFactor = rs[D3DRS_BLENDFACTOR];
  const uint32_t cw = rs[D3DRS_COLORWRITEENABLE];
  // Spreads the four channel bits into a mask over 0xAARRGGBB: bit 1 is red, 2 green, 4 blue, 8
  // alpha. A value of 5 gives 0x00FF00FF.
  f.writeMask = (cw & 1 ? 0x00FF0000u : 0) | (cw & 2 ? 0x0000FF00u : 0) | (cw & 4 ? 0x000000FFu : 0) |
                (cw & 8 ? 0xFF000000u : 0);
  if (f.writeMask == 0) return false;
  if (s.clipRight <= s.clipLeft || s.clipBottom <= s.clipTop) return false;

  s.cull = rs[D3DRS_CULLMODE];
  s.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  BuildStageProgram(st, &s.stages);
  for (int k = 0; k < 2; ++k) {
    // An unused stage keeps its empty sampler. A used one must have a texture bound, as the
    // pointer is followed without a test.
    if (!s.stages.usesTexture[k]) continue;
    const Surface* level = st.texture[k]->Level0();
    SamplerSetup& ss = s.sampler[k];
    ss.bits = level->Bits();
    ss.width = int(level->Width());
    ss.height = int(level->Height());
    ss.pitch = level->Pitch();
    ss.format = level->GetFormat();
    // Reduces the addressing to the two modes the samplers are built for; whatever isn't wrap
    // becomes clamp.
    ss.addressU = st.sampler[k][D3DSAMP_ADDRESSU] == D3DTADDRESS_WRAP ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    ss.addressV = st.sampler[k][D3DSAMP_ADDRESSV] == D3DTADDRESS_WRAP ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    ss.minFilter = st.sampler[k][D3DSAMP_MINFILTER];
    ss.magFilter = st.sampler[k][D3DSAMP_MAGFILTER];
    PickSamplers(&ss);
    if (!ss.point) return false;
    s.textured = true;
    // A texture drawn into itself (its level is the render target).
    const uint8_t* tb = target->Bits();
    const size_t tbytes = size_t(target->Pitch()) * target->Height();
    const size_t sbytes = size_t(ss.pitch) * size_t(ss.height);
    // Two half-open byte ranges overlap when each starts before the other ends, so memory that
    // merely touches doesn't count. The flag stays set if either stage overlaps.
    if (ss.bits < tb + tbytes && tb < ss.bits + sbytes) s.targetSampled = true;
  }
  PickRectLoops(&s);
  return true;
}

}  // namespace d3d
