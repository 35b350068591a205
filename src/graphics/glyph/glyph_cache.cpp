// The glyph cache: one sheet cell per (character, font slot, style), the
// least recently requested one given up first.
#include <cstring>

#include "graphics/glyph/glyph.h"
#include "graphics/glyph/glyph_internal.h"

// Turns the character at the head of a text into the index of a sheet cell that holds its picture.
// RenderGlyph has GlyphKeyOf build a four-byte key and searches the cells for that key, font slot
// and style; on a miss it takes over the cell with the smallest age and has RenderCellPixels
// redraw it. The pixels come from an image font or from a font drawn at four times the cell size,
// which ReduceCoverageToCell averages down. The caller moves on by the returned byte count.
int GlyphKeyOf(const char* text, char key[4], int* width) {
  std::memset(key, 0, 4);
  unsigned char c = static_cast<unsigned char>(text[0]);
  bool more = text[0] != 0 && text[1] != 0;
  int w = 1, taken = 1;
  if (more && IsGlyphLeadByte(c)) {
    key[0] = text[0], key[1] = text[1];
    w = 2, taken = 2;
  } else if (more && c == '#') {
    key[0] = '#', key[1] = text[1];
    w = 2, taken = 2;
  } else if (more && c == '\\') {
    // The backslash itself is dropped, so "\#" gives the key "#" with width 1 but takes 2 bytes,
    // and does not start a '#' pair.
    key[0] = text[1];
    taken = 2;
  } else {
    key[0] = text[0];
  }
  if (width) *width = w;
  return taken;
}

void ReduceCoverageToCell(const uint8_t* coverage, int coveragePitch, uint16_t* cell, int cellPitchPixels,
                          int cellW, int cellH) {
  for (int y = 0; y < cellH; ++y) {
    const uint8_t* r0 = coverage + static_cast<size_t>(4 * y) * coveragePitch;
    uint16_t* out = cell + static_cast<size_t>(y) * cellPitchPixels;
    for (int x = 0; x < cellW; ++x) {
      unsigned sum = 0;
      for (int dy = 0; dy < 4; ++dy) {
        const uint8_t* p = r0 + static_cast<size_t>(dy) * coveragePitch + 4 * x;
        sum += p[0] + p[1] + p[2] + p[3];
      }
      // Rounds the sum of 16 samples to the nearest of 16 alpha levels: 136 * 15 is 2040, half the
      // divisor. A sum of 0 gives 0, 136 gives 1, and the full 16 * 255 = 4080 gives 63240 / 4080
      // = 15.
      unsigned alpha = (sum + 136) * 15 / 4080;
      out[x] = static_cast<uint16_t>(alpha << 12 | 0x0FFF);
    }
  }
}

int GlyphTextRenderer::RenderGlyph(int* outWidth, int* outCell, const char* text, int32_t fontSlot,
                                   uint32_t style) {
  if (!text) text = "";
  char key[4];
  int width = 1;
  int taken = GlyphKeyOf(text, key, &width);
  if (outWidth) *outWidth = width;
  uint32_t count = cellsPerRow * cellRows;
  if (count == 0) {
    if (outCell) *outCell = 0;
    return taken;
  }
  // Ages stop at 1 on the way down because 0 marks an unused cell, which the search below must not
  // match.
  for (uint32_t i = 0; i < count; ++i)
    if (cells[i].age > 1) --cells[i].age;
  uint32_t victim = 0, smallest = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < count; ++i) {
    GlyphCell& c = cells[i];
    if (c.fontSlot == fontSlot && c.style == style && c.age != 0 && std::memcmp(c.key, key, 4) == 0) {
      c.age = 0xFFFFFFFFu;
      if (outCell) *outCell = static_cast<int>(i);
      return taken;
    }
    // An unused cell, at age 0, is taken before any used one, and the strict comparison gives ties
    // to the lowest index.
    if (c.age < smallest) {
      smallest = c.age;
      victim = i;
    }
  }
  GlyphCell& v = cells[victim];
  std::memcpy(v.key, key, 4);
  v.fontSlot = fontSlot;
  v.style = style;
  v.age = 0xFFFFFFFFu;
  RenderCellPixels(static_cast<int>(victim), key, fontSlot);
  if (outCell) *outCell = static_cast<int>(victim);
  return taken;
}

void GlyphTextRenderer::RenderCellPixels(int cell, const char* key, int32_t fontSlot) {
  int pitch = 0;
  uint16_t* dst = LockGlyphSheetCell(*this, cell, &pitch);
  if (!dst) return;  // no sheet (no device): the key is kept, pixels come later
  const FontSlot* slot =
      fontSlot >= 0 && static_cast<uint32_t>(fontSlot) < fontSlotCount ? &fontSlots[fontSlot] : nullptr;
  bool drawn = false;
  if (IsImageFontKey(key)) {
    const char* at = std::strchr(imageFontCharacters, key[1]);
    // strchr also finds the terminator, so a zero key[1] has to be ruled out here.
    if (slot && at && key[1] != 0)
      drawn = CopyImageFontCell(*this, slot->imageFont, static_cast<int>(at - imageFontCharacters), dst, pitch);
  } else if (slot && slot->font && coverageBits) {
    int cw = static_cast<int>(cellWidth) * 4, ch = static_cast<int>(cellHeight) * 4;
    int len = key[1] ? 2 : 1;
    font::DrawCharacter(slot->font, key, len, coverageBits, cw, ch, cw);
    ReduceCoverageToCell(coverageBits, cw, dst, pitch, static_cast<int>(cellWidth), static_cast<int>(cellHeight));
    drawn = true;
  }
  // A character with nothing to show (no font, no image-font cell) leaves a
  // clear cell, never the glyph of the cell's previous key.
  if (!drawn)
    for (uint32_t y = 0; y < cellHeight; ++y) std::memset(dst + static_cast<size_t>(y) * pitch, 0, cellWidth * 2);
  UnlockGlyphSheet(*this);
}
