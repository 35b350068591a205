// The skill and item menus' mode machine, their rows and the item choice.
#include "battle/panels_fixture.h"

using namespace slg;

class Menus : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    for (int k = 0; k < 16; ++k) rows_[k] = Bind(31, k + 1, 600 + k);
    for (int k = 0; k < 18; ++k) items_[k] = Bind(32, k + 1, 620 + k);
    for (int id : {301, 401, 411, 412, 413, 414}) Skill(id).w[3] = 1;
    Place(1, 0, 0, 0x100);
    sys_->currentUnit() = 1;
  }
  void Request(int window, int32_t current, int32_t target, int32_t steps) {
    Win(window, 77) = current;
    Win(window, 78) = target;
    Win(window, 79) = steps;
    Win(window, 80) = 0;
  }
  std::vector<int32_t> ShownIds(int window, int count) {
    std::vector<int32_t> ids;
    for (int k = 0; k < count; ++k)
      if (LookupSpriteCell((window == 31 ? 600 : 620) + k)->visibleCount) ids.push_back(Ctl(window, k + 1, 80));
    return ids;
  }
  CellDrawParams* rows_[16];
  CellDrawParams* items_[18];
};

TEST_F(Menus, SkipCarriesTheMenuThroughItsFollowUpsAtOnce) {
  // A unit without usable skills: 412, 301, 401 only.
  GlobalValues[63] = 1;
  Request(31, 10, 21, 10);
  EXPECT_EQ(Panel(0xf01f, 0x1ff), 1);
  EXPECT_EQ(Win(31, 77), 30);
  EXPECT_EQ(Win(31, 78), 30);
  EXPECT_EQ(Win(31, 79), 0);
  EXPECT_EQ(ShownIds(31, 16), (std::vector<int32_t>{412, 301, 401}));
  // At rest in 24's layout: the list indented, the last row further.
  EXPECT_EQ(Ctl(31, 2, 74) & 0x2, 0x2);
  const int32_t x0 = rows_[0]->x, x1 = rows_[1]->x, x2 = rows_[2]->x;
  SlgMoveRowOnCircle(0, 14848, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(rows_[0]->x, x0);
  SlgMoveRowOnCircle(1, 14848 + 464, 0, 24, 0, 0, 0, 0);
  EXPECT_EQ(rows_[1]->x, x1);
  SlgMoveRowOnCircle(2, 14848 + 928, 0, 48, 0, 0, 0, 0);
  EXPECT_EQ(rows_[2]->x, x2);

  // A usable skill joins the list in order.
  Skill(5).w[3] = 2;
  Unit(1).words[kUnitActions] = 5;
  Unit(1).words[kUnitActions + 1] = 1;
  Request(31, 10, 21, 10);
  Panel(0xf01f, 0x1ff);
  EXPECT_EQ(ShownIds(31, 16), (std::vector<int32_t>{412, 301, 5, 401}));
  // Without the rebuild bit one pass is made.
  Request(31, 10, 21, 10);
  EXPECT_EQ(Panel(0xf01f, 0xff), 0);
  EXPECT_EQ(Win(31, 77), 10);
  EXPECT_EQ(Win(31, 80), 1);
}

TEST_F(Menus, StepsCountAndFastForward) {
  // 0 steps completes in the same call and moves on to the follow-up.
  Request(31, 0, 1, 0);
  EXPECT_EQ(Panel(0xf01f, 0xff), 0);
  EXPECT_EQ(Win(31, 77), 1);
  EXPECT_EQ(Win(31, 78), 2);
  EXPECT_EQ(ShownIds(31, 16), (std::vector<int32_t>{411}));
  EXPECT_EQ(rows_[0]->y, 96 - int(800 * std::cos(3.14159265358979323846 / 16) * std::cos(14848 * 2 * 3.14159265358979323846 / 65536) -
                                   360 * std::sin(3.14159265358979323846 / 16) * std::sin(14848 * 2 * 3.14159265358979323846 / 65536)));
  Panel(0xf01f, 0xff);
  EXPECT_EQ(Win(31, 77), 10);
  EXPECT_EQ(Panel(0xf01f, 0xff), 1);

  // Holding button 19: a 30-step change ends after 8 calls.
  TheInput.held = 1u << 19;
  Request(32, 10, 11, 30);
  GlobalRegisters[451] = 0x1 | 0x00010000;
  int calls = 0;
  while (Win(32, 77) == 10 && calls < 20) {
    Panel(0xf020, 0xff);
    ++calls;
  }
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(Win(32, 77), 11);
  EXPECT_EQ(Win(32, 78), 12);
}

TEST_F(Menus, RowsFanOutAndSlideOut) {
  // Where SlgMoveRowOnCircle puts a row: a spare control as the probe.
  CellDrawParams* probe = Bind(31, 16, 699);
  auto at = [&](int32_t angle, int32_t x) {
    SlgMoveRowOnCircle(15, angle, angle, x, x, 0, 0, 0);
    return std::pair<int32_t, int32_t>(probe->x, probe->y);
  };
  auto pos = [](const CellDrawParams* c) { return std::pair<int32_t, int32_t>(c->x, c->y); };
  // 21 -> 22 over 10 steps, first step: row 0 stays at A(0), row 2 a tenth
  // of the way to A(2).
  Request(31, 21, 22, 10);
  Panel(0xf01f, 0xff);
  EXPECT_EQ(pos(rows_[0]), at(14848, 0));
  EXPECT_EQ(pos(rows_[2]), at(14848 + 928 / 10, 0));
  // 30 -> 41: the top row slides out to the right, halfway after 5 of 10.
  Request(31, 30, 41, 10);
  for (int i = 0; i < 5; ++i) Panel(0xf01f, 0xff);
  EXPECT_EQ(pos(rows_[0]), at(14848, 200));
  EXPECT_EQ(pos(rows_[1]), at(14848 + 464, 24));
}

TEST_F(Menus, UnknownChangeNeverRestsAndNeverHangs) {
  GlobalValues[63] = 1;
  Request(31, 10, 41, 3);
  EXPECT_EQ(Panel(0xf01f, 0x1ff), 1);
  EXPECT_EQ(Win(31, 77), 10);
  EXPECT_EQ(Win(31, 78), 41);
  EXPECT_EQ(Win(31, 80), 3);
  EXPECT_EQ(Panel(0xf01f, 0x1ff), 1);
}

TEST_F(Menus, ItemMenuRowsAndChoices) {
  GlobalRegisters[451] = 0x1 | 0x4 | 0x00000100 | 0x00100000 | 0x10000000;
  GlobalRegisters[452] = 0x4;
  GlobalValues[63] = 1;
  Request(32, 0, 1, 20);
  EXPECT_EQ(Panel(0xf020, 0x1ff), 1);
  EXPECT_EQ(Win(32, 77), 10);
  // Header 1, then the items of bits 0, 2 and 8 (bit 2 in the special look).
  EXPECT_EQ(ShownIds(32, 18), (std::vector<int32_t>{1, 13, 19, 37}));
  EXPECT_EQ(Anim(32, 3, 2), 21);
  EXPECT_EQ(items_[1]->x, 400);
  EXPECT_EQ(items_[1]->y, 200);

  // First level: item 2 (value 19); second-level entries exist, so on to 11.
  Ctl(32, 3, 84) = 1;
  EXPECT_EQ(Panel(0xe020, 0), 0);
  EXPECT_EQ(Win(32, 84), 2);
  EXPECT_EQ(Win(32, 78), 11);
  Ctl(32, 3, 84) = 0;
  Panel(0xf020, 0x1ff);
  EXPECT_EQ(Win(32, 77), 20);
  EXPECT_EQ(ShownIds(32, 18), (std::vector<int32_t>{2, 43, 49}));
  // Second level: entry 1 (value 46) with a third level: on to 21.
  Ctl(32, 3, 84) = 1;
  Ctl(32, 3, 80) = 46;
  Panel(0xe020, 0);
  EXPECT_EQ(Win(32, 85), 1);
  EXPECT_EQ(Win(32, 78), 21);
  Ctl(32, 3, 84) = 0;
  Panel(0xf020, 0x1ff);
  EXPECT_EQ(Win(32, 77), 30);
  // Third level: value 55 + 3 * 0; the menu closes and the choice is packed.
  Ctl(32, 2, 84) = 1;
  Ctl(32, 2, 80) = 55;
  Panel(0xe020, 0);
  Ctl(32, 2, 84) = 0;
  Panel(0xf020, 0x1ff);
  EXPECT_EQ(Win(32, 77), 0);
  EXPECT_EQ(Panel(0xe020, 0), static_cast<int32_t>(0x80000102u));

  // No entries above bit 9: a first-level choice closes the menu at once.
  GlobalRegisters[451] = 0x1;
  Win(32, 85) = Win(32, 86) = 7;
  Request(32, 10, 10, 0);
  Ctl(32, 1, 84) = 1;
  Ctl(32, 1, 80) = 13;
  Panel(0xe020, 0);
  EXPECT_EQ(Win(32, 78), 31);
  EXPECT_EQ(Win(32, 85), 0);
  EXPECT_EQ(Win(32, 86), 0);
  // While a change runs nothing is read.
  Win(32, 84) = 9;
  Panel(0xe020, 0);
  EXPECT_EQ(Win(32, 84), 9);
}

TEST_F(Menus, ItemMenuCancelGoesBackALevel) {
  GlobalRegisters[451] = 0x1 | 0x00010000;
  Request(32, 30, 30, 0);
  Ctl(32, 30, 84) = 2;
  Panel(0xe020, 0);
  EXPECT_EQ(Win(32, 78), 29);
  EXPECT_EQ(Win(32, 79), 15);
  GlobalRegisters[451] = 0x1;
  Request(32, 30, 30, 0);
  Panel(0xe020, 0);
  EXPECT_EQ(Win(32, 78), 19);
  Request(32, 10, 10, 0);
  Panel(0xe020, 0);
  EXPECT_EQ(Win(32, 78), 10);
}
