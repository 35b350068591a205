/*
 * Checks the corner colours of a colour quad, the layout and drawing of numbers, and the text
 * window operation, all without a device. The calculations are called directly with parameter
 * arrays. The drawing functions take their sprite from the global CurrentDrawCell, so a test sets
 * it before the call and clears it afterwards, as it does with the quad hook and the text
 * renderer. These pointers outlive a test and would otherwise refer to its dead locals.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/d3deffects/d3deffects.h"
#include "graphics/glyph/glyph.h"

namespace {

TEST(ColourQuad, CornerSelectorAndOwnAlpha) {
  const int32_t p[5] = {static_cast<int32_t>(0x11223344), static_cast<int32_t>(0x22334455),
                        static_cast<int32_t>(0x33445566), static_cast<int32_t>(0x80556677),
                        static_cast<int32_t>(0x83020100)};
  uint32_t d[4];
  // The amount 128 replaces the alpha of the first three corners. The last selector byte, 0x83,
  // picks colour 3 and its high bit keeps that colour's own alpha, scaled by the amount: 128 * 128
  // / 255 = 64.
  ColourQuadDiffuse(p, 128, d);
  EXPECT_EQ(d[0], 0x80223344u);
  EXPECT_EQ(d[1], 0x80334455u);
  EXPECT_EQ(d[2], 0x80445566u);
  EXPECT_EQ(d[3], (0x80u * 128 / 255) << 24 | 0x556677u);  // 64
  // Amounts above 255 count as 255; the selector picks freely.
  const int32_t q[5] = {0x00000001, 0x00000002, static_cast<int32_t>(0xFF000003), 0x00000004, 0x02020380};
  // Selector bytes from the lowest: 0x80 is colour 0 with its own alpha, 3 is colour 3, and 2 is
  // used twice.
  ColourQuadDiffuse(q, 1000, d);
  EXPECT_EQ(d[0], 0x00000001u);  // own alpha 0
  EXPECT_EQ(d[1], 0xFF000004u);
  EXPECT_EQ(d[2], 0xFF000003u);
  EXPECT_EQ(d[3], 0xFF000003u);
}

struct NumberCase {
  // In order: field width, sign mode, sign before the fill, alignment, fill cell (-1 for none),
  // step between cells, and the value. Cells 0 to 9 are digits, 10 is the minus and 11 the plus.
  int32_t p[7];
  std::vector<int32_t> leftToRight;
  // Position of the leftmost cell. With alignment 0 it is -(cells - 1) * step, so three cells at
  // step 20 start at -40; alignment 1 halves that and 2 gives 0.
  float startX;
};

TEST(Numbers, Layouts) {
  const NumberCase cases[] = {
      {{5, 0, 0, 0, -1, 20, 123}, {1, 2, 3}, -40},
      {{4, 0, 1, 0, 12, 20, -7}, {10, 12, 12, 7}, -60},
      {{3, 0, 0, 0, -1, 20, 123456}, {4, 5, 6}, -40},
      {{5, 0, 0, 1, -1, 20, 123}, {1, 2, 3}, -20},
      {{5, 0, 0, 2, -1, 20, 123}, {1, 2, 3}, 0},
      {{4, 0, 0, 0, 12, 10, -7}, {12, 12, 10, 7}, -30},      // sign beside the digits, then fill
      {{4, -1, 0, 0, -1, 10, -7}, {7}, 0},                   // never a minus
      {{4, 1, 0, 0, -1, 10, 0}, {0}, 0},                     // no plus for zero
      {{4, 2, 0, 0, -1, 10, 0}, {11, 0}, -10},               // a plus always
      {{2, 0, 1, 0, 12, 10, -123}, {2, 3}, -10},             // the sign goes with the dropped digits
      {{0, 0, 0, 0, -1, 10, 5}, {}, 10},
      {{40, 0, 0, 2, 0, 1, 1}, std::vector<int32_t>(16, 0), 0},  // field bounded to 16 cells
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.p[6]);
    const NumberLayout l = LayoutNumber(c.p);
    std::vector<int32_t> got;
    // The layout stores the units digit first, so it is read backwards to compare in reading
    // order.
    for (int i = l.count - 1; i >= 0; --i) got.push_back(l.cells[i]);
    // The oversized field is checked by its count and its two ends only: the digit 1 last, zero
    // fill in front.
    if (c.p[0] == 40) {
      ASSERT_EQ(l.count, 16);
      EXPECT_EQ(got.back(), 1);
      EXPECT_EQ(got.front(), 0);
    } else {
      EXPECT_EQ(got, c.leftToRight);
      EXPECT_FLOAT_EQ(l.startX, c.startX);
    }
  }
}

struct Quad {
  int32_t srcX, originX;
};
std::vector<Quad> Quads;
// Notes the sprite's fields during the call, because DrawNumberQuads changes them for each cell
// and restores them before it returns.
int32_t RecordQuad(int32_t, const RECT*, const RECT*, const int32_t*, int32_t, const RECT*, const RECT*,
                   const int32_t*, int32_t, int32_t, int32_t, const int32_t*, const int32_t*, int32_t, uint32_t) {
  Quads.push_back({CurrentDrawCell->srcX, CurrentDrawCell->originX});
  return 1;
}

TEST(Numbers, OneSpriteQuadPerCellThenTheSpriteIsPutBack) {
  CellDrawParams cell;
  SetCellDrawDefaults(&cell);
  cell.srcX = 100;
  cell.width = 16;
  cell.originX = 3;
  const int32_t p[18] = {5, 0, 0, 0, -1, 20, 123};
  Quads.clear();
  NumberCellQuadOp = RecordQuad;
  CurrentDrawCell = nullptr;
  // Without a sprite nothing may be drawn. The count of three below covers this call too, so a
  // quad recorded here would show.
  EXPECT_EQ(DrawNumberQuads(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, p, nullptr, 0, 0), 0);
  CurrentDrawCell = &cell;
  EXPECT_EQ(DrawNumberQuads(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, p, nullptr, 0, 0), 1);
  CurrentDrawCell = nullptr;
  NumberCellQuadOp = nullptr;
  ASSERT_EQ(Quads.size(), 3u);
  // Digit 1 leftmost at -40, then 2 at -20, 3 at the sprite's position.
  EXPECT_EQ(Quads[0].srcX, 116);
  // A cell moves left by a larger origin: 3 + 40 = 43. Its picture lies digit * width further
  // along the source, 100 + 1 * 16 = 116.
  EXPECT_EQ(Quads[0].originX, 43);
  EXPECT_EQ(Quads[1].srcX, 132);
  EXPECT_EQ(Quads[1].originX, 23);
  EXPECT_EQ(Quads[2].srcX, 148);
  EXPECT_EQ(Quads[2].originX, 3);
  EXPECT_EQ(cell.srcX, 100);
  EXPECT_EQ(cell.originX, 3);
}

TEST(TextWindowOp, NeedsACellAndTheRendererAndIsInstalled) {
  CellDrawParams cell;
  SetCellDrawDefaults(&cell);
  auto call = [] {
    return DrawBoundTextWindow(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, nullptr,
                               nullptr, 0, 0);
  };
  CurrentDrawCell = &cell;
  TheGlyphTextRenderer = nullptr;
  EXPECT_EQ(call(), 0);
  GlyphTextRenderer r(64, 64, 16, 16, 1, 1, "", 4, 8);
  // The renderer is a local, so the global pointer has to be cleared before the test ends.
  TheGlyphTextRenderer = &r;
  EXPECT_EQ(call(), 1);  // no device: the renderer draws nothing
  CurrentDrawCell = nullptr;
  EXPECT_EQ(call(), 0);
  TheGlyphTextRenderer = nullptr;

  InstallDirect3DEffectOps();
  EXPECT_EQ(Direct3DRasterOpTable[EffectOpBase + 0], DrawColourQuad);
  EXPECT_EQ(Direct3DRasterOpTable[EffectOpBase + 29], DrawNumberQuads);
  EXPECT_EQ(Direct3DRasterOpTable[EffectOpBase + 30], DrawBoundTextWindow);
}

}  // namespace
