// The renderer without a device: font slots, the cache's bookkeeping,
// character objects, effects and the quads of a window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/glyph/glyph_internal.h"
#include "glyph_test_util.h"

namespace {

// MatchWildcard returns 0 for a match, as strcmp does, so the table's bool is compared with "==
// 0". Patterns work on characters rather than bytes, which matters for Shift-JIS names whose
// second byte can equal a backslash.
TEST(MatchWildcard, Patterns) {
  struct Case { const char* name; const char* pattern; bool match; } cases[] = {
      {kGothicName, "*\x83\x53\x83\x56\x83\x62\x83\x4e*", true},  // *ゴシック*
      {kMinchoName, "*\x83\x53\x83\x56\x83\x62\x83\x4e*", false},
      {kMinchoName, "*\x96\xbe\x92\xa9*", true},                  // *明朝*
      {"@IPA", "@*", true},
      {"IPA", "@*", false},
      {"abc", "a*c", true},
      {"abc", "a*b", false},
      {"aXbXc", "*X*X*", true},
      {"ab", "a?", true},
      {"ab", "ab?", true},   // '?' also matches nothing at the end of the name
      {"a", "a??", true},
      {"abc", "a?", false},
      {"ab", "?b?", true},
      {"a*b", "a\\*b", true},  // '\' makes the star literal
      {"axb", "a\\*b", false},
      {"IPA", "ipa", false},   // case counts
      {"", "", true},
      {"a", "", false},
      {"", "*", true},
      {"\x83\x53", "?", true},           // one double-byte character is one unit
      {"\x83\x53\x83\x56", "?", false},
      {"\x83\x5c", "*\\", false},        // ソ ends in the byte '\' but is not one
      {"\x83\x5c", "*\x83\x5c", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchWildcard(c.name, c.pattern) == 0, c.match) << c.name << " / " << c.pattern;
  // A mismatch keeps its sign, so the result also orders names.
  EXPECT_GT(MatchWildcard("b", "a"), 0);
  EXPECT_LT(MatchWildcard("a", "b"), 0);
  EXPECT_NE(MatchWildcard("abc", "ab"), 0);
}

TEST(GlyphFonts, StartupSlotsChooseTheIpaFaces) {
  auto r = MakeRenderer();
  SetStartupFontSlots(*r);
  r->LoadFonts();
  // Only fixed-pitch TrueType faces are kept: the proportional IPA P faces go.
  ASSERT_GE(r->faceCount, 2u);
  for (uint32_t i = 0; i < r->faceCount; ++i) {
    EXPECT_EQ(r->faceList[i].pitchAndFamily & font::kFixedPitch, font::kFixedPitch);
    EXPECT_EQ(std::strstr(r->faceList[i].faceName, "IPA P"), nullptr);
  }
  for (int slot : {0, 1, 2}) {
    EXPECT_STREQ(r->fontSlots[slot].faceName, kGothicName) << slot;
    EXPECT_EQ(r->fontSlots[slot].chosenSlot, slot);
  }
  for (int slot : {3, 4, 5}) {
    EXPECT_STREQ(r->fontSlots[slot].faceName, kMinchoName) << slot;
    EXPECT_EQ(r->fontSlots[slot].chosenSlot, slot);
  }
  // Nothing rounded or "pop" is installed: slot 6 takes the first face that
  // no exclude pattern removes, with its own patterns (chosen slot 6).
  EXPECT_STREQ(r->fontSlots[6].faceName, r->faceList[0].faceName);
  EXPECT_EQ(r->fontSlots[6].chosenSlot, 6);
  for (int slot = 0; slot < 9; ++slot) ASSERT_NE(r->fontSlots[slot].font, nullptr) << slot;
  // Slots 0 to 2 share one face and differ in style: plain, bold, slanted.
  EXPECT_FALSE(font::GetFontMetrics(r->fontSlots[0].font).emboldened);
  EXPECT_TRUE(font::GetFontMetrics(r->fontSlots[1].font).emboldened);
  EXPECT_TRUE(font::GetFontMetrics(r->fontSlots[2].font).slanted);
  // 128 is four times the 32-pixel cell, in line with the 4 × 4 blocks that ReduceCoverageToCell
  // turns into one pixel.
  EXPECT_EQ(font::GetFontMetrics(r->fontSlots[0].font).height, 128);
  EXPECT_EQ(r->fontSlots[9].font, nullptr);  // unused slot
}

TEST(GlyphFonts, FallbacksAndFailures) {
  auto r = MakeRenderer();
  // Pattern lists end with a null pointer, so a list holding only that matches nothing.
  static const char* const all[] = {"*", nullptr};
  static const char* const none[] = {nullptr};
  static const char* const mincho[] = {"*\x96\xbe\x92\xa9*", nullptr};
  // Slot 0 excludes every face and falls back to slot 1, whose patterns find
  // IPA明朝; slots 2 and 3 exclude everything and point at each other.
  r->SetFontSlot(0, all, all, "", 1, 1);
  r->SetFontSlot(1, mincho, none, "", 0, 0);
  // Slots 2 and 3 form a loop, so following fallbacks has to stop by itself; slot 4 names a
  // fallback outside the table.
  r->SetFontSlot(2, all, all, "", 0, 3);
  r->SetFontSlot(3, all, all, "", 0, 2);
  r->SetFontSlot(4, all, all, "", 0, 99);
  // Slot 16 is past the last slot and is refused with a nonzero result.
  EXPECT_NE(r->SetFontSlot(16, all, none, "", 0, 0), 0);
  // A marker value: if LoadFonts wrote to the slot after a failed search, the 7 would be gone.
  r->fontSlots[2].chosenSlot = 7;
  r->LoadFonts();
  EXPECT_EQ(r->fontSlots[0].chosenSlot, 1);
  EXPECT_STREQ(r->fontSlots[0].faceName, kMinchoName);
  ASSERT_NE(r->fontSlots[0].font, nullptr);
  EXPECT_TRUE(font::GetFontMetrics(r->fontSlots[0].font).emboldened) << "the style of the slot being set";
  for (int slot : {2, 3, 4}) EXPECT_EQ(r->fontSlots[slot].font, nullptr) << slot;
  EXPECT_EQ(r->fontSlots[2].chosenSlot, 7) << "left alone when nothing is found";
}

TEST(GlyphCache, KeysWidthsAndBytesTaken) {
  auto r = MakeRenderer();
  struct Case { const char* text; int taken, width; const char* key; } cases[] = {
      {"A", 1, 1, "A"},
      {"\x82\xa0x", 2, 2, "\x82\xa0"},
      {"#1", 2, 2, "#1"},
      {"\\#", 2, 1, "#"},       // a plain half-width '#'
      {"\\N", 2, 1, "N"},
      {"\x82", 1, 1, "\x82"},   // lone lead byte at the end
      {"#", 1, 1, "#"},
      {"\\", 1, 1, "\\"},
  };
  // The return value is the number of bytes consumed and the width counts half cells. "#1" is
  // therefore one full-width unit of two bytes, while "\#" also consumes two bytes but yields a
  // half-width '#' stored without its backslash.
  for (const auto& c : cases) {
    int w = 0, cell = -1;
    EXPECT_EQ(r->RenderGlyph(&w, &cell, c.text, 0, 0), c.taken) << c.text;
    EXPECT_EQ(w, c.width) << c.text;
    ASSERT_GE(cell, 0);
    EXPECT_STREQ(r->cells[cell].key, c.key);
  }
  // Both outputs are optional; callers that only want the glyph cached pass null.
  EXPECT_EQ(r->RenderGlyph(nullptr, nullptr, "A", 0, 0), 1);
}

TEST(GlyphCache, HitsAndLeastRecentlyUsedReplacement) {
  auto r = MakeRenderer();
  int a = -1, b = -1;
  r->RenderGlyph(nullptr, &a, "A", 0, 0);
  r->RenderGlyph(nullptr, &b, "A", 0, 0);
  EXPECT_EQ(a, b);
  int otherSlot, otherStyle;
  // Font slot and style belong to the cache key, so the same letter occupies three different cells
  // here.
  r->RenderGlyph(nullptr, &otherSlot, "A", 1, 0);
  r->RenderGlyph(nullptr, &otherStyle, "A", 0, 1);
  EXPECT_NE(otherSlot, a);
  EXPECT_NE(otherStyle, a);
  EXPECT_NE(otherSlot, otherStyle);

  // Fill all 1024 cells with distinct double-byte keys, in order.
  auto r2 = MakeRenderer();
  // Builds a distinct two-byte key from i: 65 gives 0x89 0x41, and 1023 gives 0x97 0x7F. The lead
  // bytes stay within the Shift-JIS double-byte range, so each key is one character.
  auto key = [](int i, char* out) {
    out[0] = static_cast<char>(0x88 + i / 64);
    out[1] = static_cast<char>(0x40 + i % 64);
    out[2] = 0;
  };
  char k[3];
  for (int i = 0; i < 1024; ++i) {
    key(i, k);
    int cell;
    r2->RenderGlyph(nullptr, &cell, k, 0, 0);
    ASSERT_EQ(cell, i);  // never-used cells go first, in order
  }
  key(0, k);
  int cell;
  r2->RenderGlyph(nullptr, &cell, k, 0, 0);  // key 0 becomes the latest
  EXPECT_EQ(cell, 0);
  // The cache is full and key 0 was just requested again, so the oldest entry is key 1 in cell 1.
  // Replacement goes by last request, not by the order of filling.
  r2->RenderGlyph(nullptr, &cell, "X", 0, 0);
  EXPECT_EQ(cell, 1) << "the cell requested longest ago";
  r2->RenderGlyph(nullptr, &cell, "Y", 0, 0);
  EXPECT_EQ(cell, 2);
  key(0, k);
  r2->RenderGlyph(nullptr, &cell, k, 0, 0);
  EXPECT_EQ(cell, 0) << "a recently used glyph is still cached";
  // X is still cached, so this is a hit on the cell it took over rather than another replacement.
  r2->RenderGlyph(nullptr, &cell, "X", 0, 0);
  EXPECT_EQ(cell, 1);
}

TEST(GlyphCache, TextureCoordinates) {
  auto r = MakeRenderer();
  float u0, v0, u1, v1;
  // With 32 cells of 32 pixels per row, cell 33 starts at pixel (32, 32). Coordinates are pulled
  // in by half a pixel on each side, so a half-width glyph spans 32.5 to 47.5 and filtering does
  // not pick up the neighbouring cell.
  r->CellTextureCoordinates(33, 1, &u0, &v0, &u1, &v1);  // column 1, row 1, half width
  EXPECT_FLOAT_EQ(u0, 32.5f / 1024);
  EXPECT_FLOAT_EQ(v0, 32.5f / 1024);
  EXPECT_FLOAT_EQ(u1, 47.5f / 1024);
  EXPECT_FLOAT_EQ(v1, 63.5f / 1024);
  // The last cell: column 31 starts at pixel 992, and the full width ends half a pixel short of
  // the texture's edge.
  r->CellTextureCoordinates(1023, 2, &u0, &v0, &u1, &v1);
  EXPECT_FLOAT_EQ(u0, 992.5f / 1024);
  EXPECT_FLOAT_EQ(u1, 1023.5f / 1024);
  EXPECT_FLOAT_EQ(v1, 1023.5f / 1024);
}

// Rounds to the nearest of 16 levels: (sum + 136) / 272, cut to an integer. 135 gives 0, 136 gives
// 1, and 3944 is the first sum to reach 15. The cases sit on both sides of these steps.
TEST(GlyphCache, CoverageReduction) {
  // Each output level spans 272 of the 0..4080 sum of a 4 × 4 block.
  struct Case { int sum; unsigned alpha; } cases[] = {
      {0, 0}, {135, 0}, {136, 1}, {407, 1}, {408, 2}, {3943, 14}, {3944, 15}, {4080, 15}};
  for (const auto& c : cases) {
    uint8_t cov[4 * 4] = {};
    // Spreads the wanted sum over the 16 coverage bytes, filling each to 255 before moving on.
    int left = c.sum;
    for (auto& v : cov) {
      v = static_cast<uint8_t>(left > 255 ? 255 : left);
      left -= v;
    }
    uint16_t out = 0;
    ReduceCoverageToCell(cov, 4, &out, 1, 1, 1);
    // Only the top four bits carry the coverage. The colour bits stay fully set, so even an empty
    // pixel is transparent white, not black.
    EXPECT_EQ(out, (c.alpha << 12) | 0x0FFF) << c.sum;
  }
}

// Pitch 26 and line height 30 differ from the character size of 24 on purpose: a layout that
// advanced by the size would give other positions than the tests expect.
AddStringParams Params(int group, int sub, const char* text, uint32_t effect = 0) {
  AddStringParams p{};
  p.group = group;
  p.subId = sub;
  p.x = 10;
  p.y = 20;
  p.charWidth = 24;
  p.charHeight = 24;
  p.pitch = 26;
  p.lineHeight = 30;
  p.colours[0] = 0xFFFFFFFF;
  p.colours[1] = 0x80000080;
  p.colours[2] = 0xFF000000;
  p.colours[3] = 0xFF202020;
  p.colours[4] = 0xFF404040;
  p.text = text;
  p.effectCode = effect;
  return p;
}

TEST(GlyphObjects, AddStringLaysOutCharacters) {
  auto r = MakeRenderer();
  // The literal is split because the compiler would otherwise read the A as a further hex digit of
  // \xa0. The text itself holds a backslash and an n, which the renderer treats as a line break.
  r->AddString(Params(2, 0, "\x82\xa0" "A\\nB"));
  const CharObject* o = r->objects;
  EXPECT_EQ(o[0].key[0], 0) << "object 0 is taken only when all others are in use";
  EXPECT_STREQ(o[1].key, "\x82\xa0");
  EXPECT_STREQ(o[2].key, "A");
  EXPECT_STREQ(o[3].key, "B");
  EXPECT_EQ(o[4].key[0], 0);
  EXPECT_FLOAT_EQ(o[1].x, 10);
  EXPECT_FLOAT_EQ(o[2].x, 36);   // + 2 × 26 × 0.5
  EXPECT_FLOAT_EQ(o[3].x, 10);   // a new line
  EXPECT_FLOAT_EQ(o[3].y, 50);
  EXPECT_FLOAT_EQ(o[1].width, 24);
  EXPECT_FLOAT_EQ(o[2].width, 12);
  for (int i = 1; i <= 3; ++i) {
    // The line break uses neither an object nor a sequence number, so B follows A directly.
    EXPECT_EQ(o[i].sequence, i - 1);
    EXPECT_EQ(o[i].group, 2);
    EXPECT_EQ(o[i].owner, r.get());
    EXPECT_EQ(o[i].phase, 1) << "the plain start ran";
  }
  // The half-width A samples a narrower part of its cell than the full-width character does.
  EXPECT_LT(o[2].u1 - o[2].u0, o[1].u1 - o[1].u0);

  // Same group but another subId, so FreeGroup(2, 0) below must leave N in place.
  r->AddString(Params(2, 1002, "N"));
  r->AddString(Params(3, 0, "M"));
  r->FreeGroup(2, 0);
  EXPECT_EQ(o[1].key[0], 0);
  EXPECT_EQ(o[3].key[0], 0);
  EXPECT_STREQ(o[4].key, "N");
  EXPECT_STREQ(o[5].key, "M");
  // The counter restarts although N is still in the group, so C gets sequence 0 again.
  EXPECT_EQ(r->groups[2].sequenceCounter, 0);
  r->AddString(Params(2, 0, "C"));
  EXPECT_STREQ(o[1].key, "C") << "freed records are reused from 1 up";
  EXPECT_EQ(o[1].sequence, 0);
}

TEST(GlyphObjects, SafeEndsAndBounds) {
  auto r = MakeRenderer();
  // Exactly sized heap copies: reading past the terminator would trip ASan.
  for (const char* text : {"A\x82", "A#", "A\\", "\x82"}) {
    std::vector<char> heap(text, text + std::strlen(text) + 1);
    r->AddString(Params(0, 0, heap.data()));
  }
  // The four strings make seven objects: A and the lone lead byte, A and '#', A and the backslash,
  // then the lead byte again.
  EXPECT_STREQ(r->objects[2].key, "\x82");
  EXPECT_STREQ(r->objects[4].key, "#");
  r->AddString(Params(-1, 0, "A"));
  r->AddString(Params(32, 0, "A"));
  r->AddString(Params(0, 0, nullptr));
  // Object 8 would be the next one used, so an empty key shows that the bad groups and the null
  // text added nothing.
  EXPECT_EQ(r->objects[8].key[0], 0);
  EXPECT_EQ(r->FreeGroup(99, 0), 0);
  EXPECT_EQ(r->DrawTextWindow(0), 0) << "no device";

  // Effect kinds past the table draw as plain text.
  r->AddString(Params(1, 0, "Z", 0xFFF0 | 15));
  const CharObject& z = r->objects[8];
  EXPECT_STREQ(z.key, "Z");
  EXPECT_EQ(z.phase, 1);
  // The low four bits of 0xFFFF still count although the effect is unknown, so the box layer is
  // shown.
  EXPECT_EQ(z.layerFlags[4] & 0x80000000u, 0u);
  EXPECT_GT(r->RunCharEffects(), 0);
}

TEST(GlyphObjects, FullTableOverwrites) {
  // Four objects in total, numbered 0 to 3.
  auto r = MakeRenderer(4);
  r->AddString(Params(0, 0, "abcde"));
  EXPECT_STREQ(r->objects[1].key, "a");
  EXPECT_STREQ(r->objects[2].key, "b");
  EXPECT_STREQ(r->objects[3].key, "c");
  EXPECT_STREQ(r->objects[0].key, "e") << "d went to 0 and was overwritten by e";
  r->AddString(Params(0, 0, "f"));
  EXPECT_STREQ(r->objects[0].key, "f") << "everything in use: object 0";
}

TEST(GlyphObjects, RerenderRefreshesReplacedCells) {
  auto r = MakeRenderer();
  r->AddString(Params(0, 0, "A"));
  r->AddString(Params(1, 0, "B"));
  // Push both glyphs out of the cache with 1024 other characters.
  char k[3] = {};
  // A and B hold two of the 1024 cells. The first 1022 keys take the unused ones and the last two
  // replace A and B, whose objects now point at foreign glyphs.
  for (int i = 0; i < 1024; ++i) {
    k[0] = static_cast<char>(0x88 + i / 64);
    k[1] = static_cast<char>(0x40 + i % 64);
    r->RenderGlyph(nullptr, nullptr, k, 0, 0);
  }
  EXPECT_EQ(r->RerenderGroup(1), 1);
  float u0, v0, u1, v1;
  int w, cell;
  // RerenderGroup has just put B back in the cache, so this hit reports the cell it chose, and the
  // object's coordinates must match that cell.
  r->RenderGlyph(&w, &cell, "B", 0, 0);
  r->CellTextureCoordinates(cell, w, &u0, &v0, &u1, &v1);
  EXPECT_EQ(r->objects[2].u0, u0);
  EXPECT_EQ(r->objects[2].v0, v0);
  EXPECT_EQ(r->RerenderAll(), 2);
  EXPECT_EQ(r->RerenderForCell(nullptr), 0) << "no window lookup installed";
}

}  // namespace
