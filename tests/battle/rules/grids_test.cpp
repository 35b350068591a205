// Reach, range and area maps on small fields.
#include "battle/battle_fixture.h"

using Grids = BattleTest;

namespace {

int32_t ReachAt(SlgSystem& s, int x, int y) { return s.reach.cell[y][x][0]; }

}  // namespace

TEST_F(Grids, OpenGroundGivesADiamond) {
  InstallMap(FlatField(16, 16));
  Place(1, 8, 8, 0x100, 3);
  sys_->selectedUnit() = 1;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  int reached = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int d = std::abs(x - 8) + std::abs(y - 8);
      const int32_t v = ReachAt(*sys_, x, y);
      if (v) ++reached;
      if (x < 16 && y < 16) {
        ASSERT_EQ(v, d <= 3 ? 4 - d : 0) << x << "," << y;
      }
    }
  EXPECT_EQ(reached, 25);
  // Direction bits name the neighbour the value came from.
  EXPECT_EQ(sys_->reach.cell[8][10][2], 1);      // from x - 1
  EXPECT_EQ(sys_->reach.cell[9][9][2], 1 | 2);   // from x - 1 and y - 1
  // More points than the unit's own run several waves.
  sys_->BuildReachMap(&sys_->reach, 256, 0x130);
  EXPECT_EQ(ReachAt(*sys_, 8, 8), 257);
  EXPECT_EQ(ReachAt(*sys_, 15, 15), 257 - 14);
}

TEST_F(Grids, ZonesOfControlFriendsAndWalls) {
  std::vector<MapCellSpec> cells = FlatField(16, 16);
  for (MapCellSpec& c : cells)
    if (c.x == 3) c.attributes = 0x1;  // impassable for movement type 0
  InstallMap(cells);
  Place(1, 8, 8, 0x100, 3);
  Place(2, 8, 10, 0x200);
  B4(2)[kStatFlagsA] = 0x1000;  // zone on the cells next to it
  Place(3, 9, 8, 0x100);        // a friend
  sys_->selectedUnit() = 1;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  EXPECT_EQ(ReachAt(*sys_, 8, 9), -3) << "entering the zone stops there";
  EXPECT_EQ(ReachAt(*sys_, 8, 10), 0) << "the hostile unit's cell";
  EXPECT_EQ(ReachAt(*sys_, 8, 11), 0) << "no wave continues from inside a zone";
  EXPECT_EQ(ReachAt(*sys_, 9, 8), 0) << "a friend's cell is no place to stop";
  EXPECT_EQ(ReachAt(*sys_, 10, 8), 2) << "but it can be crossed";
  EXPECT_EQ(ReachAt(*sys_, 5, 8), 1);
  sys_->BuildReachMap(&sys_->reach, 6, 0);
  EXPECT_EQ(ReachAt(*sys_, 3, 8), 0) << "walls stop movement";
  EXPECT_EQ(ReachAt(*sys_, 2, 8), 0);
  // Immunity to zones, and ignoring them by flag.
  sys_->BuildReachMap(&sys_->reach, -1, 0x100);
  EXPECT_EQ(ReachAt(*sys_, 8, 9), 3);
  // A unit standing off every layer reaches nothing.
  Unit(1).words[kUnitHeight] = 5;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  EXPECT_EQ(ReachAt(*sys_, 8, 8), 0);
}

TEST_F(Grids, DistancesAndSectors) {
  const int cases[][3] = {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {2, 0, 3}, {2, 1, 4}, {0, -3, 5}, {-2, -2, 6}};
  for (const auto& c : cases) EXPECT_EQ(slg::RangeDistance(c[0], c[1]), c[2]) << c[0] << "," << c[1];
  EXPECT_EQ(slg::Sector(1, 1), 4 | 8) << "45 degrees lies on two sectors";
  EXPECT_EQ(slg::Sector(5, 0), 4);
  EXPECT_EQ(slg::Sector(0, 5), 8);
  EXPECT_EQ(slg::Sector(-5, 0), 1);
  EXPECT_EQ(slg::Sector(0, -5), 2);
  EXPECT_EQ(slg::Sector(0, 0), 0xf);
}

class Aiming : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    std::vector<MapCellSpec> cells = FlatField(16, 16);
    for (MapCellSpec& c : cells)
      if (c.x == 6 && c.y == 8) c.attributes = 0x1;
    InstallMap(cells);
    Place(1, 2, 8, 0x100);
    sys_->selectedUnit() = 1;
    Unit(1).words[kUnitSkill] = 30;
    SlgSkillDef& k = Skill(30);
    k.w[85] = 0x1;  // straight lines
    k.w[86] = 1;
    k.w[87] = 13;  // up to 7 cells out
    k.w[88] = -2;
    k.w[89] = 2;
    k.w[90] = 0x40 | 0x400000;  // the aimed cell; hostile units are targets
    k.w[93] = -2;
    k.w[94] = 2;
  }
  bool Aimable(int x, int y) { return static_cast<uint32_t>(sys_->range.cell[y][x][0]) & 0x80000000u; }
  bool Marked(int x, int y) { return sys_->range.cell[y][x][0] != 0; }
};

TEST_F(Aiming, LineOfFireStopsAtWallsAndUnits) {
  Place(2, 4, 8, 0x200);
  Place(3, 8, 8, 0x200);
  Place(4, 2, 5, 0x100);
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  EXPECT_EQ(sys_->BuildTargetRangeMap(&sys_->range), 2);
  EXPECT_TRUE(Aimable(4, 8));
  EXPECT_TRUE(Aimable(8, 8));
  EXPECT_FALSE(Aimable(2, 5)) << "a friend is no target";
  EXPECT_FALSE(Marked(3, 9)) << "only the row and column";
  // A wall of type-0 attributes blocks the line beyond it (a hostile unit's
  // marks would too, so unit 2 steps out of the row first).
  Unit(2).words[kUnitFlags] = 0;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  Skill(30).w[85] = 0x1 | 0x01000000;
  EXPECT_EQ(sys_->BuildTargetRangeMap(&sys_->range), 0);
  EXPECT_TRUE(Marked(6, 8));
  EXPECT_FALSE(Marked(7, 8));
  EXPECT_FALSE(Aimable(8, 8));
  // Hostile units block by bit 0x20000000.
  Unit(2).words[kUnitFlags] = 0x201;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  Skill(30).w[85] = 0x1 | 0x20000000;
  EXPECT_EQ(sys_->BuildTargetRangeMap(&sys_->range), 1);
  EXPECT_TRUE(Aimable(4, 8));
  EXPECT_FALSE(Marked(5, 8));
  // A skill the unit cannot pay for aims nowhere.
  Skill(30).w[95] = 999;
  EXPECT_EQ(sys_->BuildTargetRangeMap(&sys_->range), 0);
}

TEST_F(Aiming, AreasAtTheFieldEdgeAndWithoutTargets) {
  SlgSkillDef& k = Skill(30);
  k.w[90] = 0x40 | 0x10000;  // every marked cell is a target
  k.w[91] = 0;
  k.w[92] = 3;
  Unit(1).words[kUnitCellX] = 0;
  Unit(1).words[kUnitCellY] = 1;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  sys_->BuildTargetRangeMap(&sys_->range);
  // Around the corner cell only the six cells on the field within 3.
  EXPECT_EQ(sys_->BuildAreaMap(&sys_->range, &sys_->area, 0, 0, 0, 0, 1, 30), 6);
  EXPECT_TRUE(static_cast<uint32_t>(sys_->area.cell[0][2][0]) & 0x40000000u);
  // No target: the count is 0 and no cell carries 0x40000000.
  k.w[90] = 0x40 | 0x400000;
  EXPECT_EQ(sys_->BuildAreaMap(&sys_->range, &sys_->area, 0, 0, 0, 0, 1, 30), 0);
  for (auto& row : sys_->area.cell)
    for (auto& c : row) ASSERT_EQ(c[0] & 0x40000000, 0);
  EXPECT_EQ(sys_->BuildAreaMap(&sys_->range, &sys_->area, -1, 0, 0, 0, 1, 30), 0);
  EXPECT_EQ(sys_->BuildAreaMap(&sys_->range, &sys_->area, 0, 64, 0, 0, 1, 30), 0);
}

TEST_F(Aiming, AreaShapesFollowTheAim) {
  // A line through the aim along the aim's axis (shape 0x1): aimed east from
  // (2, 8) at (4, 8), it covers the row, both ways unless 0x2000000 asks for
  // the forward half only.
  Place(2, 4, 8, 0x200);
  SlgSkillDef& k = Skill(30);
  k.w[90] = 0x1 | 0x10000;
  k.w[91] = 0;
  k.w[92] = 3;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  sys_->BuildTargetRangeMap(&sys_->range);
  EXPECT_EQ(sys_->BuildAreaMap(&sys_->range, &sys_->area, 4, 8, 0, 1, 1, 30), 5);
  EXPECT_NE(sys_->area.cell[8][2][0], 0);
  EXPECT_EQ(sys_->area.cell[7][4][0], 0);
  k.w[90] |= 0x2000000;
  EXPECT_EQ(sys_->BuildAreaMap(&sys_->range, &sys_->area, 4, 8, 0, 1, 1, 30), 3);
  EXPECT_EQ(sys_->area.cell[8][3][0], 0);
}

TEST_F(Grids, OverlaysPulseAndStopAtTheListEnd) {
  InstallMap(FlatField(8, 8));
  Place(1, 4, 4, 0x100, 3);
  Place(2, 0, 0, 0x200, 3);
  B4(2)[kStatFlagsA] = 0x1000;
  sys_->selectedUnit() = 1;
  sys_->currentUnit() = 1;
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  sys_->cellAttr[7][7][0] |= 0x2000;  // a marked cell (the working copy is taken next)
  sys_->BuildReachMap(&sys_->reach, -1, 0);
  sys_->fieldClock = 0;  // the pulse is at its top: 1.0
  sys_->AddReachOverlay(&sys_->reach);
  ASSERT_EQ(sys_->drawCount, 1 + 25);
  EXPECT_EQ(static_cast<uint32_t>(sys_->drawList[0].subject), 0x80FF0000u);
  EXPECT_EQ(sys_->drawList[0].drawX, 7 * 48);
  EXPECT_EQ(sys_->drawList[1].type, 48);
  EXPECT_EQ(static_cast<uint32_t>(sys_->drawList[1].subject), 0x803030FFu);
  // A quarter period later the pulse is lower.
  sys_->drawCount = 0;
  sys_->fieldClock = 26;
  sys_->AddReachOverlay(&sys_->reach);
  EXPECT_LT(sys_->drawList[1].subject & 0xff, 255);
  EXPECT_GE(sys_->drawList[1].subject & 0xff, 191);
  // Hidden by its state bit, and never past the list's end.
  sys_->drawCount = 0;
  sys_->stateFlags = 0x10000000;
  sys_->AddReachOverlay(&sys_->reach);
  EXPECT_EQ(sys_->drawCount, 1);
  sys_->stateFlags = 0;
  sys_->drawCount = kDrawListMax - 1;
  sys_->AddReachOverlay(&sys_->reach);
  EXPECT_EQ(sys_->drawCount, kDrawListMax);
  // The cursor marker, only with a cursor cell.
  sys_->drawCount = 0;
  sys_->AddCursorOverlay();
  EXPECT_EQ(sys_->drawCount, 0);
  sys_->cursorCell[0] = sys_->cursorCell[1] = 3;
  sys_->cursorCell[2] = 0;
  sys_->AddCursorOverlay();
  ASSERT_EQ(sys_->drawCount, 1);
  EXPECT_EQ(sys_->drawList[0].type, 64);
}
