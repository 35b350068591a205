// The set-up words, cell marks, view and bounds words and the battle end.
#include <chrono>

#include "battle/battle_fixture.h"

namespace {

using BattleSetup = BattleTest;

TEST_F(BattleSetup, WordRunsGoThroughRegisters) {
  for (int i = 0; i < 6; ++i) GlobalRegisters[100 + i] = 10 + i;
  Ctrl("-1, 0x1221, 100");
  Ctrl("-1, 0x1231, 100");
  Ctrl("-1, 0x1220, 200");
  Ctrl("-1, 0x1230, 300");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Reg(200 + i), 10 + i);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Reg(300 + i), 10 + i);
  EXPECT_EQ(sys_->alphaLevels[5], 15);
  // A run that would leave the registers does nothing.
  GlobalRegisters[4049] = 77;
  Ctrl("-1, 0x1231, 4046");
  Ctrl("-1, 0x1230, 4046");
  Ctrl("-1, 0x1220, -1");
  EXPECT_EQ(sys_->alphaLevels[0], 10);
  EXPECT_EQ(Reg(4049), 77);
}

TEST_F(BattleSetup, CellMarksViewAndBounds) {
  InstallMap(FlatField(8, 8));
  sys_->cellAttr[2][3][0] = 0xF0;
  Ctrl("-1, 0x1250, 0, 0, 3, 2, 2, 1, 0x100, 0x10");
  // Cells (3..4, 2): all four layer slots, also those the cell lacks.
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(sys_->cellAttr[2][3][l], l == 0 ? 0x1E0 : 0x100) << l;
    EXPECT_EQ(sys_->cellAttr[2][4][l], 0x100);
  }
  EXPECT_EQ(sys_->cellAttr[3][3][0], 0);
  EXPECT_EQ(sys_->cellAttr[2][5][0], 0);
  // An empty rectangle changes nothing; one reaching past the grid is cut.
  Ctrl("-1, 0x1250, 0, 0, 6, 6, 0, 9, 0x1, 0");
  EXPECT_EQ(sys_->cellAttr[6][6][0], 0);
  Ctrl("-1, 0x1250, 0, 0, 62, -1, 100, 3, 0x2, 0");
  EXPECT_EQ(sys_->cellAttr[0][62][0], 0x2);
  EXPECT_EQ(sys_->cellAttr[1][63][3], 0x2);
  EXPECT_EQ(sys_->cellAttr[2][62][0], 0);
  // Rectangles of any size cost only the cells of the field they cover.
  struct Huge {
    const char* rect;
    int32_t corner00, corner6363;
  };
  const Huge huge[] = {{"-2147483648, -2147483648, 2147483647, 2147483647", 0, 0},  // ends at -1
                       {"0, 0, 2147483647, 2147483647", 0x4, 0x4},
                       {"-20000, -20000, 20064, 20064", 0x4, 0x4},
                       {"63, 63, 2147483647, 2147483647", 0, 0x4},
                       {"64, 0, 2147483647, 1", 0, 0},
                       {"0, 0, -2147483648, -2147483648", 0, 0},
                       {"2147483647, 2147483647, 2147483647, 2147483647", 0, 0}};
  for (const Huge& h : huge) {
    for (auto& row : sys_->cellAttr)
      for (auto& c : row) c[0] = 0;
    const auto start = std::chrono::steady_clock::now();
    Ctrl(std::string("-1, 0x1250, 0, 0, ") + h.rect + ", 0x4, 0");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << h.rect;
    EXPECT_EQ(sys_->cellAttr[0][0][0], h.corner00) << h.rect;
    EXPECT_EQ(sys_->cellAttr[63][63][0], h.corner6363) << h.rect;
  }
  Ctrl("-1, 0x1260, 3, 9");
  EXPECT_EQ(sys_->view.quarterTurn, 3);
  EXPECT_EQ(sys_->view.secondInt, 9);
  Ctrl("-1, 0x1270, 1, 2, 30, 40");
  EXPECT_EQ(sys_->mapBounds[0], 1);  // minimum x
  EXPECT_EQ(sys_->mapBounds[1], 30); // maximum x
  EXPECT_EQ(sys_->mapBounds[2], 2);  // minimum y
  EXPECT_EQ(sys_->mapBounds[3], 40); // maximum y
}

TEST_F(BattleSetup, TheEndFreesTheBattleButMarksTheRunningCell) {
  WriteFile("Dat/f.map", BuildMapImage(FlatField(2, 2)));
  Ctrl("-1, 0x12ff");  // no battle: nothing happens
  ASSERT_NE(AllocSpriteObject(299), nullptr);
  ASSERT_NE(AllocSpriteObject(350), nullptr);
  ASSERT_NE(AllocSpriteObject(351), nullptr);
  ASSERT_NE(AllocSpriteObject(1400), nullptr);
  Ctrl("-1, 0x12ff");
  EXPECT_NE(SpriteObjectTable[350], nullptr) << "no battle yet";
  Ctrl("-1, 0x0");
  Ctrl("-1, 0x1200, \"f.map\", 0, 0, \"\"");
  const int32_t saved = CurrentContextId;
  CurrentContextId = 350;  // the line runs from the script of cell 350
  Ctrl("-1, 0x12ff");
  CurrentContextId = saved;
  ASSERT_NE(SpriteObjectTable[350], nullptr);
  EXPECT_EQ(SpriteObjectTable[350]->context.deleteMark, 1);
  EXPECT_EQ(SpriteObjectTable[351], nullptr);
  EXPECT_NE(SpriteObjectTable[299], nullptr);
  EXPECT_NE(SpriteObjectTable[1400], nullptr);
  EXPECT_EQ(SpriteObjectTable[kTurnBannerCell], nullptr);
  EXPECT_EQ(sys_->active, 0);
  EXPECT_STREQ(sys_->mapFileName, "");
}

}  // namespace
