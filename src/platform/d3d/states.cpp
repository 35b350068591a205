// Device states, their defaults, and state blocks.
#include <algorithm>
#include <cstring>

#include "platform/d3d/d3d.h"

namespace d3d {

using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Holds the device's current states and lets them be defaulted, set, read, saved and replayed.
// Setters that store a value go through Writable, which hands them the live state or, between
// BeginStateBlock and EndStateBlock, the block being recorded together with its mask; getters read
// the live state in both cases. A StateMask says which fields a block holds, and CopyHeld moves
// just those, from the device in Capture and to it in Apply. The blocks share the device's
// recursive mutex and are listed in blocks_, so that Forget can clear pointers in them too.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Render states that belong to the pixel part of the pipeline.
constexpr RenderState kPixelRenderStates[] = {
    D3DRS_ZENABLE, D3DRS_FILLMODE, D3DRS_SHADEMODE, D3DRS_ZWRITEENABLE, D3DRS_ALPHATESTENABLE,
    D3DRS_LASTPIXEL, D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZFUNC, D3DRS_ALPHAREF, D3DRS_ALPHAFUNC,
    D3DRS_DITHERENABLE, D3DRS_FOGSTART, D3DRS_FOGEND, D3DRS_FOGDENSITY, D3DRS_ALPHABLENDENABLE,
    D3DRS_DEPTHBIAS, D3DRS_STENCILENABLE, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL, D3DRS_STENCILPASS,
    D3DRS_STENCILFUNC, D3DRS_STENCILREF, D3DRS_STENCILMASK, D3DRS_STENCILWRITEMASK, D3DRS_TEXTUREFACTOR,
    D3DRS_COLORWRITEENABLE, D3DRS_BLENDOP, D3DRS_SCISSORTESTENABLE, D3DRS_SLOPESCALEDEPTHBIAS,
    D3DRS_ANTIALIASEDLINEENABLE, D3DRS_TWOSIDEDSTENCILMODE, D3DRS_CCW_STENCILFAIL, D3DRS_CCW_STENCILZFAIL,
    D3DRS_CCW_STENCILPASS, D3DRS_CCW_STENCILFUNC, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
    D3DRS_COLORWRITEENABLE3, D3DRS_BLENDFACTOR, D3DRS_SRGBWRITEENABLE, D3DRS_SEPARATEALPHABLENDENABLE,
    D3DRS_SRCBLENDALPHA, D3DRS_DESTBLENDALPHA, D3DRS_BLENDOPALPHA,
};

// The stage states a block may hold, whatever its type; a vertex block is narrowed further in
// FillMask. Indices of the stage array that aren't listed here stay out of the mask.
constexpr TextureStageState kPixelStageStates[] = {
    D3DTSS_COLOROP, D3DTSS_COLORARG1, D3DTSS_COLORARG2, D3DTSS_ALPHAOP, D3DTSS_ALPHAARG1,
    D3DTSS_ALPHAARG2, D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
    D3DTSS_BUMPENVMAT11, D3DTSS_TEXCOORDINDEX, D3DTSS_BUMPENVLSCALE, D3DTSS_BUMPENVLOFFSET,
    D3DTSS_TEXTURETRANSFORMFLAGS, D3DTSS_COLORARG0, D3DTSS_ALPHAARG0, D3DTSS_RESULTARG, D3DTSS_CONSTANT,
};

// Decides which side of the pixel and vertex split a render state falls on. The sixteen wrap
// states are tested as two runs of eight, since their numbers aren't contiguous. A state that is
// neither in a run nor in the table goes to vertex blocks, so a new pixel state has to be added to
// the table.
bool IsPixelRenderState(int s) {
  if (s >= int(D3DRS_WRAP0) && s < int(D3DRS_WRAP0) + 8) return true;
  if (s >= int(D3DRS_WRAP8) && s < int(D3DRS_WRAP8) + 8) return true;
  return std::find(std::begin(kPixelRenderStates), std::end(kPixelRenderStates), s) != std::end(kPixelRenderStates);
}

bool IsStageState(int s) {
  return std::find(std::begin(kPixelStageStates), std::end(kPixelStageStates), s) != std::end(kPixelStageStates);
}

// Builds the mask for one of the three predefined block types, starting from an empty one.
void FillMask(StateMask* m, StateBlockType type) {
  *m = StateMask{};
  const bool all = type == D3DSBT_ALL, pixel = type == D3DSBT_PIXELSTATE, vertex = type == D3DSBT_VERTEXSTATE;
  for (int s = 0; s < kRenderStateCount; ++s) {
    bool p = IsPixelRenderState(s);
    m->render[s] = all || (pixel && p) || (vertex && !p);
  }
  for (int t = 0; t < kStageCount; ++t) {
    for (int s = 0; s < kStageStateCount; ++s) {
      bool known = IsStageState(s);
      // These two stage states belong to both halves of the pipeline, so a vertex block holds them
      // as well as a pixel block.
      bool both = s == D3DTSS_TEXCOORDINDEX || s == D3DTSS_TEXTURETRANSFORMFLAGS;
      m->stage[t][s] = known && (all || pixel || (vertex && both));
    }
    for (int s = 0; s < kSamplerStateCount; ++s)
      m->sampler[t][s] = s > 0 && (all || pixel || (vertex && s == D3DSAMP_DMAPOFFSET));
    // Bound textures belong to full blocks alone; a pixel block restores the stage settings but
    // not the textures.
    m->texture[t] = all;
  }
  m->world = m->view = m->projection = m->viewport = m->material = m->fvf = m->stream = m->indices =
      m->scissor = all;
  // Has to follow the assignment above, which sets fvf to false for a vertex block.
  if (vertex) m->fvf = true;
  for (int i = 0; i < 8; ++i) m->light[i] = m->lightEnabled[i] = all || vertex;
}

// Copies every held state from `from` into `to`.
void CopyHeld(const StateMask& m, const DeviceState& from, DeviceState* to) {
  for (int s = 0; s < kRenderStateCount; ++s)
    if (m.render[s]) to->render[s] = from.render[s];
  for (int t = 0; t < kStageCount; ++t) {
    for (int s = 0; s < kStageStateCount; ++s)
      if (m.stage[t][s]) to->stage[t][s] = from.stage[t][s];
    for (int s = 0; s < kSamplerStateCount; ++s)
      if (m.sampler[t][s]) to->sampler[t][s] = from.sampler[t][s];
    if (m.texture[t]) to->texture[t] = from.texture[t];
  }
  if (m.world) to->world = from.world;
  if (m.view) to->view = from.view;
  if (m.projection) to->projection = from.projection;
  if (m.viewport) to->viewport = from.viewport;
  if (m.material) to->material = from.material;
  if (m.fvf) to->fvf = from.fvf;
  // One mask bit covers the buffer, its offset and its stride, because SetStreamSource sets the
  // three together.
  if (m.stream) {
    to->stream = from.stream;
    to->streamOffset = from.streamOffset;
    to->streamStride = from.streamStride;
  }
  if (m.indices) to->indices = from.indices;
  if (m.scissor) to->scissor = from.scissor;
  for (int i = 0; i < 8; ++i) {
    if (m.light[i]) to->light[i] = from.light[i];
    if (m.lightEnabled[i]) to->lightEnabled[i] = from.lightEnabled[i];
  }
}

}  // namespace

// Puts the live state back to the Direct3D 9 defaults. It reads the presentation parameters in
// pp_, which must be current first, and writes state_ directly, so a recording in progress doesn't
// take it in. No lock is taken here.
void Device::ResetStates() {
  DeviceState& s = state_;
  // Clears everything first; a field not named below keeps what DeviceState{} gives it.
  s = DeviceState{};
  uint32_t* r = s.render;
  // Depth testing starts on only if the device was asked to create its own depth buffer.
  r[D3DRS_ZENABLE] = pp_.enableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  r[D3DRS_FILLMODE] = D3DFILL_SOLID;
  r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  r[D3DRS_ZWRITEENABLE] = 1;
  r[D3DRS_LASTPIXEL] = 1;
  r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  r[D3DRS_CULLMODE] = D3DCULL_CCW;
  r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  // Render states are 32-bit integers, so float settings are stored as their bit pattern: 1.0f
  // becomes 0x3F800000. A plain conversion would store 1, which reads back as a tiny float.
  r[D3DRS_FOGEND] = FloatBits(1.0f);
  r[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  r[D3DRS_STENCILFAIL] = r[D3DRS_STENCILZFAIL] = r[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  r[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  r[D3DRS_STENCILMASK] = r[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  r[D3DRS_CLIPPING] = 1;
  r[D3DRS_LIGHTING] = 1;
  r[D3DRS_COLORVERTEX] = 1;
  r[D3DRS_LOCALVIEWER] = 1;
  r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  r[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  r[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  r[D3DRS_POINTSIZE] = FloatBits(1.0f);
  r[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  r[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  r[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  r[D3DRS_MULTISAMPLEANTIALIAS] = 1;
  r[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  r[D3DRS_COLORWRITEENABLE] = r[D3DRS_COLORWRITEENABLE1] = r[D3DRS_COLORWRITEENABLE2] =
      r[D3DRS_COLORWRITEENABLE3] = 0xF;
  r[D3DRS_TWEENFACTOR] = 0;
  r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  r[D3DRS_POSITIONDEGREE] = 3;
  r[D3DRS_NORMALDEGREE] = 1;
  r[D3DRS_MINTESSELLATIONLEVEL] = r[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
  r[D3DRS_ADAPTIVETESS_W] = FloatBits(1.0f);
  r[D3DRS_CCW_STENCILFAIL] = r[D3DRS_CCW_STENCILZFAIL] = r[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  r[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  r[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
  r[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  r[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  r[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
  for (int t = 0; t < kStageCount; ++t) {
    uint32_t* st = s.stage[t];
    // Stage 0 multiplies the texture with the current colour, and the later stages are off, so by
    // default one texture is applied.
    st[D3DTSS_COLOROP] = t == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = t == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage starts out reading the coordinate set with its own number.
    st[D3DTSS_TEXCOORDINDEX] = uint32_t(t);
    st[D3DTSS_COLORARG0] = st[D3DTSS_ALPHAARG0] = st[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    uint32_t* sm = s.sampler[t];
    sm[D3DSAMP_ADDRESSU] = sm[D3DSAMP_ADDRESSV] = sm[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    sm[D3DSAMP_MAGFILTER] = sm[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    sm[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    sm[D3DSAMP_MAXANISOTROPY] = 1;
  }
  s.world = s.view = s.projection = IdentityMatrix();
  s.viewport = {0, 0, pp_.backBufferWidth, pp_.backBufferHeight, 0.0f, 1.0f};
  // All lights get usable values, a white directional light along +z, so one that is enabled
  // without SetLight still has a definition.
  for (auto& l : s.light) {
    l = Light{};
    l.type = D3DLIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 0};
    l.direction = {0, 0, 1};
  }
  // Covers the whole back buffer, so switching the scissor test on before setting a rectangle cuts
  // nothing from it.
  s.scissor = {0, 0, long(pp_.backBufferWidth), long(pp_.backBufferHeight)};
}

// Removes each pointer to an object from the live state and from the blocks, so that none is left
// dangling. Mask bits stay as they are: a block that held the object will bind null when applied.
// The stream's offset and stride are kept.
void Device::Forget(const void* object) {
  auto scrub = [object](DeviceState& s) {
    for (auto& t : s.texture)
      if (t == object) t = nullptr;
    if (s.stream == object) s.stream = nullptr;
    if (s.indices == object) s.indices = nullptr;
  };
  scrub(state_);
  for (StateBlock* b : blocks_) scrub(b->values_);
  if (recording_) scrub(recording_->values_);
}

// Picks where a setter writes. During a recording it returns the block's values and its mask, and
// the live state is left alone; otherwise it returns the live state and a null mask. Call it with
// mutex_ held, and mark the mask for each field written, or Apply will skip that field.
DeviceState& Device::Writable(StateMask** mask) {
  if (recording_) {
    *mask = &recording_->mask_;
    return recording_->values_;
  }
  *mask = nullptr;
  return state_;
}

// Stores the value without judging it; only the index is checked. The cast to unsigned lets one
// comparison refuse negative indices too.
HResult Device::SetRenderState(RenderState st, uint32_t v) {
  if (uint32_t(st) >= uint32_t(kRenderStateCount)) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).render[st] = v;
  if (m) m->render[st] = true;
  return D3D_OK;
}

// Reads the live state even during a recording, so a value set since BeginStateBlock isn't seen
// here.
HResult Device::GetRenderState(RenderState st, uint32_t* v) const {
  if (uint32_t(st) >= uint32_t(kRenderStateCount) || !v) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *v = state_.render[st];
  return D3D_OK;
}

HResult Device::SetTextureStageState(uint32_t stage, TextureStageState st, uint32_t v) {
  if (stage >= uint32_t(kStageCount) || uint32_t(st) >= uint32_t(kStageStateCount)) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).stage[stage][st] = v;
  if (m) m->stage[stage][st] = true;
  return D3D_OK;
}

HResult Device::GetTextureStageState(uint32_t stage, TextureStageState st, uint32_t* v) const {
  if (stage >= uint32_t(kStageCount) || uint32_t(st) >= uint32_t(kStageStateCount) || !v)
    return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *v = state_.stage[stage][st];
  return D3D_OK;
}

// Samplers are numbered like texture stages and share their limit, kStageCount.
HResult Device::SetSamplerState(uint32_t sampler, SamplerState st, uint32_t v) {
  if (sampler >= uint32_t(kStageCount) || uint32_t(st) >= uint32_t(kSamplerStateCount)) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).sampler[sampler][st] = v;
  if (m) m->sampler[sampler][st] = true;
  return D3D_OK;
}

HResult Device::GetSamplerState(uint32_t sampler, SamplerState st, uint32_t* v) const {
  if (sampler >= uint32_t(kStageCount) || uint32_t(st) >= uint32_t(kSamplerStateCount) || !v)
    return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *v = state_.sampler[sampler][st];
  return D3D_OK;
}

// Binds a texture, or unbinds the stage when t is null. No AddRef is called for the binding;
// Forget is what empties the slot.
HResult Device::SetTexture(uint32_t stage, Texture* t) {
  if (stage >= uint32_t(kStageCount)) return D3DERR_INVALIDCALL;
  // Textures in the system memory pool can't be drawn from in Direct3D 9, so they are refused
  // before anything changes.
  if (t && t->Level0()->GetPool() == D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).texture[stage] = t;
  if (m) m->texture[stage] = true;
  return D3D_OK;
}

HResult Device::GetTexture(uint32_t stage, Texture** out) {
  if (stage >= uint32_t(kStageCount) || !out) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *out = state_.texture[stage];
  // The caller receives a reference of its own and has to release it. An empty stage gives null
  // and still succeeds.
  if (*out) (*out)->AddRef();
  return D3D_OK;
}

// Accepts the world, view and projection matrices. Any other transform is refused with neither the
// state nor the mask changed.
HResult Device::SetTransform(TransformType t, const Matrix* mat) {
  if (!mat) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  DeviceState& s = Writable(&m);
  switch (t) {
    case D3DTS_WORLD: s.world = *mat; if (m) m->world = true; break;
    case D3DTS_VIEW: s.view = *mat; if (m) m->view = true; break;
    case D3DTS_PROJECTION: s.projection = *mat; if (m) m->projection = true; break;
    default: return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HResult Device::GetTransform(TransformType t, Matrix* mat) const {
  if (!mat) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  switch (t) {
    case D3DTS_WORLD: *mat = state_.world; break;
    case D3DTS_VIEW: *mat = state_.view; break;
    case D3DTS_PROJECTION: *mat = state_.projection; break;
    default: return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

// Stores a viewport after checking its size and depth range, also while recording. The lock comes
// before the checks because they read renderTarget_; with no target set, the size check is left
// out.
HResult Device::SetViewport(const Viewport* vp) {
  if (!vp) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  // Added in 64 bits so that a huge origin can't wrap round: x = 0xFFFFFFF0 with width = 0x20
  // would otherwise come to 0x10 and pass.
  if (renderTarget_ && (uint64_t(vp->x) + vp->width > renderTarget_->Width() ||
                        uint64_t(vp->y) + vp->height > renderTarget_->Height()))
    return D3DERR_INVALIDCALL;
  // Written as a negated condition so that a NaN depth, for which every comparison is false, is
  // refused as well.
  if (!(vp->minZ >= 0.0f && vp->maxZ <= 1.0f && vp->minZ <= vp->maxZ)) return D3DERR_INVALIDCALL;
  StateMask* m;
  Writable(&m).viewport = *vp;
  if (m) m->viewport = true;
  return D3D_OK;
}

// Takes any rectangle, even an empty one or one outside the target; BuildDrawSetup intersects it
// with the viewport at draw time.
HResult Device::SetScissorRect(const Rect* r) {
  if (!r) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).scissor = *r;
  if (m) m->scissor = true;
  return D3D_OK;
}

HResult Device::SetMaterial(const Material* mat) {
  if (!mat) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).material = *mat;
  if (m) m->material = true;
  return D3D_OK;
}

HResult Device::GetMaterial(Material* mat) const {
  if (!mat) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *mat = state_.material;
  return D3D_OK;
}

// Defines one of the eight lights. Whether it is switched on is a separate state with its own mask
// bit, set by LightEnable.
HResult Device::SetLight(uint32_t index, const Light* l) {
  if (index >= 8 || !l) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).light[index] = *l;
  if (m) m->light[index] = true;
  return D3D_OK;
}

HResult Device::GetLight(uint32_t index, Light* l) const {
  if (index >= 8 || !l) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *l = state_.light[index];
  return D3D_OK;
}

HResult Device::LightEnable(uint32_t index, int enable) {
  if (index >= 8) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  // Any nonzero argument counts as on, so 5 is stored the same as 1.
  Writable(&m).lightEnabled[index] = enable != 0;
  if (m) m->lightEnabled[index] = true;
  return D3D_OK;
}

HResult Device::SetFVF(uint32_t fvf) {
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).fvf = fvf;
  if (m) m->fvf = true;
  return D3D_OK;
}

HResult Device::GetFVF(uint32_t* fvf) const {
  if (!fvf) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *fvf = state_.fvf;
  return D3D_OK;
}

// Supports a single vertex stream, number 0. A null buffer unbinds it, and the offset and stride
// are stored unchecked.
HResult Device::SetStreamSource(uint32_t stream, VertexBuffer* vb, uint32_t offset, uint32_t stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  StateMask* m;
  DeviceState& s = Writable(&m);
  s.stream = vb;
  s.streamOffset = offset;
  s.streamStride = stride;
  if (m) m->stream = true;
  return D3D_OK;
}

HResult Device::SetIndices(IndexBuffer* ib) {
  Guard g(mutex_);
  StateMask* m;
  Writable(&m).indices = ib;
  if (m) m->indices = true;
  return D3D_OK;
}

// The device has no programmable shaders: null, meaning the fixed pipeline, succeeds and anything
// else fails. Nothing is stored, so a recording doesn't note the call.
HResult Device::SetPixelShader(void* shader) { return shader ? D3DERR_INVALIDCALL : D3D_OK; }
HResult Device::SetVertexShader(void* shader) { return shader ? D3DERR_INVALIDCALL : D3D_OK; }

// ---------------------------------------------------------------------------
// State blocks

StateBlock::StateBlock(Device* dev) : device_(dev) {
  // Keeps the device alive as long as the block, whose destructor still needs the device's mutex
  // and list.
  device_->AddRef();
  // Registers the block with the device so that Forget can reach its pointers.
  device_->blocks_.push_back(this);
}

StateBlock::~StateBlock() {
  {
    // The inner scope ends the lock before Release is called, since that may destroy the device
    // and the mutex with it.
    Guard g(device_->mutex_);
    auto& v = device_->blocks_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    // Destroying a block that is still being recorded ends the recording, so later setters reach
    // the live state again.
    if (device_->recording_ == this) device_->recording_ = nullptr;
  }
  device_->Release();
}

// Refreshes the block from the live state. Which states it holds was fixed when it was made and
// doesn't change here.
HResult StateBlock::Capture() {
  Guard g(device_->mutex_);
  if (device_->recording_) return D3DERR_INVALIDCALL;
  CopyHeld(mask_, device_->state_, &values_);
  return D3D_OK;
}

// Writes the held values to the live state and leaves the others alone. The checks in the setters
// aren't repeated, and both this and Capture are refused during a recording.
HResult StateBlock::Apply() {
  Guard g(device_->mutex_);
  if (device_->recording_) return D3DERR_INVALIDCALL;
  CopyHeld(mask_, values_, &device_->state_);
  return D3D_OK;
}

// Makes a block of a predefined type that already holds the current values, so it can be applied
// without a Capture. *out is null on any failure after the pointer check.
HResult Device::CreateStateBlock(StateBlockType type, StateBlock** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (type != D3DSBT_ALL && type != D3DSBT_PIXELSTATE && type != D3DSBT_VERTEXSTATE) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  if (recording_) return D3DERR_INVALIDCALL;
  StateBlock* b = new StateBlock(this);
  FillMask(&b->mask_, type);
  // The whole state is copied, but the mask decides what Apply will use.
  b->values_ = state_;
  *out = b;
  return D3D_OK;
}

// Starts a recording; only one can be open. If SetRenderState is then called once, the block's
// mask gains that one bit, and a later Apply changes that state alone.
HResult Device::BeginStateBlock() {
  Guard g(mutex_);
  if (recording_) return D3DERR_INVALIDCALL;
  recording_ = new StateBlock(this);
  recording_->values_ = state_;
  return D3D_OK;
}

// Ends the recording and hands the block to the caller, who owns it from then on. It stays in
// blocks_ until it is destroyed. Without an open recording the call fails and *out is null.
HResult Device::EndStateBlock(StateBlock** out) {
  if (!out) return D3DERR_INVALIDCALL;
  Guard g(mutex_);
  *out = nullptr;
  if (!recording_) return D3DERR_INVALIDCALL;
  *out = recording_;
  recording_ = nullptr;
  return D3D_OK;
}

}  // namespace d3d
