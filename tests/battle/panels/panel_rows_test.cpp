// The row builders: pictures, animations, flags and row values of the GUI
// controls, and the two row motions.
#include "battle/panels_fixture.h"

using namespace slg;
using PanelRows = PanelTest;

TEST_F(PanelRows, ActionRowAStampsTheLastThreeCostDigits) {
  // Layout 78 of the stamp cell: anchor (5, 6), step (-8, 0).
  Table(300, {{78, {5, 6, 1, 1, -8, 0}}, {190 + 2 * 3, {100, 40, 10, 10, 0, 0}}, {191 + 2 * 3, {120, 40, 10, 10, 0, 0}}});
  CellDrawParams* stamp = Cell(1310, 300);
  CellDrawParams* row = Bind(24, 4, 500, 300);
  Skill(7).w[3] = 10;
  sys_->skills[7].w[95] = 1234;
  SlgFillActionRowA(3, 1, 7);
  // Two looks, three digits each (4, 3, 2), last digit first from the
  // background position plus the anchor.
  ASSERT_EQ(Stamps.size(), 6u);
  EXPECT_EQ(Entries(), (std::vector<int32_t>{114, 113, 112, 124, 123, 122}));
  EXPECT_EQ(Stamps[0].x, 105);
  EXPECT_EQ(Stamps[0].y, 46);
  EXPECT_EQ(Stamps[1].x, 97);
  EXPECT_EQ(Stamps[3].x, 125);
  EXPECT_EQ(Stamps[0].dst, 300);
  EXPECT_EQ(stamp->visibleCount, 0);
  EXPECT_EQ(Anim(24, 4, 0), -999);
  EXPECT_EQ(Anim(24, 4, 2), 196);
  EXPECT_EQ(Anim(24, 4, 5), 197);
  EXPECT_EQ(Ctl(24, 4, 111 + 32 * 2 + 2), 60);
  EXPECT_EQ(Ctl(24, 4, 74), 0x1000003);  // defined, shown, choosable
  EXPECT_EQ(Ctl(24, 4, 81), 7);
  EXPECT_EQ(row->visibleCount, 1);

  // No cost, no digits; icons outside 10..119 hide the row, 120 suits row B.
  Stamps.clear();
  sys_->skills[7].w[95] = 0;
  SlgFillActionRowA(3, 1, 7);
  EXPECT_TRUE(Stamps.empty());
  for (int icon : {9, 120}) {
    sys_->skills[7].w[3] = icon;
    SlgFillActionRowA(3, 1, 7);
    EXPECT_EQ(row->visibleCount, 0) << icon;
    EXPECT_EQ(Ctl(24, 4, 74) & 0x1000002, 0) << icon;
  }
  CellDrawParams* rowB = Bind(24, 14, 501);
  SlgFillActionRowB(3, 1, 7);
  EXPECT_EQ(rowB->visibleCount, 1);
  EXPECT_EQ(Anim(24, 14, 2), 2 * 120 + 190);
  EXPECT_EQ(Ctl(24, 14, 80), 1);
  // Out-of-range skills and rows leave everything alone.
  SlgFillActionRowB(3, 1, 512);
  EXPECT_EQ(rowB->visibleCount, 0);
  SlgFillActionRowA(10, 1, 7);
}

TEST_F(PanelRows, CommandRowsFollowTheAvailabilityMasks) {
  CellDrawParams* rows[5];
  for (int b = 0; b < 5; ++b) rows[b] = Bind(24, 21 + b, 510 + b);
  GlobalRegisters[451] = 0x00100000;
  for (int b = 0; b < 5; ++b) SlgFillCommandRow(b, 1, b);
  for (int b = 0; b < 5; ++b) EXPECT_EQ(rows[b]->visibleCount, b == 1 ? 1 : 0) << b;
  EXPECT_EQ(Ctl(24, 22, 81), 422);
  EXPECT_EQ(Anim(24, 22, 3), 173);
  SlgPlaceCommandRow(1, 30, 40);
  EXPECT_EQ(rows[1]->x, 30);
  EXPECT_EQ(rows[1]->y, 40);
}

TEST_F(PanelRows, MemberRowsMarkTheSelectedMemberAndBoundTheSlot) {
  // Rows 0 and 1 sit on formation slots 2 and 40 (past the list).
  Table(301, {{20, {10, 20, 1, 1, 2, 0}}, {21, {30, 40, 1, 1, 40, 0}}, {15, {7, 8, 1, 1, 0, 0}}});
  Cell(1310, 301);
  CellDrawParams* portrait0 = Bind(28, 1, 520);
  CellDrawParams* member0 = Bind(28, 2, 521);
  CellDrawParams* portrait1 = Bind(28, 3, 522);
  CellDrawParams* special = Bind(28, 22, 523);
  GlobalRegisters[480] = 0x400000 | 0x40;
  sys_->formationList[2] = 5;
  sys_->rosterA[5].words[kUnitFlags] = 1;
  sys_->selectedMember = 5;
  for (int r = 0; r < 12; ++r) SlgFillMemberRows(r);
  EXPECT_EQ(member0->x, 10);
  EXPECT_EQ(member0->y, 20);
  EXPECT_EQ(Ctl(28, 2, 74) & 0x3000002, 0x3000000);
  EXPECT_EQ(Ctl(28, 2, 83), 5);
  EXPECT_EQ(Ctl(28, 2, 82), 2);
  EXPECT_EQ(Ctl(28, 2, 239 + 4 * 4 + 3), -5);  // the loop's last frame goes back five
  EXPECT_EQ(portrait0->visibleCount, 1);
  EXPECT_EQ(Anim(28, 1, 2), 54);
  EXPECT_EQ(portrait1->visibleCount, 0);
  EXPECT_EQ(special->visibleCount, 1);
  EXPECT_EQ(Ctl(28, 22, 74) & 0x2000000, 0x2000000);

  // A formation value of 0 leaves the portrait hidden though roster unit 0
  // is in use; without member rows both controls hide.
  sys_->rosterA[0].words[kUnitFlags] = 1;
  sys_->formationList[2] = 0;
  SlgFillMemberRows(0);
  EXPECT_EQ(portrait0->visibleCount, 0);
  EXPECT_EQ(Ctl(28, 2, 74) & 0x3000002, 0x1000002);
  GlobalRegisters[480] = 0;
  SlgFillMemberRows(0);
  SlgFillMemberRows(11);
  EXPECT_EQ(member0->visibleCount, 0);
  EXPECT_EQ(special->visibleCount, 0);
}

TEST_F(PanelRows, ListAndItemRowLooks) {
  Bind(31, 3, 530, 0);
  Skill(9).w[3] = 5;
  struct Case {
    int type, id;
    int32_t a2, a3, a4, a5, flags;
  } cases[] = {
      {1, 9, 8, 8, 8, 8, 0x1000001},
      {2, 9, 6, 7, 6, 7, 0x1000003},
      {3, 9, 6, 6, 6, 6, 0x1000001},
      {4, 2, 110, 110, 111, 111, 0x1000001},
  };
  for (const Case& c : cases) {
    Ctl(31, 3, 74) = 0x3;
    SlgFillListRow(2, 1, c.id, c.type);
    EXPECT_EQ(Anim(31, 3, 2), c.a2) << c.type;
    EXPECT_EQ(Anim(31, 3, 3), c.a3) << c.type;
    EXPECT_EQ(Anim(31, 3, 4), c.a4) << c.type;
    EXPECT_EQ(Anim(31, 3, 5), c.a5) << c.type;
    EXPECT_EQ(Ctl(31, 3, 74), c.flags) << c.type;
    EXPECT_EQ(Ctl(31, 3, 80), c.id) << c.type;
  }
  EXPECT_EQ(Ctl(31, 3, 239 + 12 + 3), -4);  // the fourth frame loops back
  // An icon past 127 or a special id past 3 hides the row.
  sys_->skills[9].w[3] = 128;
  SlgFillListRow(2, 1, 9, 2);
  EXPECT_EQ(LookupSpriteCell(530)->visibleCount, 0);
  SlgFillListRow(2, 1, 4, 4);
  EXPECT_EQ(LookupSpriteCell(530)->visibleCount, 0);

  CellDrawParams* item = Bind(32, 1, 531);
  SlgFillItemRow(0, 13, 2);
  EXPECT_EQ(Anim(32, 1, 2), 13);
  EXPECT_EQ(Anim(32, 1, 4), 15);
  EXPECT_EQ(Ctl(32, 1, 74), 0x1000003);
  SlgFillItemRow(0, 13, 4);
  EXPECT_EQ(Anim(32, 1, 2), 15);
  EXPECT_EQ(Ctl(32, 1, 74), 0x1000001);
  SlgFillItemRow(0, -1, 2);
  EXPECT_EQ(item->visibleCount, 0);
}

TEST_F(PanelRows, RowMotions) {
  CellDrawParams* r = Bind(31, 1, 540);
  SlgMoveRowOnCircle(0, 16384, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(r->x, 427);
  EXPECT_EQ(r->y, 166);
  EXPECT_EQ(r->z, -540);
  // Halfway from 0 to a quarter turn with x from 0 to 100, depth 2.
  SlgMoveRowOnCircle(0, 16384, 0, 100, 0, 2, 10, 5);
  const double th = 8192 * 2 * 3.14159265358979323846 / 65536, al = 3.14159265358979323846 / 16;
  EXPECT_EQ(r->x, 50 + 780 - int(360 * std::cos(al) * std::sin(th) + 800 * std::sin(al) * std::cos(th)));
  EXPECT_EQ(r->z, 20000 - 540);

  CellDrawParams* s = Bind(32, 2, 541);
  SlgSlideRow(1, 400, 400, 150, 1000, 0, 30, 30);
  EXPECT_EQ(s->x, 400);
  EXPECT_EQ(s->y, 150);
  SlgSlideRow(1, 400, 0, 150, 1000, 0, 30, 0);
  EXPECT_EQ(s->x, 0);
  EXPECT_EQ(s->y, 1000);
  SlgSlideRow(1, 400, 0, 150, 1000, 0, 0, 7);
  EXPECT_EQ(s->y, 150);
}

// A row whose control the script never defined reads cell 0 from its cell
// word: no builder may fill or move that cell (the background, mostly).
TEST_F(PanelRows, UndefinedRowsFillNothing) {
  Table(300, {});
  Cell(1310, 300);
  CellDrawParams* background = Cell(0);
  background->visibleCount = 7;
  background->x = 11;
  background->y = 22;
  Skill(7).w[3] = 10;
  sys_->skills[7].w[95] = 12;
  SlgFillActionRowA(3, 1, 7);
  SlgFillActionRowB(3, 1, 7);
  SlgFillCommandRow(2, 1, 0);
  SlgFillListRow(2, 1, 7, 1);
  SlgFillItemRow(0, 13, 2);
  SlgFillMemberRows(0);
  SlgPlaceActionRowA(3, 100, 200);
  SlgMoveRowOnCircle(0, 16384, 0, 0, 0, 0, 0, 0);
  SlgSlideRow(1, 400, 0, 150, 1000, 0, 30, 0);
  EXPECT_EQ(background->visibleCount, 7);
  EXPECT_EQ(background->x, 11);
  EXPECT_EQ(background->y, 22);
  EXPECT_TRUE(Stamps.empty());
  for (int w : {24, 28, 31, 32})
    for (int c = 0; c <= 64; ++c)
      for (int word : {74, 80, 81, 111 + 64}) ASSERT_EQ(Ctl(w, c, word), 0) << w << " " << c << " " << word;
}

TEST_F(PanelRows, ModeSettersSwitchTheWindowState) {
  Win(31, 75) = 0x70001;
  SlgSetListPanelMode(21, 30, 1);
  EXPECT_EQ(Win(31, 78), 21);
  EXPECT_EQ(Win(31, 79), 30);
  EXPECT_EQ(Win(31, 75), 0x820001);
  Win(32, 75) = 0x30000;
  SlgSetItemPanelMode(-9, 5, 1);  // the remainder is -9: no switch
  EXPECT_EQ(Win(32, 75), 0x30000);
  SlgSetItemPanelMode(19, 5, 1);
  EXPECT_EQ(Win(32, 75), 0x850000);
  SlgSetItemPanelMode(21, 5, 0);
  EXPECT_EQ(Win(32, 75), 0x850000);
  // Without a battle object nothing happens.
  SlgSystemInstance = nullptr;
  SlgSetListPanelMode(11, 1, 1);
  SlgSystemInstance = sys_.get();
  EXPECT_EQ(Win(31, 78), 21);
}
