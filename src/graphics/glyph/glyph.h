// The glyph-cache text renderer: every character the game shows is drawn
// once into a cell of a glyph sheet (kept while it is in use, least recently
// used first out), held as a `CharObject` while it is on screen, animated by
// the character effects and drawn per text window as textured quads.
//
// Services for the rest of the engine: the renderer object and its methods,
// the character-effect table, the wildcard match of face names, and the
// hooks the upper layers install.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/font/font.h"

namespace d3d {
class Device;
class Texture;
class VertexBuffer;
class StateBlock;
struct Material;
}  // namespace d3d

// ---- Records ---------------------------------------------------------------

// How one layer of a character is copied: once for every (i, j) of the
// extents, offset by i × direction + j × the direction turned a quarter.
struct DecorationEntry {
  float directionX;
  float directionY;
  float alphaFactor;   // >= 0 scales every copy, < 0 fades copies with distance
  int16_t extents[4];  // e0 (left), e1 (right), e2 (up), e3 (down)
};
static_assert(sizeof(DecorationEntry) == 20);

// One cell of the glyph sheet.
struct GlyphCell {
  char key[4];       // the character as rendered, NUL-terminated
  int32_t fontSlot;
  uint32_t style;
  uint32_t age;      // 0 never used, 0xFFFFFFFF used by the latest request
};
static_assert(sizeof(GlyphCell) == 16);

constexpr int kFontPatternCount = 8;
constexpr int kFontPatternSize = 80;
constexpr int kImageFontNameSize = 260;

struct FontSlot {
  char includePatterns[kFontPatternCount][kFontPatternSize];
  char excludePatterns[kFontPatternCount][kFontPatternSize];
  char imageFontName[kImageFontNameSize];
  int32_t fallbackSlot;
  int32_t chosenSlot;
  char faceName[kFontPatternSize];
  font::Font* font;
  int32_t imageFont;
  uint32_t styleFlags;  // bit 0 bold, bit 1 italic
};

constexpr int kDecorationEntries = 256;
constexpr int kCharLayers = 5;  // glyph, decoration 1, decoration 2, shadow, box
constexpr uint32_t kGroupHidden = 0x80000000u;
constexpr uint32_t kGroupInstant = 0x20000000u;

class GlyphTextRenderer;

struct TextGroup {
  GlyphTextRenderer* owner;
  int32_t sequenceCounter;
  DecorationEntry decorations[kDecorationEntries];
  uint16_t layerDecoration[kCharLayers];
  float positionX, positionY;
  float width, height;
  uint32_t stateFlags;  // bit 31 hidden, bit 29 instant
};

struct CharObject {
  GlyphTextRenderer* owner;
  int32_t group;
  int32_t subId;
  int32_t sequence;
  int32_t fontSlot;
  uint32_t style;        // bit 31 hides every layer, bit 29 instant
  char key[4];           // empty = free record
  float u0, v0, u1, v1;
  uint16_t effectCode;   // kind × 16 + layer flags
  uint16_t phase;        // 0 start, 1 run, 2 end
  float x, y;
  float width, height;
  uint32_t colours[kCharLayers];  // glyph, box, shadow, outline, second decoration
  uint32_t layerFlags[kCharLayers];  // bit 31: layer not drawn
  uint16_t layerDecoration[kCharLayers];
  int16_t layerExtents[kCharLayers][4];
  float layerPosition[kCharLayers][2];
  float layerScale[kCharLayers][2];
  float layerAngle[kCharLayers];
  uint32_t vertexColours[kCharLayers][4];  // top-left, top-right, bottom-left, bottom-right
  uint32_t frameCounter;
  int32_t effectValues[3];
};

// ---- Character effects -----------------------------------------------------

using CharEffectFunction = void (*)(GlyphTextRenderer* renderer, CharObject* object, uint32_t flags);
constexpr int kCharEffectKinds = 7;
constexpr int kCharEffectPhases = 3;
// Start, run and end function of each kind, kind × 3 + phase.
extern const CharEffectFunction CharEffectTable[kCharEffectKinds * kCharEffectPhases];

// Layer colours and flags from the object's style and colours (bit 31 on the
// layers the flags leave out), corners from the base colours, scale 1, no
// rotation.
void SetCharLayerColours(CharObject* object, uint32_t flags);
// The glyph layer's position copied to every enabled layer.
void RunCharEffectCommon(CharObject* object, uint32_t flags);
// The end phase of every kind: the object is freed.
void EndCharEffectCommon(GlyphTextRenderer* renderer, CharObject* object, uint32_t flags);
// The 0..32767 generator of the jitter effect (its own state, seed 1).
uint32_t CharEffectRandom();
void SeedCharEffectRandom(uint32_t seed);

// ---- Hooks installed by the upper layers -----------------------------------

// The text window bound to a sprite: the first window whose bound cell is this
// sprite's and whose sprite is visible; -1 when there is none.  Installed by
// the script engine, which owns the windows and the sprites.
using GlyphWindowForSpriteHook = int (*)(const void* sprite);
extern GlyphWindowForSpriteHook GlyphWindowForSprite;

// Loads a picture of the "Graph" category as an A4R4G4B4 texture (the picture
// loader's texture path); 0 or a failure code.  Null: image fonts stay empty.
using GlyphTextureLoaderHook = int32_t (*)(d3d::Device* device, const char* fileName,
                                           d3d::Texture** outTexture);
extern GlyphTextureLoaderHook GlyphTextureLoader;

// The mouse position in game coordinates (the scatter effect) and the
// back-buffer width (vertical writing).  Null: (0, 0) and 800.
using GlyphMousePositionHook = void (*)(int* x, int* y);
extern GlyphMousePositionHook GlyphMousePosition;
using GlyphBackBufferWidthHook = int (*)();
extern GlyphBackBufferWidthHook GlyphBackBufferWidth;

// ---- The renderer ----------------------------------------------------------

struct AddStringParams {
  int32_t group;
  int32_t subId;
  float x, y;
  int32_t fontSlot;
  float charWidth, charHeight;
  float pitch, lineHeight;
  uint32_t style;
  uint32_t colours[kCharLayers];  // c0..c4: glyph, box, shadow, outline, second decoration
  const char* text;
  uint32_t effectCode;            // the low 16 bits count
};

class GlyphTextRenderer {
 public:
  GlyphTextRenderer(uint32_t sheetWidth, uint32_t sheetHeight, uint32_t cellWidth, uint32_t cellHeight,
                    uint32_t fontSlotCount, uint32_t nameCount, const char* imageFontCharacters,
                    uint32_t groupCount, uint32_t objectCount);
  ~GlyphTextRenderer();
  GlyphTextRenderer(const GlyphTextRenderer&) = delete;
  GlyphTextRenderer& operator=(const GlyphTextRenderer&) = delete;

  void FreeAll();
  // Every character freed and every window's decoration table, layer entries,
  // position and flags as at construction: the text of a fresh start.
  void ClearText();
  int32_t RestoreDeviceResources(d3d::Device* device);
  int32_t CreateDrawResources();
  void InvalidateDeviceResources();
  void DeleteDeviceResources();

  // Lists end at a null pointer or an empty string; at most 8 are taken.
  int32_t SetFontSlot(uint32_t slot, const char* const* includePatterns, const char* const* excludePatterns,
                      const char* imageFontName, uint32_t styleFlags, int32_t fallbackSlot);
  void LoadFonts();

  // Returns the text bytes taken (1 or 2); outWidth 1 half, 2 full width.
  int RenderGlyph(int* outWidth, int* outCell, const char* text, int32_t fontSlot, uint32_t style);
  int32_t AddString(AddStringParams params);
  int32_t FreeGroup(int32_t group, int32_t subId);
  int32_t RerenderAll();
  int32_t RerenderGroup(int32_t group);
  int32_t RerenderForCell(const void* sprite);
  int32_t RunCharEffects();
  int32_t DrawTextWindow(int32_t group);
  int32_t DrawForCell(const void* sprite);

  // Texture coordinates of a character of width w (1 or 2) in cell n.
  void CellTextureCoordinates(int cell, int width, float* u0, float* v0, float* u1, float* v1) const;

  // The fields, in the order the engine documents them.
  d3d::Device* device = nullptr;
  uint32_t faceCount = 0;
  font::FaceEntry* faceList = nullptr;
  uint8_t* coverageBits = nullptr;  // (cell width × 4) × (cell height × 4) coverage bytes
  d3d::Texture* sheet = nullptr;
  uint16_t* savedSheet = nullptr;
  uint32_t vertexCapacity = 0;
  d3d::VertexBuffer* vertexBuffer = nullptr;
  uint32_t sheetWidth = 0, sheetHeight = 0;
  uint32_t cellWidth = 0, cellHeight = 0;
  uint32_t cellsPerRow = 0, cellRows = 0;
  GlyphCell* cells = nullptr;
  d3d::Texture** imageFontTextures = nullptr;
  // The cell grid of each image font (kept per font, not only for the last
  // one loaded, so a smaller image font is never read past its end).
  uint32_t* imageFontColumns = nullptr;
  uint32_t* imageFontRows = nullptr;
  char imageFontCharacters[128] = {};
  d3d::StateBlock* savedStateBlock = nullptr;
  d3d::StateBlock* textStateBlock = nullptr;
  const CharEffectFunction* effectTable = nullptr;
  uint32_t fontSlotCount = 0;
  FontSlot* fontSlots = nullptr;
  uint32_t nameCount = 0;
  char (*imageFontNames)[kImageFontNameSize] = nullptr;
  uint32_t groupCount = 0;
  TextGroup* groups = nullptr;
  uint32_t objectCount = 0;
  CharObject* objects = nullptr;

 private:
  void RenderCellPixels(int cell, const char* key, int32_t fontSlot);
  void RefreshObjectGlyph(CharObject& object);
  void DeleteFonts();
};

extern GlyphTextRenderer* TheGlyphTextRenderer;

// Zeroes the material and sets its diffuse and ambient colours.
void InitMaterial(d3d::Material* material, float r, float g, float b, float a);

// The wildcard match of face names: 0 when `name` matches `pattern`, else the
// difference of the first unequal code units (never 0).  Double-byte aware;
// '*' any run, '?' one character (or nothing at the end of the name), '\'
// makes the next pattern character literal; case-sensitive.
int MatchWildcard(const char* name, const char* pattern);

// The 4 × 4 box reduction of the coverage buffer into one A4R4G4B4 cell:
// white, alpha = (sum of the 16 samples + 136) × 15 / 4080.
void ReduceCoverageToCell(const uint8_t* coverage, int coveragePitch, uint16_t* cell, int cellPitchPixels,
                          int cellWidth, int cellHeight);
