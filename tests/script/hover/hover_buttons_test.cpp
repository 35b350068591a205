// Hover image buttons: the hit image, availability, states and images.
#include <gtest/gtest.h>

#include <string>

#include "../cell/cell_fixture.h"
#include "script/hover/hover.h"

namespace {

class HoverButtons : public ::testing::Test, public CellWorld {
 protected:
  void SetUp() override {
    Start();
    ResetHoverButtons();
    // Slot 3: the buttons' 16 images, one column each.  Slot 4: the shared
    // hit image, code 1 on its left half, code 2 on its right half.
    ASSERT_TRUE(MakeSlot(3, 16, 16));
    ASSERT_TRUE(CreateSurfaceSlot(4, 16, 16, 0));
    RECT left{0, 0, 8, 16}, right{8, 0, 16, 16};
    ASSERT_TRUE(FillSurfaceRect(4, &left, 0xFF000000u | (1u << 2)));
    ASSERT_TRUE(FillSurfaceRect(4, &right, 0xFF000000u | (2u << 2)));
    std::string table = ":TBL\r\n";
    for (int i = 0; i < 16; ++i) table += "CellI " + std::to_string(i) + ",0,1,1,0,0\r\n";
    table += "CellI 0,0,0,0\r\n";  // ends the table
    ASSERT_TRUE(Load("CellTSet 3,\"TBL\"\r\nCMake 1,3,0,0,1,1,0,0\r\nCMake 2,3,0,0,1,1,10,0\r\n"
                     "CMake 5,4,0,0,16,16,100,50\r\nCCKey 5,0\r\nCShow 1,1\r\nCShow 2,1\r\n" +
                     std::string(kIdle) + table));
    ASSERT_EQ(RunTicks(1), 0);
    for (auto& b : world.boxes) ADD_FAILURE() << b;
    for (auto& e : world.errors) ADD_FAILURE() << e;
    CmdMWBTSet("0, 1, 0, 5");
    CmdMWBTSet("1, 2, 8, 5");
    GlobalRegisters[kRegMwbtAvailable] = 3;
  }
  void TearDown() override { Stop(); }
  void Update(int x, const char* args = "2, 3, 3, 0, 3, 0x40000") {
    world.mouseX = x;
    world.mouseY = 53;
    CmdMWBTUpdate(args);
  }
  int32_t Image(int cell) { return LookupSpriteCell(cell)->srcX; }
};

TEST_F(HoverButtons, TheSharedHitImageSelectsTheButton) {
  Update(102);
  EXPECT_EQ(GlobalRegisters[kRegMwbtHoverMask], 1);
  EXPECT_EQ(Image(1), 0 + 2 * 1 + 1);  // state 1, hovered
  EXPECT_EQ(Image(2), 8 + 2 * 1);
  Update(110);
  EXPECT_EQ(GlobalRegisters[kRegMwbtHoverMask], 2);
  EXPECT_EQ(GlobalRegisters[kRegMwbtPreviousHover], 1);
  EXPECT_EQ(Image(1), 2);
  EXPECT_EQ(Image(2), 11);
  Update(50);  // off the hit image
  EXPECT_EQ(GlobalRegisters[kRegMwbtHoverMask], 0);
}

TEST_F(HoverButtons, UnavailableOrUnhoverableButtonsShowTheirPlainImage) {
  GlobalRegisters[kRegMwbtUnavailable] = 2;
  Update(110);
  EXPECT_EQ(GlobalRegisters[kRegMwbtHoverMask], 0);
  EXPECT_EQ(Image(2), 8);  // state 0
  GlobalRegisters[kRegMwbtState2] = 1;  // state 2 may not be hovered here
  Update(102);
  EXPECT_EQ(GlobalRegisters[kRegMwbtHoverMask], 0);
  EXPECT_EQ(Image(1), 4);
  GlobalRegisters[kRegMwbtState3] = 1;
  Update(102);
  EXPECT_EQ(GlobalRegisters[kRegMwbtHoverMask], 1);  // hover3 allows it
  EXPECT_EQ(Image(1), 7);
}

TEST_F(HoverButtons, ACellShowingItsImageKeepsItsChangedFlag) {
  Update(102);
  LookupSpriteCell(1)->changed = 0;
  Update(102);
  EXPECT_EQ(LookupSpriteCell(1)->changed, 0);
  Update(110);
  EXPECT_EQ(LookupSpriteCell(1)->changed, 1);
}

TEST_F(HoverButtons, BadIndexesAndCountsAreIgnored) {
  CmdMWBTSet("16, 1, 0, 5");
  CmdMWBTSet("-1, 1, 0, 5");
  CmdMWBTSet("2, 1, 2147483647, 5");  // an image number past the int range
  Update(102, "99, 3, 3, 3, 3, 0");
  EXPECT_EQ(GlobalRegisters[kRegMwbtHoverMask], 1);
}

}  // namespace
