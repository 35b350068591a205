#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/font/font.h"

namespace {

// CP932 spellings of the IPA family names.
const char kGothic[] = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";             // IPAゴシック
const char kMincho[] = "IPA\x96\xbe\x92\xa9";                             // IPA明朝
const char kPGothic[] = "IPA P\x83\x53\x83\x56\x83\x62\x83\x4e";          // IPA Pゴシック

std::vector<font::FaceEntry> Faces() {
  int n = font::EnumerateFaces(font::kShiftJisCharset, nullptr, 0);
  std::vector<font::FaceEntry> faces(n);
  EXPECT_EQ(font::EnumerateFaces(font::kShiftJisCharset, faces.data(), n), n);
  return faces;
}

const font::FaceEntry* Find(const std::vector<font::FaceEntry>& faces, const char* name) {
  for (const auto& f : faces)
    if (std::strcmp(f.faceName, name) == 0) return &f;
  return nullptr;
}

struct Ink {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // inclusive
  long area = 0;
};

Ink InkOf(const std::vector<uint8_t>& bits, int w, int h, uint8_t threshold = 128) {
  Ink ink;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t v = bits[y * w + x];
      ink.area += v;
      if (v < threshold) continue;
      ink.left = std::min(ink.left, x), ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y), ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

struct FontHolder {
  font::Font* f;
  explicit FontHolder(const char* face, int weight = 400, bool italic = false, int height = 128) {
    font::FontRequest r;
    r.height = height;
    r.weight = weight;
    r.italic = italic;
    r.faceName = face;
    f = font::CreateFont(r);
  }
  ~FontHolder() { font::DeleteFont(f); }
};

std::vector<uint8_t> Draw(const font::Font* f, const char* text, int* advance = nullptr) {
  std::vector<uint8_t> bits(128 * 128, 0xAA);
  int a = font::DrawCharacter(f, text, static_cast<int>(std::strlen(text)), bits.data(), 128, 128, 128);
  if (advance) *advance = a;
  return bits;
}

TEST(FontFaces, ListsJapaneseFamiliesOnceWithPitch) {
  auto faces = Faces();
  ASSERT_GE(faces.size(), 3u);
  const auto* gothic = Find(faces, kGothic);
  const auto* mincho = Find(faces, kMincho);
  const auto* pgothic = Find(faces, kPGothic);
  ASSERT_TRUE(gothic && mincho && pgothic);
  // The IPA fonts mark fixed pitch only through PANOSE and fontconfig's
  // "dual" spacing; the P variants are proportional.
  EXPECT_EQ(gothic->pitchAndFamily & 3, font::kFixedPitch);
  EXPECT_EQ(mincho->pitchAndFamily & 3, font::kFixedPitch);
  EXPECT_EQ(pgothic->pitchAndFamily & 3, font::kVariablePitch);
  for (size_t i = 0; i < faces.size(); ++i) {
    EXPECT_EQ(faces[i].charSet, font::kShiftJisCharset);
    EXPECT_NE(faces[i].faceName[0], '@');
    EXPECT_LT(std::strlen(faces[i].faceName), size_t(font::kFaceNameSize));
    if (i > 0) {
      EXPECT_LT(std::strcmp(faces[i - 1].faceName, faces[i].faceName), 0) << "sorted, unique";
    }
  }
  EXPECT_TRUE(gothic->trueType);

  font::FaceEntry one[1];
  EXPECT_EQ(font::EnumerateFaces(font::kShiftJisCharset, one, 1), int(faces.size()));
  EXPECT_STREQ(one[0].faceName, faces[0].faceName);
  EXPECT_EQ(font::EnumerateFaces(font::kAnsiCharset, one, 1), 0);
}

// The list read ahead on its own thread is the list read in place, and a
// font made while it is still being read waits for it.
TEST(FontFaces, AListReadAheadIsTheListReadInPlace) {
  auto same = [](const std::vector<font::FaceEntry>& a, const std::vector<font::FaceEntry>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::strcmp(a[i].faceName, b[i].faceName) != 0 || a[i].pitchAndFamily != b[i].pitchAndFamily ||
          a[i].trueType != b[i].trueType)
        return false;
    return true;
  };
  font::ResetFaceList();
  const auto inPlace = Faces();
  font::ResetFaceList();
  font::PrefetchFaces();
  font::PrefetchFaces();  // one reading at a time
  EXPECT_TRUE(same(Faces(), inPlace));
  font::PrefetchFaces();  // a list already read is kept
  EXPECT_TRUE(same(Faces(), inPlace));
  font::ResetFaceList();
  font::PrefetchFaces();
  {
    FontHolder gothic(kGothic);
    EXPECT_NE(gothic.f, nullptr);
  }
  font::ResetFaceList();
  font::PrefetchFaces();
  font::ResetFaceList();  // forgets a reading still running
  EXPECT_TRUE(same(Faces(), inPlace));
}

TEST(FontText, Cp932CodePoints) {
  struct Case { const char* bytes; int len; uint32_t cp; } cases[] = {
      {"A", 1, 0x41},
      {"\x5c", 1, 0x5C},              // stays a backslash
      {"\xb1", 1, 0xFF71},            // half-width katakana
      {"\x82\xa0", 2, 0x3042},        // あ
      {"\x8a\xbf", 2, 0x6F22},        // 漢
      {"\x81\x40", 2, 0x3000},        // ideographic space
      {"\x81\x60", 2, 0xFF5E},        // CP932's wave dash, not JIS's U+301C
      {"\x87\x40", 2, 0x2460},        // NEC special row: ①
      {"\x82", 1, 0},                 // lone lead byte
      {"\x82\x00", 2, 0},             // lead byte before the terminator
      {"\x81\x20", 2, 0},             // invalid trail byte
      {"\x80", 1, 0}, {"\xfd", 1, 0}, {"", 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(font::Cp932ToCodepoint(c.bytes, c.len), c.cp) << std::hex << (unsigned char)c.bytes[0];
  EXPECT_EQ(font::Cp932ToCodepoint(nullptr, 2), 0u);
}

TEST(FontText, Utf8ToCp932) {
  char out[32];
  font::Utf8ToCp932("IPAゴシック", out, sizeof out);
  EXPECT_STREQ(out, kGothic);
  font::Utf8ToCp932("a€b", out, sizeof out);  // no euro sign in CP932
  EXPECT_STREQ(out, "a?b");
  font::Utf8ToCp932("あいう", out, 5);  // room for two characters
  EXPECT_STREQ(out, "\x82\xa0\x82\xa2");
}

TEST(FontObject, CellHeightSizingLikeGdi) {
  // Design values of the IPA fonts: em 2048, Windows ascent 1802, descent
  // 401 (Gothic) and 455 (Mincho).  A cell of 128 pixels is ascent + descent.
  struct Case { const char* face; int ascent; double em; } cases[] = {
      {kGothic, 105, 128.0 * 2048 / 2203}, {kMincho, 102, 128.0 * 2048 / 2257}};
  for (const auto& c : cases) {
    FontHolder f(c.face);
    ASSERT_NE(f.f, nullptr);
    auto m = font::GetFontMetrics(f.f);
    EXPECT_EQ(m.height, 128);
    EXPECT_EQ(m.ascent, c.ascent);
    EXPECT_EQ(m.descent, 128 - c.ascent);
    EXPECT_NEAR(m.emPixels, c.em, 1e-9);
    EXPECT_FALSE(m.emboldened || m.slanted);
  }
  // A negative height asks for the em size instead.
  font::FontRequest r;
  r.height = -119;
  r.faceName = kGothic;
  font::Font* f = font::CreateFont(r);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(font::GetFontMetrics(f).height, 128);
  font::DeleteFont(f);

  r.faceName = "No Such Face";
  EXPECT_EQ(font::CreateFont(r), nullptr);
  r.faceName = "ipa\x83\x53\x83\x56\x83\x62\x83\x4e";  // face names ignore ASCII case
  f = font::CreateFont(r);
  EXPECT_NE(f, nullptr);
  font::DeleteFont(f);
}

TEST(FontObject, GlyphExtentsAndBaseline) {
  FontHolder gothic(kGothic);
  ASSERT_NE(gothic.f, nullptr);
  const auto m = font::GetFontMetrics(gothic.f);
  // Outline boxes of IPAゴシック in font units (em 2048); each ink edge must
  // land within a pixel of baseline - y \xd7 scale, x \xd7 scale.
  const double s = m.emPixels / 2048.0;
  struct Case { const char* text; int advance; int xMin, xMax, yMin, yMax; } cases[] = {
      {"A", 60, 43, 981, 104, 1538},            // stands just above the baseline
      {"g", 60, 102, 876, -190, 1116},          // descends below it
      {"\x8a\xbf", 119, 96, 1945, -166, 1700},  // 漢
      {"\x82\xa0", 119, 213, 1825, -68, 1616},  // あ
  };
  for (const auto& c : cases) {
    int adv = 0;
    Ink ink = InkOf(Draw(gothic.f, c.text, &adv), 128, 128);
    EXPECT_EQ(adv, c.advance) << c.text;
    EXPECT_NEAR(ink.left, c.xMin * s, 1.0) << c.text;
    EXPECT_NEAR(ink.right + 1, c.xMax * s, 1.0) << c.text;
    EXPECT_NEAR(ink.top, m.ascent - c.yMax * s, 1.0) << c.text;
    EXPECT_NEAR(ink.bottom + 1, m.ascent - c.yMin * s, 1.0) << c.text;
  }

  // Every pixel outside the ink is cleared, whatever the buffer held.
  auto space = Draw(gothic.f, " ");
  for (uint8_t v : space) ASSERT_EQ(v, 0);
}

TEST(FontObject, BufferHandling) {
  FontHolder gothic(kGothic);
  ASSERT_NE(gothic.f, nullptr);
  // Rows wider than the cell: the padding is left alone, the cell clipped.
  std::vector<uint8_t> bits(40 * 32, 0x77);
  font::DrawCharacter(gothic.f, "\x8a\xbf", 2, bits.data(), 32, 32, 40);
  long inCell = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 40; ++x) {
      if (x >= 32) EXPECT_EQ(bits[y * 40 + x], 0x77);
      else inCell += bits[y * 40 + x];
    }
  EXPECT_GT(inCell, 0);
  // Bytes that are no character, and a missing font, give a cleared cell.
  for (const char* text : {"\x82", "\x81\x20", "\x80"}) {
    auto b = Draw(gothic.f, text);
    for (uint8_t v : b) ASSERT_EQ(v, 0) << text;
  }
  auto none = Draw(nullptr, "A");
  for (uint8_t v : none) ASSERT_EQ(v, 0);
  EXPECT_EQ(font::DrawCharacter(gothic.f, "A", 1, bits.data(), 32, 32, 16), 0);  // pitch < width
}

// Fonts of one file share its face: the file is mapped once however many
// fonts use it, and each font keeps its own size while others draw between
// its characters or go away.
TEST(FontObject, FontsOfOneFileShareItsFace) {
  auto mappings = [](const char* file) {
    std::ifstream maps("/proc/self/maps");
    int n = 0;
    for (std::string line; std::getline(maps, line);)
      if (line.size() > std::strlen(file) && line.compare(line.size() - std::strlen(file), std::strlen(file), file) == 0) ++n;
    return n;
  };
  const auto alone = [](int height) {
    FontHolder f(kGothic, 400, false, height);
    return Draw(f.f, "\x8a\xbf");
  };
  const auto big = alone(128), small = alone(40);
  ASSERT_EQ(mappings("/ipag.ttf"), 0);
  {
    auto* a = new FontHolder(kGothic, 400, false, 128);
    FontHolder b(kGothic, 400, false, 40), c(kGothic, 700, false, 64);
    ASSERT_TRUE(a->f && b.f && c.f);
    EXPECT_EQ(mappings("/ipag.ttf"), 1);
    EXPECT_EQ(Draw(a->f, "\x8a\xbf"), big);
    EXPECT_EQ(Draw(b.f, "\x8a\xbf"), small);
    EXPECT_EQ(Draw(a->f, "\x8a\xbf"), big);
    delete a;
    EXPECT_EQ(Draw(b.f, "\x8a\xbf"), small);
    EXPECT_EQ(font::GetFontMetrics(b.f).height, 40);
  }
  EXPECT_EQ(mappings("/ipag.ttf"), 0);
}

TEST(FontObject, SyntheticBoldAndItalic) {
  FontHolder regular(kMincho), bold(kMincho, 700), italic(kMincho, 400, true);
  ASSERT_TRUE(regular.f && bold.f && italic.f);
  EXPECT_TRUE(font::GetFontMetrics(bold.f).emboldened);
  EXPECT_TRUE(font::GetFontMetrics(italic.f).slanted);

  Ink r = InkOf(Draw(regular.f, "\x8a\xbf"), 128, 128);
  Ink b = InkOf(Draw(bold.f, "\x8a\xbf"), 128, 128);
  EXPECT_GT(b.area, r.area * 5 / 4);

  // A vertical bar leans right at the top when slanted, about the baseline.
  auto bar = Draw(italic.f, "|");
  auto centre = [&](int y) {
    long sum = 0, weight = 0;
    for (int x = 0; x < 128; ++x) sum += long(bar[y * 128 + x]) * x, weight += bar[y * 128 + x];
    return weight ? double(sum) / weight : -1.0;
  };
  Ink ib = InkOf(bar, 128, 128);
  double top = centre(ib.top + 2), bottom = centre(ib.bottom - 2);
  EXPECT_GT(top - bottom, 0.1 * (ib.bottom - ib.top));
}

}  // namespace
