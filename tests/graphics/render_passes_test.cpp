#include <algorithm>
#include <cstring>
#include <random>

#include "graphics_fixture.h"
#include "raster/lanes/lanes.h"

namespace {

struct RenderPasses : GraphicsWorld {
  void SetUp() override {
    GraphicsWorld::SetUp();
    FullRedrawFlag = 0;
    NoDrawValue = 0;
    FrameDrawnLatch = 0;
  }
  void TearDown() override {
    FullRedrawFlag = 0;
    NoDrawValue = 0;
    GraphicsWorld::TearDown();
  }
  static std::vector<int32_t> DrawnIds() {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < RenderList.count; ++i) ids.push_back(RenderList.cellId[RenderList.order[i]]);
    return ids;
  }
  // Draws the sprites of the composite test into fresh slots and checks the
  // presented frame.
  void PresentComposite();
  static void MakeFrames(uint32_t shown, uint32_t other) {
    MakeSolid(BackBufferSlot, 40, 30, 0);
    ASSERT_TRUE(CreateSurfaceSlot(SoftwareFrameSlots, 40, 30, SurfacePlain | SurfaceSystemMem));
    ASSERT_TRUE(CreateSurfaceSlot(SoftwareFrameSlots + 1, 40, 30, SurfacePlain | SurfaceSystemMem));
    FillSurfaceRect(SoftwareFrameSlots + FrameSurfaceIndex, nullptr, shown);
    FillSurfaceRect(SoftwareFrameSlots + 1 - FrameSurfaceIndex, nullptr, other);
  }
};

// Every visible cell, in the order of a stable sort by priority key
// (descending), depth (descending) and order key (ascending) over ascending ids.
TEST_F(RenderPasses, ListHoldsTheVisibleCellsInTheSpecifiedOrder) {
  std::mt19937 rng(5);
  for (int32_t count : {0, 1, 5, 6, 7, 50, 300, 1500}) {
    for (int i = 0; i < CellCount; ++i) exists[i] = false;
    for (int32_t id = 0; id < count; ++id) {
      if (rng() % 8 == 0) continue;  // a free id
      CellDrawParams& c = NewCell(id);
      c.visibleCount = static_cast<int32_t>(rng() % 3) - 1;
      c.flags = (rng() % 8) << 24 | ((rng() % 3 == 0) ? CellFlagPrioritySign : 0);
      if (rng() % 10 == 0) c.flags |= CellFlagNoPass;  // listed, drawn by neither pass
      c.z = static_cast<int32_t>(rng() % 5) - 2;
      c.orderKey = static_cast<int32_t>(rng() % 4);
    }
    if (count > 0) {  // one changed cell makes every visible 2D cell listed
      NewCell(count - 1).visibleCount = 1;
      cells[count - 1].changed = 1;
    }
    std::vector<int32_t> want;
    for (int32_t id = 0; id < count; ++id)
      if (exists[id] && cells[id].visibleCount > 0) want.push_back(id);
    auto key = [](int32_t id) {
      const CellDrawParams& c = cells[id];
      const int32_t p = static_cast<int32_t>((c.flags >> 24) & 7);
      return (c.flags & CellFlagPrioritySign) ? 2 * p : -2 * p;
    };
    std::stable_sort(want.begin(), want.end(), [&](int32_t a, int32_t b) {
      if (key(a) != key(b)) return key(a) > key(b);
      if (cells[a].z != cells[b].z) return cells[a].z < cells[b].z;  // depth = -z, larger first
      return cells[a].orderKey < cells[b].orderKey;
    });
    BuildRenderList();
    SortRenderList();
    EXPECT_EQ(DrawnIds(), want) << count << " cells";
  }
}

TEST_F(RenderPasses, PrioritiesAndTies) {
  // Cell 1: priority 3 (key -6) above cell 0 of priority 0; cell 2: priority 3
  // with the sign flag (key 6) below both; cells 3 and 4 tie on everything
  // but the order key, 5 and 6 on everything but the id.
  struct Row {
    int32_t id;
    uint32_t flags;
    int32_t orderKey;
  } rows[] = {{0, 0, 0}, {1, 3u << 24, 0}, {2, 3u << 24 | CellFlagPrioritySign, 0}, {4, 0, 1}, {3, 0, 2},
              {6, 0, 9}, {5, 0, 9}};
  for (const Row& r : rows) {
    CellDrawParams& c = NewCell(r.id);
    c.flags = r.flags;
    c.orderKey = r.orderKey;
    c.visibleCount = 1;
    c.changed = 1;
  }
  BuildRenderList();
  SortRenderList();
  EXPECT_EQ(DrawnIds(), (std::vector<int32_t>{2, 0, 4, 3, 5, 6, 1}));
}

TEST_F(RenderPasses, WhatIsListedAndCounted) {
  CellDrawParams& a = NewCell(1);
  a.visibleCount = 1;
  CellDrawParams& hidden = NewCell(2);
  hidden.visibleCount = 0;
  CellDrawParams& placed = NewCell(3);
  placed.visibleCount = 1;
  placed.flags |= CellFlag3D;
  CellDrawParams& owned = NewCell(4);
  owned.visibleCount = 1;
  owned.flags |= CellFlagNoPass;

  // Nothing changed: only the 3D cell is listed.
  BuildRenderList();
  EXPECT_EQ(DrawnIds(), (std::vector<int32_t>{3}));
  EXPECT_EQ(CountRenderPass(0), 0);
  EXPECT_EQ(CountRenderPass(1), 1);
  EXPECT_EQ(RenderList.depth[0], 0.0f);  // identity placement: the origin at depth 0

  // One changed cell lists every visible cell; the owned cell is not counted.
  hidden.changed = 1;
  BuildRenderList();
  EXPECT_EQ(RenderList.count, 3);
  EXPECT_EQ(CountRenderPass(0), 1);

  // A full redraw lists the hidden cell too.
  FullRedrawFlag = 1;
  BuildRenderList();
  EXPECT_EQ(RenderList.count, 4);
  ClearCellChangedFlags();
  EXPECT_EQ(FullRedrawFlag, 0);
  EXPECT_EQ(hidden.changed, 0);

  // While drawing is off no 2D cell is listed and the changes survive.
  hidden.changed = 1;
  NoDrawValue = 1;
  BuildRenderList();
  EXPECT_EQ(DrawnIds(), (std::vector<int32_t>{3}));
  ClearCellChangedFlags();
  EXPECT_EQ(hidden.changed, 1);
}

TEST_F(RenderPasses, SortGapsFollowTheCount) {
  // The gap sequence decides the order only through equal entries; check
  // that a reversed list of every size sorts and that nothing is lost.
  for (int32_t count : {2, 5, 6, 50, 121, 122, 1500}) {
    for (int i = 0; i < CellCount; ++i) exists[i] = false;
    for (int32_t id = 0; id < count; ++id) {
      CellDrawParams& c = NewCell(id);
      c.visibleCount = 1;
      c.changed = 1;
      c.z = -id;  // a larger z lies above: here the lower ids
    }
    BuildRenderList();
    SortRenderList();
    std::vector<int32_t> want;
    for (int32_t id = count - 1; id >= 0; --id) want.push_back(id);
    EXPECT_EQ(DrawnIds(), want) << count;
  }
}

TEST_F(RenderPasses, NoChangeRepresentsThePreviousFrame) {
  MakeFrames(0xFF111111, 0xFF222222);
  CellDrawParams& c = NewCell(0);
  c.visibleCount = 1;
  BuildRenderList();
  SortRenderList();
  EXPECT_FALSE(RunSoftwarePass());
  EXPECT_EQ(FrameSurfaceIndex, 0);
  EXPECT_EQ(FrameDrawnLatch, 0);
  ASSERT_TRUE(PresentWorkFrame());
  EXPECT_EQ(Pixel(BackBufferSlot, 39, 29), 0xFF111111u);
}

TEST_F(RenderPasses, TheTwoWorkFramesFlip) {
  MakeFrames(0xFF111111, 0xFF222222);
  MakeSolid(7, 4, 4, 0xFFABCDEF);
  CellDrawParams& c = NewCell(0);
  c.visibleCount = 1;
  c.changed = 1;
  c.srcSurface = 7;
  c.width = c.height = 4;
  c.x = 10;
  c.y = 5;
  for (int frame = 0; frame < 3; ++frame) {
    const int32_t before = FrameSurfaceIndex;
    BuildRenderList();
    SortRenderList();
    ASSERT_TRUE(RunSoftwarePass());
    EXPECT_EQ(FrameSurfaceIndex, 1 - before);
    const int32_t shown = SoftwareFrameSlots + FrameSurfaceIndex;
    // The new frame is the old shown one with the cell drawn over it.
    EXPECT_EQ(Pixel(shown, 0, 0), 0xFF111111u) << frame;
    EXPECT_EQ(Pixel(shown, 10, 5), 0xFFABCDEFu) << frame;
    EXPECT_EQ(Pixel(shown, 14, 5), 0xFF111111u) << frame;
    ASSERT_TRUE(PresentWorkFrame());
    EXPECT_EQ(Pixel(BackBufferSlot, 13, 8), 0xFFABCDEFu);
    ClearCellChangedFlags();
    c.changed = 1;
  }
  EXPECT_EQ(FrameDrawnLatch, 1);
}

// The shown work frame reaches a back buffer of another format through the
// staging slot, converted pixel by pixel; of the same format it is copied.
TEST_F(RenderPasses, PresentConvertsThroughTheStagingSlot) {
  struct Case {
    uint32_t format;
    uint32_t in, out;
  };
  const Case cases[] = {
      {FormatR5G6B5, 0xFFFFFFFF, 0xFFFF}, {FormatR5G6B5, 0x00F80000, 0xF800}, {FormatR5G6B5, 0x0000FC00, 0x07E0},
      {FormatR5G6B5, 0x000000F8, 0x001F}, {FormatR5G6B5, 0x00070307, 0x0000}, {FormatR5G6B5, 0xFF8040C0, 0x8218},
      {FormatA8R8G8B8, 0x12345678, 0x12345678}, {FormatX8R8G8B8, 0x80FF4020, 0x80FF4020},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    for (int32_t n : {BackBufferSlot, StagingSlot}) FreeSurfaceSlot(n);
    FreeSurfaceSlot(SoftwareFrameSlots);
    FreeSurfaceSlot(SoftwareFrameSlots + 1);
    MakePlainSlot(SoftwareFrameSlots, 40, 30, FormatX8R8G8B8);
    MakePlainSlot(SoftwareFrameSlots + 1, 40, 30, FormatX8R8G8B8);
    FillSurfaceRect(SoftwareFrameSlots + FrameSurfaceIndex, nullptr, c.in);
    MakePlainSlot(BackBufferSlot, 40, 30, c.format);
    MakePlainSlot(StagingSlot, 40, 30, c.format);
    ASSERT_TRUE(PresentWorkFrame());
    const uint8_t* p = LockSurfaceSlot(BackBufferSlot, 1);
    const int32_t bpp = SurfaceSlotTable[BackBufferSlot]->bytesPerPixel;
    for (int32_t i : {0, 40 * 30 - 1}) {
      uint32_t got = 0;
      std::memcpy(&got, p + i * bpp, static_cast<size_t>(bpp));
      EXPECT_EQ(got, c.out) << i;
    }
    LockSurfaceSlot(BackBufferSlot, 0);
  }
}

// The staging formats the device does not offer, row by row.
TEST(WorkFrameRows, ConvertByTheTable) {
  const uint32_t src[] = {0x00000000, 0x00F80000, 0x0000F800, 0x12345678, 0xFFFFFFFF};
  struct Case {
    uint32_t format;
    int bytes;
    uint32_t out[5];
  };
  const Case cases[] = {
      {FormatX1R5G5B5, 2, {0x8000, 0xFC00, 0x83E0, 0x994F, 0xFFFF}},
      {FormatA1R5G5B5, 2, {0x8000, 0xFC00, 0x83E0, 0x994F, 0xFFFF}},
      {FormatR8G8B8, 3, {0x000000, 0xF80000, 0x00F800, 0x345678, 0xFFFFFF}},
  };
  for (const Case& c : cases) {
    uint8_t dst[5 * 3] = {};
    ConvertWorkFrameRow(src, dst, 5, c.format);
    for (int i = 0; i < 5; ++i) {
      uint32_t got = 0;
      std::memcpy(&got, dst + i * c.bytes, static_cast<size_t>(c.bytes));
      EXPECT_EQ(got, c.out[i]) << c.format << " pixel " << i;
    }
  }
  // A format without a conversion writes nothing.
  uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ConvertWorkFrameRow(src, untouched, 2, FormatA4R4G4B4);
  EXPECT_EQ(untouched[7], 8);
}

// A frame made of several sprites drawn by the software pass, presented by
// the device and compared pixel for pixel with the composite worked out here
// from the blend formulas, in every work format the framework can choose.
TEST_F(RenderPasses, APresentedFrameOfSeveralSpritesMatchesTheComposite) {
  for (uint32_t work : {FormatA8R8G8B8, FormatA4R4G4B4, FormatX8R8G8B8, FormatR5G6B5}) {
    SCOPED_TRACE(work);
    for (int32_t n = 0; n < SurfaceSlotCount; ++n) FreeSurfaceSlot(n);
    for (int i = 0; i <= CellCount; ++i) exists[i] = false;
    FrameSurfaceIndex = 0;
    BackBufferFormat = work;
    PresentComposite();
    if (HasFatalFailure()) return;
  }
  BackBufferFormat = FormatA8R8G8B8;
}

void RenderPasses::PresentComposite() {
  constexpr int W = 800, H = 600;
  d3d::Surface* back = nullptr;
  ASSERT_EQ(GraphicsDevice->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &back), d3d::D3D_OK);
  ASSERT_TRUE(RegisterSurfaceSlot(BackBufferSlot, back));
  back->Release();
  // The work frames in the back buffer's format, as the framework makes them.
  MakePlainSlot(SoftwareFrameSlots, W, H, FormatX8R8G8B8);
  MakePlainSlot(SoftwareFrameSlots + 1, W, H, FormatX8R8G8B8);
  FillSurfaceRect(SoftwareFrameSlots, nullptr, 0xFF000000);

  auto bg = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x % 256) << 16 | uint32_t(y % 256) << 8; };
  auto sprite = [](int32_t x, int32_t y) { return uint32_t((x * 40 + y * 3) & 0xFF) << 24 | 0x0080FF40u; };
  MakeSlot(10, W, H, bg);
  MakeSlot(11, 64, 64, sprite);
  struct Sprite {
    int32_t id, src, x, y, w, h, z, mode, amount;
    uint32_t flags, key;
    float scale;
  } sprites[] = {
      {0, 10, 0, 0, W, H, 0, 0, 255, CellFlagConstAlpha, 0x00FFFFFF, 1.0f},  // opaque background
      {5, 11, 100, 40, 64, 64, 1, 0, 255, 0, 0x00FFFFFF, 1.0f},               // per-pixel alpha
      {2, 11, 130, 60, 64, 64, 2, 1, 128, CellFlagConstAlpha, 0x00FFFFFF, 1.0f},
      {3, 11, 150, 70, 40, 40, 3, 2, 200, 0, 0x00FFFFFF, 1.0f},
      {1, 11, 770, 580, 64, 64, 4, 3, 90, 0, 0x00FFFFFF, 1.0f},              // cut by the frame's edge
      {4, 11, 300, 300, 64, 64, 5, 0, 255, 0, 0x00FFFFFF, 2.0f},             // scaled twice
  };
  for (const Sprite& s : sprites) {
    CellDrawParams& c = NewCell(s.id);
    c.srcSurface = s.src;
    c.x = s.x;
    c.y = s.y;
    c.width = s.w;
    c.height = s.h;
    c.z = s.z;
    c.blendMode = s.mode;
    c.blendAmount = s.amount;
    c.flags |= s.flags;
    c.colourKey = s.key;
    c.scaleX = c.scaleY = s.scale;
    c.visibleCount = 1;
    c.changed = 1;
  }
  BuildRenderList();
  SortRenderList();
  ASSERT_TRUE(RunSoftwarePass());
  ASSERT_TRUE(PresentWorkFrame());
  ASSERT_EQ(GraphicsDevice->Present(nullptr, nullptr, nullptr, nullptr), d3d::D3D_OK);
  std::vector<uint8_t> shown;
  int sw = 0, sh = 0;
  ASSERT_TRUE(d3d::LastPresentedFrame(&shown, &sw, &sh));
  ASSERT_EQ(sw, W);
  ASSERT_EQ(sh, H);

  std::vector<uint32_t> want(W * H, 0xFF000000);
  for (const Sprite& s : sprites) {  // ascending z: the drawing order
    const int k = s.scale == 1.0f ? 1 : 2;
    // A scaled alpha-mode cell at amount 255 keeps the opaque per-pixel rule.
    const BlendSetup b = MakeBlendSetup(s.flags, 255, s.amount, s.mode, s.key, s.key, nullptr);
    for (int32_t y = 0; y < s.h * k; ++y)
      for (int32_t x = 0; x < s.w * k; ++x) {
        const int32_t dx = s.x + x, dy = s.y + y;
        if (dx >= W || dy >= H) continue;
        const uint32_t p = s.src == 10 ? bg(x / k, y / k) : sprite(x / k, y / k);
        want[dy * W + dx] = BlitPixelReference(b, p, want[dy * W + dx]);
      }
  }
  for (int32_t i = 0; i < W * H; ++i) {
    uint32_t got;
    std::memcpy(&got, shown.data() + 4 * i, 4);
    ASSERT_EQ(got, want[i]) << "pixel " << i % W << "," << i / W;
  }
}

}  // namespace

namespace {

int cursorDraws = 0;
std::vector<int32_t> passOneCells;
int32_t RecordPassOne(int32_t, const RECT*, const RECT*, const int32_t*, int32_t, const RECT*, const RECT*,
                      const int32_t*, int32_t, int32_t, int32_t, const int32_t*, const int32_t*, int32_t, uint32_t) {
  EXPECT_EQ(RasterPassSelector, 1);
  passOneCells.push_back(static_cast<int32_t>(CurrentDrawMatrices.world[12]));
  return 1;
}
void CountCursorDraw() { ++cursorDraws; }
void PlaceAt(int32_t id, float world[16], float view[16], float projection[16]) {
  for (int i = 0; i < 16; ++i) world[i] = view[i] = projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  world[12] = static_cast<float>(id);  // tells the op which cell it draws
  world[14] = id == 2 ? 0.5f : 0.25f;  // cell 2 lies deeper
}

TEST_F(RenderPasses, TheDirect3DPassDrawsThe3DCellsThenTheCursor) {
  RasterOp saved[RasterOpCount];
  for (int i = 0; i < RasterOpCount; ++i) saved[i] = Direct3DRasterOpTable[i], InstallDirect3DOp(i, &RecordPassOne);
  CellMatricesHook = &PlaceAt;
  DrawCursorEffectsHook = &CountCursorDraw;
  MakeSolid(BackBufferSlot, 8, 8, 0);
  for (int32_t id : {1, 2, 3}) {
    CellDrawParams& c = NewCell(id);
    c.visibleCount = 1;
    if (id != 3) c.flags |= CellFlag3D;
  }
  BuildRenderList();
  SortRenderList();
  EXPECT_EQ(RenderList.depth[1], 0.5f);
  passOneCells.clear();
  RunDirect3DPass();
  EXPECT_EQ(passOneCells, (std::vector<int32_t>{2, 1}));  // the deeper cell first
  EXPECT_EQ(cursorDraws, 1);
  EXPECT_EQ(RasterPassSelector, 0);
  for (int i = 0; i < RasterOpCount; ++i) Direct3DRasterOpTable[i] = saved[i];
  CellMatricesHook = nullptr;
  DrawCursorEffectsHook = nullptr;
}

}  // namespace
