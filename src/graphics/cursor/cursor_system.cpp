// The cursor system: images, the shown pointer, the effects' quads and the
// update passes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/cursor/cursor.h"
#include "graphics/graphics.h"
#include "graphics/picture/picture.h"
#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"
#include "platform/window/window.h"
#include "shell/core/checked.h"
#include "shell/core/core.h"

// Shows an animated cursor, either as the system pointer's picture or as textured quads, together
// with quads for the other effect slots. The update passes step the animations, run the behaviours
// and note what changed in imageChanged and effectsChanged. UpdateCursor acts on those flags: it
// hands slot 0's picture to the window or device, rewrites the vertex buffer and settles the
// pointer's visibility, and DrawEffects then draws what the buffer holds. Slot 0 is the pointer
// itself and gets a quad only while the system does not show it. RestoreDevice has to set the
// device before CreateDeviceResources can do anything.
CursorSystem* TheCursorSystem = nullptr;
// Hooks are optional: without isFullscreen the program counts as windowed, without
// cursorForcedVisible nothing is forced, and without buildCellTable the surface keeps the table it
// has.
CursorSystemHooks TheCursorSystemHooks{};

namespace {

// Fixes the buffer at 256 * 6 vertices of 32 bytes, 49152 bytes in all. WriteQuads stops at this
// count, so drawn slots beyond it get no quad.
constexpr int kQuadCapacity = 256;
constexpr int kVerticesPerQuad = 6;
constexpr int kIconSize = 32;

// The field order has to follow the order Direct3D expects for kCursorFvf: position with rhw,
// diffuse, specular, then one pair of texture coordinates.
struct CursorVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(CursorVertex) == 32);
// XYZRHW marks the vertices as already transformed, so the device applies no matrices to them and
// WriteQuads does the projection itself.
constexpr uint32_t kCursorFvf = d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_SPECULAR | d3d::D3DFVF_TEX1;

bool Fullscreen() { return TheCursorSystemHooks.isFullscreen && TheCursorSystemHooks.isFullscreen(); }

// The hidden bit wins: a slot with both bits set is not drawn.
bool Drawn(const CursorEffectSlot& s) { return (s.f[kCsState].u & (kCursorShown | kCursorHidden)) == kCursorShown; }

// Leaves *count untouched when it returns null, so callers start it at 0.
const CellRect* CursorTable(int32_t surface, int32_t* count) {
  const SurfaceSlot* s = GetSurfaceSlot(surface);
  if (!s || !s->cellTable) return nullptr;
  *count = s->cellTableCount;
  return s->cellTable;
}

// The slot's current frame, null when its animation is out of range.
const CursorAnimationFrame* CurrentFrame(const CursorSystem& cs, const CursorEffectSlot& s) {
  const int32_t a = s.f[kCsAnimation].i, f = s.f[kCsFrame].i;
  if (a < 0 || a >= kCursorAnimationCount || f < 0 || f >= kCursorFramesPerAnimation) return nullptr;
  return &cs.animations[a][f];
}

// One pixel of the cursor surface as B, G, R and opacity.
void ReadPixel(const uint8_t* p, int bytes, uint8_t* b, uint8_t* g, uint8_t* r, bool* opaque) {
  // Four-byte pixels carry 8 bits a channel, and an alpha of 0x80 or more counts as opaque.
  if (bytes == 4) {
    *b = p[0];
    *g = p[1];
    *r = p[2];
    *opaque = p[3] >= 0x80;
  } else {
    // Two-byte pixels hold four bits a channel, moved to the high half of each byte: 0x8F73 gives
    // red 0xF0, green 0x70 and blue 0x30. Only the top alpha bit decides opacity, the same halfway
    // threshold as for four bytes.
    const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    *b = static_cast<uint8_t>((v & 0xF) << 4);
    *g = static_cast<uint8_t>(((v >> 4) & 0xF) << 4);
    *r = static_cast<uint8_t>(((v >> 8) & 0xF) << 4);
    *opaque = (v & 0x8000) != 0;
  }
}

}  // namespace

CursorSystem::CursorSystem(int32_t surface, int32_t icon, int32_t hardware)
    : cursorSurface(surface), iconMode(icon), hardwareMode(hardware) {
  for (CursorEffectSlot& s : slots) s.f[kCsOwner].i = 1;
}

CursorSystem::~CursorSystem() {
  FreeIcons();
  FreeCursorImages();
  ReleaseDeviceResources();
}

// The range check for the setters: a bad slot number gives null, and they then change nothing.
CursorEffectSlot* CursorSystem::Slot(int32_t slot) {
  return slot >= 0 && slot < kCursorSlotCount ? &slots[slot] : nullptr;
}

void CursorSystem::FreeIcons() {
  delete[] icons;
  icons = nullptr;
  iconsBuilt = false;
}

// Reads imageCount as the length of the array, so it has to run before BuildCursorImages stores a
// new count.
void CursorSystem::FreeCursorImages() {
  if (!cursorImages) return;
  for (int i = 0; i < imageCount; ++i)
    if (cursorImages[i]) cursorImages[i]->Release();
  delete[] cursorImages;
  cursorImages = nullptr;
}

// The device is stored first because the three calls below return early without one. The forced
// update then shows the picture even if no change flag is set.
void CursorSystem::RestoreDevice(d3d::Device* dev) {
  device = dev;
  LoadCursorSurface();
  BuildCursorImages();
  UpdateCursor(1);
}

// Clearing both modes makes BuildCursorImages free the icons and surfaces, and makes the forced
// UpdateCursor hide the pointer. The modes are put back afterwards so that RestoreDevice can
// rebuild the same kind of cursor. The device is dropped last, since both calls need it.
void CursorSystem::InvalidateDevice() {
  const int32_t icon = iconMode, hardware = hardwareMode;
  iconMode = hardwareMode = 0;
  BuildCursorImages();
  UpdateCursor(1);
  iconMode = icon;
  hardwareMode = hardware;
  device = nullptr;
}

void CursorSystem::CreateDeviceResources() {
  if (!device) return;
  if (device->CreateVertexBuffer(kQuadCapacity * kVerticesPerQuad * sizeof(CursorVertex),
                                 d3d::D3DUSAGE_DYNAMIC | d3d::D3DUSAGE_WRITEONLY, kCursorFvf, d3d::D3DPOOL_DEFAULT,
                                 &vertexBuffer) != d3d::D3D_OK) {
    // With no buffer, UpdateCursor skips WriteQuads and DrawEffects returns 0, so the system
    // pointer can still work without the quads.
    vertexBuffer = nullptr;
    quadCapacity = 0;
    return;
  }
  quadCapacity = kQuadCapacity;
  // The new buffer is empty, so both flags are raised to make the next UpdateCursor fill it.
  imageChanged = 1;
  effectsChanged = 1;
  // Both blocks record the same list of states. DrawEffects refreshes savedState with the device's
  // current values through Capture, while cursorState keeps the values given here. A state added
  // to this list is therefore both set and put back.
  for (d3d::StateBlock** block : {&savedState, &cursorState}) {
    device->BeginStateBlock();
    d3d::Matrix identity;
    d3dx::D3DXMatrixIdentity(&identity);
    device->SetTransform(d3d::D3DTS_WORLD, &identity);
    device->SetRenderState(d3d::D3DRS_LIGHTING, 0);
    device->SetRenderState(d3d::D3DRS_ALPHAREF, 0);
    // Alpha must exceed a reference of 0, so fully transparent texels are rejected and write
    // neither colour nor depth.
    device->SetRenderState(d3d::D3DRS_ALPHAFUNC, d3d::D3DCMP_GREATER);
    device->SetRenderState(d3d::D3DRS_ALPHATESTENABLE, 1);
    device->SetRenderState(d3d::D3DRS_ALPHABLENDENABLE, 1);
    device->SetSamplerState(0, d3d::D3DSAMP_ADDRESSU, d3d::D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, d3d::D3DSAMP_ADDRESSV, d3d::D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, d3d::D3DSAMP_MINFILTER, d3d::D3DTEXF_LINEAR);
    device->SetSamplerState(0, d3d::D3DSAMP_MAGFILTER, d3d::D3DTEXF_LINEAR);
    // Colour is texture * a + diffuse * (1 - a), where a is the alpha of the texture factor set in
    // DrawEffects: 255 shows the plain texture, 0 the slot's plain colour. Opacity is texture
    // alpha times vertex alpha.
    device->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_BLENDFACTORALPHA);
    device->SetTextureStageState(0, d3d::D3DTSS_COLORARG1, d3d::D3DTA_TEXTURE);
    device->SetTextureStageState(0, d3d::D3DTSS_COLORARG2, d3d::D3DTA_CURRENT);
    device->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_MODULATE);
    device->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG1, d3d::D3DTA_TEXTURE);
    device->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG2, d3d::D3DTA_CURRENT);
    device->SetTextureStageState(1, d3d::D3DTSS_COLOROP, d3d::D3DTOP_DISABLE);
    device->SetTextureStageState(1, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_DISABLE);
    device->SetPixelShader(nullptr);
    device->EndStateBlock(block);
  }
}

// Direct3D requires default-pool buffers and state blocks to be released before a device reset.
// Clearing the pointers and quadCount makes DrawEffects return early until CreateDeviceResources
// and WriteQuads have run again.
void CursorSystem::ReleaseDeviceResources() {
  if (vertexBuffer) vertexBuffer->Release();
  if (savedState) savedState->Release();
  if (cursorState) cursorState->Release();
  vertexBuffer = nullptr;
  savedState = cursorState = nullptr;
  quadCapacity = 0;
  quadCount = 0;
}

void CursorSystem::Reset() {
  // Taken before InvalidateDevice clears the member; with no device held, the global one is used.
  d3d::Device* dev = device ? device : GraphicsDevice;
  ReleaseDeviceResources();
  InvalidateDevice();
  RestoreDevice(dev);
  CreateDeviceResources();
}

void CursorSystem::ReleaseAll() {
  // The modes are cleared before InvalidateDevice saves them, so it puts back zeros and the cursor
  // stays off, unlike after a plain InvalidateDevice.
  iconMode = hardwareMode = 0;
  BuildCursorImages();
  ReleaseDeviceResources();
  InvalidateDevice();
}

// Returns 0 without a device or a surface number, otherwise 1, even if the slot turns out to be
// empty after loading.
int32_t CursorSystem::LoadCursorSurface() {
  if (!device || cursorSurface < 0) return 0;
  LoadSurfaceSlot(cursorSurface, pictureName, 0);
  if (GetSurfaceSlot(cursorSurface)) {
    // The cell table has to be built before the images, because BuildCursorImages takes its
    // rectangles and its image count from it.
    if (TheCursorSystemHooks.buildCellTable)
      TheCursorSystemHooks.buildCellTable(cursorSurface, tableScript, tableLabel);
    BuildCursorImages();
    effectsChanged = 1;
  }
  return 1;
}

// The first build, with both modes at zero, frees all pictures, so the second makes them afresh
// even when the image count is unchanged. The quads are written again because slot 0 may move
// between a quad and the system pointer.
void CursorSystem::SetCursorMode(int32_t icon, int32_t hardware) {
  iconMode = hardwareMode = 0;
  BuildCursorImages();
  iconMode = icon;
  hardwareMode = hardware;
  BuildCursorImages();
  effectsChanged = 1;
}

// Makes the pictures the current modes call for: 32 x 32 icons for windowed use and device
// surfaces for fullscreen use. Existing pictures are kept while their mode stays on and the image
// count is the same, so a caller that wants them redrawn has to build with both modes at zero
// first.
int32_t CursorSystem::BuildCursorImages() {
  if (!device) return 0;
  int32_t n = 0, count = 0;
  const CellRect* table = cursorSurface >= 0 ? CursorTable(cursorSurface, &count) : nullptr;
  // Images are the leading run of table entries with a positive size, at most 256. Widths of 32,
  // 32, 0, 32 give n = 2, as the empty entry ends the run. With both modes off n stays 0.
  if (table && (iconMode || hardwareMode) && count > 0 && table[0].width > 0) {
    while (n < count && n < 256 && table[n].width > 0 && table[n].height > 0) ++n;
  }
  // Each kind is freed when its mode is off or the count changed, while imageCount still holds the
  // old length.
  if (n != imageCount || !iconMode) FreeIcons();
  if (n != imageCount || !hardwareMode) FreeCursorImages();
  const bool buildIcons = iconMode && n > 0 && !icons;
  const bool buildImages = hardwareMode && n > 0 && !cursorImages;
  // The trailing parentheses zero the memory, so any part of an icon that the loop does not write
  // stays transparent.
  if (buildIcons) icons = new uint32_t[static_cast<size_t>(n) * kIconSize * kIconSize]();
  if (buildImages) cursorImages = new d3d::Surface*[n]();
  if (buildIcons || buildImages) {
    const SurfaceSlot* s = GetSurfaceSlot(cursorSurface);
    const uint8_t* bits = s ? LockSurfaceSlot(cursorSurface, 1) : nullptr;
    const int bytes = s ? s->bytesPerPixel : 0;
    for (int32_t i = 0; i < n && bits && (bytes == 4 || bytes == 2); ++i) {
      const CellRect& r = table[i];
      // Only the part of the rectangle inside the surface is read.
      const int x0 = std::max(0, r.srcX), y0 = std::max(0, r.srcY);
      // The sum is taken in 64 bits so that a large srcX and width cannot overflow before the
      // limit is applied.
      const int x1 = static_cast<int>(std::min<int64_t>(s->width, int64_t{r.srcX} + r.width));
      const int y1 = static_cast<int>(std::min<int64_t>(s->height, int64_t{r.srcY} + r.height));
      d3d::LockedRect locked{};
      d3d::Surface* image = nullptr;
      if (buildImages && device->CreateOffscreenPlainSurface(static_cast<uint32_t>(r.width),
                                                             static_cast<uint32_t>(r.height), d3d::D3DFMT_A8R8G8B8,
                                                             d3d::D3DPOOL_SCRATCH, &image) == d3d::D3D_OK) {
        // Stored before locking, so FreeCursorImages releases the surface even if the lock fails;
        // the null bits then just skip the pixel writes.
        cursorImages[i] = image;
        if (image->LockRect(&locked, nullptr, 0) != d3d::D3D_OK) locked.bits = nullptr;
      }
      uint32_t* icon = buildIcons ? icons + static_cast<size_t>(i) * kIconSize * kIconSize : nullptr;
      if (icon) {
        iconHotspots[2 * i] = r.originX;
        iconHotspots[2 * i + 1] = r.originY;
      }
      for (int y = y0; y < y1; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * s->pitch;
        for (int x = x0; x < x1; ++x) {
          uint8_t b, g, red;
          bool opaque;
          ReadPixel(row + static_cast<size_t>(x) * bytes, bytes, &b, &g, &red, &opaque);
          // Pixels become either fully opaque or entirely zero, with no partial opacity.
          const uint32_t argb =
              opaque ? 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(g) << 8 | b : 0;
          // Offsets count from the rectangle's own corner, not the clipped one. With srcX = -4
          // reading starts at x = 0, which lands in column 4, so the picture keeps its alignment
          // with its origin.
          const int ix = x - r.srcX, iy = y - r.srcY;
          // An icon is 32 x 32: a larger image is cut.
          if (icon && ix < kIconSize && iy < kIconSize) icon[iy * kIconSize + ix] = argb;
          // The surface's pitch is in bytes and may exceed the row's width, so it is divided by 4
          // to step in whole pixels.
          if (locked.bits) static_cast<uint32_t*>(locked.bits)[iy * (locked.pitch / 4) + ix] = argb;
        }
      }
      if (locked.bits) image->UnlockRect();
    }
    if (bits) LockSurfaceSlot(cursorSurface, 0);
    iconsBuilt = icons != nullptr;
  }
  imageCount = n;
  return 1;
}

// Tells whether the system pointer stands in for slot 0's quad: hardwareMode decides in
// fullscreen, iconMode in a window. WriteQuads and UpdatePass both rely on this answer.
bool CursorSystem::SystemShowsSlot0() const { return Fullscreen() ? hardwareMode != 0 : iconMode != 0; }

void CursorSystem::SetState(int32_t slot, uint32_t state) {
  if (CursorEffectSlot* s = Slot(slot)) {
    s->f[kCsState].u = state;
    effectsChanged = 1;
  }
}

void CursorSystem::SetBehaviours(int32_t slot, int32_t b0, int32_t b1, int32_t b2, int32_t b3) {
  CursorEffectSlot* s = Slot(slot);
  if (!s) return;
  const int32_t b[4] = {b0, b1, b2, b3};
  // An index outside the behaviour table becomes 0, which UpdatePass skips.
  for (int k = 0; k < 4; ++k) s->f[kCsBehaviour0 + k].i = b[k] >= 0 && b[k] < kCursorBehaviourCount ? b[k] : 0;
}

// Asking for the animation already playing leaves it running, so callers may repeat the call;
// force restarts it. The number is stored unchecked, and CurrentFrame and UpdatePass test its
// range when they use it. The result is 1 in every case.
int32_t CursorSystem::SetAnimation(int32_t slot, int32_t animation, int32_t force) {
  CursorEffectSlot* s = Slot(slot);
  if (!s) return 1;
  if (animation == s->f[kCsAnimation].i && !force) return 1;
  s->f[kCsFrame].i = 0;
  s->f[kCsFrameCounter].i = 0;
  s->f[kCsAnimation].i = animation;
  imageChanged = 1;
  effectsChanged = 1;
  return 1;
}

// Steps the slots whose second-pass bit matches the argument and returns how many of them changed.
// In change, bit 2 stands for a new animation frame, and behaviours may add bits of their own.
int32_t CursorSystem::UpdatePass(bool second) {
  int32_t counted = 0;
  for (int32_t i = 0; i < kCursorSlotCount; ++i) {
    CursorEffectSlot& s = slots[i];
    if (((s.f[kCsState].u & kCursorSecondPass) != 0) != second) continue;
    int32_t change = 0;
    const int32_t a = s.f[kCsAnimation].i;
    if ((s.f[kCsState].u & (kCursorAnimated | kCursorPaused)) == kCursorAnimated && a >= 0 &&
        a < kCursorAnimationCount) {
      // The clamp lets a slot with a bad frame number carry on from the nearest valid frame
      // instead of reading outside the array.
      const int32_t f = std::clamp(s.f[kCsFrame].i, 0, kCursorFramesPerAnimation - 1);
      const CursorAnimationFrame& frame = animations[a][f];
      s.f[kCsFrameCounter].i = checked::SatAdd(s.f[kCsFrameCounter].i, 1);
      // v[9] is how many passes the frame lasts: with 3, the counter reaches 3 on the third pass
      // and the frame ends. Zero or less ends it on every pass.
      if (s.f[kCsFrameCounter].i >= frame.v[9]) {
        // v[10] is a jump relative to the following frame. From frame 4, 0 leads to 5, -1 stays on
        // 4 and -5 goes back to 0. The sum is in 64 bits because the value may be extreme.
        const int32_t next = frame.v[10];
        // A jump outside the animation's frames goes back to its first.
        int64_t to = int64_t{f} + next + 1;
        if (to < 0 || to >= kCursorFramesPerAnimation) to = 0;
        s.f[kCsFrame].i = static_cast<int32_t>(to);
        s.f[kCsFrameCounter].i = 0;
        // A jump of -1 holds the same frame, so the picture is unchanged and no update is asked
        // for.
        if (next != -1) change = 2;
      }
    }
    for (int k = 0; k < 4; ++k) {
      const int32_t b = s.f[kCsBehaviour0 + k].i;
      // Behaviours run after the frame step, so they see the new frame, and their results are
      // merged with its change bits.
      if (b > 0 && b < kCursorBehaviourCount && CursorBehaviourTable[b]) change |= CursorBehaviourTable[b](this, i);
    }
    if (change == 0) continue;
    ++counted;
    // Slots other than 0 exist only as quads, so whatever changed, the buffer has to be written
    // again.
    if (i != 0) {
      effectsChanged = 1;
    } else {
      if ((change & 1) && !SystemShowsSlot0()) effectsChanged = 1;
      if ((change & 2) && SystemShowsSlot0()) imageChanged = 1;
    }
  }
  return counted;
}

int32_t CursorSystem::UpdateFirstPass() { return UpdatePass(false); }
int32_t CursorSystem::UpdateSecondPass() { return UpdatePass(true); }

// Rebuilds the whole vertex buffer from the slots' current state. The caller must have checked
// that the buffer and the surface exist, as UpdateCursor does.
void CursorSystem::WriteQuads() {
  const SurfaceSlot* surface = GetSurfaceSlot(cursorSurface);
  int32_t count = 0;
  const CellRect* table = CursorTable(cursorSurface, &count);
  void* data = nullptr;
  // Discarding hands over fresh memory, so every quad is written again. If the lock fails,
  // effectsChanged stays set and the next UpdateCursor tries again, while the old quads remain
  // drawable.
  if (vertexBuffer->Lock(0, 0, &data, d3d::D3DLOCK_DISCARD) != d3d::D3D_OK) return;
  auto* v = static_cast<CursorVertex*>(data);
  quadCount = 0;
  const bool systemShows0 = SystemShowsSlot0();
  const float texW = static_cast<float>(surface->allocWidth), texH = static_cast<float>(surface->allocHeight);
  for (int32_t i = 0; i < kCursorSlotCount && quadCount < quadCapacity; ++i) {
    const CursorEffectSlot& s = slots[i];
    if (!Drawn(s) || (i == 0 && systemShows0)) continue;
    const CursorAnimationFrame* frame = CurrentFrame(*this, s);
    if (!frame || !table || frame->v[1] < 0 || frame->v[1] >= count) continue;
    const CellRect& r = table[frame->v[1]];
    // Sums of script values in 64 bits before they become floats.
    const float left = -static_cast<float>(int64_t{frame->v[2]} + r.originX) * s.f[kCsScaleX].f;
    const float top = -static_cast<float>(int64_t{frame->v[3]} + r.originY) * s.f[kCsScaleY].f;
    const float right = left + static_cast<float>(r.width) * s.f[kCsScaleX].f;
    const float bottom = top + static_cast<float>(r.height) * s.f[kCsScaleY].f;
    d3d::Matrix rot, move, m;
    d3dx::D3DXMatrixRotationYawPitchRoll(&rot, s.f[kCsYaw].f, s.f[kCsPitch].f, s.f[kCsRoll].f);
    // If the projection copies depth into w, as a usual perspective matrix does, a flat quad at
    // distance m[0][0] keeps its size, because the factor m[0][0] and the division by w cancel.
    // Subtracting the slot's Z brings the quad nearer and enlarges it, unless flag 0x20000 turns
    // that off.
    float d = CameraProjection.m[0][0];
    if (!(s.f[kCsDepthFlags].u & 0x20000)) d -= s.f[kCsZ].f;
    d3dx::D3DXMatrixTranslation(&move, 0, 0, d);
    d3dx::D3DXMatrixMultiply(&m, &rot, &move);
    d3dx::D3DXMatrixMultiply(&m, &m, &CameraProjection);
    const float cx[4] = {left, right, left, right}, cy[4] = {top, top, bottom, bottom};
    // Half a texel is taken off each side so that linear filtering does not pull in neighbouring
    // cells. A 32-wide cell at srcX 0 in a 64-wide texture runs from 0.5 / 64 to 31.5 / 64.
    const float u0 = (static_cast<float>(r.srcX) + 0.5f) / texW;
    const float u1 = (static_cast<float>(int64_t{r.srcX} + r.width) - 0.5f) / texW;
    const float v0 = (static_cast<float>(r.srcY) + 0.5f) / texH;
    const float v1 = (static_cast<float>(int64_t{r.srcY} + r.height) - 0.5f) / texH;
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    const uint32_t alpha = static_cast<uint32_t>(std::clamp(s.f[kCsAlpha].i, 0, 255));
    const uint32_t diffuse = (s.f[kCsColour].u & 0xFFFFFFu) | alpha << 24;
    CursorVertex corner[4];
    for (int c = 0; c < 4; ++c) {
      d3dx::Vector4 in{cx[c], cy[c], 0, 1}, out{};
      d3dx::D3DXVec4Transform(&out, &in, &m);
      // A w of zero is replaced by 1 to avoid dividing by zero.
      const float w = out.w != 0 ? out.w : 1.0f;
      // The slot's position is added after the perspective division, so a tilted cursor looks the
      // same wherever it is on the screen.
      corner[c].x = out.x / w + s.f[kCsX].f;
      corner[c].y = out.y / w / CameraAspect + s.f[kCsY].f;
      corner[c].z = out.z / w - s.f[kCsZBias].f;
      corner[c].rhw = 1.0f / w;
      corner[c].diffuse = diffuse;
      // For pretransformed vertices the specular alpha is the vertex fog factor, and 0xFF means no
      // fog.
      corner[c].specular = 0xFF000000u;
      corner[c].u = us[c];
      corner[c].v = vs[c];
    }
    CursorVertex* q = v + quadCount * kVerticesPerQuad;
    // Corners run top left, top right, bottom left, bottom right; the two triangles 0-1-2 and
    // 3-2-1 share the diagonal and wind the same way.
    q[0] = corner[0];
    q[1] = corner[1];
    q[2] = corner[2];
    q[3] = corner[3];
    q[4] = corner[2];
    q[5] = corner[1];
    ++quadCount;
  }
  vertexBuffer->Unlock();
  effectsChanged = 0;
}

// Needs a device, which UpdateCursor has checked before calling. Outside the client area the plain
// arrow is shown; inside it, the slot's state and the modes decide.
void CursorSystem::UpdateVisibility(int32_t force) {
  const bool arrow = !window::PointerOverClient();
  const bool forced = TheCursorSystemHooks.cursorForcedVisible && TheCursorSystemHooks.cursorForcedVisible();
  const int32_t show = forced || Drawn(slots[0]) ? 1 : 0;
  // Skips the pointer calls when nothing changed. While the arrow is out, and on the first call
  // after it, the work is done regardless.
  if (!force && show == lastShow && !arrow && !arrowShown) return;
  const bool leavingArrow = arrowShown && !arrow;
  lastShow = show;
  arrowShown = arrow ? 1 : 0;
  if (arrow) {
    window::ShowPointer(true);
    window::SetPointerArrow();
    systemCursorRaised = 1;
    return;
  }
  if (systemCursorRaised) {
    window::ShowPointer(false);
    systemCursorRaised = 0;
  }
  // The arrow replaced the custom picture: put it back.
  if (leavingArrow) imageChanged = 1;
  const bool fullscreen = Fullscreen();
  if (show && hardwareMode && fullscreen) {
    window::ShowPointer(true);
    device->ShowCursor(1);
  } else if (show && iconMode && !fullscreen) {
    window::ShowPointer(true);
    device->ShowCursor(0);
  } else {
    window::ShowPointer(false);
    device->ShowCursor(0);
  }
}

// Brings everything shown in line with the slots; force ignores the change flags. The result is 0
// either way.
int32_t CursorSystem::UpdateCursor(int32_t force) {
  if (!device) return 0;
  int32_t count = 0;
  const CellRect* table = cursorSurface >= 0 ? CursorTable(cursorSurface, &count) : nullptr;
  if ((force || imageChanged) && table) {
    const CursorAnimationFrame* frame = CurrentFrame(*this, slots[0]);
    const int32_t image = frame ? frame->v[1] : -1;
    // The image has to exist both among the built pictures and in the present table, since the
    // table may have changed since they were built.
    if (image >= 0 && image < imageCount && image < count) {
      // Script offsets may be extreme, so the sums saturate instead of overflowing.
      const int hotX = checked::SatAdd(frame->v[2], table[image].originX);
      const int hotY = checked::SatAdd(frame->v[3], table[image].originY);
      const bool fullscreen = Fullscreen();
      // While the arrow is out the icon is not set, as it would replace the arrow.
      if (!fullscreen && iconMode && !arrowShown && icons)
        window::SetPointerImage(icons + static_cast<size_t>(image) * kIconSize * kIconSize, kIconSize, kIconSize,
                                hotX, hotY);
      if (fullscreen && hardwareMode && cursorImages && cursorImages[image]) {
        // The device takes an unsigned hot spot, so negative values become 0; the window call
        // further down gets the signed ones.
        device->SetCursorProperties(static_cast<uint32_t>(std::max(hotX, 0)), static_cast<uint32_t>(std::max(hotY, 0)),
                                    cursorImages[image]);
        // The window shows the device's cursor as the system pointer's picture.
        const d3d::CursorState& c = device->Cursor();
        if (!c.pixels.empty())
          window::SetPointerImage(c.pixels.data(), static_cast<int>(c.width), static_cast<int>(c.height), hotX, hotY);
      }
    }
    imageChanged = 0;
  }
  if ((force || effectsChanged) && vertexBuffer && GetSurfaceSlot(cursorSurface)) WriteQuads();
  // Comes last because it may raise imageChanged again, which the picture step above would
  // otherwise clear.
  UpdateVisibility(force);
  return 0;
}

// Draws the quads last written and returns the number of triangles, or 0 when something it needs
// is absent. Blend mode, texture factor and depth flags come from slot 0 and apply to the quads of
// all slots.
int32_t CursorSystem::DrawEffects() {
  const SurfaceSlot* surface = GetSurfaceSlot(cursorSurface);
  if (!device || quadCount <= 0 || !surface || !vertexBuffer || !savedState || !cursorState) return 0;
  // Capture has to come before Apply, or the cursor's own states would be saved in place of the
  // scene's.
  savedState->Capture();
  cursorState->Apply();
  device->SetRenderState(d3d::D3DRS_SRCBLEND, d3d::D3DBLEND_SRCALPHA);
  device->SetRenderState(d3d::D3DRS_DESTBLEND, slots[0].f[kCsBlend].i == 2 ? d3d::D3DBLEND_ONE : d3d::D3DBLEND_INVSRCALPHA);
  // BuildCursorImages ends its reading with this same call. It comes before the texture is bound
  // because Direct3D cannot draw from a locked texture.
  LockSurfaceSlot(cursorSurface, 0);
  device->SetTexture(0, surface->texture);
  device->SetRenderState(d3d::D3DRS_TEXTUREFACTOR, static_cast<uint32_t>(slots[0].f[kCsTextureFactor].i) << 24);
  if (slots[0].f[kCsDepthFlags].u & 0x100) device->SetRenderState(d3d::D3DRS_ZENABLE, 0);
  if (slots[0].f[kCsDepthFlags].u & 0x200) device->SetRenderState(d3d::D3DRS_ZWRITEENABLE, 0);
  device->SetFVF(kCursorFvf);
  device->SetStreamSource(0, vertexBuffer, 0, sizeof(CursorVertex));
  d3d::Caps caps{};
  device->GetDeviceCaps(&caps);
  // At least 2 triangles a call, so the loop advances even if the reported limit is 0.
  const uint32_t perCall = std::max<uint32_t>(2, caps.maxPrimitiveCount / 3);
  const uint32_t total = static_cast<uint32_t>(quadCount) * 2;
  for (uint32_t done = 0; done < total;) {
    // An even number keeps both triangles of a quad in one call. With a limit of 15, perCall is 5
    // and rounds down to 4, so five quads go out as 4, 4 and 2 triangles starting at vertices 0,
    // 12 and 24.
    const uint32_t n = std::min(perCall & ~1u, total - done);
    device->DrawPrimitive(d3d::D3DPT_TRIANGLELIST, done * 3, n);
    done += n;
  }
  savedState->Apply();
  return static_cast<int32_t>(total);
}

// ---- The application's calls ---------------------------------------------------------

void CreateCursorSystem() {
  // Starts with no surface and both modes off, so nothing is shown until those are set. A second
  // call keeps the existing system.
  if (!TheCursorSystem) TheCursorSystem = new CursorSystem(-1, 0, 0);
}
void DeleteCursorSystem() {
  if (!TheCursorSystem) return;
  // Runs while the device is still held, so the pointer can be hidden through it before the object
  // goes away.
  TheCursorSystem->ReleaseAll();
  delete TheCursorSystem;
  TheCursorSystem = nullptr;
}
void CursorUpdatePass(int pass) {
  if (!TheCursorSystem) return;
  // Any number other than 1 runs the second pass.
  if (pass == 1) TheCursorSystem->UpdateFirstPass();
  else TheCursorSystem->UpdateSecondPass();
}
void CursorUpdateCursor(int force) {
  if (TheCursorSystem) TheCursorSystem->UpdateCursor(force);
}
void CursorDrawEffects() {
  if (TheCursorSystem) TheCursorSystem->DrawEffects();
}
void CursorRestoreDevice() {
  // Takes the global device as it is at this moment, so GraphicsDevice has to be up to date before
  // the call.
  if (TheCursorSystem) TheCursorSystem->RestoreDevice(GraphicsDevice);
}
void CursorCreateDeviceResources() {
  if (TheCursorSystem) TheCursorSystem->CreateDeviceResources();
}
void CursorReleaseDeviceResources() {
  if (TheCursorSystem) TheCursorSystem->ReleaseDeviceResources();
}
void CursorInvalidateDevice() {
  if (TheCursorSystem) TheCursorSystem->InvalidateDevice();
}
