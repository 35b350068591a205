// Text windows: the 32 windows message text is written into, each bound to a
// sprite, with the tables and globals of the message text that the message
// interpreter, the window commands, the back-log and the page snapshot share;
// the helpers that turn characters into glyph-renderer characters; and the
// tick step that makes each window follow its sprite.
//
// The number of a window is the number of its text group in the glyph
// renderer.  Main thread only.
#pragma once

#include <cstdint>

#include "graphics/glyph/glyph.h"
#include "script/vm/vm.h"

constexpr int kTextWindowCount = 32;
constexpr int kFaceLayoutPairs = 31;
constexpr int kFontSizeRows = 27;
constexpr int kTextPaletteCount = 7;
constexpr int kTextPaletteSize = 256;

// The seven colour values of a style: glyph, box, shadow, outline and second
// decoration colour (palette indices; -1 = opaque white for the glyph, no
// colour for the others), then the two shadow modes.
struct TextStyleValues {
  int32_t glyph, box, shadow, outline, decoration, shadowModeA, shadowModeB;
};

// Size row, width, height, pitch and line height of a style.
struct TextMetrics {
  int32_t size, width, height, pitch, lineHeight;
};

// Saved raw in the page snapshot: every field keeps its place.
struct TextWindow {
  int32_t boundCell;           // 0 = free record, negative = not bound
  TextMetrics text;            // base metrics; <= 0 = from the size row
  TextMetrics name;            // the same for names, ruby and emphasis marks
  int32_t layout[3];           // kept for the window; the text does not use them
  TextStyleValues textBase;
  TextStyleValues nameBase;
  int32_t charDelay;           // frames between characters at normal speed
  int32_t effectiveDelay;
  uint32_t flags;              // 0x10 space mode, bit 31 page wait ignores hiding
  TextMetrics curText;         // resolved metrics in use
  TextStyleValues curTextValues;
  int32_t textEffectCode;
  uint32_t textStyleWord;
  TextMetrics curName;
  TextStyleValues curNameValues;
  int32_t nameEffectCode;
  uint32_t nameStyleWord;
  int32_t textOriginX, textOriginY;
  int32_t indentColumn;        // half-width units
  int32_t lineStartX;
  int32_t column;
  int32_t lineNumber;
  int32_t penX, penY;          // relative to the bound sprite
  int32_t subId;
  char emphasisMark[4];        // "" = none
  int32_t faceLayout[kFaceLayoutPairs][2];  // {without face, with face}
  int32_t noWait;
  int32_t waiting;
  int32_t pageWaitBegun;
  int32_t keyWaitIconX, keyWaitIconY;
  int32_t keyWaitIconKind;
};
static_assert(sizeof(TextWindow) == 137 * 4, "TextWindow is 137 words");
static_assert(offsetof(TextWindow, curText) == 31 * 4);
static_assert(offsetof(TextWindow, penX) == 65 * 4);
static_assert(offsetof(TextWindow, emphasisMark) == 68 * 4);
static_assert(offsetof(TextWindow, noWait) == 131 * 4);

extern TextWindow TextWindowTable[kTextWindowCount];
// The record being written (null outside a message block) and its cell.
extern TextWindow* CurrentTextWindow;
extern int32_t CurrentTextCell;

// Row r: size S and half width S / 2; the typeface family is r % 3.
struct FontSizeRow {
  int32_t size, halfWidth;
};
extern const FontSizeRow FontSizeTable[kFontSizeRows];
// The font slot of a size row: the bold slots 1, 4, 7.
inline int32_t FontSlotForSizeRow(int32_t row) { return (row % 3 + 3) % 3 * 3 + 1; }
// A stored size as a row: negative = relative to DefaultTextSize (-3 is one
// step of three rows larger); the result is kept inside the table.
int32_t ResolveSizeRow(int32_t size);
// A text size as a window stores it: a negative size counts rows above the
// default size (DefaultTextSize - trunc(size / 3) * 3), saturating.
int32_t RelativeTextSize(int32_t size);
// Resolved metrics from base ones: a value <= 0 comes from the size row.
TextMetrics ResolveTextMetrics(const TextMetrics& base);

extern int32_t DefaultTextSize;
extern int32_t ConfiguredTextSize;

extern uint32_t TextPalettes[kTextPaletteCount][kTextPaletteSize];
extern int32_t CurrentTextPalette;  // 0..6
// The start-up contents of the seven palettes.
void InitTextPalettes();
// A style colour through the current palette: -1 is opaque white for the
// glyph and no colour for the other layers; an index outside the palette is
// no colour.
uint32_t PaletteColour(int32_t index, bool glyphLayer);

extern int32_t TextSpeedSettings[2];  // unread page, read page
extern int32_t AutoWaitSettings[2];

struct SpeakerNameLayout {
  int32_t nameX, nameY, nameString, nameColour, textX, textY;
};
extern SpeakerNameLayout SpeakerNameLayouts[2];  // 0 while a back-log page is replayed

constexpr int kFaceModeTableSize = 256;
extern int32_t FaceModeTable[kFaceModeTableSize];
extern int32_t SpeakerFace, SpeakerValue;
extern uint32_t SpeakerNameFlags;
extern int32_t TextPositionOffset[2];
extern int32_t TextOutputSuppressed;
extern int32_t NameLineOffset[2];
extern int32_t TextAnchorRects[2][4];
constexpr int32_t kFaceSurface = 64;
constexpr int32_t kFaceCell = 64;
extern int32_t LastFaceFile;  // -1 until a face file was loaded
struct ReplayVoiceRecord {
  int32_t slot, character, number, volume, taken;
};
extern ReplayVoiceRecord ReplayVoice;
extern int32_t SmoothingOff, SmoothingOffSetting, SmoothingOffSaved;

// The page state the message text reads, kept by the page commands: the tag
// of the running page, the tag and the window cell of a back-log replay, and
// the four points the key-wait icon is drawn at (two rectangles of two
// corners; every point becomes the pen at "\E", like the anchor rectangles).
extern int32_t PageHistoryTag;
extern int32_t ReplayTextWindowCell, ReplayPageTag;
extern int32_t KeyWaitIconPoints[4][2];
// The running page's attribute word (PageAttribute | GlobalPageMode), from
// the page commands.  Null: 0.
extern int32_t (*CurrentPageAttributeSource)();
int32_t CurrentPageAttribute();
// FaceModeTable[tag], 0 for a tag outside the table.
int32_t FaceModeFor(int32_t tag);

// Empties the window table and sets every global above to its start value.
void ResetTextWindows();

// ---- Binding (TSet) --------------------------------------------------------

// Binds the record of `cell` (or the first free one) and sets its layout;
// returns the window number, -1 when all 32 are taken by other cells.
int BindTextWindow(int32_t cell, int32_t size, int32_t l1, int32_t l2, int32_t l3, int32_t colour,
                   int32_t delay, uint32_t flags);
void TSetCommand(const char* args);

// The first window bound to this sprite whose sprite is visible, or -1: the
// glyph renderer's lookup for DrawForCell.
int TextWindowForSprite(const void* sprite);

// ---- Output ----------------------------------------------------------------

// Turns characters into glyph-renderer characters at the current window's pen
// and moves the pen.  CurrentTextWindow must be set.
void DrawNameAndText(const char* text);
// Writes a whole text into the window bound to `cell`, the pen at (x, y) from
// the window's base origin.  0 when the work buffer cannot be had.
int DrawTextAt(int32_t cell, int32_t x, int32_t y, const char* text);
// Most interpreter calls DrawTextAt makes for one text: a text that keeps
// waiting (a page wait, a timed wait) is given up after this many.
constexpr int kDrawTextAtCallLimit = 10000;

// ---- The tick step ---------------------------------------------------------

// What the battle layer tells the tick about its field: the camera target
// and the isometric tile grid.  Cells with draw flag 0x8 are placed on it.
struct TextWindowFieldView {
  float targetX, targetY, targetZ;
  int32_t tileWidth, tileHeight, originX, originY;
};
// False when there is no battle scene (the cell is then placed as any other).
using TextWindowFieldViewHook = bool (*)(TextWindowFieldView* out);
extern TextWindowFieldViewHook TextWindowFieldViewSource;
// A cell's record moved onto the field's screen placement: position from the
// grid, depth and order key 0, scale 1, flag 0x10000.
void PlaceCellOnField(const TextWindowFieldView& view, CellDrawParams* copy);
// The back-buffer size (null: 800 x 600).
extern void (*TextWindowScreenSize)(int* width, int* height);

// Screen position of a window's cell for its text group.
void TextWindowScreenPosition(int32_t cellId, const CellDrawParams& cell, float* sx, float* sy);
// Copies every bound sprite's position and visibility into its text group.
void FollowTextWindows();

// Installs the tick step, the renderer's window lookup and the snapshot block.
void InstallTextWindows();

// ---- The page snapshot -----------------------------------------------------

constexpr int kTextWindowSnapshotWords = kTextWindowCount * 137;
// The whole table as the snapshot keeps it, word for word.
void CaptureTextWindows(uint32_t* words);
// Every value of a saved table is safe to use (sizes are kept inside the
// size table where they are read, the mark is never read past its four
// bytes), so a restore takes the words as they are.
void RestoreTextWindows(const uint32_t* words);
