// The font module: the faces the system can draw Japanese text with, and the
// coverage bitmaps of single characters, in the shape the glyph renderer
// expects of a Windows font layer.
//
// Faces come from fontconfig, glyphs from FreeType.  Face names are the
// family's Japanese name where the font has one, as CP932 bytes, so the
// renderer's wildcard patterns ("*ゴシック*") match them directly.
// Everything runs on the main thread, apart from the list's prefetch.
#pragma once

#include <cstddef>
#include <cstdint>

namespace font {

// Character-set and pitch codes as the engine stores and compares them.
constexpr uint8_t kAnsiCharset = 0;
constexpr uint8_t kShiftJisCharset = 128;
constexpr uint8_t kDefaultPitch = 0;
constexpr uint8_t kFixedPitch = 1;
constexpr uint8_t kVariablePitch = 2;

constexpr int kFaceNameSize = 32;  // bytes, with the terminating NUL

// One enumerated face (family).  Only scalable faces are listed.
struct FaceEntry {
  char faceName[kFaceNameSize];  // CP932, NUL-terminated
  uint8_t charSet;               // kShiftJisCharset for the faces listed here
  uint8_t pitchAndFamily;        // kFixedPitch or kVariablePitch in bits 0..1
  bool trueType;                 // an SFNT (TrueType or OpenType) face
};

// Lists the families that can draw Japanese text (`charSet` must be
// kShiftJisCharset; any other set lists nothing), each once, sorted by their
// CP932 names so that the order repeats from run to run.  Writes at most
// `capacity` entries to `out` (which may be null) and returns how many there
// are in all.  The system's font list is read once and kept.
int EnumerateFaces(uint8_t charSet, FaceEntry* out, int capacity);

// Starts reading the system's font list on a thread of its own, so that the
// first EnumerateFaces or CreateFont (which wait for it) finds it ready.  A
// list already read, or being read, is kept.
void PrefetchFaces();

// Test hook: forget the cached face list (the next call reads fontconfig anew).
void ResetFaceList();

// A font made from a face name and a size, like a created GDI font.
struct Font;

struct FontRequest {
  // > 0: character cell height in pixels (ascent + descent), < 0: em height
  // in pixels, 0: a cell of 16 pixels.
  int height = 0;
  int weight = 400;    // 700 = bold; faces without a bold style are emboldened
  bool italic = false; // faces without an italic style are slanted
  const char* faceName = nullptr;  // CP932, as enumerated
};

// Null when the face is not one of the enumerated ones or cannot be opened.
Font* CreateFont(const FontRequest& request);
void DeleteFont(Font* font);

struct FontMetrics {
  int height;      // cell height in pixels
  int ascent;      // top of the cell to the baseline
  int descent;     // baseline to the bottom of the cell
  double emPixels; // the em size the outlines are scaled to
  bool emboldened; // bold made by widening the outlines
  bool slanted;    // italic made by shearing the outlines
};
FontMetrics GetFontMetrics(const Font* font);

// Draws one character, given as one or two CP932 bytes, white on black:
// `bits` (`width` × `height` bytes, rows `pitch` apart) is cleared to 0, then
// the character's coverage (0..255) is drawn with the top-left corner of its
// cell at (0, 0) and its baseline at the font's ascent, clipped to the
// buffer.  Returns the character's advance width in pixels, or 0 when the
// bytes map to no character (the buffer is left cleared).
int DrawCharacter(const Font* font, const char* text, int length,
                  uint8_t* bits, int width, int height, int pitch);

// The Unicode code point of one CP932 character (1 or 2 bytes); 0 when the
// bytes are no valid character.
uint32_t Cp932ToCodepoint(const char* text, int length);

// UTF-8 text as CP932 bytes; characters without a CP932 form become '?'.
void Utf8ToCp932(const char* utf8, char* out, size_t outSize);

}  // namespace font
