// PartsBuilt's frame drawn into a real surface: each cell shows its part.
#include "graphics/graphics_fixture.h"
#include "script/display/display.h"

namespace {

using PartsDraw = GraphicsWorld;

TEST_F(PartsDraw, CellsCopyTheirParts) {
  // Sixteen 4 x 4 parts side by side, part i filled with i + 1.
  MakeSlot(2, 64, 4, [](int32_t x, int32_t) { return 0xFF000000u | static_cast<uint32_t>(x / 4 + 1); });
  MakeSolid(3, 32, 32, 0xFF000000u);
  // One middle column and one middle row: 4 x 4 cells.
  EXPECT_EQ(DrawPartsFrame(3, 2, 1, 2, 0, 0, 4, 4, 0xFFFF, 1, 1), 16);
  const int expected[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}, {12, 13, 14, 15}};
  for (int r = 0; r < 4; ++r)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(Pixel(3, 2 + 4 * j + 1, 1 + 4 * r + 2) & 0xFFFFFF, static_cast<uint32_t>(expected[r][j] + 1))
          << r << "," << j;
  EXPECT_EQ(Pixel(3, 1, 1) & 0xFFFFFF, 0u);  // left of the frame: untouched
  // No parts surface: nothing.
  EXPECT_EQ(DrawPartsFrame(3, 0, 0, 9, 0, 0, 4, 4, 0xFFFF, 1, 1), 0);
}

}  // namespace
