/*
 * Runs the software blits over small surfaces and reads single pixels or rows back. Pictures are
 * mostly filled with values that encode their own position, so a pixel copied from the wrong place
 * shows up as a wrong number. The fixture makes one cell current, and the Blit and Scaled helpers
 * read its colour key at the moment of the call, so a test sets the key, tone strength or flags
 * before it blits. Background fills that must survive show where nothing was written.
 */
#include "graphics_fixture.h"

namespace {

struct SoftwareBlits : GraphicsWorld {
  CellDrawParams* cell = nullptr;
  // The flag is added to whatever NewCell put in the cell. Without it source alpha would blend,
  // and pictures from Index have a zero top byte for small values.
  void SetUp() override {
    GraphicsWorld::SetUp();
    cell = &NewCell(0);
    CurrentDrawCell = cell;
    cell->flags |= CellFlagConstAlpha;  // plain copies unless a test says otherwise
  }
  // CurrentDrawCell is a global, so it is cleared here to keep this test's cell from being current
  // in the next one.
  void TearDown() override {
    CurrentDrawCell = nullptr;
    GraphicsWorld::TearDown();
  }
  // The rectangles come in by value and their addresses are passed on, so tests can write them as
  // braces and no change the blit makes to them reaches the test.
  int32_t Blit(int32_t dst, RECT d, const RECT* clip, int32_t src, RECT s, const RECT* bounds,
               const int32_t* tone = nullptr) {
    return BlitSoftware(dst, &d, clip, nullptr, src, &s, bounds, nullptr, 0, 0, 0, nullptr, tone, 0,
                        cell->colourKey);
  }
  int32_t Scaled(int32_t dst, RECT d, const RECT* clip, int32_t src, RECT s) {
    return BlitSoftwareScaled(dst, &d, clip, nullptr, src, &s, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0,
                              cell->colourKey);
  }
};

// Distinct while x stays below 1000: column 7 of row 3 is 3007. The widest picture here is 1000
// columns, so x ends at 999.
uint32_t Index(int32_t x, int32_t y) { return uint32_t(y * 1000 + x); }

TEST_F(SoftwareBlits, ClipsToTheSourceBoundsThenToTheClip) {
  MakeSlot(1, 10, 10, Index);
  MakeSolid(2, 20, 20, 0xEEEEEEEE);
  const RECT bounds{0, 0, 10, 10}, clip{6, 0, 20, 20};
  // Source starting 2 pixels above and left of the picture: the destination
  // moves in by 2; then the clip cuts its left edge at 6.
  EXPECT_EQ(Blit(2, {3, 3, 0, 0}, &clip, 1, {-2, -2, 8, 8}, &bounds), 1);
  // Source column 0 belongs at 3 + 2 = 5, which the clip at 6 cuts off, so column 6 shows source
  // column 1. The source ends before 8, which puts the last written pixel at 12.
  EXPECT_EQ(Pixel(2, 5, 5), 0xEEEEEEEEu);
  EXPECT_EQ(Pixel(2, 6, 5), Index(1, 0));
  EXPECT_EQ(Pixel(2, 12, 12), Index(7, 7));
  EXPECT_EQ(Pixel(2, 13, 13), 0xEEEEEEEEu);
  // The destination's own right and bottom do not matter.
  EXPECT_EQ(Blit(2, {0, 0, 1, 1}, nullptr, 1, {0, 0, 4, 1}, &bounds), 1);
  // Four pixels arrive although the destination rectangle is one wide: the source rectangle sets
  // the size of a 1:1 blit.
  EXPECT_EQ(Row(2, 0, 0, 5), (std::vector<uint32_t>{0, 1, 2, 3, 0xEEEEEEEE}));
}

TEST_F(SoftwareBlits, NeverReadsOrWritesOutsideEitherSurface) {
  MakeSlot(1, 10, 10, Index);
  MakeSolid(2, 8, 8, 0);
  // No bounds and no clip (as BlitSurfaceRect calls it), rectangles far off.
  EXPECT_EQ(Blit(2, {-3, 5, 0, 0}, nullptr, 1, {5, 5, 400, 400}, nullptr), 1);
  // Moving the left edge from -3 to 0 moves the source from 5 to 8. Source columns 8 and 9 are the
  // last, so column 2 stays 0.
  EXPECT_EQ(Pixel(2, 0, 5), Index(8, 5));
  EXPECT_EQ(Pixel(2, 1, 7), Index(9, 7));
  EXPECT_EQ(Pixel(2, 2, 5), 0u);
  // Adding the width of 10 to this left edge would overflow 32 bits; the call must still report 1.
  EXPECT_EQ(Blit(2, {INT32_MAX - 2, 0, 0, 0}, nullptr, 1, {0, 0, 10, 10}, nullptr), 1);
  EXPECT_EQ(Scaled(2, {-50, -50, 150, 150}, nullptr, 1, {-20, -20, 40, 40}), 1);
}

TEST_F(SoftwareBlits, ResultsForMissingAndEmpty) {
  MakeSolid(1, 4, 4, 1);
  // The result is 0 when a slot is missing, here first the destination and then the source, and 1
  // when there is simply nothing to draw.
  EXPECT_EQ(Blit(2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 4, 4}, nullptr), 0);
  EXPECT_EQ(Blit(1, {0, 0, 0, 0}, nullptr, 3, {0, 0, 4, 4}, nullptr), 0);
  EXPECT_EQ(Scaled(2, {0, 0, 4, 4}, nullptr, 1, {0, 0, 4, 4}), 0);
  // Slot 2 does not exist here either, so the 1 shows that an empty destination is noticed before
  // the slot is looked up.
  EXPECT_EQ(Scaled(2, {4, 0, 4, 4}, nullptr, 1, {0, 0, 4, 4}), 1);  // empty destination
  // A mirrored source handed to the 1:1 blit is an inverted rectangle.
  EXPECT_EQ(Blit(1, {0, 0, 0, 0}, nullptr, 1, {3, 0, -1, 4}, nullptr), 1);
  const RECT away{100, 100, 200, 200};
  EXPECT_EQ(Blit(2, {0, 0, 0, 0}, &away, 1, {0, 0, 4, 4}, nullptr), 1);  // clipped before the slot test
  MakePlainSlot(5, 4, 4, FormatA4R4G4B4);  // a 16-bit surface registered from outside
  EXPECT_EQ(Blit(5, {0, 0, 0, 0}, nullptr, 1, {0, 0, 4, 4}, nullptr), 0);  // 2-byte pixels are refused
}

TEST_F(SoftwareBlits, ScaledAndMirroredSequences) {
  MakeSlot(1, 100, 2, Index);
  // Slot 2 is refilled for each run, so pixels of an earlier, wider run cannot pass for this
  // one's.
  auto sequence = [&](RECT s, int32_t w) {
    MakeSolid(2, 256, 2, 0xEEEEEEEE);
    EXPECT_EQ(Scaled(2, {0, 0, w, 1}, nullptr, 1, s), 1);
    return Row(2, 0, 0, w);
  };
  std::vector<uint32_t> half, twice, mirrored, mirroredTwice;
  for (int i = 0; i < 50; ++i) half.push_back(Index(2 * i, 0));
  for (int i = 0; i < 200; ++i) twice.push_back(Index(i / 2, 0));
  for (int i = 0; i < 100; ++i) mirrored.push_back(Index(99 - i, 0));
  for (int i = 0; i < 200; ++i) mirroredTwice.push_back(Index(99 - i / 2, 0));
  EXPECT_EQ(sequence({0, 0, 100, 1}, 50), half);
  EXPECT_EQ(sequence({0, 0, 100, 1}, 200), twice);
  // The right edge is exclusive in a mirrored rectangle too: 99 to -1 is 100 columns, read from 99
  // down to 0.
  EXPECT_EQ(sequence({99, 0, -1, 1}, 100), mirrored);
  EXPECT_EQ(sequence({99, 0, -1, 1}, 200), mirroredTwice);
  // A mirrored row axis takes the rows from the bottom.
  MakeSolid(2, 256, 2, 0);
  EXPECT_EQ(Scaled(2, {0, 0, 3, 2}, nullptr, 1, {0, 1, 3, -1}), 1);
  EXPECT_EQ(Row(2, 0, 0, 3), (std::vector<uint32_t>{Index(0, 1), Index(1, 1), Index(2, 1)}));
  EXPECT_EQ(Row(2, 1, 0, 3), (std::vector<uint32_t>{0, 1, 2}));
}

TEST_F(SoftwareBlits, WideScaledRowsKeepTheirColumnsAcrossBands) {
  MakeSlot(1, 1000, 2, Index);
  MakeSolid(2, 3000, 3, 0);
  // 1000 columns onto 2999 (past the blit's band of columns), clipped at 7 on
  // the left, mirrored rows.
  const RECT clip{7, 0, 3000, 3};
  EXPECT_EQ(Scaled(2, {0, 0, 2999, 2}, &clip, 1, {0, 1, 1000, -1}), 1);
  // The source step in 16.16 fixed point, rounded down to 21852. Column 1024 gives 1024 * 21852 >>
  // 16 = 341, and column 2998 gives 999, the last source column.
  const int64_t num = (int64_t{1000} << 16) / 2999;
  // The columns lie at both ends and on either side of 1024 and 2048, where a step restarted or
  // rounded anew would show.
  for (int32_t x : {7, 1023, 1024, 1025, 2047, 2048, 2998}) {
    const int32_t sx = static_cast<int32_t>((x * num) >> 16);
    EXPECT_EQ(Pixel(2, x, 0), Index(sx, 1)) << x;
    EXPECT_EQ(Pixel(2, x, 1), Index(sx, 0)) << x;
  }
  EXPECT_EQ(Pixel(2, 6, 0), 0u);
  EXPECT_EQ(Pixel(2, 100, 2), 0u);
}

TEST_F(SoftwareBlits, ScaledClipSkipsWritesButKeepsStepping) {
  MakeSlot(1, 100, 100, Index);
  MakeSolid(2, 100, 100, 0xEEEEEEEE);
  const RECT clip{10, 5, 30, 8};
  EXPECT_EQ(Scaled(2, {0, 0, 50, 50}, &clip, 1, {0, 0, 100, 100}), 1);
  EXPECT_EQ(Pixel(2, 9, 5), 0xEEEEEEEEu);
  // The step is 2 in both directions, so (10, 5) reads (20, 10). A blit that began its stepping at
  // the clip edge would read (0, 0) here.
  EXPECT_EQ(Pixel(2, 10, 5), Index(20, 10));
  EXPECT_EQ(Pixel(2, 29, 7), Index(58, 14));
  EXPECT_EQ(Pixel(2, 30, 7), 0xEEEEEEEEu);
  EXPECT_EQ(Pixel(2, 10, 8), 0xEEEEEEEEu);
}

TEST_F(SoftwareBlits, ScaledSourcePastThePictureIsNotRead) {
  MakeSlot(1, 100, 1, Index);
  MakeSolid(2, 100, 1, 0xEEEEEEEE);
  // Columns 90..189 of a 100-wide picture: only the first ten exist.
  EXPECT_EQ(Scaled(2, {0, 0, 100, 1}, nullptr, 1, {90, 0, 190, 1}), 1);
  EXPECT_EQ(Pixel(2, 9, 0), Index(99, 0));
  EXPECT_EQ(Pixel(2, 10, 0), 0xEEEEEEEEu);
  // Mirrored from column 5 down past column 0.
  MakeSolid(2, 100, 1, 0xEEEEEEEE);
  EXPECT_EQ(Scaled(2, {0, 0, 20, 1}, nullptr, 1, {5, 0, -15, 1}), 1);
  // Six columns, 5 down to 0, exist; the seventh would be column -1 and leaves the background.
  EXPECT_EQ(Row(2, 0, 0, 7), (std::vector<uint32_t>{5, 4, 3, 2, 1, 0, 0xEEEEEEEE}));
}

TEST_F(SoftwareBlits, KeyToneAndBlendComeFromTheCell) {
  MakeSlot(1, 4, 1, [](int32_t x, int32_t) { return x == 1 ? 0x00FF00FFu : 0x80102030u; });
  MakeSolid(2, 4, 1, 0x11111111);
  cell->colourKey = 0x00FF00FF;
  cell->toneStrength = 0;
  const int32_t tone[4] = {0, 0, 255, 0};
  EXPECT_EQ(Blit(2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 4, 1}, nullptr, tone), 1);
  // At strength 0 the tone replaces the colour entirely, with tone[2] landing in red, while alpha
  // 0x80 is kept. The key is compared with the untoned source, so pixel 1 stays as it was.
  EXPECT_EQ(Row(2, 0, 0, 4), (std::vector<uint32_t>{0x80FF0000, 0x11111111, 0x80FF0000, 0x80FF0000}));
  // Per-pixel alpha at 0x80 over the same destination, now unkeyed.
  cell->colourKey = 0x00FFFFFF;
  cell->toneStrength = 255;
  // Now source alpha counts: 0x10, 0x20 and 0x30 at 0x80 over zero are halved to 0x08, 0x10 and
  // 0x18, and alpha itself comes out as 0x40.
  cell->flags &= ~CellFlagConstAlpha;
  MakeSolid(2, 4, 1, 0x00000000);
  EXPECT_EQ(Blit(2, {0, 0, 0, 0}, nullptr, 1, {0, 0, 1, 1}, nullptr), 1);
  EXPECT_EQ(Pixel(2, 0, 0), 0x40081018u);
}

TEST_F(SoftwareBlits, ASurfaceDrawnOntoItselfSmearsInOrder) {
  MakeSlot(1, 4, 1, [](int32_t x, int32_t) { return uint32_t(x + 1); });
  EXPECT_EQ(Blit(1, {1, 0, 0, 0}, nullptr, 1, {0, 0, 3, 1}, nullptr), 1);
  // Copying left to right, each write is the next read, so the first 1 spreads along the row. A
  // copy that buffered the row would give 1, 1, 2, 3.
  EXPECT_EQ(Row(1, 0, 0, 4), (std::vector<uint32_t>{1, 1, 1, 1}));
  MakeSlot(1, 8, 1, [](int32_t x, int32_t) { return uint32_t(x + 1); });
  EXPECT_EQ(Scaled(1, {1, 0, 8, 1}, nullptr, 1, {0, 0, 7, 1}), 1);
  EXPECT_EQ(Row(1, 0, 0, 8), (std::vector<uint32_t>(8, 1)));
}

TEST_F(SoftwareBlits, BlitSurfaceRectIsAKeyedPlainCopy) {
  // The fixture's cell is taken away, so key and copy mode must come from the call alone. The
  // source comes first in BlitSurfaceRect, unlike in the helpers above.
  CurrentDrawCell = nullptr;
  MakeSlot(1, 3, 1, [](int32_t x, int32_t) { return x == 1 ? 0x00FF00FFu : 0x00000005u; });
  MakeSolid(2, 3, 1, 0x77777777);
  const RECT s{0, 0, 3, 1}, d{0, 0, 3, 1};
  EXPECT_EQ(BlitSurfaceRect(1, &s, 2, &d, 0x00FF00FF), 1);
  // Source alpha 0 still copies: no per-pixel alpha without a cell.
  EXPECT_EQ(Row(2, 0, 0, 3), (std::vector<uint32_t>{5, 0x77777777, 5}));
  // No pixel has this key, so the middle one, skipped before, is now written.
  EXPECT_EQ(BlitSurfaceRect(1, &s, 2, &d, 0x00FFFFFF), 1);
  EXPECT_EQ(Pixel(2, 1, 0), 0x00FF00FFu);
  EXPECT_EQ(BlitSurfaceRect(1, nullptr, 2, &d, 0), 0);
}

}  // namespace
