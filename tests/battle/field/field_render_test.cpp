// The field drawn into real frames: a generated battle map with a wall
// object and units, the sprite-set cache's textures, effect 31 hosting the
// field in a sprite and effect 33 compositing over a map object.
#include "battle/field_fixture.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGrey = 0xFF202020u;

// An "\Obj(" line: id and the 37 values in the line's field order.
std::string ObjLine(int id, const int32_t (&f)[38]) {
  static constexpr int order[37] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 18, 19, 20, 21,
                                    22, 23, 15, 16, 17, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 37};
  std::string s = "\\Obj(" + std::to_string(id);
  for (int k : order) s += ", " + std::to_string(f[k]);
  return s + ")\r\n";
}

class FieldRender : public FieldTest {
 protected:
  // A 4 × 4 map whose definition puts a 100 × 100 red wall picture on cell
  // (1, 1), and a sprite set (3, 1) of one 20 × 20 blue frame.
  void StartBattle() {
    WriteFile("Dat/b.map", BuildMapImage(FlatField(4, 4)));
    WriteSolidBmp("wall.bmp", 100, 100, kRed & 0xFFFFFF);
    WriteSolidBmp("unit.bmp", 20, 20, kBlue & 0xFFFFFF);
    int32_t wall[38] = {};
    wall[0] = 32, wall[2] = 1, wall[5] = wall[6] = 100, wall[7] = wall[8] = 50;
    wall[10] = 255, wall[12] = 255, wall[14] = 0x00FFFFFF;
    wall[19] = wall[20] = 1, wall[15] = wall[16] = 48, wall[24] = 1;
    WriteText("Dat/b.txt", "\\Surf(1, 300, \"wall.bmp\")\r\n" + ObjLine(1, wall));
    Ctrl("-1, 0x0");
    Ctrl("-1, 0x1200, \"b.map\", 0, 0, \"b.txt\"");
    ASSERT_STREQ(sys_->mapFileName, "b.map");
    ASSERT_NE(GetSurfaceSlot(300), nullptr);
    sys_->RestoreDeviceObjects(GraphicsDevice);
    const CellRect frame[1] = {{0, 0, 20, 20, 10, 10}};
    ASSERT_GE(sys_->StoreSpriteSet(NewSpriteSet(3, 1, "unit.bmp", frame, 1, 0, 0.0f, 1.0f, 40)), 0);
  }
  void Unit(int u, int cell, int cx, int cy) {
    FieldUnit(u, cell, cx * 48, cy * 48);
    ASSERT_EQ(sys_->SetUnitAnimation(u, 3, 1, 0), 1);
  }
};

TEST_F(FieldRender, UnitsBehindAHigherCellAreHidden) {
  StartBattle();
  MakeFrames(kGrey);
  Unit(1, 400, 0, 0);  // behind the wall: its centre (400, 240) lies under the wall picture
  Unit(2, 410, 2, 2);  // in front of it: (400, 312)
  EXPECT_GE(Draw(400).srcSurface, kFirstSetTexture);
  sys_->PlaceUnitSprites();
  sys_->UpdateScene(1);
  ASSERT_EQ(sys_->fieldRedraw, 1);
  EXPECT_EQ(sys_->RenderField(), 7) << "the wall and each unit's body, shadow and attachment";
  // The field was drawn into the frame that the next pass copies from.
  const int32_t frame = SoftwareFrameSlots + (FrameSurfaceIndex == 0 ? 1 : 0);
  EXPECT_EQ(Pixel(frame, 400, 240), kRed) << "the unit behind the wall is hidden";
  EXPECT_EQ(Pixel(frame, 400, 312), kBlue) << "the unit in front shows";
  EXPECT_EQ(Pixel(frame, 400, 320), kBlue);
  EXPECT_EQ(Pixel(frame, 400, 323), kRed) << "the wall around it";
  EXPECT_EQ(Pixel(frame, 349, 276), kGrey);
  EXPECT_EQ(Pixel(frame, 350, 276), kRed);
  // Nothing changed: the flag is clear and a second call draws nothing.
  EXPECT_EQ(sys_->fieldRedraw, 0);
  EXPECT_EQ(sys_->RenderField(), 0);
  // Without a device value nothing is drawn at all.
  sys_->fieldRedraw = 1;
  sys_->device = nullptr;
  EXPECT_EQ(sys_->RenderField(), 0);
}

TEST_F(FieldRender, EffectThirtyOneShowsTheFieldInASprite) {
  StartBattle();
  MakeFrames(kGrey);
  Unit(1, 400, 2, 2);
  sys_->PlaceUnitSprites();
  // A backdrop below the host cell, and the host cell whose own picture is not used.
  WriteSolidBmp("back.bmp", 800, 600, 0x00FF00);
  ASSERT_TRUE(LoadSurfaceSlot(10, "back.bmp", 0));
  CellDrawParams& back = AllocSpriteObject(20)->draw;
  back.srcSurface = 10;
  back.width = 800, back.height = 600;
  back.visibleCount = 1, back.changed = 1;
  ASSERT_TRUE(CreateSurfaceSlot(12, 4, 4, 0));
  FillWhole(12, 0xFFFFFFFFu);
  CellDrawParams& host = AllocSpriteObject(21)->draw;
  host.srcSurface = 12;
  host.width = host.height = 4;
  host.effect = 31 + 1;
  host.orderKey = 1;
  host.visibleCount = 1;
  for (int frame = 0; frame < 3; ++frame) {
    sys_->UpdateScene(1);
    if (frame == 2) Draw(20).changed = 1;  // something else changed: the whole list is drawn again
    BuildRenderList();
    SortRenderList();
    ASSERT_TRUE(RunSoftwarePass() || frame == 1) << frame;
    ClearCellChangedFlags();
    EXPECT_EQ(Shown(400, 312), kBlue) << frame;
    EXPECT_EQ(Shown(400, 250), kRed) << frame;
    EXPECT_EQ(Shown(100, 100), 0xFF00FF00u) << frame;
    EXPECT_EQ(Shown(2, 2), 0xFF00FF00u) << "the host's own picture is not drawn";
  }
  // A field cell that hosts the field itself is drawn without drawing it again.
  host.flags |= 0x8;
  host.visibleCount = 1;
  sys_->UpdateScene(1);
  sys_->fieldRedraw = 1;
  EXPECT_GT(sys_->RenderField(), 0);
}

TEST_F(FieldRender, RegionCompositesOverTheObjectInsideItsFrame) {
  StartBattle();
  ASSERT_TRUE(CreateSurfaceSlot(BackBufferSlot, 800, 600, SurfacePlain | SurfaceSystemMem));  // no work frames
  sys_->UpdateScene(1);
  // Object 1 (the wall, 0xFF0000) is placed at (400, 276) with origin (50, 50):
  // its frame covers 350..449 × 226..325.  A half-transparent blue cell built
  // from the wall's own frame, and the same moved 10 pixels right.
  ASSERT_TRUE(CreateSurfaceSlot(11, 100, 100, 0));
  FillWhole(11, kBlue);
  auto draw = [&](int32_t dx, int32_t blendMode, int32_t amount) {
    FillWhole(BackBufferSlot, kGrey);
    CellDrawParams& c = AllocSpriteObject(30)->draw;
    c.srcSurface = 11;
    c.width = c.height = 100;
    c.originX = c.originY = 50;
    c.x = 400 + dx, c.y = 276;
    c.effect = 33 + 1;
    c.work[0] = 1;
    c.blendMode = blendMode;
    c.blendAmount = amount;
    c.visibleCount = 1;
    c.clipIndex = -1;
    DrawCell(BackBufferSlot, 30, nullptr);
  };
  // Opaque: the source as it is; the destination's pixels never enter.
  draw(0, 0, 255);
  EXPECT_EQ(Pixel(BackBufferSlot, 350, 226), kBlue);
  EXPECT_EQ(Pixel(BackBufferSlot, 449, 325), kBlue);
  // Added at amount 128: b + (s × 64) >> 7 per lane, saturated: red 255, blue 0x7F.
  draw(10, 2, 128);
  EXPECT_EQ(Pixel(BackBufferSlot, 360, 250), 0xFFFF007Fu);
  EXPECT_EQ(Pixel(BackBufferSlot, 449, 250), 0xFFFF007Fu);
  EXPECT_EQ(Pixel(BackBufferSlot, 450, 250), kGrey) << "beyond the object's frame the destination stays";
  EXPECT_EQ(Pixel(BackBufferSlot, 459, 250), kGrey);
  // A keyed cell shows the object's picture where its pixels are the key.
  FillWhole(11, 0x00123456u);
  CellDrawParams& c = AllocSpriteObject(31)->draw;
  c.srcSurface = 11, c.width = c.height = 100, c.originX = c.originY = 50, c.x = 400, c.y = 276;
  c.effect = 34, c.work[0] = 1, c.colourKey = 0x00123456u, c.visibleCount = 1, c.clipIndex = -1;
  FillWhole(BackBufferSlot, kGrey);
  DrawCell(BackBufferSlot, 31, nullptr);
  EXPECT_EQ(Pixel(BackBufferSlot, 400, 276), kRed);
  // An object number outside the map objects, or no battle: nothing.
  c.work[0] = 1024;
  FillWhole(BackBufferSlot, kGrey);
  DrawCell(BackBufferSlot, 31, nullptr);
  EXPECT_EQ(Pixel(BackBufferSlot, 400, 276), kGrey);
}

TEST_F(FieldRender, RegionNeverReadsOutsideTheBackground) {
  StartBattle();
  ASSERT_TRUE(CreateSurfaceSlot(BackBufferSlot, 800, 600, SurfacePlain | SurfaceSystemMem));  // no work frames
  sys_->UpdateScene(1);
  // The object's frame claims far more than its 100 × 100 picture.
  int32_t* f = sys_->mapObjects[1].f;
  f[3] = -50, f[4] = -40, f[5] = 5000, f[6] = 5000;
  ASSERT_TRUE(CreateSurfaceSlot(11, 300, 300, 0));
  FillWhole(11, kBlue);
  CellDrawParams& c = AllocSpriteObject(30)->draw;
  c.srcSurface = 11, c.width = c.height = 300, c.x = 300, c.y = 200, c.effect = 34, c.work[0] = 1;
  c.visibleCount = 1, c.clipIndex = -1, c.blendMode = 1, c.blendAmount = 128;
  FillWhole(BackBufferSlot, kGrey);
  DrawCell(BackBufferSlot, 30, nullptr);
  // Frame corner at (350, 226) - (-50, -40): the picture starts at (400, 266).
  EXPECT_EQ(Pixel(BackBufferSlot, 399, 300), kGrey);
  EXPECT_NE(Pixel(BackBufferSlot, 400, 300), kGrey);
  EXPECT_EQ(Pixel(BackBufferSlot, 499, 300) & 0xFF0000, 0x7F0000u);
  EXPECT_EQ(Pixel(BackBufferSlot, 500, 300), kGrey);
}

TEST_F(FieldRender, SpriteSetTexturesAreEvictedOverBudget) {
  StartBattle();
  WriteSolidBmp("big.bmp", 256, 256, 0x808080);
  const CellRect frame[1] = {{0, 0, 8, 8, 0, 0}};
  for (int k = 0; k < 66; ++k)
    ASSERT_GE(sys_->StoreSpriteSet(NewSpriteSet(9, k + 1, "big.bmp", frame, 1, k == 2 ? 1000 : 0, 0, 0, 0)), 0);
  FieldUnit(5, 500, 48, 48);
  // Bind the 64 first in turn: each bind ages the others; 4 blocks each.
  for (int k = 0; k < 64; ++k) ASSERT_EQ(sys_->SetUnitAnimation(5, 9, k + 1, 0), 1);
  EXPECT_EQ(sys_->textureBlocksUsed, 256);
  auto texture = [&](int anim) { return SpriteSetSlot(*sys_, sys_->FindSpriteSet(9, anim))->texture; };
  for (int k = 1; k <= 64; ++k) EXPECT_NE(texture(k), 0) << k;
  // The 65th goes over the budget: the set with the largest age + bias goes,
  // here the third (age 61 + bias 1000), not the oldest.
  ASSERT_EQ(sys_->SetUnitAnimation(5, 9, 65, 0), 1);
  EXPECT_EQ(texture(3), 0);
  EXPECT_NE(texture(1), 0);
  EXPECT_NE(texture(65), 0);
  EXPECT_EQ(sys_->textureBlocksUsed, 256);
  // A missing set: 0 and nothing changes, unless the animation is 0 (unbinding).
  EXPECT_EQ(sys_->SetUnitAnimation(5, 9, 999, 2), 0);
  EXPECT_EQ(sys_->SetUnitAnimation(5, 9, 0, 2), 1);
  EXPECT_EQ(sys_->units[5].words[kUnitSpriteSet], 0);
  EXPECT_EQ(sys_->units[5].words[kUnitFacing], 2);
  // Replacing a set unbinds its units and frees its texture; the battle end
  // frees the band and the cache forgets what it held.
  ASSERT_EQ(sys_->SetUnitAnimation(5, 9, 65, 0), 1);
  const int32_t t65 = texture(65);
  ASSERT_GE(sys_->StoreSpriteSet(NewSpriteSet(9, 65, "big.bmp", frame, 1, 0, 0, 0, 0)), 0);
  EXPECT_EQ(sys_->units[5].words[kUnitSpriteSet], 0);
  EXPECT_EQ(GetSurfaceSlot(t65), nullptr);
  Ctrl("-1, 0x12ff");
  EXPECT_EQ(sys_->textureBlocksUsed, 0);
  EXPECT_EQ(texture(1), 0);
  // The interface sheet's number is never taken for a set, even when free.
  for (int32_t n = kFirstSetTexture; n < kInterfaceSheet; ++n) ASSERT_TRUE(CreateSurfaceSlot(n, 1, 1, 0));
  sys_->active = 1;
  ASSERT_EQ(sys_->SetUnitAnimation(5, 9, 66, 0), 1);
  EXPECT_EQ(texture(66), kInterfaceSheet + 1);
}

TEST_F(FieldRender, BindingShowsTheFrameOfTheViewFacing) {
  StartBattle();
  const CellRect cells[4] = {{0, 0, 5, 5, 0, 0}, {5, 0, 5, 5, 0, 0}, {10, 0, 5, 5, 0, 0}, {15, 0, 5, 5, 0, 0}};
  SlgSpriteSet* s = NewSpriteSet(4, 2, "unit.bmp", cells, 4, 0, 0, 0, 0);
  for (int f = 0; f < 4; ++f) s->frames[f][0].cellIndex = f;
  ASSERT_GE(sys_->StoreSpriteSet(s), 0);
  FieldUnit(6, 600, 96, 96);
  sys_->view.yaw = 1.6f;  // q = 1
  ASSERT_EQ(sys_->SetUnitAnimation(6, 4, 2, 1), 1);
  EXPECT_EQ(sys_->units[6].words[kUnitViewFacing], 2);
  EXPECT_EQ(Draw(600).srcX, 10);
  EXPECT_EQ(Draw(600).x, 960);
  EXPECT_EQ(Draw(600).z, -960);
  EXPECT_EQ(sys_->fieldRedraw, 1);
}

}  // namespace

namespace {

// The registration as the unit sub-commands reach it: a copy of a surface's
// cell table, frames written word by word, and a surface without a table
// taking the old set away.
TEST_F(FieldRender, RegistrationFromASurfaceCellTable) {
  ASSERT_TRUE(CreateSurfaceSlot(40, 16, 16, 0));
  const CellRect table[3] = {{0, 0, 4, 4, 1, 1}, {4, 0, 4, 4, 2, 2}, {}};
  ASSERT_TRUE(SetCellTable(40, table, true));
  sys_->RegisterSpriteSet(8, 3, "unit.bmp", 40, 5, 0.5f, 1.5f, 30);
  const int slot = sys_->FindSpriteSet(8, 3);
  ASSERT_GE(slot, 0);
  const SlgSpriteSet& s = *SpriteSetSlot(*sys_, slot);
  EXPECT_EQ(s.cellCount, 3);
  EXPECT_EQ(s.cellTable[1].srcX, 4);
  EXPECT_EQ(s.evictionBias, 5);
  EXPECT_FLOAT_EQ(s.shadowSize, 1.5f);
  EXPECT_EQ(s.headHeight, 30);
  const int32_t words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -2};
  sys_->SetSpriteFrame(8, 3, 2, 31, words);
  sys_->SetSpriteFrame(8, 3, 4, 0, words);  // no such facing
  EXPECT_EQ(s.frames[2][31].cellIndex, 1);
  EXPECT_EQ(s.frames[2][31].next, -2);
  EXPECT_EQ(s.frames[2][31].spare0, 0);
  FieldUnit(3, 500, 48, 48);
  sys_->units[3].words[kUnitSpriteSet] = slot + 1;
  ASSERT_NE(UnitFrameEntry(*sys_, 3, 6, 31), nullptr);
  EXPECT_EQ(UnitFrameEntry(*sys_, 3, 6, 31)[10], -2) << "the facing is taken modulo 4";
  sys_->RegisterSpriteSet(8, 3, "unit.bmp", 41, 0, 0, 0, 0);
  EXPECT_EQ(sys_->FindSpriteSet(8, 3), -1);
  EXPECT_EQ(sys_->units[3].words[kUnitSpriteSet], 0);
  EXPECT_EQ(UnitFrameEntry(*sys_, 3, 0, 0), nullptr);
}

}  // namespace
