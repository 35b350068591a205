/*
 * Checks what DrawCell works out for a cell before any pixel is touched: the operation number,
 * rectangles, clip, weights, tone offsets and effect parameters. The fixture swaps the software
 * raster table for recorders that write their arguments to one global; a test sets up cell 10,
 * calls DrawCell and reads that global. It keeps the previous call's values, so a test that
 * expects no call must first put the operation back to -1. The last test stands apart and checks
 * the fixed-point steps.
 */
#include <array>
#include <limits>
#include <utility>

#include "graphics_fixture.h"

namespace {

// What the last raster-op call was handed.
struct Call {
  // Table indexes start at 0, so -1 means that no op was called.
  int32_t op = -1;
  int32_t dst, src, extra;
  RECT d, clip, s;
  bool hasBounds;
  RECT bounds;
  std::array<int32_t, 4> dstW, srcW, tone;
  // The pointer alone is kept, so a test reads what the parameters hold at that moment, not at the
  // call.
  const int32_t* params;
  uint32_t key;
  CellDrawParams* current;
};
Call last;

// An op is not told its own number, so each table entry gets its own instance with the index built
// in.
template <int Op>
int32_t Recorder(int32_t dst, const RECT* d, const RECT* clip, const int32_t* dw, int32_t src, const RECT* s,
                 const RECT* bounds, const int32_t* sw, int32_t extra, int32_t, int32_t, const int32_t* params,
                 const int32_t* tone, int32_t, uint32_t key) {
  last.op = Op;
  last.dst = dst;
  last.src = src;
  last.extra = extra;
  last.d = *d;
  last.clip = *clip;
  last.s = *s;
  last.hasBounds = bounds != nullptr;
  // Without bounds the rectangle of an earlier call stays here; look at hasBounds first.
  if (bounds) last.bounds = *bounds;
  for (int i = 0; i < 4; ++i) last.dstW[i] = dw[i], last.srcW[i] = sw[i], last.tone[i] = tone[i];
  last.params = params;
  last.key = key;
  // Has to be noted during the call: DrawCell leaves CurrentDrawCell null afterwards.
  last.current = CurrentDrawCell;
  return 1;
}

template <int... I>
void InstallRecorders(RasterOp* table, std::integer_sequence<int, I...>) {
  ((table[I] = &Recorder<I>), ...);
}

struct DrawCellCalls : GraphicsWorld {
  RasterOp saved[RasterOpCount];
  void SetUp() override {
    GraphicsWorld::SetUp();
    // The table is global, so its real entries are saved before the recorders go in and put back
    // in TearDown for the tests that follow.
    for (int i = 0; i < RasterOpCount; ++i) saved[i] = SoftwareRasterOpTable[i];
    InstallRecorders(SoftwareRasterOpTable, std::make_integer_sequence<int, RasterOpCount>{});
    MakeSolid(BackBufferSlot, 800, 600, 0);
    MakeSolid(3, 256, 256, 0);
    last = Call{};
  }
  void TearDown() override {
    for (int i = 0; i < RasterOpCount; ++i) SoftwareRasterOpTable[i] = saved[i];
    GraphicsWorld::TearDown();
  }
  static CellDrawParams& Cell() {
    CellDrawParams& c = NewCell(10);
    c.srcSurface = 3;
    c.visibleCount = 1;
    c.width = 100;
    c.height = 50;
    c.srcX = 20;
    c.srcY = 30;
    c.x = 400;
    c.y = 300;
    return c;
  }
};

// The numbers add up: 1 for keyed, 4 for toned, 6 for blended, 8 for scaled. Scaled, toned and
// keyed is 8 + 4 + 1 = 13; scaled alpha 255 is 8 + 6 = 14, though unscaled it drops to 0. Key
// 0x00FFFFFF counts as no key.
TEST_F(DrawCellCalls, OperationNumbers) {
  struct Row {
    const char* what;
    float sx, sy;
    int32_t mode, amount, tone;
    uint32_t key;
    int32_t op;
  } rows[] = {
      {"default", 1.0f, 1.0f, 0, 255, 255, 0x00FFFFFF, 0},
      {"keyed", 1.0f, 1.0f, 0, 255, 255, 0x00FF00FF, 1},
      {"toned", 1.0f, 1.0f, 0, 255, 128, 0x00FFFFFF, 4},
      {"toned keyed", 1.0f, 1.0f, 0, 255, 0, 0, 5},
      {"alpha 255 unscaled is a plain copy", 1.0f, 1.0f, 1, 255, 255, 0x00FFFFFF, 0},
      {"alpha 128", 1.0f, 1.0f, 1, 128, 255, 0x00FFFFFF, 6},
      {"alpha keyed", 1.0f, 1.0f, 1, 128, 255, 0, 7},
      {"add", 1.0f, 1.0f, 2, 1, 255, 0x00FFFFFF, 6},
      {"scale 1.0001 is scaled", 1.0f, 1.0001f, 0, 255, 255, 0x00FFFFFF, 8},
      {"scaled keyed", 2.0f, 2.0f, 0, 255, 255, 0, 9},
      {"scaled toned keyed", 2.0f, 2.0f, 0, 255, 3, 0, 13},
      {"alpha 255 scaled", 0.5f, 1.0f, 1, 255, 255, 0x00FFFFFF, 14},
      {"alpha 255 scaled keyed", 0.5f, 1.0f, 1, 300, 255, 0, 15},
  };
  for (const Row& r : rows) {
    CellDrawParams& c = Cell();
    c.scaleX = r.sx;
    c.scaleY = r.sy;
    c.blendMode = r.mode;
    c.blendAmount = r.amount;
    c.toneStrength = r.tone;
    c.colourKey = r.key;
    // Otherwise a row that drew nothing could pass on the number left by the row before.
    last.op = -1;
    DrawCell(BackBufferSlot, 10, nullptr);
    EXPECT_EQ(last.op, r.op) << r.what;
    EXPECT_EQ(last.current, &c) << r.what;
    EXPECT_EQ(last.key, r.key) << r.what;
  }
  EXPECT_EQ(CurrentDrawCell, nullptr);
}

TEST_F(DrawCellCalls, NothingIsDrawnForHiddenOrEmptyCells) {
  struct Row {
    int32_t visible, mode, amount;
  } rows[] = {{0, 0, 255}, {-1, 0, 255}, {1, 0, 0}, {1, 2, -3}, {1, 3, 0}};
  for (const Row& r : rows) {
    CellDrawParams& c = Cell();
    c.visibleCount = r.visible;
    c.blendMode = r.mode;
    c.blendAmount = r.amount;
    last.op = -1;
    DrawCell(BackBufferSlot, 10, nullptr);
    EXPECT_EQ(last.op, -1) << r.visible << " " << r.mode << " " << r.amount;
  }
  DrawCell(BackBufferSlot, 11, nullptr);  // no such cell
  DrawCell(BackBufferSlot, -1, nullptr);
  DrawCell(BackBufferSlot, 100000, nullptr);
  // A drawable cell again, so that only the free destination slot can stop the next call.
  Cell();
  DrawCell(7, 10, nullptr);  // free destination
  EXPECT_EQ(last.op, -1);
}

TEST_F(DrawCellCalls, RectanglesOfPlainScaledAndMirroredCells) {
  CellDrawParams& c = Cell();
  c.originX = 10;
  c.originY = 5;
  DrawCell(BackBufferSlot, 10, nullptr);
  // The origin is taken off the position: 400 - 10 = 390 and 300 - 5 = 295, then the size of 100 x
  // 50 is added.
  EXPECT_EQ((std::array{last.d.left, last.d.top, last.d.right, last.d.bottom}), (std::array{390, 295, 490, 345}));
  EXPECT_EQ((std::array{last.s.left, last.s.top, last.s.right, last.s.bottom}), (std::array{20, 30, 120, 80}));
  ASSERT_TRUE(last.hasBounds);
  EXPECT_EQ(last.bounds.right, 256);

  c.originX = 0;
  c.originY = 0;
  c.scaleX = -1.0f;
  DrawCell(BackBufferSlot, 10, nullptr);
  // Mirroring swaps the source edges: it runs from column 119 down to 20, with 19 as the excluded
  // end. The destination keeps its width of 100 but lies one pixel left of 300..400.
  EXPECT_EQ(last.d.left, 299);
  EXPECT_EQ(last.d.right, 399);
  EXPECT_EQ(last.s.left, 119);
  EXPECT_EQ(last.s.right, 19);

  c.scaleX = 1.5f;
  c.scaleY = 0.5f;
  c.originX = 3;
  DrawCell(BackBufferSlot, 10, nullptr);
  // The origin is scaled as well: 3 * 1.5 = 4.5, which moves the edge by 4 whole pixels.
  EXPECT_EQ(last.d.left, 400 - 4);
  EXPECT_EQ(last.d.right, 396 + 150);
  EXPECT_EQ(last.d.bottom - last.d.top, 25);

  // Scales a script can make absurd stay defined.
  c.scaleX = 1e30f;
  c.scaleY = -std::numeric_limits<float>::quiet_NaN();
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ(last.op & RasterOpScaled, RasterOpScaled);
}

TEST_F(DrawCellCalls, WeightsAndToneOffsets) {
  CellDrawParams& c = Cell();
  c.toneStrength = 128;
  c.toneColour = 0x00FF0000;  // R = 255
  DrawCell(BackBufferSlot, 10, nullptr);
  // Channels run blue, green, red, alpha. The tone adds what the texture gives up: 255 * (255 -
  // 128) / 255 = 127 in red, while the source keeps a weight of 128.
  EXPECT_EQ(last.tone, (std::array{0, 0, 127, 0}));
  EXPECT_EQ(last.srcW, (std::array{128, 128, 128, 0}));
  EXPECT_EQ(last.dstW, (std::array{0, 0, 0, 0}));

  c.toneStrength = 255;
  c.blendMode = 1;
  c.blendAmount = 100;
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ(last.srcW, (std::array{100, 100, 100, 100}));
  EXPECT_EQ(last.dstW, (std::array{155, 155, 155, 155}));
  EXPECT_EQ(last.tone, (std::array{0, 0, 0, 0}));

  c.blendMode = 3;
  c.toneStrength = 51;
  DrawCell(BackBufferSlot, 10, nullptr);
  // Mode 3 subtracts, so source weights are negative over a full destination. Tone scales the
  // colours, 100 * 51 / 255 = 20, but not the alpha weight of 100.
  EXPECT_EQ(last.srcW, (std::array{-20, -20, -20, -100}));
  EXPECT_EQ(last.dstW, (std::array{255, 255, 255, 255}));
}

TEST_F(DrawCellCalls, ClipsAndWorkFrameRedirection) {
  CellDrawParams& c = Cell();
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ((std::array{last.clip.left, last.clip.top, last.clip.right, last.clip.bottom}), (std::array{0, 0, 800, 600}));
  c.clipIndex = 1;
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ(last.clip.bottom, 480);
  const RECT callerClip{100, 500, 900, 700};
  DrawCell(BackBufferSlot, 10, &callerClip);
  // The clip is the overlap of the caller's, the table's and the surface's. Here top 500 lies
  // below bottom 480: an empty clip is still handed to the op as it is.
  EXPECT_EQ((std::array{last.clip.left, last.clip.top, last.clip.right, last.clip.bottom}), (std::array{100, 500, 800, 480}));
  c.clipIndex = 99;  // out of the table: no table clip
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ(last.clip.bottom, 600);
  c.clipIndex = -1;

  EXPECT_EQ(last.dst, BackBufferSlot);
  MakeSolid(SoftwareFrameSlots, 800, 600, 0);
  MakeSolid(SoftwareFrameSlots + 1, 800, 600, 0);
  c.srcSurface = BackBufferSlot;
  FrameSurfaceIndex = 0;
  DrawCell(BackBufferSlot, 10, nullptr);
  // Once the work frames exist they stand in for the back buffer, as destination and as source;
  // index 0 gives slot 1005 and index 1 gives 1004.
  EXPECT_EQ(last.dst, 1005);
  EXPECT_EQ(last.src, 1005);
  FrameSurfaceIndex = 1;
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ(last.dst, 1004);
  c.srcSurface = 500;  // free source: no bounds
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_FALSE(last.hasBounds);
}

TEST_F(DrawCellCalls, EffectsTakeTheirSlotAndStayInsideTheTable) {
  CellDrawParams& c = Cell();
  const int32_t slot = AllocEffectParamSlot(10);
  ASSERT_GT(slot, 0);
  OperateEffectParam(slot, 0, 1234, 0);
  OperateEffectParam(slot, 1, 77, 0);
  c.effect = 1 + 3;  // kind 3
  c.effectSlot = slot;
  c.colourKey = 0;
  c.scaleX = 2.0f;
  DrawCell(BackBufferSlot, 10, nullptr);
  // Effect ops start at 32, and kind 3 gives 35; the key and the scale set above do not alter the
  // number.
  EXPECT_EQ(last.op, 35);
  EXPECT_EQ(last.extra, 1234);
  ASSERT_NE(last.params, nullptr);
  // Parameter 0 travels as the extra argument, so the array handed over begins at parameter 1.
  EXPECT_EQ(last.params[0], 77);

  c.effect = 48;  // kind 47, the last entry
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ(last.op, 79);
  // 49 would be op 80, one past the end of the table.
  for (int32_t e : {49, 1000, -5}) {
    c.effect = e;
    DrawCell(BackBufferSlot, 10, nullptr);
    EXPECT_EQ(last.op, RasterOpScaled | RasterOpKeyed) << e;  // drawn as a plain cell
  }
  c.effect = 1;
  c.effectSlot = 0;  // no slot: zero parameters
  DrawCell(BackBufferSlot, 10, nullptr);
  EXPECT_EQ(last.op, 32);
  EXPECT_EQ(last.extra, 0);
  ASSERT_NE(last.params, nullptr);
  // Even without a slot an op may read this far and finds zeros, not a null pointer.
  EXPECT_EQ(last.params[17], 0);
  FreeEffectParamSlot(slot);
}

// The whole part is cut towards zero and carries the sign; the fraction is that of the magnitude
// in 1/65536, rounded up. So -1.5 gives -1 and 32768. A denominator of 0 or less gives a record of
// zeros.
TEST(FixedStep, Examples) {
  struct Row {
    int32_t num, den;
    std::array<int32_t, 4> out;
  } rows[] = {
      {-3 * 65536 / 2, 65536, {-1, -1, 32768, 0}},
      {5, 0, {0, 0, 0, 0}},
      {0, 7, {0, 0, 0, 0}},
      {7, -1, {0, 0, 0, 0}},
      {7, 2, {1, 3, 32768, 0}},
      {1, 3, {1, 0, 21846, 0}},
      {INT32_MIN, 1, {-1, INT32_MIN, 0, 0}},
  };
  for (const Row& r : rows) {
    FixedStepRecord f;
    FixedStep(&f, r.num, r.den);
    EXPECT_EQ((std::array{f.sign, f.whole, f.fraction, f.accumulator}), r.out) << r.num << "/" << r.den;
  }
  FixedStepRecord f;
  FixedStep(&f, 1, 3);
  int32_t v = 0;
  for (int i = 0; i < 3; ++i) AdvanceFixedStep(&v, &f);
  // Rounding up matters here: 3 * 21846 = 65538 passes 65536 and carries into the whole, while 3 *
  // 21845 = 65535 would leave the value at 0.
  EXPECT_EQ(v, 1);
}

}  // namespace
