// Device side of the renderer: the glyph sheet, image fonts, vertex buffer
// and state blocks over the life of the device.
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "graphics/glyph/glyph_internal.h"

uint16_t* LockGlyphSheetCell(GlyphTextRenderer&, int, int*) { return nullptr; }
void UnlockGlyphSheet(GlyphTextRenderer&) {}
bool CopyImageFontCell(GlyphTextRenderer&, int, int, uint16_t*, int) { return false; }
void LoadSlotImageFont(GlyphTextRenderer&, FontSlot& slot) { slot.imageFont = -1; }

int32_t GlyphTextRenderer::RestoreDeviceResources(d3d::Device* d) {
  device = d;
  LoadFonts();
  return 0;
}
int32_t GlyphTextRenderer::CreateDrawResources() { return 0; }
void GlyphTextRenderer::InvalidateDeviceResources() {}
void GlyphTextRenderer::DeleteDeviceResources() {
  DeleteFonts();
  device = nullptr;
}
int32_t GlyphTextRenderer::DrawTextWindow(int32_t) { return 0; }
