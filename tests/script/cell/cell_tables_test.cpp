#include <gtest/gtest.h>

#include "cell_fixture.h"
#include "script/message/message.h"

namespace {

class CellTables : public ::testing::Test, public CellWorld {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }
};

constexpr const char* kTable =
    ":TBL\r\nCellI 0,0,8,8,4,4\r\nCellI 8,0,8,8,0,0\r\nCellI 0,8,16,8,1,2\r\nCellI 0,0,0,0\r\n";

TEST_F(CellTables, ScriptLinesDefineTheTableAndCellsUseIt) {
  ASSERT_TRUE(MakeSlot(3, 16, 16));
  ASSERT_TRUE(Load("CellTSet 3,\"TBL\"\r\n@[1]=@[1]+1;\r\nCMake 1,3\r\nCShow 1,1\r\nCCell 1,1\r\n"
                   "CCell 1,9\r\nCCell 1,-1\r\nWait 1\r\nCCellA 1,0,2\r\nCCellA 1,2,1\r\n@[2]=1;\r\n" +
                   std::string(kIdle) + kTable));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_TRUE(world.boxes.empty());
  EXPECT_EQ(GlobalRegisters[1], 1);  // back on the line after CellTSet, once
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
  const SurfaceSlot* s = GetSurfaceSlot(3);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->cellTableCount, 4);
  EXPECT_EQ(s->cellTable[2].originY, 2);
  EXPECT_EQ(s->cellTable[3].width, 0);
  CellDrawParams* d = LookupSpriteCell(1);
  EXPECT_EQ(d->srcX, 8);  // items outside the table change nothing
  EXPECT_EQ(d->width, 8);
  // CCellA shows item 0 at once and holds the line for two more frames.
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(d->srcX, 0);
  EXPECT_EQ(d->originX, 4);
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(d->srcY, 0);
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(d->srcY, 8);  // item 2 on the next line
  EXPECT_EQ(GlobalRegisters[2], 0);
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[2], 1);
  // CellTReset drops the table.
  ASSERT_TRUE(Load("CellTReset 3\r\nCellTReset 5000\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GetSurfaceSlot(3)->cellTable, nullptr);
}

TEST_F(CellTables, TheMessageTagTakesTheCellsOwnSurfaceLikeTheCommand) {
  // Surface 0 has a table of its own whose item 1 differs: a tag without a
  // surface must use the cell's surface 3, as CCell without one does.
  ASSERT_TRUE(MakeSlot(3, 16, 16));
  ASSERT_TRUE(MakeSlot(0, 16, 16));
  InstallMessageText();
  ASSERT_TRUE(Load("CellTSet 3,\"TBL\"\r\nCellTSet 0,\"TBL0\"\r\nCMake 1,3\r\nCMake 2,3\r\nCShow 1,1\r\n"
                   "CShow 2,1\r\n{0\\CCell(1,1)\\CCell(2,2,0)}\r\n" + std::string(kIdle) + kTable +
                   ":TBL0\r\nCellI 0,0,2,2,0,0\r\nCellI 4,4,2,2,0,0\r\nCellI 6,6,2,2,0,0\r\nCellI 0,0,0,0\r\n"));
  ASSERT_EQ(RunTicks(2), 0);
  EXPECT_TRUE(world.boxes.empty());
  const CellDrawParams* own = LookupSpriteCell(1);
  EXPECT_EQ(own->srcX, 8);  // item 1 of surface 3
  EXPECT_EQ(own->width, 8);
  const CellDrawParams* named = LookupSpriteCell(2);
  EXPECT_EQ(named->srcX, 6);  // item 2 of the surface named
  EXPECT_EQ(named->width, 2);
}

TEST_F(CellTables, TablesFromACellScriptUseItsOwnStack) {
  ASSERT_TRUE(MakeSlot(3, 16, 16));
  ASSERT_TRUE(Load("CMake 1\r\nCAnime 1,\"SPR\"\r\n" + std::string(kIdle) +
                   ":SPR\r\nCellTSet 3,\"TBL\"\r\nCLWrk -1,0,1,16\r\nWait 1\r\n" + kTable));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GetSurfaceSlot(3)->cellTableCount, 4);
  EXPECT_EQ(LocalRegisters[1 * kLocalRegisterCount], 1);
  EXPECT_EQ(CallStackDepths[0], 0);
  EXPECT_TRUE(world.boxes.empty());
}

TEST_F(CellTables, StackLimitsAndMissingLabels) {
  // The end of a definition with nothing to return to halts.
  ASSERT_TRUE(Load("CellI 0,0,0,0\r\n"));
  EXPECT_EQ(RunTicks(1), 1);
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Call stack under");
  // A full stack refuses the call.
  Stop();
  Start();
  ASSERT_TRUE(Load("CellTSet 3,\"TBL\"\r\n" + std::string(kIdle) + kTable));
  CallStackDepths[kMainCallStack] = kCallStackDepth;
  EXPECT_EQ(RunTicks(1), 1);
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Call stack over");
  // A missing label: its box, and the lines after CellTSet run on.
  Stop();
  Start();
  ASSERT_TRUE(Load("CellTSet 3,\"NOPE\"\r\n@[1]=1;\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[1], 1);
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Label not found : NOPE");
}

}  // namespace
