// The seven message palettes: normal text, options taken before and marked,
// and the dimmer replay set for back-log pages.
#include "script/textwin/textwin.h"

#include <cstring>

// Holds the packed colours that style indices are looked up in. InitTextPalettes fills the table
// and PaletteColour reads the palette that CurrentTextPalette selects, so until the fill has run
// every index except -1 gives 0.
uint32_t TextPalettes[kTextPaletteCount][kTextPaletteSize];
int32_t CurrentTextPalette = 0;

namespace {
constexpr uint32_t kNormal[18] = {0xFF000000, 0xFFA00000, 0xFFC8A000, 0xFF007000, 0xFF000060, 0xFFFF20A0,
                                  0xFF8C3CA0, 0xFF28FFFF, 0xFF0000FF, 0xFFE050FF, 0xFFFF90F0, 0xFFFF0000,
                                  0xFFFFA000, 0xFFFFFF00, 0xFF00F800, 0xFFFFFFFF, 0xFF808080, 0xFF404040};
constexpr uint32_t kReplay[18] = {0xFF000000, 0xFF780000, 0xFFA07800, 0xFF004800, 0xFF000038, 0xFFD80078,
                                  0xFF641478, 0xFF14D8D8, 0xFF0000D8, 0xFFB832D8, 0xFFD868C8, 0xFFD80000,
                                  0xFF882800, 0xFFD8D800, 0xFF00D800, 0xFFD8D8D8, 0xFF585858, 0xFF181818};
}  // namespace

void InitTextPalettes() {
  std::memset(TextPalettes, 0, sizeof TextPalettes);
  // Palettes 0 to 2 start from the normal set and 3 to 6 from the replay set. Entries 18 to 255
  // stay zero.
  for (int p = 0; p < kTextPaletteCount; ++p)
    std::memcpy(TextPalettes[p], p < 3 ? kNormal : kReplay, sizeof kNormal);
  // Entry 12 is overridden after the copy, which would otherwise overwrite it.
  TextPalettes[1][12] = 0xFF882800;
  TextPalettes[2][12] = 0xFFFF90F0;
  TextPalettes[4][12] = 0xFFEC8C00;
  TextPalettes[6][12] = 0xFFEC8C00;
  CurrentTextPalette = 0;
}

uint32_t PaletteColour(int32_t index, bool glyphLayer) {
  if (index == -1) return glyphLayer ? 0xFFFFFFFFu : 0u;
  // A selector outside the table falls back to palette 0.
  int p = CurrentTextPalette >= 0 && CurrentTextPalette < kTextPaletteCount ? CurrentTextPalette : 0;
  if (index < 0 || index >= kTextPaletteSize) return 0;
  return TextPalettes[p][index];
}
