// The field scene without pictures: projection-based picking, draw order,
// scrolling scenery, frame stepping, the unit sprites' placement rules and
// the windows they show and hide.
#include <cmath>
#include <map>

#include "battle/field/field.h"
#include "battle/panels/gui_calls.h"
#include "battle/field_fixture.h"

namespace {

class FieldScene : public FieldTest {
 protected:
  void TearDown() override {
    GuiCommandHook = nullptr;
    MousePosition = {0, 0};
    FieldTest::TearDown();
  }
  void Loaded(const std::vector<MapCellSpec>& cells) {
    InstallMap(cells);
    std::strcpy(sys_->mapFileName, "m.map");
  }
  // A set (7, anim) with two cell-table entries, stored in the cache.
  SlgSpriteSet* NewSet(int32_t anim, float shadow = 2.0f, int32_t head = 50) {
    const CellRect table[2] = {{0, 0, 8, 8, 4, 4}, {8, 0, 8, 8, 1, 2}};
    SlgSpriteSet* s = NewSpriteSet(7, anim, "none.bmp", table, 2, 0, 0.0f, shadow, head);
    EXPECT_GE(sys_->StoreSpriteSet(s), 0);
    return s;
  }
  // Unit u at cell (2, 2) with four cells from `cell` on, bound to cache slot
  // `slot` (no texture needed).
  void SceneUnit(int u, int cell, int slot, int side = 0x100) {
    FieldUnit(u, cell, 2 * 48, 2 * 48, 0, side);
    Unit(u).words[kUnitSpriteSet] = slot + 1;
    // The body shows the set's cell table from a surface of its own.
    if (!GetSurfaceSlot(20)) {
      const CellRect table[3] = {{0, 0, 8, 8, 4, 4}, {8, 0, 8, 8, 1, 2}, {}};
      ASSERT_TRUE(CreateSurfaceSlot(20, 16, 8, 0));
      ASSERT_TRUE(SetCellTable(20, table, true));
    }
    Draw(cell).srcSurface = 20;
  }
};

TEST_F(FieldScene, PointsInsideADiamond) {
  InstallMap(FlatField(2, 2));
  const int32_t cell[3] = {0, 0, 0};  // its centre projects to (400, 240)
  const struct {
    int x, y;
    bool inside;
  } points[] = {{400, 222, true}, {401, 222, true}, {402, 222, false}, {366, 239, true},
                {365, 239, false}, {400, 258, false}, {400, 257, true}, {435, 240, true}, {436, 240, false}};
  for (const auto& p : points) {
    const int32_t pt[2] = {p.x, p.y};
    EXPECT_EQ(sys_->IsPointInCell(pt, cell), p.inside ? 1 : 0) << p.x << "," << p.y;
  }
  // One height step lifts the diamond by 12 pixels.
  const int32_t high[3] = {0, 0, 1}, pt[2] = {400, 212};
  EXPECT_EQ(sys_->IsPointInCell(pt, high), 1);
  EXPECT_EQ(sys_->IsPointInCell(pt, cell), 0);
}

TEST_F(FieldScene, DrawOrderKeys) {
  auto entry = [](int layer, int x, int y, int a, int h, int b) {
    SlgDrawEntry e{};
    e.layer = layer, e.x = x, e.y = y, e.sortA = a, e.h = h, e.sortB = b;
    return e;
  };
  // Each pair: the first is drawn before (underneath) the second.
  const SlgDrawEntry pairs[][2] = {
      {entry(0, 500, 500, 9, 9, 9), entry(1, 0, 0, 0, 0, 0)},      // a higher layer comes after any depth
      {entry(-1, 0, 0, 0, 0, 0), entry(0, 0, 0, 0, 0, 0)},         // negative layers underneath
      {entry(0, 48, 96, 0, 0, 0), entry(0, 96, 96, 0, 0, 0)},      // x + y
      {entry(0, 48, 96, 0, 0, 0), entry(0, 96, 48, 0, 0, 0)},      // equal x + y: smaller x first
      {entry(0, 48, 48, 1, 9, 9), entry(0, 48, 48, 2, 0, 0)},      // then key A
      {entry(0, 48, 48, 1, 16, 9), entry(0, 48, 48, 1, 32, 0)},    // then h
      {entry(0, 48, 48, 1, 16, 7), entry(0, 48, 48, 1, 16, 8)},    // then key B
  };
  for (const auto& p : pairs) {
    EXPECT_TRUE(SlgDrawEntryBefore(p[0], p[1]));
    EXPECT_FALSE(SlgDrawEntryBefore(p[1], p[0]));
  }
}

TEST_F(FieldScene, SceneListsObjectsCellsAndScrolls) {
  Loaded(FlatField(4, 4));
  // A scrolling picture: speed -64, length 32.
  int32_t* f = sys_->mapObjects[5].f;
  f[0] = 32, f[2] = 1, f[24] = 16, f[30] = -64, f[32] = 32, f[3] = 3;
  // Placed by cell: kind 3 at cell (1, 0), height step 1.
  int32_t* g = sys_->mapObjects[6].f;
  g[0] = 33, g[1] = 5, g[2] = 2, g[24] = 3, g[19] = 1, g[20] = 0, g[21] = 1, g[18] = 2;
  // Never in the field: surface entry 0, and object 0.
  sys_->mapObjects[7].f[0] = 32;
  sys_->mapObjects[0].f[2] = 1;
  // A cell placed in the field, and one that is not.
  CellDrawParams& c = AllocSpriteObject(320)->draw;
  c.flags = 0x8 | (3u << 24) | 0x8000000;
  c.x = 485, c.y = 167, c.z = -965;
  CellFieldLayer(*SpriteObjectTable[320]) = 4;
  CellFieldSubOrder(*SpriteObjectTable[320]) = -3;
  AllocSpriteObject(321);
  sys_->UpdateScene(1);
  EXPECT_EQ(f[34], 8128);
  EXPECT_EQ(f[3], 31);
  EXPECT_EQ(g[25], 400 + 36);
  EXPECT_EQ(g[26], 240 + 18 - 12);
  std::vector<int32_t> subjects;
  for (int i = 0; i < sys_->drawCount; ++i) subjects.push_back(sys_->drawList[i].subject);
  ASSERT_EQ(subjects, (std::vector<int32_t>{5, 6, 320}));
  const SlgDrawEntry& cellEntry = sys_->drawList[2];
  EXPECT_EQ(cellEntry.type, 20);
  EXPECT_EQ(cellEntry.layer, -3);
  EXPECT_EQ(cellEntry.x, 48);
  EXPECT_EQ(cellEntry.y, 96);
  EXPECT_EQ(cellEntry.h, 16);
  EXPECT_EQ(cellEntry.sortA, 5);
  EXPECT_EQ(cellEntry.sortB, 5);
  EXPECT_EQ(sys_->drawList[1].partner, 5);
  EXPECT_EQ(sys_->drawList[1].layer, 2);
  // Without a map nothing moves, not even the clock.
  const int32_t clock = sys_->fieldClock;
  sys_->mapFileName[0] = 0;
  sys_->UpdateScene(1);
  EXPECT_EQ(f[34], 8128);
  EXPECT_EQ(sys_->fieldClock, clock);
}

// A full list cuts the highlight overlays, never the field's cells (the
// units) or the cursor.
TEST_F(FieldScene, AFullListKeepsTheUnitsAndTheCursor) {
  Loaded(FlatField(64, 64));
  for (int i = 1; i < 1024; ++i) {
    sys_->mapObjects[i].f[0] = 32;
    sys_->mapObjects[i].f[2] = 1;
  }
  // 4057 marked cells: the reach overlay alone would fill what is left.
  int marked = 0;
  for (int y = 0; y < 64 && marked < 4057; ++y)
    for (int x = 0; x < 64 && marked < 4057; ++x, ++marked) sys_->workAttr[y][x][0] |= 0x2000;
  FieldUnit(1, 400, 5 * 48, 5 * 48);
  FieldUnit(2, 410, 9 * 48, 9 * 48);
  Draw(400).flags |= 0x8;
  Draw(410).flags |= 0x8;
  MousePosition = {-1, -1};  // off the screen: the cursor keeps its cell
  sys_->cursorCell[0] = sys_->cursorCell[1] = 7;
  sys_->cursorCell[2] = 0;
  sys_->UpdateScene(1);
  EXPECT_EQ(sys_->drawCount, kDrawListMax);
  int units = 0, cursors = 0, diamonds = 0;
  for (int i = 0; i < sys_->drawCount; ++i) {
    const SlgDrawEntry& e = sys_->drawList[i];
    units += e.type == 20 && (e.subject == 400 || e.subject == 410);
    cursors += e.type == 64;
    diamonds += e.type == 48;
  }
  EXPECT_EQ(units, 2);
  EXPECT_EQ(cursors, 1);
  EXPECT_EQ(diamonds, kDrawListMax - 1023 - 2 - 1);
}

TEST_F(FieldScene, ScrollWithAHugeLengthOrSpeedStaysBounded) {
  Loaded(FlatField(1, 1));
  int32_t* f = sys_->mapObjects[1].f;
  f[2] = 1, f[24] = 16, f[30] = INT32_MIN, f[32] = INT32_MAX, f[31] = 7, f[33] = 1 << 24;
  sys_->UpdateScene(3);
  EXPECT_GE(f[34], 0);
  EXPECT_GE(f[3], 0);
  EXPECT_EQ(f[35], 21);
  EXPECT_EQ(f[4], 0);
}

TEST_F(FieldScene, FramesStepOncePerCallAndCountLoops) {
  Loaded(FlatField(4, 4));
  SlgSpriteSet* s = NewSet(1);
  s->frames[0][0].duration = 0;  // steps on every call, even with no time
  s->frames[0][0].next = 2;      // to frame 3
  s->frames[0][3].duration = 2;
  s->frames[0][3].next = -4;     // back to frame 0, one loop
  SceneUnit(1, 400, 0);
  sys_->UpdateScene(0);
  EXPECT_EQ(Unit(1).words[kUnitFrame], 3);
  sys_->UpdateScene(1);
  EXPECT_EQ(Unit(1).words[kUnitFrame], 3);
  sys_->UpdateScene(1);
  EXPECT_EQ(Unit(1).words[kUnitFrame], 0);
  EXPECT_EQ(Unit(1).words[kUnitLoops], 1);
  EXPECT_EQ(Unit(1).words[kUnitAnimTicks], 2);
  // A link past the table wraps inside it.
  s->frames[0][0].next = 1000;
  sys_->UpdateScene(0);
  EXPECT_EQ(Unit(1).words[kUnitFrame], (1000 + 1) & 31);
  // A unit held still by its state, or with an empty first pool, does not
  // animate.
  const int32_t frame = Unit(1).words[kUnitFrame];
  B4(1)[kStatFlagsA] = 0x800000;
  sys_->UpdateScene(5);
  EXPECT_EQ(Unit(1).words[kUnitFrame], frame);
  B4(1)[kStatFlagsA] = 0;
  B4(1)[kStatPool1] = 0;
  sys_->UpdateScene(5);
  EXPECT_EQ(Unit(1).words[kUnitFrame], frame);
}

TEST_F(FieldScene, PickingTakesTheFrontCellUnlessItIsExcluded) {
  // Cell (1, 1) raised by 3 steps shows on the same screen point as (0, 0).
  Loaded({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 3}});
  Place(4, 0, 0, 0x100);
  Place(5, 1, 1, 0x200);
  Place(6, 1, 1, 0x200);
  Unit(6).words[kUnitFlags] |= 0x10;  // gone: never the cursor unit
  MousePosition = {400, 240};
  sys_->UpdateScene(1);
  EXPECT_EQ(sys_->pickEntryCount, 4);
  EXPECT_EQ(sys_->pickedCount, 2);
  EXPECT_EQ(sys_->cursorCell[0], 1);
  EXPECT_EQ(sys_->cursorCell[1], 1);
  EXPECT_EQ(sys_->cursorCell[2], 3);
  EXPECT_EQ(sys_->cursorUnit, 5);
  EXPECT_EQ(sys_->drawList[sys_->drawCount - 1].type, 64) << "the cursor marker comes last";
  sys_->workAttr[1][1][0] |= 0x400;
  sys_->UpdateScene(1);
  EXPECT_EQ(sys_->cursorCell[0], 0);
  EXPECT_EQ(sys_->cursorCell[1], 0);
  EXPECT_EQ(sys_->cursorUnit, 4);
  // A unit with a rectangular footprint covers the cells around it.
  B4(5)[kStatMovePoints] = 0;
  B4(5)[kStatLowStep] = 1;
  B4(5)[kStatHighStep] = 1;
  sys_->UpdateScene(1);
  EXPECT_EQ(sys_->cursorUnit, 5);
  // The pointer off the screen keeps the cursor.
  MousePosition = {-1, 240};
  sys_->UpdateScene(1);
  EXPECT_EQ(sys_->cursorCell[0], 0);
  EXPECT_EQ(sys_->pickedCount, 0);
}

TEST_F(FieldScene, UnitSpritesFollowFacingMirrorAndFade) {
  Loaded(FlatField(4, 4));
  SlgSpriteSet* s = NewSet(1, 2.0f, 50);
  s->frames[0][0] = {0, 1, 3, 4, 0, 0, 0, 0, 0, 0, 0};         // facing 0
  s->frames[3][0] = {0, 0, 0, 0, 5, -6, 96, 0, 1, 0, 0};       // facing 3, mirrored in x
  SceneUnit(1, 400, 0);
  Unit(1).words[kUnitFacing] = 3;
  Unit(1).words[kUnitWorldX] = 100;
  Unit(1).words[kUnitWorldY] = 200;
  Unit(1).words[kUnitWorldH] = 16;
  sys_->view.yaw = 1.7f;  // a quarter turn: facing 3 is seen as facing 0
  LocalRegisters[400 * 64 + 10] = -2;  // already mirrored by the script
  LocalRegisters[400 * 64 + 13] = 4;
  LocalRegisters[400 * 64 + 14] = 128;
  sys_->alphaLevels[4] = 200;  // no current unit: every unit is "other"
  sys_->PlaceUnitSprites();
  EXPECT_EQ(Unit(1).words[kUnitViewFacing], 0);
  CellDrawParams& b = Draw(400);
  EXPECT_EQ(b.srcX, 8) << "the picture of view facing 0";
  EXPECT_EQ(b.originX, 1 + 3);
  EXPECT_EQ(b.originY, 2 + 4);
  EXPECT_EQ(Unit(1).words[kUnitDrawnX], 105) << "offsets of the true facing";
  EXPECT_EQ(b.x, 1050);
  EXPECT_EQ(b.y, 1120);
  EXPECT_EQ(b.z, -1940);
  EXPECT_FLOAT_EQ(b.scaleX, 0.5f) << "facing 0's frame is not mirrored: the sign is made positive";
  EXPECT_EQ(b.blendAmount, 100);
  EXPECT_EQ(b.blendMode, 1);
  EXPECT_EQ(b.visibleCount, 1);
  EXPECT_EQ(b.flags & 0xA, 0xAu);
  EXPECT_EQ(b.colourKey, 0xFF00FF00u);
  EXPECT_EQ(sys_->fieldRedraw, 1);
  // The shadow shrinks by half under a frame lifted by 96.
  CellDrawParams& sh = Draw(401);
  EXPECT_EQ(sh.visibleCount, 1);
  EXPECT_FLOAT_EQ(sh.scaleX, 1.0f * 600);
  EXPECT_FLOAT_EQ(sh.scaleY, 1.0f * 300);
  EXPECT_EQ(sh.y, 161);
  EXPECT_EQ(CellFieldSubOrder(*SpriteObjectTable[401]), -3);
  // The attachment sits above the head, whatever else happens.
  EXPECT_EQ(Draw(403).y, 1120 + 300);
  EXPECT_EQ(CellFieldSubOrder(*SpriteObjectTable[403]), 2);
  // No current unit: no marker.
  EXPECT_EQ(Draw(402).visibleCount, 0);

  // The mirror bit of the shown frame makes the scale negative, once.
  sys_->view.yaw = 0.0f;
  sys_->PlaceUnitSprites();
  EXPECT_FLOAT_EQ(Draw(400).scaleX, -0.5f);
  // An opaque level with a full factor draws without blending.
  sys_->alphaLevels[4] = 255;
  LocalRegisters[400 * 64 + 14] = 255;
  sys_->PlaceUnitSprites();
  EXPECT_EQ(Draw(400).blendAmount, 255);
  EXPECT_EQ(Draw(400).blendMode, 0);
  // Hidden bodies and shadows.
  sys_->stateFlags = 0x1000000;
  sys_->PlaceUnitSprites();
  EXPECT_EQ(Draw(400).visibleCount, 0);
  EXPECT_EQ(Draw(401).visibleCount, 0);
}

TEST_F(FieldScene, UnboundUnitsAreLeftAlone) {
  Loaded(FlatField(4, 4));
  SceneUnit(1, 400, 0);
  // No set, or a set word a script filled with nonsense.
  for (int32_t word : {0, INT32_MIN, INT32_MAX, kSpriteSetSlots + 1}) {
    Unit(1).words[kUnitSpriteSet] = word;
    Draw(400).visibleCount = 7;
    Draw(403).y = 12345;
    sys_->UpdateScene(1);
    sys_->PlaceUnitSprites();
    EXPECT_EQ(Draw(400).visibleCount, 7) << word;
    EXPECT_EQ(Draw(403).y, 12345) << word;
    EXPECT_EQ(UnitHeadHeight(*sys_, 1), 0) << word;
  }
}

// Placing a unit binds no set and lets go of the one it had; setting an
// animation binds only a set that exists.
TEST_F(FieldScene, PlacingBindsNoSetAndAnAnimationOnlyAnExistingOne) {
  Loaded(FlatField(4, 4));
  SlgSpriteSet* idle = NewSet(0);
  SlgSpriteSet* walk = NewSet(5);
  int32_t place[16] = {1, 7, 0x101, 400};
  sys_->ExecuteCommand(0x1300, place, nullptr, nullptr);
  EXPECT_EQ(Unit(1).words[kUnitSpriteSet], 0);
  EXPECT_EQ(idle->useCount, 0);
  int32_t anim[16] = {1, 5, 2};
  sys_->ExecuteCommand(0x1305, anim, nullptr, nullptr);
  EXPECT_EQ(walk->useCount, 1);
  EXPECT_NE(Unit(1).words[kUnitSpriteSet], 0);
  sys_->ExecuteCommand(0x1300, place, nullptr, nullptr);
  EXPECT_EQ(Unit(1).words[kUnitSpriteSet], 0);
  EXPECT_EQ(walk->useCount, 0);
  EXPECT_EQ(idle->useCount, 0);

  // Character 8 has only set (8, 5): animations 9 and 0 change the words and
  // keep that binding.
  const CellRect table[1] = {{0, 0, 8, 8, 4, 4}};
  SlgSpriteSet* own = NewSpriteSet(8, 5, "none.bmp", table, 1, 0, 0.0f, 1.0f, 0);
  ASSERT_GE(sys_->StoreSpriteSet(own), 0);
  int32_t place2[16] = {2, 8, 0x101, 410};
  sys_->ExecuteCommand(0x1300, place2, nullptr, nullptr);
  int32_t bind[16] = {2, 5, 0};
  sys_->ExecuteCommand(0x1305, bind, nullptr, nullptr);
  const int32_t bound = Unit(2).words[kUnitSpriteSet];
  ASSERT_NE(bound, 0);
  for (int32_t animation : {9, 0}) {
    int32_t none[16] = {2, animation, 3};
    sys_->ExecuteCommand(0x1305, none, nullptr, nullptr);
    EXPECT_EQ(Unit(2).words[kUnitAnimation], animation);
    EXPECT_EQ(Unit(2).words[kUnitFacing], 3);
    EXPECT_EQ(Unit(2).words[kUnitSpriteSet], bound) << animation;
    EXPECT_EQ(own->useCount, 1) << animation;
  }
}

TEST_F(FieldScene, HeadHeightOfTheBoundSet) {
  Loaded(FlatField(4, 4));
  NewSet(1, 2.0f, 37);
  SceneUnit(1, 400, 0);
  SceneUnit(2, 410, 0);
  Unit(2).words[kUnitSpriteSet] = 0;
  EXPECT_EQ(UnitHeadHeight(*sys_, 1), 37);
  EXPECT_EQ(UnitHeadHeight(*sys_, 2), 0);  // no set bound
  EXPECT_EQ(UnitHeadHeight(*sys_, 128), 0);
}

TEST_F(FieldScene, MarkersByActionState) {
  Loaded(FlatField(4, 4));
  NewSet(1);
  SceneUnit(1, 400, 0, 0x100);  // the current unit
  SceneUnit(2, 410, 0, 0x200);  // under the cursor
  SceneUnit(3, 420, 0, 0x200);  // inside the area
  // The marker cells take their entries from the interface sheet.
  ASSERT_TRUE(CreateSurfaceSlot(780, 8, 8, 0));
  std::vector<CellRect> sheet(130, CellRect{0, 0, 1, 1, 0, 0});
  for (int i = 0; i < 130; ++i) sheet[i].srcX = i;
  sheet.push_back({0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(SetCellTable(780, sheet.data(), true));
  for (int c : {402, 412, 422}) Draw(c).srcSurface = 780;
  sys_->currentUnit() = 1;
  sys_->cursorUnit = 2;
  Unit(3).words[kUnitCellX] = Unit(3).words[kUnitCellY] = 3;
  sys_->area.cell[3][3][0] = static_cast<int32_t>(0x80000000u);
  sys_->fieldClock = 0x20;  // blink phase 2
  // The installed hooks read the current skill's target kind and the first
  // target of the current action.
  Unit(1).words[kUnitSkill] = 5;
  sys_->skills[5].w[kSkillTargetKindWord] = 2;
  sys_->actions[3].w[kActTargets] = 2;
  const struct {
    int32_t state, slot;
    int32_t current, pointed, inside;  // entries, -1 = no marker
  } rows[] = {{0x105, 0, 72, 100, -1},
              {0x110, 0, 72, -1, -1},
              {0x110, 3, 72, 100, -1},
              {0x300, 0, 72, 100, 120},
              {0x200, 0, -1, -1, -1}};
  for (const auto& r : rows) {
    Unit(1).words[kUnitState] = r.state;
    Unit(1).words[kUnitActionSlot] = r.slot;
    sys_->PlaceUnitSprites();
    const int32_t want[3] = {r.current, r.pointed, r.inside};
    for (int k = 0; k < 3; ++k) {
      const CellDrawParams& m = Draw(402 + 10 * k);
      if (want[k] < 0) {
        EXPECT_EQ(m.visibleCount, 0) << std::hex << r.state << " unit " << k + 1;
      } else {
        EXPECT_EQ(m.visibleCount, 1) << std::hex << r.state << " unit " << k + 1;
        EXPECT_EQ(m.srcX, want[k]) << std::hex << r.state << " unit " << k + 1;
      }
    }
  }
}

TEST_F(FieldScene, WindowsFollowTheInterfaceBits) {
  static std::map<int, int32_t> status, shown;
  status = {{18, 0x400000}, {19, 0}, {21, 0x400000}};
  shown.clear();
  GuiCommandHook = [](int32_t window, int32_t command, const int32_t* p, int) -> int32_t {
    if (command != 16) return 0;
    if (p[0] == 81) return status[window];
    if (p[0] == 75 && p[2] == 1) shown[window] |= p[1];
    return 0;
  };
  sys_->stateFlags = 0x8000000 | 0x2000000;  // hide 19 and 21
  const int32_t none[16] = {};
  sys_->ExecuteCommand(0x4300, none, nullptr, nullptr);
  EXPECT_EQ(shown[18], 0x200000) << "hidden with its bit clear: shown again";
  EXPECT_EQ(shown[19], 0x400000) << "shown with its bit set: hidden";
  EXPECT_EQ(shown[21], 0) << "already hidden";
}

}  // namespace
