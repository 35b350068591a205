// The renderer object: construction, font slots, character objects and the
// per-frame effect calls.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "graphics/glyph/glyph.h"
#include "graphics/glyph/glyph_internal.h"

GlyphTextRenderer* TheGlyphTextRenderer = nullptr;
GlyphWindowForSpriteHook GlyphWindowForSprite = nullptr;
GlyphTextureLoaderHook GlyphTextureLoader = nullptr;
GlyphMousePositionHook GlyphMousePosition = nullptr;
GlyphBackBufferWidthHook GlyphBackBufferWidth = nullptr;

namespace {

// The tables are plain data, cleared by the system: the large ones (the
// character objects are 1.4 MiB) take memory only where written.
template <typename T>
T* AllocZeroed(size_t n) {
  // calloc runs no constructors and free no destructors, so a table's type must need neither.
  static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>);
  if (n == 0) return nullptr;
  return static_cast<T*>(std::calloc(n, sizeof(T)));
}

template <typename T>
void FreeZeroed(T*& p) {
  std::free(p);
  p = nullptr;
}

void InitGroup(TextGroup& g, GlyphTextRenderer* owner) {
  std::memset(static_cast<void*>(&g), 0, sizeof g);
  g.owner = owner;
  for (auto& e : g.decorations) e = DecorationEntry{1.0f, 0.0f, 1.0f, {0, 0, 0, 0}};
  // Entry 1: a 3 × 3 block of copies one pixel apart (an outline).
  g.decorations[1].extents[0] = g.decorations[1].extents[1] = 1;
  g.decorations[1].extents[2] = g.decorations[1].extents[3] = 1;
  // Entry 3: one copy offset by (3, 2) (a drop shadow).
  g.decorations[3] = DecorationEntry{3.0f, 2.0f, 1.0f, {-1, 1, 0, 0}};
  // Layer l starts with decoration entry l, so layer 1 gets the outline and layer 3 the shadow.
  // AddString copies this mapping into each character it makes.
  for (int l = 0; l < kCharLayers; ++l) g.layerDecoration[l] = static_cast<uint16_t>(l);
}

// The key's first byte doubles as the in-use mark, so zeroing a record is enough to free it.
bool IsFree(const CharObject& o) { return o.key[0] == 0; }

}  // namespace

// A failed allocation is not reported: the count of the missing table drops to 0 instead, and the
// loops and range checks that use the count then pass the table by.
GlyphTextRenderer::GlyphTextRenderer(uint32_t sheetW, uint32_t sheetH, uint32_t cellW, uint32_t cellH,
                                     uint32_t slotCount, uint32_t names, const char* characters,
                                     uint32_t groupN, uint32_t objectN)
    : sheetWidth(sheetW), sheetHeight(sheetH), cellWidth(cellW), cellHeight(cellH),
      fontSlotCount(slotCount), nameCount(names), groupCount(groupN), objectCount(objectN) {
  // Whole cells only: a sheet 512 pixels wide with cells 24 wide has 21 per row and 8 pixels left
  // over. A zero cell size gives no cells instead of a division by zero.
  cellsPerRow = cellW ? sheetW / cellW : 0;
  cellRows = cellH ? sheetH / cellH : 0;
  cells = AllocZeroed<GlyphCell>(size_t(cellsPerRow) * cellRows);
  fontSlots = AllocZeroed<FontSlot>(fontSlotCount);
  imageFontNames = reinterpret_cast<char (*)[kImageFontNameSize]>(AllocZeroed<char>(size_t(nameCount) * kImageFontNameSize));
  imageFontTextures = AllocZeroed<d3d::Texture*>(nameCount);
  imageFontColumns = AllocZeroed<uint32_t>(nameCount);
  imageFontRows = AllocZeroed<uint32_t>(nameCount);
  groups = AllocZeroed<TextGroup>(groupCount);
  objects = AllocZeroed<CharObject>(objectCount);
  coverageBits = AllocZeroed<uint8_t>(size_t(cellWidth) * 4 * cellHeight * 4);
  if (characters) {
    std::strncpy(imageFontCharacters, characters, sizeof imageFontCharacters - 1);
    imageFontCharacters[sizeof imageFontCharacters - 1] = 0;
  }
  effectTable = CharEffectTable;
  // Without the tables nothing can be kept: behave as an empty renderer.
  if (!cells) cellsPerRow = cellRows = 0;
  if (!fontSlots) fontSlotCount = 0;
  if (!imageFontNames || !imageFontTextures || !imageFontColumns || !imageFontRows) nameCount = 0;
  if (!groups) groupCount = 0;
  if (!objects) objectCount = 0;
  // Runs last because it loops over the counts just corrected and gives the groups their non-zero
  // defaults.
  ClearText();
}

void GlyphTextRenderer::ClearText() {
  for (uint32_t i = 0; i < groupCount; ++i) InitGroup(groups[i], this);
  // Free records are already zero (every free writes the whole record), and
  // left alone they take no memory.
  for (uint32_t i = 0; i < objectCount; ++i)
    if (!IsFree(objects[i])) std::memset(static_cast<void*>(&objects[i]), 0, sizeof objects[i]);
}

GlyphTextRenderer::~GlyphTextRenderer() { FreeAll(); }

// The order matters: DeleteFonts walks fontSlots, so it has to run before that table is freed.
// Each pointer is nulled and each count zeroed, so the destructor can repeat these steps after an
// earlier call without freeing a table twice.
void GlyphTextRenderer::FreeAll() {
  InvalidateDeviceResources();
  DeleteDeviceResources();
  delete[] savedSheet;
  savedSheet = nullptr;
  FreeZeroed(objects);
  objectCount = 0;
  FreeZeroed(groups);
  groupCount = 0;
  FreeZeroed(imageFontTextures);
  FreeZeroed(imageFontColumns);
  FreeZeroed(imageFontRows);
  std::free(imageFontNames);
  imageFontNames = nullptr;
  nameCount = 0;
  // Fonts were deleted with the device resources; a renderer that never saw
  // a device may still hold some from LoadFonts.
  DeleteFonts();
  FreeZeroed(fontSlots);
  fontSlotCount = 0;
  FreeZeroed(cells);
  cellsPerRow = cellRows = 0;
  FreeZeroed(coverageBits);
  delete[] faceList;
  faceList = nullptr;
  faceCount = 0;
}

void GlyphTextRenderer::DeleteFonts() {
  for (uint32_t i = 0; i < fontSlotCount; ++i) {
    font::DeleteFont(fontSlots[i].font);
    fontSlots[i].font = nullptr;
  }
}

int32_t GlyphTextRenderer::SetFontSlot(uint32_t slot, const char* const* include, const char* const* exclude,
                                       const char* imageFontName, uint32_t styleFlags, int32_t fallbackSlot) {
  if (slot >= fontSlotCount) return kGlyphFail;
  FontSlot& s = fontSlots[slot];
  auto copyList = [](char (&dst)[kFontPatternCount][kFontPatternSize], const char* const* src) {
    std::memset(dst, 0, sizeof dst);
    // A list ends at a null pointer, an empty string or kFontPatternCount entries. Because the
    // destination was cleared, unused entries are empty and a pattern cut to kFontPatternSize - 1
    // bytes still has its terminator.
    for (int i = 0; src && i < kFontPatternCount && src[i] && src[i][0]; ++i) {
      std::strncpy(dst[i], src[i], kFontPatternSize - 1);
    }
  };
  copyList(s.includePatterns, include);
  copyList(s.excludePatterns, exclude);
  std::memset(s.imageFontName, 0, sizeof s.imageFontName);
  if (imageFontName) std::strncpy(s.imageFontName, imageFontName, kImageFontNameSize - 1);
  s.styleFlags = styleFlags;
  s.fallbackSlot = fallbackSlot;
  return 0;
}

// The rectangle is drawn in by half a texel on each side, to texel centres, so that filtering does
// not pick up the neighbouring cells. Width counts half cells: on a 512 × 512 sheet with 24 × 24
// cells, cell 22 at width 1 is column 1, row 1, and spans u 24.5/512 to 35.5/512 and v 24.5/512 to
// 47.5/512.
void GlyphTextRenderer::CellTextureCoordinates(int cell, int width, float* u0, float* v0, float* u1,
                                               float* v1) const {
  if (cellsPerRow == 0) {
    *u0 = *v0 = *u1 = *v1 = 0.0f;
    return;
  }
  int c = cell % static_cast<int>(cellsPerRow), r = cell / static_cast<int>(cellsPerRow);
  float sw = static_cast<float>(sheetWidth), sh = static_cast<float>(sheetHeight);
  float cw = static_cast<float>(cellWidth), ch = static_cast<float>(cellHeight);
  *u0 = (static_cast<float>(c) * cw + 0.5f) / sw;
  *v0 = (static_cast<float>(r) * ch + 0.5f) / sh;
  *u1 = ((static_cast<float>(c) + static_cast<float>(width) * 0.5f) * cw - 0.5f) / sw;
  *v1 = ((static_cast<float>(r) + 1.0f) * ch - 0.5f) / sh;
}

int32_t GlyphTextRenderer::AddString(AddStringParams p) {
  // A non-null object table has at least one record, so the modulo by n further down never divides
  // by zero.
  if (!p.text || !objects || p.group < 0 || static_cast<uint32_t>(p.group) >= groupCount) return 0;
  TextGroup& g = groups[p.group];
  uint32_t n = objectCount;
  uint32_t cur = 0;
  // The search starts at 1. Record 0 is the starting point only when no other record is free, and
  // it is then overwritten even if it is in use.
  for (uint32_t i = 1; i < n; ++i)
    if (IsFree(objects[i])) {
      cur = i;
      break;
    }
  float penX = p.x, penY = p.y;
  const char* t = p.text;
  while (*t) {
    if (t[0] == '\\' && (t[1] == 'N' || t[1] == 'n')) {
      penX = p.x;
      penY += p.lineHeight;
      t += 2;
      continue;
    }
    int w = 1, cell = 0;
    int taken = RenderGlyph(&w, &cell, t, p.fontSlot, p.style);
    CharObject& o = objects[cur];
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.owner = this;
    o.group = p.group;
    o.subId = p.subId;
    o.sequence = g.sequenceCounter++;
    o.fontSlot = p.fontSlot;
    o.style = p.style;
    // Keeping the key lets RefreshObjectGlyph render the character again without the original
    // text.
    GlyphKeyOf(t, o.key);
    CellTextureCoordinates(cell, w, &o.u0, &o.v0, &o.u1, &o.v1);
    o.effectCode = static_cast<uint16_t>(p.effectCode);
    o.phase = 0;
    o.x = penX;
    o.y = penY;
    // A half-width character takes half of charWidth: with charWidth 24, w = 1 gives 12 and w = 2
    // gives 24. The pen advance below scales pitch in the same way.
    o.width = static_cast<float>(w) * p.charWidth * 0.5f;
    o.height = p.charHeight;
    for (int l = 0; l < kCharLayers; ++l) {
      o.colours[l] = p.colours[l];
      o.layerDecoration[l] = g.layerDecoration[l];
    }
    if (effectTable) {
      // The phase 0 function runs here, once the other fields are set, so it can change any of
      // them. The code's low four bits are its argument and the rest names the kind: 0x23 is kind
      // 2 with argument 3, provided the table has a kind 2.
      CharEffectFunction start = effectTable[CharEffectKindOf(o.effectCode) * kCharEffectPhases + 0];
      if (start) start(this, &o, o.effectCode & 0xF);
    }
    // The next free record after this one, wrapping; none: overwrite this one.
    uint32_t next = cur;
    // With n = 5 and cur = 3 this tries 4, 0, 1, 2.
    for (uint32_t k = 1; k < n; ++k) {
      uint32_t i = (cur + k) % n;
      if (IsFree(objects[i])) {
        next = i;
        break;
      }
    }
    cur = next;
    penX += static_cast<float>(w) * p.pitch * 0.5f;
    // Stepping over the whole character keeps the second byte of a two-byte character, which can
    // equal a backslash, from being read as the start of a line break.
    t += taken;
  }
  return 0;
}

int32_t GlyphTextRenderer::FreeGroup(int32_t group, int32_t subId) {
  for (uint32_t i = 0; i < objectCount; ++i) {
    CharObject& o = objects[i];
    if (!IsFree(o) && o.group == group && o.subId == subId) std::memset(static_cast<void*>(&o), 0, sizeof o);
  }
  // The counter belongs to the group, not to the sub id, so numbering restarts at 0 even if
  // characters under other sub ids remain.
  if (group >= 0 && static_cast<uint32_t>(group) < groupCount) groups[group].sequenceCounter = 0;
  return 0;
}

// Updates the sheet coordinates alone, since the glyph may now sit in another cell; position,
// colours and effect phase stay as they are.
void GlyphTextRenderer::RefreshObjectGlyph(CharObject& o) {
  int w = 1, cell = 0;
  RenderGlyph(&w, &cell, o.key, o.fontSlot, o.style);
  CellTextureCoordinates(cell, w, &o.u0, &o.v0, &o.u1, &o.v1);
}

int32_t GlyphTextRenderer::RerenderAll() {
  int32_t n = 0;
  for (uint32_t i = 0; i < objectCount; ++i)
    if (!IsFree(objects[i])) {
      RefreshObjectGlyph(objects[i]);
      ++n;
    }
  return n;
}

int32_t GlyphTextRenderer::RerenderGroup(int32_t group) {
  int32_t n = 0;
  for (uint32_t i = 0; i < objectCount; ++i)
    if (!IsFree(objects[i]) && objects[i].group == group) {
      RefreshObjectGlyph(objects[i]);
      ++n;
    }
  return n;
}

// The hook's window number is used directly as the group number; a negative one, or no hook, means
// no text and returns 0.
int32_t GlyphTextRenderer::RerenderForCell(const void* sprite) {
  int window = GlyphWindowForSprite ? GlyphWindowForSprite(sprite) : -1;
  return window < 0 ? 0 : RerenderGroup(window);
}

// Calls the function for each live character's current phase and returns the number of calls. The
// loop never advances a phase itself; that is left to the effect functions, which receive the
// object to modify.
int32_t GlyphTextRenderer::RunCharEffects() {
  if (!effectTable) return 0;
  int32_t calls = 0;
  for (uint32_t i = 0; i < objectCount; ++i) {
    CharObject& o = objects[i];
    // A phase past the last one would index into the next kind's entries, so such a character is
    // skipped.
    if (IsFree(o) || o.phase >= kCharEffectPhases) continue;
    CharEffectFunction f = effectTable[CharEffectKindOf(o.effectCode) * kCharEffectPhases + o.phase];
    if (!f) continue;
    f(this, &o, o.effectCode & 0xF);
    ++calls;
  }
  return calls;
}

int32_t GlyphTextRenderer::DrawForCell(const void* sprite) {
  int window = GlyphWindowForSprite ? GlyphWindowForSprite(sprite) : -1;
  return window < 0 ? 0 : DrawTextWindow(window);
}
