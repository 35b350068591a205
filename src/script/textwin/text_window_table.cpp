// The window table, the size rows and the shared message-text globals, and
// the binding of a window to its sprite.
#include <cstring>

#include "script/textwin/textwin.h"
#include "core/checked.h"

// Keeps the shared state of the message text and turns stored sizes into usable metrics. Binding
// finds a record for a cell, stores its base style, and derives the current metrics through
// RelativeTextSize, ResolveSizeRow and FontSizeTable. ResetTextWindows brings table, globals and
// palettes back to their start values together. Capture and restore copy the table raw, so its
// layout is also the layout of the saved words.
TextWindow TextWindowTable[kTextWindowCount];
TextWindow* CurrentTextWindow = nullptr;
int32_t CurrentTextCell = 0;

const FontSizeRow FontSizeTable[kFontSizeRows] = {
    {8, 4},   {8, 4},   {8, 4},   {10, 5},  {10, 5},  {10, 5},  {16, 8},  {16, 8},  {16, 8},
    {20, 10}, {20, 10}, {20, 10}, {24, 12}, {24, 12}, {24, 12}, {30, 15}, {30, 15}, {30, 15},
    {44, 22}, {44, 22}, {44, 22}, {60, 30}, {60, 30}, {60, 30}, {90, 45}, {90, 45}, {90, 45},
};

int32_t DefaultTextSize = 0;
int32_t ConfiguredTextSize = 0;
int32_t TextSpeedSettings[2];
int32_t AutoWaitSettings[2];
SpeakerNameLayout SpeakerNameLayouts[2];
int32_t FaceModeTable[kFaceModeTableSize];
int32_t SpeakerFace = 0, SpeakerValue = 0;
uint32_t SpeakerNameFlags = 0;
int32_t TextPositionOffset[2];
int32_t TextOutputSuppressed = 0;
int32_t NameLineOffset[2];
int32_t TextAnchorRects[2][4];
int32_t LastFaceFile = -1;
ReplayVoiceRecord ReplayVoice;
int32_t SmoothingOff = 0, SmoothingOffSetting = 0, SmoothingOffSaved = 0;

int32_t FaceModeFor(int32_t tag) { return tag >= 0 && tag < kFaceModeTableSize ? FaceModeTable[tag] : 0; }

// A negative size steps by whole groups of three rows, because the division truncates. With a
// default of 12, -3 and -5 both give 15, while -1 and -2 stay at 12. The sum is made in 64 bits
// and saturated, since either operand may be near the int limits.
int32_t RelativeTextSize(int32_t size) {
  return size >= 0 ? size : checked::Sat32(int64_t{DefaultTextSize} - int64_t{size / 3} * 3);
}

int32_t ResolveSizeRow(int32_t size) {
  int64_t row = RelativeTextSize(size);
  // Rows outside the table would index past it; the nearest row keeps the
  // text readable.
  if (row < 0) row = 0;
  if (row >= kFontSizeRows) row = kFontSizeRows - 1;
  return static_cast<int32_t>(row);
}

// The returned size is the one passed in, not the row cut to the table, so a caller that needs
// another value must set it afterwards. With size 12 and all other values zero, the row {24, 12}
// gives 24 for width, height, pitch and line height.
TextMetrics ResolveTextMetrics(const TextMetrics& base) {
  const FontSizeRow& r = FontSizeTable[ResolveSizeRow(base.size)];
  TextMetrics m;
  m.size = base.size;
  m.width = base.width > 0 ? base.width : 2 * r.halfWidth;
  m.height = base.height > 0 ? base.height : r.size;
  m.pitch = base.pitch > 0 ? base.pitch : 2 * r.halfWidth;
  m.lineHeight = base.lineHeight > 0 ? base.lineHeight : r.size;
  return m;
}

void ResetTextWindows() {
  std::memset(TextWindowTable, 0, sizeof TextWindowTable);
  // The windows' characters and decoration tables start again with them.
  if (TheGlyphTextRenderer) TheGlyphTextRenderer->ClearText();
  CurrentTextWindow = nullptr;
  CurrentTextCell = 0;
  DefaultTextSize = ConfiguredTextSize = 0;
  std::memset(TextSpeedSettings, 0, sizeof TextSpeedSettings);
  std::memset(AutoWaitSettings, 0, sizeof AutoWaitSettings);
  // The name starts at (0, 0) in colour 11 and the text at (28, 40).
  for (SpeakerNameLayout& l : SpeakerNameLayouts) l = {0, 0, 0, 11, 28, 40};
  std::memset(FaceModeTable, 0, sizeof FaceModeTable);
  SpeakerFace = SpeakerValue = 0;
  SpeakerNameFlags = 0;
  std::memset(TextPositionOffset, 0, sizeof TextPositionOffset);
  TextOutputSuppressed = 0;
  std::memset(NameLineOffset, 0, sizeof NameLineOffset);
  std::memset(TextAnchorRects, 0, sizeof TextAnchorRects);
  // No face file is in the face surface yet, so the first face (even face
  // 0) is loaded.
  LastFaceFile = -1;
  ReplayVoice = {};
  SmoothingOff = SmoothingOffSetting = SmoothingOffSaved = 0;
  InitTextPalettes();
}

int BindTextWindow(int32_t cell, int32_t size, int32_t l1, int32_t l2, int32_t l3, int32_t colour,
                   int32_t delay, uint32_t flags) {
  int k = -1;
  // An existing record for the cell is looked for before a free one; a single pass could take an
  // earlier free record and leave the cell bound twice.
  for (int i = 0; i < kTextWindowCount && k < 0; ++i)
    if (TextWindowTable[i].boundCell == cell) k = i;
  for (int i = 0; i < kTextWindowCount && k < 0; ++i)
    if (TextWindowTable[i].boundCell == 0) k = i;
  if (k < 0) return -1;
  TextWindow& w = TextWindowTable[k];
  // Box, outline and second decoration get no colour, while the shadow uses palette entry 0.
  const TextStyleValues values = {colour, -1, 0, -1, -1, 0, 0};
  w.boundCell = cell;
  w.text.size = size;
  w.layout[0] = l1;
  w.layout[1] = l2;
  w.layout[2] = l3;
  w.textBase = values;
  w.charDelay = delay;
  w.flags = flags;
  // The copy lets the size be resolved for the metrics while w.text keeps the size as given.
  // Widths and heights already in the record still take precedence over the size row.
  TextMetrics base = w.text;
  base.size = ResolveSizeRow(size);
  w.curText = ResolveTextMetrics(base);
  // The stored row is the one the size names, even when the table had to cut
  // it for the metrics.
  w.curText.size = RelativeTextSize(size);
  w.curTextValues = values;
  return k;
}

void TSetCommand(const char* args) {
  int32_t v[8] = {0, 0, 0, 0, 0, -1, 0, 0};
  const char* p = args;
  for (int32_t& x : v) p = CalcExpression(p, &x);
  BindTextWindow(v[0], v[1], v[2], v[3], v[4], v[5], v[6], static_cast<uint32_t>(v[7]));
}

// Sprites are matched by record address. The first window bound to the sprite decides: if it is
// not visible the search ends with -1, and later windows are not tried.
int TextWindowForSprite(const void* sprite) {
  if (!sprite) return -1;
  for (int k = 0; k < kTextWindowCount; ++k) {
    int32_t cell = TextWindowTable[k].boundCell;
    if (cell <= 0) continue;
    const CellDrawParams* c = LookupSpriteCell(cell);
    if (c == sprite) return c->visibleCount > 0 ? k : -1;
  }
  return -1;
}

void CaptureTextWindows(uint32_t* words) { std::memcpy(words, TextWindowTable, sizeof TextWindowTable); }

// The current window is dropped because its record may now describe another cell.
void RestoreTextWindows(const uint32_t* words) {
  std::memcpy(TextWindowTable, words, sizeof TextWindowTable);
  CurrentTextWindow = nullptr;
  CurrentTextCell = 0;
}

int32_t (*CurrentPageAttributeSource)() = nullptr;
int32_t CurrentPageAttribute() { return CurrentPageAttributeSource ? CurrentPageAttributeSource() : 0; }
