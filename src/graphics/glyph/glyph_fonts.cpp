// Font slots: the faces their name patterns choose, and the fonts made from
// them.
#include <cstring>
#include <new>

#include "graphics/glyph/glyph.h"
#include "graphics/glyph/glyph_internal.h"

namespace {

// One code unit: a double-byte character as lead × 256 + trail, else a byte.
unsigned NextUnit(const char*& p) {
  unsigned char c = static_cast<unsigned char>(*p);
  if (c == 0) return 0;
  ++p;
  if (IsGlyphLeadByte(c) && *p != 0) {
    unsigned t = static_cast<unsigned char>(*p++);
    return c << 8 | t;
  }
  return c;
}

}  // namespace

int MatchWildcard(const char* name, const char* pattern) {
  if (!name) name = "";
  if (!pattern) pattern = "";
  // Greedy walk with one point to come back to, the last '*': the star first
  // takes nothing and one more character after each mismatch, which finds a
  // match whenever any split of the name gives one.
  const char* n = name;
  const char* p = pattern;
  const char* starP = nullptr;
  const char* starN = nullptr;
  int difference = 0;  // of the first unequal code units
  for (;;) {
    bool matched = false;
    if (*p == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    if (*p == 0) {
      if (*n == 0) return 0;
      const char* t = n;
      if (difference == 0) difference = static_cast<int>(NextUnit(t));
    } else if (*p == '?') {
      ++p;
      if (*n != 0) NextUnit(n);  // at the end of the name it matches nothing
      continue;
    } else {
      const char* q = p;
      if (*q == '\\' && q[1] != 0) ++q;
      unsigned pu = NextUnit(q);
      const char* t = n;
      unsigned nu = NextUnit(t);
      if (nu == pu) {
        n = t;
        p = q;
        matched = true;
      } else if (difference == 0) {
        difference = static_cast<int>(nu) - static_cast<int>(pu);
      }
    }
    if (matched) continue;
    if (!starP || *starN == 0) return difference != 0 ? difference : -1;
    NextUnit(starN);
    n = starN;
    p = starP;
  }
}

namespace {

bool MatchesNone(const char* name, const char (&patterns)[kFontPatternCount][kFontPatternSize]) {
  for (int i = 0; i < kFontPatternCount && patterns[i][0]; ++i)
    if (MatchWildcard(name, patterns[i]) == 0) return false;
  return true;
}

}  // namespace

void GlyphTextRenderer::LoadFonts() {
  delete[] faceList;
  faceList = nullptr;
  faceCount = 0;
  int total = font::EnumerateFaces(font::kShiftJisCharset, nullptr, 0);
  if (total > 0) {
    font::FaceEntry* all = new (std::nothrow) font::FaceEntry[total];
    faceList = new (std::nothrow) font::FaceEntry[total];
    if (all && faceList) {
      int got = font::EnumerateFaces(font::kShiftJisCharset, all, total);
      for (int i = 0; i < got && i < total; ++i) {
        const font::FaceEntry& f = all[i];
        if (f.trueType && f.charSet >= 128 && f.faceName[0] != '@' && (f.pitchAndFamily & font::kFixedPitch))
          faceList[faceCount++] = f;
      }
    }
    delete[] all;
  }

  for (uint32_t s = 0; s < fontSlotCount; ++s) {
    FontSlot& slot = fontSlots[s];
    if (slot.includePatterns[0][0] == 0) continue;
    font::DeleteFont(slot.font);
    slot.font = nullptr;
    // Fallbacks are followed until a slot's patterns find a face; every slot
    // is visited once at most, so a cycle ends.
    bool visited[64] = {};
    uint32_t current = s;
    const font::FaceEntry* found = nullptr;
    for (;;) {
      if (current < 64) visited[current] = true;
      const FontSlot& c = fontSlots[current];
      for (int i = 0; !found && i < kFontPatternCount && c.includePatterns[i][0]; ++i)
        for (uint32_t f = 0; f < faceCount; ++f)
          if (MatchWildcard(faceList[f].faceName, c.includePatterns[i]) == 0 &&
              MatchesNone(faceList[f].faceName, c.excludePatterns)) {
            found = &faceList[f];
            break;
          }
      for (uint32_t f = 0; !found && f < faceCount; ++f)
        if (MatchesNone(faceList[f].faceName, c.excludePatterns)) found = &faceList[f];
      if (found) break;
      int32_t next = c.fallbackSlot;
      if (next < 0 || static_cast<uint32_t>(next) >= fontSlotCount || next >= 64 || visited[next]) break;
      current = static_cast<uint32_t>(next);
    }
    if (!found) continue;
    slot.chosenSlot = static_cast<int32_t>(current);
    std::memset(slot.faceName, 0, sizeof slot.faceName);
    std::strncpy(slot.faceName, found->faceName, sizeof slot.faceName - 1);
    font::FontRequest request;
    request.height = static_cast<int>(cellHeight) * 4;
    request.weight = (slot.styleFlags & 1) ? 700 : 400;
    request.italic = (slot.styleFlags & 2) != 0;
    request.faceName = slot.faceName;
    slot.font = font::CreateFont(request);
    LoadSlotImageFont(*this, slot);
  }
}
