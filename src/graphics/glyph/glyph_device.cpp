// Device side of the renderer: the glyph sheet, image fonts, vertex buffer
// and state blocks over the life of the device, and the drawing of a window.
#include <cstring>
#include <new>

#include "graphics/glyph/glyph.h"
#include "graphics/glyph/glyph_internal.h"
#include "platform/d3d/d3d.h"

namespace {

// Holds the Direct3D objects of the text renderer and draws with them. RestoreDeviceResources
// comes first and makes the sheet and fonts; CreateDrawResources then adds the vertex buffer and
// two state blocks, which record that sheet. InvalidateDeviceResources gives up only the buffer
// and blocks, while DeleteDeviceResources drops everything and keeps the sheet's pixels in
// savedSheet for the next restore. DrawTextWindow swaps in the text states, lets
// EmitTextWindowQuads fill the locked buffer, with FlushQuads and SetQuadMode as its callbacks,
// and puts the captured states back.
template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Image-font names compare without regard to ASCII case, the trail bytes of
// double-byte characters exactly.
bool SameFileName(const char* a, const char* b) {
  for (;;) {
    unsigned char ca = static_cast<unsigned char>(*a++), cb = static_cast<unsigned char>(*b++);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return false;
    if (ca == 0) return true;
    // A trail byte can fall in the range of the ASCII letters: in Shift-JIS 0x83 0x41 and 0x83
    // 0x61 are different characters, which folding would make equal.
    if (IsGlyphLeadByte(ca)) {
      if (*a != *b) return false;
      // Both names end right after a lead byte; stepping on would read past their terminators.
      if (*a == 0) return true;
      ++a, ++b;
    }
  }
}

// Between BeginStateBlock and EndStateBlock the Set calls are recorded and do not change the
// device. A null *out after a failure is what lets DrawTextWindow pass over the block.
d3d::HResult RecordTextStates(d3d::Device* dev, d3d::Texture* sheet, d3d::StateBlock** out) {
  *out = nullptr;
  d3d::HResult hr = dev->BeginStateBlock();
  if (d3d::Failed(hr)) return hr;
  d3d::Matrix identity = d3d::IdentityMatrix();
  dev->SetTransform(d3d::D3DTS_WORLD, &identity);
  dev->SetTexture(0, sheet);
  dev->SetRenderState(d3d::D3DRS_ALPHABLENDENABLE, 1);
  dev->SetRenderState(d3d::D3DRS_SRCBLEND, d3d::D3DBLEND_SRCALPHA);
  dev->SetRenderState(d3d::D3DRS_DESTBLEND, d3d::D3DBLEND_INVSRCALPHA);
  dev->SetRenderState(d3d::D3DRS_ALPHATESTENABLE, 1);
  // With GREATEREQUAL below, pixels whose final alpha is under 8 of 255 are not written. EmitLayer
  // relies on this when it skips fully transparent quads.
  dev->SetRenderState(d3d::D3DRS_ALPHAREF, 8);
  dev->SetRenderState(d3d::D3DRS_ALPHAFUNC, d3d::D3DCMP_GREATEREQUAL);
  dev->SetRenderState(d3d::D3DRS_FILLMODE, d3d::D3DFILL_SOLID);
  dev->SetRenderState(d3d::D3DRS_CULLMODE, d3d::D3DCULL_NONE);
  dev->SetRenderState(d3d::D3DRS_STENCILENABLE, 0);
  dev->SetRenderState(d3d::D3DRS_CLIPPING, 1);
  dev->SetRenderState(d3d::D3DRS_CLIPPLANEENABLE, 0);
  dev->SetRenderState(d3d::D3DRS_VERTEXBLEND, 0);
  dev->SetRenderState(d3d::D3DRS_INDEXEDVERTEXBLENDENABLE, 0);
  dev->SetRenderState(d3d::D3DRS_FOGENABLE, 0);
  dev->SetSamplerState(0, d3d::D3DSAMP_MAGFILTER, d3d::D3DTEXF_POINT);
  dev->SetSamplerState(0, d3d::D3DSAMP_MINFILTER, d3d::D3DTEXF_POINT);
  dev->SetSamplerState(0, d3d::D3DSAMP_MIPFILTER, d3d::D3DTEXF_NONE);
  dev->SetTextureStageState(0, d3d::D3DTSS_COLOROP, d3d::D3DTOP_MODULATE);
  dev->SetTextureStageState(0, d3d::D3DTSS_COLORARG1, d3d::D3DTA_TEXTURE);
  dev->SetTextureStageState(0, d3d::D3DTSS_COLORARG2, d3d::D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_MODULATE);
  dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG1, d3d::D3DTA_TEXTURE);
  dev->SetTextureStageState(0, d3d::D3DTSS_ALPHAARG2, d3d::D3DTA_DIFFUSE);
  dev->SetTextureStageState(0, d3d::D3DTSS_TEXCOORDINDEX, 0);
  dev->SetTextureStageState(0, d3d::D3DTSS_TEXTURETRANSFORMFLAGS, d3d::D3DTTFF_DISABLE);
  dev->SetTextureStageState(1, d3d::D3DTSS_COLOROP, d3d::D3DTOP_DISABLE);
  dev->SetTextureStageState(1, d3d::D3DTSS_ALPHAOP, d3d::D3DTOP_DISABLE);
  return dev->EndStateBlock(out);
}

// What the batch callbacks need from DrawTextWindow. The locked flag follows the vertex buffer's
// lock, so that the buffer is unlocked at the end only if a flush left it locked.
struct DrawContext {
  GlyphTextRenderer* renderer;
  d3d::Device* device;
  bool locked;
};

// Draws the pending quads, two triangles each, and locks the buffer again for more. The buffer
// must be unlocked before the draw call. The caller resets pendingQuads afterwards, and a false
// return makes it stop emitting, as batch.vertices no longer points to locked memory.
bool FlushQuads(void* context, GlyphBatch& batch) {
  auto* c = static_cast<DrawContext*>(context);
  d3d::VertexBuffer* vb = c->renderer->vertexBuffer;
  vb->Unlock();
  c->locked = false;
  c->device->DrawPrimitive(d3d::D3DPT_TRIANGLELIST, 0, batch.pendingQuads * 2);
  void* p = nullptr;
  // DISCARD hands out fresh memory, so the vertices just submitted are not overwritten while the
  // device may still be reading them.
  if (d3d::Failed(vb->Lock(0, 0, &p, d3d::D3DLOCK_DISCARD)) || !p) return false;
  c->locked = true;
  batch.vertices = static_cast<GlyphVertex*>(p);
  return true;
}

// Mode 1, used for layer 4, takes colour and alpha from the vertices alone and so ignores the
// texture; mode 0 multiplies the two. Quads already queued must be flushed before the change, as
// EmitLayer does, or they would be drawn in the new mode.
void SetQuadMode(void* context, int mode) {
  auto* c = static_cast<DrawContext*>(context);
  uint32_t op = mode == 1 ? d3d::D3DTOP_SELECTARG2 : d3d::D3DTOP_MODULATE;  // arg 2 is the diffuse colour
  c->device->SetTextureStageState(0, d3d::D3DTSS_COLOROP, op);
  c->device->SetTextureStageState(0, d3d::D3DTSS_ALPHAOP, op);
}

}  // namespace

// Returns the cell's top left pixel and the row pitch in 16-bit pixels. A null return means no
// lock is held, so UnlockGlyphSheet is called only after a success.
uint16_t* LockGlyphSheetCell(GlyphTextRenderer& r, int cell, int* pitchPixels) {
  if (!r.sheet || r.cellsPerRow == 0) return nullptr;
  // Cells are numbered along the rows: with 10 cells of 24 × 24 per row, cell 13 is column 3 of
  // row 1, at x = 72, y = 24.
  long x = static_cast<long>(cell % r.cellsPerRow) * r.cellWidth;
  long y = static_cast<long>(cell / r.cellsPerRow) * r.cellHeight;
  d3d::Rect rect{x, y, x + static_cast<long>(r.cellWidth), y + static_cast<long>(r.cellHeight)};
  d3d::LockedRect locked{};
  if (d3d::Failed(r.sheet->LockRect(0, &locked, &rect, 0)) || !locked.bits) return nullptr;
  *pitchPixels = locked.pitch / 2;
  return static_cast<uint16_t*>(locked.bits);
}

void UnlockGlyphSheet(GlyphTextRenderer& r) {
  if (r.sheet) r.sheet->UnlockRect(0);
}

// Copies one cell of an image font, counted along its rows, into a locked sheet cell. A false
// return leaves dst untouched, and RenderCellPixels then clears it.
bool CopyImageFontCell(GlyphTextRenderer& r, int font, int index, uint16_t* dst, int dstPitch) {
  if (font < 0 || static_cast<uint32_t>(font) >= r.nameCount || index < 0) return false;
  d3d::Texture* t = r.imageFontTextures[font];
  uint32_t columns = r.imageFontColumns[font], rows = r.imageFontRows[font];
  if (!t || columns == 0 || static_cast<uint32_t>(index) >= columns * rows) return false;
  d3d::SurfaceDesc desc{};
  // The pixels are copied as they are, so the texture must have the sheet's own 16-bit format.
  if (d3d::Failed(t->GetLevelDesc(0, &desc)) || desc.format != d3d::D3DFMT_A4R4G4B4) return false;
  d3d::LockedRect locked{};
  if (d3d::Failed(t->LockRect(0, &locked, nullptr, d3d::D3DLOCK_READONLY)) || !locked.bits) return false;
  uint32_t x0 = (static_cast<uint32_t>(index) % columns) * r.cellWidth;
  uint32_t y0 = (static_cast<uint32_t>(index) / columns) * r.cellHeight;
  const uint8_t* src = static_cast<const uint8_t*>(locked.bits);
  for (uint32_t y = 0; y < r.cellHeight; ++y) {
    uint16_t* out = dst + static_cast<size_t>(y) * dstPitch;
    for (uint32_t x = 0; x < r.cellWidth; ++x) {
      uint16_t v = 0;
      // The last column or row may reach past the texture's edge; those pixels become 0, which is
      // transparent.
      if (x0 + x < desc.width && y0 + y < desc.height)
        std::memcpy(&v, src + static_cast<size_t>(y0 + y) * locked.pitch + (x0 + x) * 2, 2);
      out[x] = v;
    }
  }
  t->UnlockRect(0);
  return true;
}

// Gives the slot an index into the image-font table, where slots naming the same file share one
// texture. The index stays -1 when there is no name or device, the table is full or loading fails.
void LoadSlotImageFont(GlyphTextRenderer& r, FontSlot& slot) {
  slot.imageFont = -1;
  if (!r.device || slot.imageFontName[0] == 0) return;
  uint32_t entry = r.nameCount;
  // Entries fill from the front and are emptied all together, so the first empty name shows that
  // no later entry can match.
  for (uint32_t i = 0; i < r.nameCount; ++i)
    if (r.imageFontNames[i][0] == 0 || SameFileName(r.imageFontNames[i], slot.imageFontName)) {
      entry = i;
      break;
    }
  if (entry == r.nameCount) return;
  if (!r.imageFontTextures[entry] && GlyphTextureLoader) {
    d3d::Texture* t = nullptr;
    if (d3d::Succeeded(GlyphTextureLoader(r.device, slot.imageFontName, &t)) && t) {
      d3d::SurfaceDesc desc{};
      t->GetLevelDesc(0, &desc);
      r.imageFontTextures[entry] = t;
      // The name is stored only after a successful load, so a file that failed leaves the entry
      // free and is tried again next time.
      std::memcpy(r.imageFontNames[entry], slot.imageFontName, kImageFontNameSize);
      // Rounds up to count a partly filled last column: a width of 100 with cells of 24 gives 123
      // / 24 = 5 columns.
      r.imageFontColumns[entry] = (desc.width + r.cellWidth - 1) / r.cellWidth;
      r.imageFontRows[entry] = (desc.height + r.cellHeight - 1) / r.cellHeight;
    }
  }
  if (r.imageFontTextures[entry]) slot.imageFont = static_cast<int32_t>(entry);
}

int32_t GlyphTextRenderer::RestoreDeviceResources(d3d::Device* d) {
  // Deleting first saves the old sheet's pixels, which are then copied into the new one. It also
  // clears device, so the new device is stored after it.
  if (sheet) DeleteDeviceResources();
  device = d;
  if (!device) return kGlyphFail;
  // A managed texture survives a device reset, which is why InvalidateDeviceResources leaves the
  // sheet alone.
  d3d::HResult hr = device->CreateTexture(sheetWidth, sheetHeight, 1, 0, d3d::D3DFMT_A4R4G4B4,
                                          d3d::D3DPOOL_MANAGED, &sheet);
  if (d3d::Failed(hr) || !sheet) {
    sheet = nullptr;
    return d3d::Failed(hr) ? hr : kGlyphFail;
  }
  bool restored = false;
  if (savedSheet) {
    d3d::LockedRect locked{};
    if (d3d::Succeeded(sheet->LockRect(0, &locked, nullptr, 0)) && locked.bits) {
      // Copied row by row because savedSheet is packed at sheetWidth pixels while the texture's
      // pitch may be wider.
      for (uint32_t y = 0; y < sheetHeight; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                    savedSheet + static_cast<size_t>(y) * sheetWidth, sheetWidth * 2);
      sheet->UnlockRect(0);
      restored = true;
    }
    delete[] savedSheet;
    savedSheet = nullptr;
  }
  // Must come before the redraw below, which needs the fonts and image-font indices set here.
  LoadFonts();
  // Glyphs asked for while there was no sheet have keys but no pixels yet.
  if (!restored && cells)
    for (uint32_t i = 0; i < cellsPerRow * cellRows; ++i)
      if (cells[i].age != 0) RenderCellPixels(static_cast<int>(i), cells[i].key, cells[i].fontSlot);
  return 0;
}

int32_t GlyphTextRenderer::CreateDrawResources() {
  InvalidateDeviceResources();
  if (!device) return kGlyphFail;
  // One quad takes 6 vertices of 32 bytes, so 192 bytes per object. Decorated text can need more
  // quads than that, and FlushQuads then empties the buffer midway.
  d3d::HResult hr = device->CreateVertexBuffer(objectCount * 192, d3d::D3DUSAGE_DYNAMIC | d3d::D3DUSAGE_WRITEONLY,
                                               0, d3d::D3DPOOL_DEFAULT, &vertexBuffer);
  if (d3d::Failed(hr) || !vertexBuffer || objectCount == 0) {
    if (vertexBuffer) ReleaseAndClear(vertexBuffer);
    vertexCapacity = 0;
    return d3d::Failed(hr) ? hr : kGlyphFail;
  }
  vertexCapacity = objectCount;
  // Both blocks record the same list of states. The values in this one do not matter, since
  // Capture replaces them before each draw; it only fixes which states are saved and put back.
  hr = RecordTextStates(device, sheet, &savedStateBlock);
  if (d3d::Failed(hr)) return hr;
  return RecordTextStates(device, sheet, &textStateBlock);
}

// Default-pool buffers and state blocks must be released before a device reset. The zero capacity
// makes DrawTextWindow draw nothing until CreateDrawResources has run again.
void GlyphTextRenderer::InvalidateDeviceResources() {
  ReleaseAndClear(vertexBuffer);
  vertexCapacity = 0;
  ReleaseAndClear(savedStateBlock);
  ReleaseAndClear(textStateBlock);
}

void GlyphTextRenderer::DeleteDeviceResources() {
  // The buffer and blocks belong to the device that is about to go.
  InvalidateDeviceResources();
  if (sheet) {
    // If the memory or the lock is not to be had, no copy is made here, and a restore without a
    // saved sheet redraws the cells from their keys.
    uint16_t* copy = new (std::nothrow) uint16_t[static_cast<size_t>(sheetWidth) * sheetHeight];
    d3d::LockedRect locked{};
    if (copy && d3d::Succeeded(sheet->LockRect(0, &locked, nullptr, d3d::D3DLOCK_READONLY)) && locked.bits) {
      for (uint32_t y = 0; y < sheetHeight; ++y)
        std::memcpy(copy + static_cast<size_t>(y) * sheetWidth,
                    static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch, sheetWidth * 2);
      sheet->UnlockRect(0);
      delete[] savedSheet;
      savedSheet = copy;
    } else {
      delete[] copy;
    }
    ReleaseAndClear(sheet);
  }
  DeleteFonts();
  for (uint32_t i = 0; i < nameCount; ++i) {
    ReleaseAndClear(imageFontTextures[i]);
    imageFontNames[i][0] = 0;
    imageFontColumns[i] = imageFontRows[i] = 0;
  }
  // The table entries were just emptied and may be refilled in another order, so an old index
  // could point to the wrong image font.
  for (uint32_t i = 0; i < fontSlotCount; ++i) fontSlots[i].imageFont = -1;
  delete[] faceList;
  faceList = nullptr;
  faceCount = 0;
  device = nullptr;
}

// Returns the number of triangles drawn, 0 for a hidden or unknown group or when the draw
// resources are not there.
int32_t GlyphTextRenderer::DrawTextWindow(int32_t group) {
  if (!device || !vertexBuffer || vertexCapacity == 0) return 0;
  if (group < 0 || static_cast<uint32_t>(group) >= groupCount || (groups[group].stateFlags & kGroupHidden)) return 0;
  // The capture has to precede Apply, or the text states themselves would be saved as the
  // caller's.
  if (savedStateBlock) savedStateBlock->Capture();
  if (textStateBlock) textStateBlock->Apply();
  device->SetFVF(d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_SPECULAR | d3d::D3DFVF_TEX1);
  device->SetPixelShader(nullptr);
  device->SetStreamSource(0, vertexBuffer, 0, sizeof(GlyphVertex));
  // Replaces the point filters that the text block has just set. The saved block lists both
  // filters too, so the caller's values still come back.
  device->SetSamplerState(0, d3d::D3DSAMP_MAGFILTER, d3d::D3DTEXF_LINEAR);
  device->SetSamplerState(0, d3d::D3DSAMP_MINFILTER, d3d::D3DTEXF_LINEAR);
  void* p = nullptr;
  int32_t triangles = 0;
  if (d3d::Succeeded(vertexBuffer->Lock(0, 0, &p, d3d::D3DLOCK_DISCARD)) && p) {
    DrawContext context{this, device, true};
    GlyphBatch batch;
    batch.context = &context;
    batch.vertices = static_cast<GlyphVertex*>(p);
    batch.capacityQuads = vertexCapacity;
    batch.flush = FlushQuads;
    batch.setMode = SetQuadMode;
    d3d::Viewport vp{};
    if (d3d::Succeeded(device->GetViewport(&vp))) {
      batch.clipLeft = static_cast<float>(vp.x);
      batch.clipTop = static_cast<float>(vp.y);
      // Added in 64 bits so that a large origin plus width cannot wrap round to a small right
      // edge.
      batch.clipRight = static_cast<float>(uint64_t{vp.x} + vp.width);
      batch.clipBottom = static_cast<float>(uint64_t{vp.y} + vp.height);
    }
    // Transparent quads may be skipped only while the alpha test and blending of the text block
    // are in force.
    batch.alphaTested = textStateBlock != nullptr;
    uint32_t blendOp = 0;
    // The text states leave BLENDOP as the caller set it, so it is asked for here. Only with ADD
    // may EmitLayer stop after 255 identical copies on one place.
    batch.blendsOver = batch.alphaTested && d3d::Succeeded(device->GetRenderState(d3d::D3DRS_BLENDOP, &blendOp)) &&
                       blendOp == d3d::D3DBLENDOP_ADD;
    triangles = EmitTextWindowQuads(*this, group, batch);
    // After a failed relock in FlushQuads the buffer is already unlocked.
    if (context.locked) vertexBuffer->Unlock();
  }
  if (savedStateBlock) savedStateBlock->Apply();
  return triangles;
}

void InitMaterial(d3d::Material* material, float r, float g, float b, float a) {
  if (!material) return;
  // Leaves the specular and emissive colours and the power at zero.
  std::memset(material, 0, sizeof *material);
  material->diffuse = d3d::ColorValue{r, g, b, a};
  material->ambient = d3d::ColorValue{r, g, b, a};
}
