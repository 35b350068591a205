// Fonts made from an enumerated face, and single characters drawn with them.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/font/face_table.h"

namespace font {

// Fonts of one file share its face (the file is mapped and its tables read
// once); each font scales it through a size object of its own.
struct Font {
  FT_Face face = nullptr;
  FT_Size size = nullptr;
  FontMetrics metrics{};
};

namespace {

FT_Library gLibrary = nullptr;

FT_Library Library() {
  if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) gLibrary = nullptr;
  return gLibrary;
}

struct OpenFace {
  std::string path;
  int index = 0;
  FT_Face face = nullptr;
  int users = 0;
};
// Never destroyed: the application object is a global whose destructor
// still releases its fonts at exit, whichever order the globals go in.
std::vector<OpenFace>& OpenFaces() {
  static auto* faces = new std::vector<OpenFace>;
  return *faces;
}

FT_Face AcquireFace(const FaceFile& file) {
  std::vector<OpenFace>& open = OpenFaces();
  for (OpenFace& f : open)
    if (f.index == file.index && f.path == file.path) {
      ++f.users;
      return f.face;
    }
  FT_Face face = nullptr;
  if (FT_New_Face(Library(), file.path.c_str(), file.index, &face) != 0) return nullptr;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  open.push_back(OpenFace{file.path, file.index, face, 1});
  return face;
}

void ReleaseFace(FT_Face face) {
  std::vector<OpenFace>& open = OpenFaces();
  for (size_t i = 0; i < open.size(); ++i) {
    if (open[i].face != face) continue;
    if (--open[i].users == 0) {
      FT_Done_Face(face);
      open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
}

constexpr int kBoldFrom = 600;          // GDI weight at which bold starts
constexpr int kFcDemibold = 180;        // fontconfig weight of a real bold-ish face

// The family's file that fits the wish best: the right boldness first, then
// the right slant, then the one nearest the regular weight.
const FaceFile* ChooseFile(const FamilyRecord& family, bool bold, bool italic) {
  const FaceFile* best = nullptr;
  int bestScore = 1 << 30;
  for (const auto& f : family.files) {
    bool isBold = f.weight >= kFcDemibold;
    bool isItalic = f.slant != 0;
    int score = (isBold != bold ? 1000 : 0) + (isItalic != italic ? 500 : 0) +
                std::abs(f.weight - (bold ? 200 : 80));
    if (score < bestScore) {
      bestScore = score;
      best = &f;
    }
  }
  return best;
}

// The vertical extent GDI scales to the cell height: the OS/2 Windows
// ascent and descent, else the horizontal header's.
void DesignExtent(FT_Face face, int* ascent, int* descent) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    *descent = os2->usWinDescent;
    return;
  }
  *ascent = face->ascender;
  *descent = -face->descender;
  if (*ascent + *descent <= 0) {
    *ascent = face->units_per_EM * 4 / 5;
    *descent = face->units_per_EM - *ascent;
  }
}

}  // namespace

bool FaceTablesSayFixedPitch(const std::string& path, int index) {
  FT_Library lib = Library();
  FT_Face face = nullptr;
  if (!lib || FT_New_Face(lib, path.c_str(), index, &face) != 0) return false;
  bool fixed = FT_IS_FIXED_WIDTH(face);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->panose[0] == 2 && os2->panose[3] == 9) fixed = true;
  FT_Done_Face(face);
  return fixed;
}

Font* CreateFont(const FontRequest& request) {
  const FamilyRecord* family = FindFamily(request.faceName);
  if (!family || family->files.empty() || !Library()) return nullptr;
  bool bold = request.weight >= kBoldFrom;
  const FaceFile* file = ChooseFile(*family, bold, request.italic);
  FT_Face face = AcquireFace(*file);
  if (!face) return nullptr;

  int designAscent = 0, designDescent = 0;
  DesignExtent(face, &designAscent, &designDescent);
  double designHeight = designAscent + designDescent;
  double upem = face->units_per_EM ? face->units_per_EM : 2048;

  FontMetrics m{};
  if (request.height > 0) {
    m.height = request.height;
    m.emPixels = request.height * upem / designHeight;
  } else {
    m.emPixels = request.height < 0 ? -request.height : 16.0 * upem / designHeight;
    m.height = request.height < 0 ? static_cast<int>(std::lround(m.emPixels * designHeight / upem)) : 16;
  }
  m.ascent = static_cast<int>(std::lround(m.height * designAscent / designHeight));
  m.descent = m.height - m.ascent;
  m.emboldened = bold && file->weight < kFcDemibold;
  m.slanted = request.italic && file->slant == 0;

  FT_Size_RequestRec size{};
  size.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
  size.height = static_cast<FT_Long>(std::lround(m.emPixels * 64.0));
  if (size.height < 64) size.height = 64;
  FT_Size scale = nullptr;
  if (FT_New_Size(face, &scale) != 0) {
    ReleaseFace(face);
    return nullptr;
  }
  if (FT_Activate_Size(scale) != 0 || FT_Request_Size(face, &size) != 0) {
    FT_Done_Size(scale);
    ReleaseFace(face);
    return nullptr;
  }
  Font* font = new Font;
  font->face = face;
  font->size = scale;
  font->metrics = m;
  return font;
}

void DeleteFont(Font* font) {
  if (!font) return;
  if (font->size) FT_Done_Size(font->size);
  if (font->face) ReleaseFace(font->face);
  delete font;
}

FontMetrics GetFontMetrics(const Font* font) { return font ? font->metrics : FontMetrics{}; }

int DrawCharacter(const Font* font, const char* text, int length, uint8_t* bits, int width,
                  int height, int pitch) {
  if (!bits || width <= 0 || height <= 0 || pitch < width) return 0;
  for (int y = 0; y < height; ++y) std::memset(bits + static_cast<size_t>(y) * pitch, 0, width);
  if (!font) return 0;
  uint32_t cp = Cp932ToCodepoint(text, length);
  if (cp == 0) return 0;
  FT_Face face = font->face;
  FT_UInt index = FT_Get_Char_Index(face, cp);
  if (index == 0 || FT_Activate_Size(font->size) != 0) return 0;
  // Unhinted outlines: at four times the cell size hinting buys nothing and
  // would make the shapes depend on the FreeType version's hinter.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return 0;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return 0;
  if (font->metrics.slanted) FT_GlyphSlot_Oblique(slot);
  if (font->metrics.emboldened) FT_GlyphSlot_Embolden(slot);
  int advance = static_cast<int>((slot->advance.x + 32) >> 6);
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return advance;

  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || !bm.buffer) return advance;
  int left = slot->bitmap_left;
  int top = font->metrics.ascent - slot->bitmap_top;
  int rows = static_cast<int>(bm.rows), cols = static_cast<int>(bm.width);
  int srcPitch = bm.pitch < 0 ? -bm.pitch : bm.pitch;
  for (int r = 0; r < rows; ++r) {
    int y = top + r;
    if (y < 0 || y >= height) continue;
    const uint8_t* src = bm.buffer + static_cast<size_t>(bm.pitch < 0 ? rows - 1 - r : r) * srcPitch;
    uint8_t* dst = bits + static_cast<size_t>(y) * pitch;
    int c0 = left < 0 ? -left : 0;
    int c1 = cols;
    if (left + c1 > width) c1 = width - left;
    for (int c = c0; c < c1; ++c) dst[left + c] = src[c];
  }
  return advance;
}

}  // namespace font
