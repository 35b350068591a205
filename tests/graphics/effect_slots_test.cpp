/*
 * Checks the table that lends drawing parameters to cells. A cell id asks for a slot, gets a
 * number from 1 up, and keeps it until it is freed or the purge finds the cell gone.
 * OperateEffectParam then combines an operand with one stored value and returns the result. Slot 0
 * stands for "none" throughout.
 */
#include "graphics_fixture.h"

namespace {

struct EffectSlots : GraphicsWorld {
  void SetUp() override {
    GraphicsWorld::SetUp();
    // The table is global, so owners and parameters left by an earlier test would shift the slot
    // numbers expected below.
    for (auto& s : EffectParamSlotTable) s = EffectParamSlot{};
  }
};

TEST_F(EffectSlots, AllocationFindsTheOwnersSlotThenTheFirstFree) {
  const int32_t a = AllocEffectParamSlot(5);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(AllocEffectParamSlot(5), a);
  const int32_t b = AllocEffectParamSlot(6);
  EXPECT_EQ(b, 2);
  OperateEffectParam(b, 3, 99, 0);
  EXPECT_EQ(FreeEffectParamSlot(b), 0);
  // The next owner finds the old parameters.
  EXPECT_EQ(AllocEffectParamSlot(7), b);
  // Code 255 only reads: the operand 0 is ignored and the 99 stored before the slot was freed
  // comes back.
  EXPECT_EQ(OperateEffectParam(b, 3, 0, 255), 99);
  // Cell 0 gets the first free slot without claiming it.
  EXPECT_EQ(AllocEffectParamSlot(0), 3);
  EXPECT_EQ(EffectParamSlotTable[3].owner, 0);
  EXPECT_EQ(AllocEffectParamSlot(8), 3);
  FreeEffectParamSlot(0);  // ignored
  FreeEffectParamSlot(5000);
}

TEST_F(EffectSlots, AllTakenGivesZero) {
  for (int32_t i = 1; i <= EffectParamSlotCount; ++i) ASSERT_EQ(AllocEffectParamSlot(10000 + i), i);
  EXPECT_EQ(AllocEffectParamSlot(3), 0);
}

TEST_F(EffectSlots, PurgeFreesTheSlotsOfVanishedCells) {
  NewCell(4);
  const int32_t kept = AllocEffectParamSlot(4);
  const int32_t gone = AllocEffectParamSlot(9);
  OperateEffectParam(gone, 1, 5, 0);
  PurgeEffectParamSlots();
  EXPECT_EQ(EffectParamSlotTable[kept].owner, 4);
  EXPECT_EQ(EffectParamSlotTable[gone].owner, 0);
  // Index 1 is params[0], since index 0 addresses extra. Purging clears the owner but keeps the
  // values.
  EXPECT_EQ(EffectParamSlotTable[gone].params[0], 5);
}

TEST_F(EffectSlots, Operations) {
  const int32_t s = AllocEffectParamSlot(1);
  struct Row {
    int32_t start, operand, code, result;
  } rows[] = {
      {0x12, 0x34, 0, 0x34},          {0x0F, 0xF0, 1, 0xFF},        {0xFF, 0x0F, 2, 0xF0},
      {0xFF, 0x0F, 3, 0x0F},          {0xFF, 0x0F, 4, 0xF0},        {5, 7, 16, 12},
      {5, 7, 17, -2},                 {-6, 7, 18, -42},             {-6, 7, 34, -42},
      {-7, 2, 19, -3},                {-7, 2, 35, -3},              {-7, 2, 20, -1},
      {9, 3, 5, 9},                   {9, 3, 255, 9},               {INT32_MAX, 1, 16, INT32_MIN},
      {65536, 65536, 18, 0},          {9, 0, 19, 0},                {9, 0, 35, 0},
      {9, 0, 20, 0},                  {INT32_MIN, -1, 19, 0},       {INT32_MIN, -1, 20, 0},
  };
  // Division truncates toward zero (-7 / 2 = -3, remainder -1), overflow wraps, and both a zero
  // divisor and INT32_MIN by -1 give 0.
  for (const Row& r : rows) {
    for (int32_t index : {0, 1, 18}) {
      // Code 0 stores the start value, so no row depends on the one before.
      OperateEffectParam(s, index, r.start, 0);
      EXPECT_EQ(OperateEffectParam(s, index, r.operand, r.code), r.result)
          << r.start << " op " << r.code << " " << r.operand << " index " << index;
    }
  }
  EXPECT_EQ(EffectParamSlotTable[s].extra, OperateEffectParam(s, 0, 0, 255));
  // Slot 0, slots past the table and indexes outside 0..18 change nothing.
  const EffectParamSlot before = EffectParamSlotTable[s + 1];
  EXPECT_EQ(OperateEffectParam(0, 1, 5, 0), 0);
  EXPECT_EQ(OperateEffectParam(EffectParamSlotCount + 1, 1, 5, 0), 0);
  EXPECT_EQ(OperateEffectParam(s, 19, 5, 0), 0);
  EXPECT_EQ(OperateEffectParam(s, -1, 5, 0), 0);
  EXPECT_EQ(EffectParamSlotTable[s + 1].owner, before.owner);
  EXPECT_EQ(EffectParamSlotTable[s + 1].extra, before.extra);
}

}  // namespace
