/*
 * Checks the numbered surface slots through their whole life: made or registered, locked, filled,
 * copied, given cell tables, carried over a new device and freed. Tests call the slot functions,
 * then look at the entry in SurfaceSlotTable or read pixels back. The table, the device pointer,
 * the work format and the hooks are globals, so a test that swaps the device pointer, format or
 * hooks puts them back itself. Device recreation needs a fixed order: save the pixels, drop the
 * device, make a new one, restore.
 */
#include <array>

#include "graphics_fixture.h"

namespace {

using SurfaceSlots = GraphicsWorld;

TEST_F(SurfaceSlots, CreationRoundsTheAllocationButKeepsTheVisibleSize) {
  ASSERT_TRUE(CreateSurfaceSlot(5, 300, 200, SurfacePow2));
  const SurfaceSlot* s = SurfaceSlotTable[5];
  EXPECT_EQ(s->width, 300);
  EXPECT_EQ(s->height, 200);
  EXPECT_EQ(s->allocWidth, 512);
  EXPECT_EQ(s->allocHeight, 256);
  EXPECT_EQ(s->bytesPerPixel, 4);
  // The pitch follows the allocated width, 512 * 4 = 2048, but the byte size below counts the 200
  // visible rows and not the 256 allocated ones.
  EXPECT_EQ(s->pitch, 2048);
  EXPECT_EQ(s->byteSize, 2048 * 200);
  EXPECT_NE(s->texture, nullptr);
  EXPECT_EQ(s->desc.pool, PoolManaged);

  // Creating over an occupied number is allowed. The entry is read from the table again, since s
  // was taken before the slot was remade. Square raises the smaller side, 256, to 512.
  ASSERT_TRUE(CreateSurfaceSlot(5, 300, 200, SurfacePow2 | SurfaceSquare));
  EXPECT_EQ(SurfaceSlotTable[5]->allocWidth, 512);
  EXPECT_EQ(SurfaceSlotTable[5]->allocHeight, 512);

  // A plain slot has a surface and no texture, and without the power-of-two flag its allocation
  // equals the visible size.
  ASSERT_TRUE(CreateSurfaceSlot(6, 30, 20, SurfacePlain | SurfaceSystemMem));
  EXPECT_EQ(SurfaceSlotTable[6]->texture, nullptr);
  EXPECT_NE(SurfaceSlotTable[6]->surface, nullptr);
  EXPECT_EQ(SurfaceSlotTable[6]->desc.pool, PoolSystemMem);
  EXPECT_EQ(SurfaceSlotTable[6]->allocWidth, 30);
}

// Whatever work format the framework chose, the slots it makes hold 4-byte
// 0xAARRGGBB pixels that the software blits take (only the float flag
// changes the format).
TEST_F(SurfaceSlots, EveryWorkFormatMakesThirtyTwoBitSlots) {
  for (uint32_t work : {FormatA8R8G8B8, FormatA4R4G4B4, FormatX8R8G8B8, FormatR5G6B5}) {
    SCOPED_TRACE(work);
    BackBufferFormat = work;
    for (uint32_t flags : {0u, SurfacePlain, SurfacePlain | SurfaceSystemMem, SurfaceRenderTarget}) {
      ASSERT_TRUE(CreateSurfaceSlot(1, 6, 5, flags));
      EXPECT_EQ(SurfaceSlotTable[1]->desc.format, SlotPixelFormat);
      EXPECT_EQ(SurfaceSlotTable[1]->bytesPerPixel, 4);
    }
    MakeSolid(2, 6, 5, 0x80FF4020);
    const RECT r{0, 0, 6, 5};
    // Slot 1 is still the one from the last flags in the loop, the render target. The key does not
    // match the fill colour, so the pixels must arrive unchanged, alpha 0x80 included.
    EXPECT_EQ(BlitSurfaceRect(2, &r, 1, &r, 0x00FFFFFF), 1);
    EXPECT_EQ(Pixel(1, 5, 4), 0x80FF4020u);
    ASSERT_TRUE(CreateSurfaceSlot(3, 2, 2, SurfaceFloatFormat));
    EXPECT_EQ(SurfaceSlotTable[3]->desc.format, FormatA32B32G32R32F);
    EXPECT_TRUE(ProbeTextureCreation());
  }
  // The loop leaves the 16-bit format in this global, so it is set back by hand.
  BackBufferFormat = FormatA8R8G8B8;
}

TEST_F(SurfaceSlots, NumbersOutsideTheTableAreNone) {
  // One below the table, the first number past it, and one far beyond.
  for (int32_t n : {-1, SurfaceSlotCount, 1 << 30}) {
    EXPECT_FALSE(CreateSurfaceSlot(n, 8, 8, 0));
    EXPECT_FALSE(NewSurfaceSlot(n));
    EXPECT_FALSE(FreeSurfaceSlot(n));
    EXPECT_EQ(LockSurfaceSlot(n, 1), nullptr);
    EXPECT_FALSE(FillSurfaceRect(n, nullptr, 0));
    EXPECT_FALSE(CopySurfaceRect(n, nullptr, n, nullptr));
    EXPECT_EQ(GetSurfaceSlot(n), nullptr);
  }
  // The number is valid here but the width is zero; the failed creation must leave the entry null.
  EXPECT_FALSE(CreateSurfaceSlot(3, 0, 8, 0));
  EXPECT_EQ(SurfaceSlotTable[3], nullptr);
}

// Kept at namespace scope because the hooks are plain function pointers and cannot carry a
// captured list.
std::vector<std::array<int32_t, 4>> registrations;  // {number, w, h, flags}; w = -1: freed
void RecordCreated(int32_t number, int32_t w, int32_t h, uint32_t flags) {
  registrations.push_back({number, w, h, static_cast<int32_t>(flags)});
}
void RecordFreed(int32_t number) { registrations.push_back({number, -1, 0, 0}); }

TEST_F(SurfaceSlots, CreateAndFreeReportTheirImageRecords) {
  registrations.clear();
  SurfaceCreatedHook = &RecordCreated;
  SurfaceFreedHook = &RecordFreed;
  EXPECT_FALSE(CreateSurfaceSlot(7, 70000, 9, SurfacePlain));  // too large: nothing recorded
  ASSERT_TRUE(CreateSurfaceSlot(7, 640, 480, 0x100));
  EXPECT_TRUE(FreeSurfaceSlot(7));
  EXPECT_FALSE(FreeSurfaceSlot(7));  // a free slot leaves the registration alone
  // Both hooks are cleared before the check, so slots made by later tests are not recorded.
  SurfaceCreatedHook = nullptr;
  SurfaceFreedHook = nullptr;
  // Four calls leave two records: neither the refused creation nor the second free reports
  // anything.
  EXPECT_EQ(registrations, (std::vector<std::array<int32_t, 4>>{{7, 640, 480, 0x100}, {7, -1, 0, 0}}));
}

TEST_F(SurfaceSlots, LocksAreLazyAndReentrant) {
  ASSERT_TRUE(CreateSurfaceSlot(1, 4, 4, 0));
  uint8_t* p = LockSurfaceSlot(1, 1);
  ASSERT_NE(p, nullptr);
  // A second lock returns the same pointer and is not counted: the single unlock below already
  // clears lockedPixels.
  EXPECT_EQ(LockSurfaceSlot(1, 1), p);
  EXPECT_EQ(SurfaceSlotTable[1]->lockedPixels, p);
  EXPECT_EQ(LockSurfaceSlot(1, 0), nullptr);
  EXPECT_EQ(SurfaceSlotTable[1]->lockedPixels, nullptr);
  // Unlocking returns null whether or not the slot was locked, so null after a 0 is no sign of
  // failure.
  EXPECT_EQ(LockSurfaceSlot(1, 0), nullptr);
  EXPECT_EQ(LockSurfaceSlot(2, 1), nullptr);  // free slot
}

TEST_F(SurfaceSlots, FillsWriteFourAndTwoBytePixels) {
  MakeSolid(1, 8, 4, 0);
  // Right and bottom are exclusive: columns 2 to 4 and rows 1 to 2 are filled, and column 5 keeps
  // its 0.
  const RECT r{2, 1, 5, 3};
  ASSERT_TRUE(FillSurfaceRect(1, &r, 0x80FF8000));
  EXPECT_EQ(Pixel(1, 1, 1), 0u);
  EXPECT_EQ(Pixel(1, 2, 1), 0x80FF8000u);
  EXPECT_EQ(Pixel(1, 4, 2), 0x80FF8000u);
  EXPECT_EQ(Pixel(1, 5, 2), 0u);
  // A rectangle reaching past the surface fills only what lies inside it.
  const RECT wide{-100, -100, 100, 100};
  ASSERT_TRUE(FillSurfaceRect(1, &wide, 7));
  EXPECT_EQ(Pixel(1, 7, 3), 7u);

  MakePlainSlot(2, 4, 2, FormatA4R4G4B4);
  EXPECT_EQ(SurfaceSlotTable[2]->bytesPerPixel, 2);
  // Each channel keeps its high four bits: 80, FF, 80, 00 become 8, F, 8, 0, so the pixel is
  // 0x8F80. q[7] is the last of the 4 x 2 pixels.
  ASSERT_TRUE(FillSurfaceRect(2, nullptr, 0x80FF8000));
  const uint16_t* q = reinterpret_cast<const uint16_t*>(LockSurfaceSlot(2, 1));
  EXPECT_EQ(q[0], 0x8F80);
  EXPECT_EQ(q[7], 0x8F80);
}

TEST_F(SurfaceSlots, FillReachesALockedPlainSurface) {
  ASSERT_TRUE(CreateSurfaceSlot(SoftwareFrameSlots, 16, 16, SurfacePlain | SurfaceSystemMem));
  uint8_t* p = LockSurfaceSlot(SoftwareFrameSlots, 1);
  // The fill comes while the caller holds the lock, and must neither fail nor move the pixels, as
  // p is used again afterwards.
  ASSERT_TRUE(FillSurfaceRect(SoftwareFrameSlots, nullptr, 0x11223344));
  EXPECT_EQ(LockSurfaceSlot(SoftwareFrameSlots, 1), p);  // still locked, same pixels
  EXPECT_EQ(reinterpret_cast<uint32_t*>(p)[16 * 16 - 1], 0x11223344u);
}

TEST_F(SurfaceSlots, ClipRectPairMovesThePairedEdges) {
  RECT clipped{-10, 0, 90, 50}, paired{0, 0, 100, 50};
  const RECT bounds{0, 0, 800, 600};
  // The second rectangle is cut to the bounds and the first gets the same edge shifts. Left goes
  // from -10 to 0, so the paired left goes from 0 to 10 and both stay 90 wide.
  EXPECT_TRUE(ClipRectPair(&paired, &clipped, &bounds));
  EXPECT_EQ((std::array{clipped.left, clipped.top, clipped.right, clipped.bottom}), (std::array{0, 0, 90, 50}));
  EXPECT_EQ((std::array{paired.left, paired.top, paired.right, paired.bottom}), (std::array{10, 0, 100, 50}));
  RECT away{900, 0, 950, 10}, p2{0, 0, 50, 10};
  // Starting at 900, the rectangle lies wholly right of the 800 bound, so nothing is left and the
  // result is false.
  EXPECT_FALSE(ClipRectPair(&p2, &away, &bounds));
  // Extreme edges saturate instead of wrapping.
  RECT huge{INT32_MIN, 0, 10, 10}, p3{INT32_MAX - 5, 0, 10, 10};
  // The left edge moves by 2^31, which does not fit in 32 bits. The result is still true, since
  // the clipped rectangle keeps columns 0 to 9, even though the paired one is now inverted.
  EXPECT_TRUE(ClipRectPair(&p3, &huge, &bounds));
  EXPECT_EQ(p3.left, INT32_MAX);
}

TEST_F(SurfaceSlots, CopiesStayInsideBothSurfaces) {
  MakeSlot(1, 800, 4, [](int32_t x, int32_t y) { return uint32_t(y * 1000 + x); });
  MakeSolid(2, 300, 4, 0xDEADBEEF);
  // The script's source reaches 100 pixels past the right edge of the source:
  // only the part inside is copied.
  const RECT dr{0, 0, 200, 4}, sr{700, 0, 900, 4};
  ASSERT_TRUE(CopySurfaceRect(2, &dr, 1, &sr));
  EXPECT_EQ(Pixel(2, 0, 0), 700u);
  // Source columns 700 to 799 exist, so destination column 99 holds column 799 of row 3, and
  // column 100 keeps the background.
  EXPECT_EQ(Pixel(2, 99, 3), 3799u);
  EXPECT_EQ(Pixel(2, 100, 0), 0xDEADBEEFu);
  // A destination moved partly off the surface moves the source with it.
  const RECT dr2{-5, 2, 5, 3}, sr2{0, 0, 10, 1};
  ASSERT_TRUE(CopySurfaceRect(2, &dr2, 1, &sr2));
  // Cutting 5 columns off the destination's left starts the source at 5, so columns 0 to 4 hold 5
  // to 9.
  EXPECT_EQ(Pixel(2, 0, 2), 5u);
  EXPECT_EQ(Pixel(2, 4, 2), 9u);
  // Null rectangles are the whole visible areas.
  ASSERT_TRUE(CopySurfaceRect(2, nullptr, 1, nullptr));
  // An 800-wide source onto a 300-wide slot is cut and not scaled: column 299 holds source column
  // 299.
  EXPECT_EQ(Pixel(2, 299, 3), 3299u);
}

TEST_F(SurfaceSlots, CopiesConvertBetweenFourAndTwoBytePixels) {
  MakeSolid(1, 2, 1, 0x80FF8000);
  MakePlainSlot(2, 2, 1, FormatA4R4G4B4);
  ASSERT_TRUE(CopySurfaceRect(2, nullptr, 1, nullptr));
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(LockSurfaceSlot(2, 1))[1], 0x8F80);
  ASSERT_TRUE(CreateSurfaceSlot(3, 2, 1, 0));
  ASSERT_TRUE(CopySurfaceRect(3, nullptr, 2, nullptr));
  // Going back, each four-bit value is doubled into a byte: 8 becomes 0x88 and F becomes 0xFF. The
  // round trip therefore turns alpha 0x80 into 0x88.
  EXPECT_EQ(Pixel(3, 0, 0), 0x88FF8800u);
}

TEST_F(SurfaceSlots, CopyWithinOneSlotReadsBeforeItWrites) {
  MakeSlot(1, 4, 4, [](int32_t x, int32_t y) { return uint32_t(y * 10 + x); });
  const RECT dr{0, 1, 4, 4}, sr{0, 0, 4, 3};
  ASSERT_TRUE(CopySurfaceRect(1, &dr, 1, &sr));
  // Row 3 must hold the old row 2. Copying row by row from the top without a buffer would carry
  // row 0 all the way down, as the software blits do along a row.
  EXPECT_EQ(Row(1, 3, 0, 4), (std::vector<uint32_t>{20, 21, 22, 23}));
  EXPECT_EQ(Row(1, 1, 0, 4), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST_F(SurfaceSlots, CellTablesOwnedBorrowedAndChecked) {
  MakeSolid(1, 64, 64, 0);
  // The zero in third place, the width, ends a table. The closing entry is counted, so this table
  // has a count of 1.
  const CellRect empty[] = {{1, 2, 0, 4, 5, 6}};
  ASSERT_TRUE(SetCellTable(1, empty, true));
  EXPECT_EQ(SurfaceSlotTable[1]->cellTableCount, 1);
  // With true the slot keeps its own copy, seen from the different pointer, and marks it with the
  // top flag bit. With false, below, it keeps the caller's pointer, so that table has to outlive
  // its use; hence the static.
  EXPECT_NE(SurfaceSlotTable[1]->cellTable, empty);
  EXPECT_TRUE(SurfaceSlotTable[1]->cellTableFlags & 0x80000000u);

  static const CellRect table[] = {{0, 0, 8, 8, 1, 1}, {8, 0, 16, 8, 2, 3}, {0, 0, 0, 0, 0, 0}};
  ASSERT_TRUE(SetCellTable(1, table, false));
  EXPECT_EQ(SurfaceSlotTable[1]->cellTable, table);
  EXPECT_FALSE(SurfaceSlotTable[1]->cellTableFlags & 0x80000000u);

  CellDrawParams& c = NewCell(4);
  c.srcSurface = 1;
  c.visibleCount = 1;
  // With -1 the table comes from the cell's own srcSurface, slot 1; another number names the slot
  // directly. Entry 1 supplies source position, size and origin, and the cell is marked as
  // changed.
  EXPECT_TRUE(SetCellFromCellTable(4, 1, -1));
  EXPECT_EQ((std::array{c.srcX, c.srcY, c.width, c.height, c.originX, c.originY}), (std::array{8, 0, 16, 8, 2, 3}));
  EXPECT_EQ(c.changed, 1);
  // Entries past the table, missing cells and slots without a table: nothing.
  EXPECT_FALSE(SetCellFromCellTable(4, 3, -1));
  EXPECT_FALSE(SetCellFromCellTable(4, -1, -1));
  EXPECT_FALSE(SetCellFromCellTable(5, 0, -1));
  // Cell 4 and entry 0 are fine here; the call fails because slot 2 has no table.
  EXPECT_FALSE(SetCellFromCellTable(4, 0, 2));
  EXPECT_TRUE(ResetCellTable(1));
  EXPECT_EQ(SurfaceSlotTable[1]->cellTable, nullptr);
  EXPECT_FALSE(ResetCellTable(2));
}

TEST_F(SurfaceSlots, PixelsSurviveDeviceRecreation) {
  // Each pixel holds its own row and column, so a restore that mixed up pitch and width would
  // shift the picture visibly.
  MakeSlot(3, 37, 11, [](int32_t x, int32_t y) { return uint32_t(0xFF000000u | (y << 8) | x); });
  ASSERT_TRUE(CreateSurfaceSlot(4, 100, 50, SurfacePlain | SurfaceSystemMem | SurfacePow2));
  ASSERT_TRUE(FillSurfaceRect(4, nullptr, 0x12345678));
  static const CellRect table[] = {{1, 1, 2, 2, 0, 0}, {0, 0, 0, 0, 0, 0}};
  ASSERT_TRUE(SetCellTable(3, table, true));
  // The pointer is kept to show later that the table stays with the slot and is not copied anew.
  const CellRect* ownedTable = SurfaceSlotTable[3]->cellTable;
  SurfaceSlotTable[4]->modeWord = 0x55;

  // The delete step: every slot's pixels copied out, the device objects gone,
  // the device destroyed and made again.
  SaveAllSurfaceSlotPixels();
  DropDevice();
  GraphicsDevice = MakeDevice();
  ASSERT_NE(GraphicsDevice, nullptr);
  EXPECT_EQ(SurfaceSlotTable[3]->texture, nullptr);
  EXPECT_EQ(SurfaceSlotTable[4]->surface, nullptr);
  EXPECT_EQ(LockSurfaceSlot(3, 1), nullptr);
  EXPECT_FALSE(FillSurfaceRect(3, nullptr, 0));
  // Between drop and restore the entries remain but have no object behind them, so locks, fills
  // and saves fail. This failed save must also leave the earlier copy intact, since the restore
  // below depends on it.
  EXPECT_FALSE(SaveSurfaceSlotPixels(3));

  RestoreAllSurfaceSlotPixels();
  EXPECT_NE(SurfaceSlotTable[3]->texture, nullptr);
  // Restoring uses up the copy, which is why a second restore at the end fails.
  EXPECT_EQ(SurfaceSlotTable[3]->pixelCopy, nullptr);
  EXPECT_EQ(SurfaceSlotTable[3]->cellTable, ownedTable);
  EXPECT_EQ(SurfaceSlotTable[4]->modeWord, 0x55u);
  // The new object is made with the old rounding, 100 up to 128, and not just from the visible
  // size.
  EXPECT_EQ(SurfaceSlotTable[4]->allocWidth, 128);
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 37; ++x) ASSERT_EQ(Pixel(3, x, y), uint32_t(0xFF000000u | (y << 8) | x));
  EXPECT_EQ(Pixel(4, 99, 49), 0x12345678u);
  EXPECT_FALSE(RestoreSurfaceSlotPixels(3));  // no copy any more
}

TEST_F(SurfaceSlots, FrameworkObjectsRegisterAsSlots) {
  d3d::Surface* back = nullptr;
  ASSERT_EQ(GraphicsDevice->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &back), d3d::D3D_OK);
  ASSERT_TRUE(RegisterSurfaceSlot(BackBufferSlot, back));
  // GetBackBuffer hands out a counted reference, which is given back once the slot is registered.
  // The fill below goes through the slot after that.
  back->Release();
  const SurfaceSlot* s = SurfaceSlotTable[BackBufferSlot];
  EXPECT_EQ(s->width, 800);
  EXPECT_EQ(s->pitch, 3200);
  EXPECT_EQ(s->desc.format, d3d::D3DFMT_X8R8G8B8);
  ASSERT_TRUE(FillSurfaceRect(BackBufferSlot, nullptr, 0x01020304));
  d3d::Texture* t = nullptr;
  ASSERT_EQ(GraphicsDevice->CreateTexture(64, 32, 1, 0, d3d::D3DFMT_A8R8G8B8, d3d::D3DPOOL_MANAGED, &t), d3d::D3D_OK);
  // The asked size is 50 x 40 on a 64 x 32 texture: the width fits and is kept, the height is cut
  // to 32.
  ASSERT_TRUE(RegisterTextureSlot(MovieFrameSlotBase, t, 50, 40));
  t->Release();
  EXPECT_EQ(SurfaceSlotTable[MovieFrameSlotBase]->width, 50);
  EXPECT_EQ(SurfaceSlotTable[MovieFrameSlotBase]->height, 32);  // never above the allocation
  EXPECT_EQ(SurfaceSlotTable[MovieFrameSlotBase]->allocWidth, 64);
  EXPECT_FALSE(RegisterSurfaceSlot(2000, back));
}

TEST_F(SurfaceSlots, DeviceStateWrappers) {
  EXPECT_EQ(DeviceSetRenderState(d3d::D3DRS_ZENABLE, 0), d3d::D3D_OK);
  // Starts at 1 so that a state that was never written or read back cannot pass as 0.
  uint32_t v = 1;
  GraphicsDevice->GetRenderState(d3d::D3DRS_ZENABLE, &v);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(DeviceSetSamplerState(0, d3d::D3DSAMP_MAGFILTER, d3d::D3DTEXF_POINT), d3d::D3D_OK);
  d3d::Device* dev = GraphicsDevice;
  // The device is only set aside, to see how the wrappers answer without one. dev keeps the
  // pointer and it is put back at the end, so the real device is not lost.
  GraphicsDevice = nullptr;
  EXPECT_EQ(DeviceSetRenderState(d3d::D3DRS_ZENABLE, 1), d3d::D3DERR_INVALIDCALL);
  EXPECT_FALSE(CreateSurfaceSlot(1, 4, 4, 0));  // no device, no slot
  EXPECT_EQ(GetAvailableTextureMemory(), 0u);
  GraphicsDevice = dev;
}

TEST_F(SurfaceSlots, ReleaseFreesTheGeneralSlotsAndTheBackBuffer) {
  MakeSolid(0, 2, 2, 0);
  MakeSolid(999, 2, 2, 0);
  MakeSolid(ReservedSlot, 2, 2, 0);
  MakeSolid(BackBufferSlot, 2, 2, 0);
  MakeSolid(SoftwareFrameSlots, 2, 2, 0);
  EXPECT_EQ(ReleaseSurfaceSlots(), 1);
  for (int n : {0, 999, ReservedSlot, BackBufferSlot}) EXPECT_EQ(SurfaceSlotTable[n], nullptr) << n;
  // The software frame slot is left out of the release and keeps its surface.
  EXPECT_NE(SurfaceSlotTable[SoftwareFrameSlots], nullptr);
  // Releasing the slots must leave the device itself able to create textures.
  EXPECT_TRUE(ProbeTextureCreation());
}

}  // namespace
