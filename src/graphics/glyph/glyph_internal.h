// Shared by the renderer's source files only.
#pragma once

#include <cmath>
#include <cstdint>

#include "graphics/glyph/glyph.h"

constexpr int32_t kGlyphFail = static_cast<int32_t>(0x80004005u);  // E_FAIL

inline bool IsGlyphLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The effect kind that indexes the table: codes naming a kind past the table
// are drawn as plain text rather than reaching outside it.
inline int CharEffectKindOf(uint16_t code) {
  int kind = code / 16;
  return kind < kCharEffectKinds ? kind : 0;
}

// The glyph key of the character at `text`, its width (1 half, 2 full) and
// the bytes it takes.  A lead byte, '#' or '\' right before the end of the
// text takes one byte only, so nobody reads past the terminator.
int GlyphKeyOf(const char* text, char key[4], int* width = nullptr);

// An image-font key: '#' and one more byte.  A lone '#' (from "\#" or at the
// end of a text) is the plain character.
inline bool IsImageFontKey(const char* key) { return key[0] == '#' && key[1] != 0; }

// The sheet cell's pixels, locked (row pitch in pixels), or null without a
// sheet.  Every successful lock is followed by UnlockGlyphSheet.
uint16_t* LockGlyphSheetCell(GlyphTextRenderer& r, int cell, int* pitchPixels);
void UnlockGlyphSheet(GlyphTextRenderer& r);
// Copies image-font cell `index` of image font `font` into the locked sheet
// cell; false when the image font has no such cell.
bool CopyImageFontCell(GlyphTextRenderer& r, int font, int index, uint16_t* dst, int dstPitchPixels);

// Finds or loads the image font named by the slot and sets the slot's
// image-font index (-1 when it has none).  Needs the device.
void LoadSlotImageFont(GlyphTextRenderer& r, FontSlot& slot);

// One vertex of a text quad: position in pixels, rhw 1, colours, sheet UV.
struct GlyphVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(GlyphVertex) == 32);

// Where the quads of a text window go: a vertex array of `capacityQuads`
// quads (six vertices each) that `flush` draws, and the texture mode switch.
struct GlyphBatch {
  void* context = nullptr;
  GlyphVertex* vertices = nullptr;
  uint32_t capacityQuads = 0;
  uint32_t pendingQuads = 0;
  int mode = -1;  // -1 not set yet, 0 texture × diffuse, 1 diffuse only
  int32_t triangles = 0;
  // The pixels the device can write (its viewport): a copy whose quad lies
  // wholly outside it draws nothing and is not emitted.  Unbounded by default.
  float clipLeft = -HUGE_VALF, clipTop = -HUGE_VALF, clipRight = HUGE_VALF, clipBottom = HUGE_VALF;
  // The text states are in force (blending by source alpha, alpha test
  // >= 8): a copy whose four corner alphas are 0 draws nothing and is not
  // emitted.
  bool alphaTested = false;
  // The device blends source over target (the text states with the adding
  // blend operation): a fragment blended again and again moves every 8-bit
  // channel monotonically to a fixed point within 255 steps, so a run of
  // identical quads past 255 changes no pixel and is cut there.
  bool blendsOver = false;
  // Draws the pending quads; false stops the window (e.g. a lost lock).
  bool (*flush)(void* context, GlyphBatch& batch) = nullptr;
  void (*setMode)(void* context, int mode) = nullptr;
};

// Extents of a decoration copy block are held to this many pixels each way:
// script-set extents could otherwise ask for billions of copies.
constexpr int kMaxDecorationExtent = 16;

// Emits the quads of the group's live characters in drawing order (per sub
// id, layers 4 to 0), flushing on mode changes and when the batch is full,
// then flushes the rest.  Returns the triangles drawn.
int32_t EmitTextWindowQuads(GlyphTextRenderer& r, int32_t group, GlyphBatch& batch);
