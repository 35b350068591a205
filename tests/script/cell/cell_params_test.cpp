/*
 * Runs short cell scripts tick by tick and checks what they leave in drawing records, registers
 * and surfaces. Wait 1 lines cut a script into steps: RunTicks(1) goes as far as the next wait, so
 * a test can make its cells, look at or reset their state, and then run the lines it is about. Two
 * tables hold the cases for single commands and for the pixel under the mouse, and their loops
 * restart the engine for each row. The other tests follow state that outlives one command, such as
 * the hide stack and the clip table.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "cell_fixture.h"

namespace {

class CellParams : public ::testing::Test, public CellWorld {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }
};

// A row states the complete effect of its lines: expect edits a copy of the record taken before
// they ran, and the result must match the live record byte for byte. An empty expect therefore
// claims that the record did not change at all.
struct ParamCase {
  const char* lines;  // run on cell 1 after it was made (and shown when visible)
  // Matters because some commands mark the record as changed just when the cell is shown: CPos 1,7
  // sets changed on a visible cell but moves a hidden one without it.
  bool visible;
  // Called after the lines have run, so it may also check the global registers they wrote.
  std::function<void(CellDrawParams&)> expect;
};

constexpr int32_t kMin = INT32_MIN;

// Rows start from surface 3, source 0,0, size 16 x 16, position 100,50. Scales are value / divisor
// with 65536 as the default divisor: CReduct 1,32768 gives 0.5, and CReductXY 1,1,1,1,3 gives 1/3.
// A zero divisor leaves the scale as it was. CReductR takes float bit patterns: 1056964608 is
// 0.5f, and 0.5 * 65536 / 32768 gives 1.0. An omitted argument, or -2147483648 in CSrcC, keeps the
// field. CExtDraw stores its number plus one, so 3 becomes effect 4.
const ParamCase kParamCases[] = {
    {"CPos 1\r\n", true, [](CellDrawParams&) {}},
    {"CPos 1,100,50\r\n", true, [](CellDrawParams&) {}},
    {"CPos 1,7\r\n", true, [](CellDrawParams& d) { d.x = 7; d.changed = 1; }},
    {"CPos 1,7\r\n", false, [](CellDrawParams& d) { d.x = 7; }},
    {"CPos 1,,,,,1,2\r\n", true, [](CellDrawParams& d) { d.positionScale = 0.5f; d.changed = 1; }},
    {"CPos 1,,,,,1,0\r\n", true, [](CellDrawParams&) {}},
    {"CPosM 1,0\r\n", true, [](CellDrawParams& d) { d.changed = 1; }},
    {"CPosM 1,0\r\n", false, [](CellDrawParams&) {}},
    {"CPosM 1,17,5\r\n", true, [](CellDrawParams& d) { d.x = 10; d.changed = 1; }},
    {"CPosM 1,32,,3\r\n", true, [](CellDrawParams& d) { d.y = 53; d.changed = 1; }},
    {"CSrcC 1,-2147483648,-2147483648,-2147483648,-2147483648,4,-2147483648\r\n", true,
     [](CellDrawParams& d) { d.originX = 4; d.changed = 1; }},
    {"CSrcC 1,2,0,16,16,0,0\r\n", false, [](CellDrawParams& d) { d.srcX = 2; d.changed = 1; }},
    {"CSrcC 1,0,0,16,16,0,0\r\n", true, [](CellDrawParams&) {}},
    {"CDrawSurf 1,1001\r\n", true, [](CellDrawParams&) {}},
    {"CDrawSurf 1,5\r\n", false, [](CellDrawParams& d) { d.destSurface = 5; d.changed = 1; }},
    {"CSurf 1,3\r\nCSurf 1,4\r\n", true, [](CellDrawParams& d) { d.srcSurface = 4; d.changed = 1; }},
    {"CGroup 1,6\r\n", true, [](CellDrawParams& d) { d.groupMask1 = 6; }},
    {"CGroup 1,6,9\r\n", true, [](CellDrawParams& d) { d.groupMask1 = 6; d.groupMask2 = 9; }},
    {"CDrawMode 1,4,1\r\n", true, [](CellDrawParams& d) { d.flags |= 4; d.changed = 1; }},
    {"CDrawMode 1,1,2\r\n", false, [](CellDrawParams& d) { d.flags &= ~1u; }},
    {"CDrawMode 1,0,9\r\n", true, [](CellDrawParams& d) { d.changed = 1; }},
    {"CDrawMode 1,7,255\r\n", false, [](CellDrawParams&) { EXPECT_EQ(GlobalRegisters[7], 0x10001); }},
    {"CShow 1,1\r\n", true, [](CellDrawParams&) {}},
    {"CShow 1,0\r\n", true, [](CellDrawParams& d) { d.visibleCount = 0; d.changed = 1; }},
    {"CUpdate 1\r\n", false, [](CellDrawParams& d) { d.changed = 1; }},
    {"CRedraw 1\r\n", true, [](CellDrawParams&) {}},
    {"CReduct 1,32768\r\n", false,
     [](CellDrawParams& d) { d.scaleX = d.scaleY = d.scaleZ = 0.5f; d.changed = 1; }},
    {"CReduct 1,3,0\r\n", true, [](CellDrawParams& d) { d.changed = 1; }},
    {"CReductXY 1,,131072\r\n", true, [](CellDrawParams& d) { d.scaleY = 2.0f; d.changed = 1; }},
    {"CReductXY 1,1,1,1,3\r\n", true,
     [](CellDrawParams& d) { d.scaleX = d.scaleY = d.scaleZ = 1.0f / 3.0f; d.changed = 1; }},
    {"CReductR 1,1073741824,1065353216\r\n", true, [](CellDrawParams& d) { d.scaleX = 2.0f; d.changed = 1; }},
    {"CReductR 1,1056964608,1056964608,1056964608,65536,65536,65536,32768\r\n", true,
     [](CellDrawParams& d) { d.scaleX = d.scaleY = d.scaleZ = 1.0f; d.changed = 1; }},
    {"CRotate 1,0,10,20,30,7\r\nCRotate 1,6,1,5,5,-1,8,9\r\n", true,
     [](CellDrawParams& d) {
       // The first CRotate sets 10, 20, 30 and puts x in register 7. In the second, mode 6
       // replaces x with 1 but adds to y and z: 20 + 5 = 25 and 30 + 5 = 35. Its -1 stores no x,
       // so register 7 still holds 10. Rotation does not set changed, even on a visible cell.
       d.rotationX = 1; d.rotationY = 25; d.rotationZ = 35;
       EXPECT_EQ(GlobalRegisters[7], 10);
       EXPECT_EQ(GlobalRegisters[8], 25);
       EXPECT_EQ(GlobalRegisters[9], 35);
     }},
    {"CToneC 1,255,128\r\n", true, [](CellDrawParams& d) { d.toneColour = 255; d.toneStrength = 128; d.changed = 1; }},
    {"CAlphaM 1,100,2\r\n", false, [](CellDrawParams& d) { d.blendAmount = 100; d.blendMode = 2; d.changed = 1; }},
    {"CAlphaM 1,100,2\r\nCAlphaM 1,100,7\r\n", true, [](CellDrawParams& d) { d.changed = 1; }},
    {"CCKey 1,0\r\n", true, [](CellDrawParams& d) { d.colourKey = 0; }},
    {"CClip 1,0,0,0,0\r\n", true, [](CellDrawParams& d) { d.clipIndex = -1; }},
    {"CClip 1,1,2,3,4\r\nCClip 1,0,0,800,600\r\n", true, [](CellDrawParams& d) { d.clipIndex = 0; }},
    {"CClip 1,0,0,800,480\r\n", true, [](CellDrawParams& d) { d.clipIndex = 1; }},
    {"CExtDraw 1,3\r\n", false, [](CellDrawParams& d) { d.effect = 4; d.effectSlot = 1; d.changed = 1; }},
    {"CExtDraw 1,48\r\nCExtDraw 1,-2\r\n", true, [](CellDrawParams&) {}},
    {"CExtDraw 1,0\r\nCExtDraw 1,-1\r\n", true, [](CellDrawParams& d) { d.changed = 1; }},
    {"CExtDraw 1,0\r\nCExtPrm 1,2,9,0\r\nCExtPrm 1,2,7,255\r\n", false,
     [](CellDrawParams& d) {
       // Parameter 2 is set to 9; the second CExtPrm, with mode 255, reads it back into register 7
       // instead of writing it.
       d.effect = 1; d.effectSlot = 1; d.changed = 1;
       EXPECT_EQ(GlobalRegisters[7], 9);
     }},
    {"CExtPrm 1,19,9,0\r\nCExtPrm 1,0,9,0\r\n", false, [](CellDrawParams& d) { d.changed = 1; }},
    {"CWrk 1,2,5,0\r\nCWrk 1,2,3,17\r\nCWrk 1,4,5,0\r\nCWrk 1,-1,5,0\r\n", true, [](CellDrawParams& d) { d.work[2] = 2; }},
    {"CWrk 1,0,0,19\r\nCWrk 1,0,0,20\r\nCWrk 1,0,0,35\r\n", true, [](CellDrawParams&) {}},
    {"CWrk 1,0,5,240\r\n", true, [](CellDrawParams&) { EXPECT_EQ(GlobalRegisters[5], 1); }},
    // Other ids: nothing happens to cell 1 or outside the table.
    {"CPos 1500,1\r\nCShow 9,1\r\nCPos -1,3\r\nCShow 1501,1\r\nCUpdate 99999\r\n", true, [](CellDrawParams&) {}},
};

TEST_F(CellParams, CommandsChangeTheDrawingRecord) {
  for (const ParamCase& c : kParamCases) {
    SCOPED_TRACE(c.lines);
    // SetUp has already started the engine, so a row stops first and then starts; TearDown stops
    // the last row's engine.
    Stop();
    Start();
    std::string setup = "CMake 1,3,0,0,16,16,100,50\r\n";
    if (c.visible) setup += "CShow 1,1\r\n";
    // The Wait 1 keeps the row's lines out of the first tick, which leaves a point between setup
    // and command for the snapshot.
    ASSERT_TRUE(Load(setup + "Wait 1\r\n" + c.lines));
    ASSERT_EQ(RunTicks(1), 0);
    CellDrawParams* d = LookupSpriteCell(1);
    ASSERT_NE(d, nullptr);
    // Setup commands may have set the mark too; clearing it before the copy means a 1 seen later
    // comes from the row's own lines.
    d->changed = 0;
    CellDrawParams expected = *d;
    ASSERT_EQ(RunTicks(1), 0);
    c.expect(expected);
    // Comparing the whole record catches a command that touches a field the row does not mention.
    // Floats are compared by their bits, so the expected value must be computed to the same
    // result.
    EXPECT_EQ(std::memcmp(&expected, d, sizeof expected), 0)
        << "x " << d->x << " y " << d->y << " changed " << d->changed << " scale " << d->scaleX << ","
        << d->scaleY << " clip " << d->clipIndex << " origin " << d->originX << " flags " << d->flags;
  }
}

TEST_F(CellParams, MakeSetsTheDefaultsAndReplacesACell) {
  // Both CMake lines are identical, and the cell is shown, scaled, blended and animated in
  // between, so whatever survives the second CMake shows up as a difference from the defaults.
  ASSERT_TRUE(Load("CMake 4,2,1,2,3,4,5,6,7,8\r\nCShow 4,1\r\nCReduct 4,2,1\r\nCAlphaM 4,9,1\r\nCAnime 4,\"SPR\"\r\n"
                   "Wait 1\r\nCMake 4,2,1,2,3,4,5,6,7,8\r\n" + std::string(kIdle) + ":SPR\r\nWait 1\r\nJump \"SPR\"\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  // Copied by value, because the second CMake replaces the cell and a pointer to the old record
  // must not be used after it.
  CellDrawParams before = *LookupSpriteCell(4);
  EXPECT_EQ(ActiveContextIndex(4), 0);
  EXPECT_EQ(before.blendAmount, 9);
  ASSERT_EQ(RunTicks(1), 0);
  const CellDrawParams& d = *LookupSpriteCell(4);
  // Making a cell over an existing one also detaches the script that was running on it.
  EXPECT_EQ(ActiveContextIndex(4), -1);
  EXPECT_EQ(ActiveContextCount, 0);
  EXPECT_EQ(d.srcSurface, 2);
  EXPECT_EQ(d.srcX, 1);
  EXPECT_EQ(d.srcY, 2);
  EXPECT_EQ(d.width, 3);
  EXPECT_EQ(d.height, 4);
  EXPECT_EQ(d.x, 5);
  EXPECT_EQ(d.y, 6);
  EXPECT_EQ(d.z, 7);
  EXPECT_EQ(d.orderKey, 8);
  // From here on the fields are ones the CMake line does not give: the cell is hidden, unscaled
  // and back at its default blend, tone and colour key.
  EXPECT_EQ(d.visibleCount, 0);
  EXPECT_EQ(d.blendAmount, 256);
  EXPECT_EQ(d.blendMode, 0);
  EXPECT_EQ(d.scaleX, 1.0f);
  EXPECT_EQ(d.positionScale, 1.0f);
  EXPECT_EQ(d.toneStrength, 255);
  EXPECT_EQ(d.colourKey, 0x00FFFFFFu);
}

TEST_F(CellParams, ShowGroupHidesAndRestoresThroughTheHideStack) {
  // The first CShowGroup argument picks the cells: 0 by the first group mask, 1 by the second, 2
  // without regard to masks. The third is the new visible count, with -1 popping the saved one,
  // and a 1 in the fourth pushes the old count first. Cell 0 has masks 1 and 2, cell 1 has 4 and
  // 8.
  ASSERT_TRUE(Load("CMake 0\r\nCMake 1\r\nCMake 2\r\nCShow 0,1\r\nCShow 1,2\r\nCGroup 1,4,8\r\nCGroup 0,1,2\r\n"
                   "Wait 1\r\nCShowGroup 2,0,0,1\r\nWait 1\r\nCShowGroup 2,0,-1,0\r\nWait 1\r\n"
                   "CShowGroup 0,4,0,0\r\nCShowGroup 1,2,0,0\r\nWait 1\r\n"
                   "CShowGroup 2,0,1,1\r\nCShowGroup 2,0,1,1\r\nCShowGroup 2,0,0,1\r\nCShowGroup 2,0,1,1\r\nWait 1\r\n"
                   "CShowGroup 2,0,-1,0\r\nCShowGroup 2,0,-1,0\r\nCShowGroup 2,0,-1,0\r\nWait 1\r\n"
                   "CShowGroup 2,0,-1,0\r\n"));
  auto shown = [] {
    return std::vector<int32_t>{LookupSpriteCell(0)->visibleCount, LookupSpriteCell(1)->visibleCount,
                                LookupSpriteCell(2)->visibleCount};
  };
  // Lets the next tick's marks be told apart from those left by the setup.
  auto clearChanged = [] {
    for (int i = 0; i < 3; ++i) LookupSpriteCell(i)->changed = 0;
  };
  ASSERT_EQ(RunTicks(1), 0);
  clearChanged();
  ASSERT_EQ(RunTicks(1), 0);  // hide all, pushing 1, 2, 0
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(LookupSpriteCell(2)->changed, 0);  // was hidden already
  EXPECT_EQ(LookupSpriteCell(1)->changed, 1);
  ASSERT_EQ(RunTicks(1), 0);  // restore
  EXPECT_EQ(shown(), (std::vector<int32_t>{1, 2, 0}));
  // These two calls pass 0 as the last argument and push nothing, so the hide stack is still empty
  // when the next step fills it.
  ASSERT_EQ(RunTicks(1), 0);  // cell 1 by mask 1, cell 0 by mask 2
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 0, 0}));
  // Pushes of 0, 1, 1 fill the three-deep stack; the fourth push (of 0) is
  // dropped, so three pops come back to 0 and a fourth keeps the count.
  ASSERT_EQ(RunTicks(1), 0);
  // The fourth call still sets the count to 1 although its push was dropped.
  EXPECT_EQ(shown(), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(SpriteObjectTable[0]->context.hideDepth, 3);
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(SpriteObjectTable[0]->context.hideDepth, 0);
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(shown(), (std::vector<int32_t>{0, 0, 0}));
}

TEST_F(CellParams, ClipRectanglesAreSharedAndLimited) {
  // Entry 0 is counted, entry 1 is not: the first new rectangle takes its place.
  std::string lines = "CMake 1\r\nCMake 2\r\n";
  // Entry 0 plus these fifteen rectangles make sixteen, which fills the table. Rectangle n has
  // left edge n and lands in entry n, so an index can be checked against the left edge.
  for (int i = 0; i < 15; ++i) lines += "CClip 9," + std::to_string(i + 1) + ",0,100,100\r\n";
  lines += "CClip 1,5,0,100,100\r\nCClip 2,0,0,800,480\r\nCClip 2,99,0,100,100\r\n";
  ASSERT_TRUE(Load(lines));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(ClipRectUsed, 16);
  EXPECT_EQ(ClipRectTable[1].left, 1);  // added though cell 9 does not exist
  // The same rectangle was already stored for cell 9, so the entry is found and shared, which
  // works even with the table full.
  EXPECT_EQ(LookupSpriteCell(1)->clipIndex, 5);
  // {0, 0, 800, 480} was overwritten, so it counts as new and finds the table
  // full; the cell keeps its index.
  EXPECT_EQ(LookupSpriteCell(2)->clipIndex, 0);
  // The rectangle with left edge 99 must not have replaced the last entry.
  EXPECT_EQ(ClipRectTable[15].left, 15);
}

TEST_F(CellParams, CopiesLeaveStateFieldsAlone) {
  // Cell 2 gets values that differ from the defaults, so a field that was copied can be told from
  // one that was left alone. CCopy 1,9 names a cell that does not exist and must not disturb the
  // copy made just before it.
  ASSERT_TRUE(Load("CMake 2,7,1,2,3,4,5,6,7,8\r\nCShow 2,1\r\nCExtDraw 2,5\r\nCClip 2,1,1,2,2\r\nCToneC 2,99,3\r\n"
                   "CAlphaM 2,50,3\r\nCCKey 2,12\r\nCWrk 2,3,77,0\r\nCRotate 2,0,1,2,3\r\nCReduct 2,2,1\r\n"
                   "CMake 1\r\nCCopy 1,2\r\nCCopy 1,9\r\nCCopyReg 100,2\r\nCCopyReg 4019,2\r\n"
                   "Wait 1\r\nCCopyReg 4018,2\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[4019], 0);  // r + 31 would be 4050: nothing is written
  EXPECT_EQ(GlobalRegisters[4049], 0);
  const CellDrawParams& a = *LookupSpriteCell(1);
  const CellDrawParams& b = *LookupSpriteCell(2);
  // The test relies on the record's layout: everything ahead of visibleCount must be copied.
  // Moving a field across that point changes what is checked here.
  EXPECT_EQ(std::memcmp(&a, &b, offsetof(CellDrawParams, visibleCount)), 0);
  // Cell 2 is shown, has effect 6 and uses a clip rectangle of its own; cell 1 keeps its own
  // values for these.
  EXPECT_EQ(a.visibleCount, 0);
  EXPECT_EQ(a.changed, 0);
  EXPECT_EQ(a.effect, 0);
  EXPECT_EQ(a.effectSlot, 0);
  EXPECT_EQ(a.clipIndex, 0);
  EXPECT_EQ(a.toneColour, 99u);
  EXPECT_EQ(a.blendMode, 3);
  EXPECT_EQ(a.colourKey, 12u);
  EXPECT_EQ(a.work[3], 77);
  const int32_t* w = reinterpret_cast<const int32_t*>(&b);
  for (int i = 0; i < 23; ++i) EXPECT_EQ(GlobalRegisters[100 + i], w[i]) << i;
  // CCopyReg writes 32 registers but skips words 23 to 27 of the record: register 123 holds word
  // 28, and register 131 holds word 36.
  for (int i = 23; i < 32; ++i) EXPECT_EQ(GlobalRegisters[100 + i], w[i + 5]) << i;
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[4018], 1001);  // r..r+31 fits up to 4049 exactly
  EXPECT_EQ(GlobalRegisters[4021], 7);
  EXPECT_EQ(GlobalRegisters[4049], 77);
}

TEST_F(CellParams, WorkValuesOfTheRunningContextAndLocalRegisters) {
  // From the main script, -1 and 1500 reach the same local registers: 7 is stored through 1500 and
  // doubled through -1, giving 14. Register 64 and id 1501 are out of range.
  ASSERT_TRUE(Load("CWrk -1,1,6,0\r\nCLWrk 1500,3,7,0\r\nCLWrk -1,3,2,18\r\nCLWrk 1500,64,1,0\r\nCLWrk 1501,0,1,0\r\n"
                   "CMake 5\r\nCAnime 5,\"SPR\"\r\n" + std::string(kIdle) +
                   ":SPR\r\nCWrk -1,0,9,0\r\nCLWrk -1,0,4,0\r\nCWrk 5,0,20,241\r\nCAStop\r\nWait 1\r\n"));
  ASSERT_EQ(RunTicks(2), 0);
  EXPECT_EQ(MainContextObject()->draw.work[1], 6);
  EXPECT_EQ(LocalRegisters[kMainContextId * kLocalRegisterCount + 3], 14);
  // The write to register 64 must be dropped, not moved to the last register of the block.
  EXPECT_EQ(LocalRegisters[(kMainContextId + 1) * kLocalRegisterCount - 1], 0);
  // In a cell's script -1 means that cell, so the 9 lands in cell 5. The later CWrk with mode 241
  // puts its result in global register 20 and leaves this value as it is.
  EXPECT_EQ(LookupSpriteCell(5)->work[0], 9);
  EXPECT_EQ(LocalRegisters[5 * kLocalRegisterCount], 4);
  EXPECT_EQ(GlobalRegisters[20], 1);
}

struct HitCase {
  const char* name;
  int mouseX, mouseY;
  const char* lines;  // after "CMake 1,3,0,0,16,16,100,50"
  // The pixel under the mouse minus the cell's colour key, in unsigned arithmetic, or 0 when
  // nothing is hit.
  uint32_t expected;
};

constexpr uint32_t kPix = 0xFF010000u;  // the fixture's pixel (0, 0)
// The plain cell covers x 100 to 115 and y 50 to 65. Mouse 105,53 is source pixel (5, 3),
// 0xFF010305. At double size, 131,81 gives (31 / 2, 31 / 2) = (15, 15). An origin of 5,5 moves the
// corner to 95,45. Source 10 plus offset 10 is 20, past the 16-pixel picture, so the answer is 0.
// Without CCKey the default key 0x00FFFFFF is subtracted.
const HitCase kHitCases[] = {
    {"inside", 105, 53, "CCKey 1,0\r\n", kPix + 5 + 3 * 256},
    {"colour key subtracted", 105, 53, "CCKey 1,65536\r\n", kPix - 0x10000 + 5 + 3 * 256},
    {"no key", 100, 50, "", kPix - 0x00FFFFFFu},
    {"right edge is outside", 116, 53, "CCKey 1,0\r\n", 0},
    {"last column", 115, 65, "CCKey 1,0\r\n", kPix + 15 + 15 * 256},
    {"above", 105, 49, "CCKey 1,0\r\n", 0},
    {"origin moves the box", 95, 45, "CCKey 1,0\r\nCSrcC 1,,,,,5,5\r\n", kPix},
    {"doubled", 131, 81, "CCKey 1,0\r\nCReduct 1,2,1\r\n", kPix + 15 + 15 * 256},
    {"mirrored", 90, 53, "CCKey 1,0\r\nCReductXY 1,-65536\r\n", 0},
    {"mirrored, inside its box", 105, 53, "CCKey 1,0\r\nCReductXY 1,-65536\r\n", 0},
    {"source offset", 100, 50, "CCKey 1,0\r\nCSrcC 1,2,3\r\n", kPix + 2 + 3 * 256},
    {"source past the picture", 110, 50, "CCKey 1,0\r\nCSrcC 1,10\r\n", 0},
    {"negative source", 100, 50, "CCKey 1,0\r\nCSrcC 1,-1\r\n", 0},
    {"off screen", 805, 53, "CCKey 1,0\r\nCPos 1,800\r\n", 0},
    {"no surface", 105, 53, "CCKey 1,0\r\nCSurf 1,8\r\n", 0},
    {"huge scale", 105, 53, "CCKey 1,0\r\nCReduct 1,2147483647,1\r\n", kPix},
};

TEST_F(CellParams, PixelUnderTheMouse) {
  for (const HitCase& c : kHitCases) {
    SCOPED_TRACE(c.name);
    Stop();
    Start();
    // The slot and the mouse position are set again for each row, since Stop frees the slots and
    // Start replaces the world.
    ASSERT_TRUE(MakeSlot(3, 16, 16));
    world.mouseX = c.mouseX;
    world.mouseY = c.mouseY;
    ASSERT_TRUE(Load(std::string("CMake 1,3,0,0,16,16,100,50\r\n") + c.lines + "MChkChr 30,1\r\nMChkChr 31,2\r\n"));
    // A value other than 0 beforehand shows that MChkChr writes 0 for a missing cell and does not
    // just skip the register.
    GlobalRegisters[31] = 5;
    ASSERT_EQ(RunTicks(1), 0);
    EXPECT_EQ(static_cast<uint32_t>(GlobalRegisters[30]), c.expected);
    EXPECT_EQ(GlobalRegisters[31], 0);  // a missing cell
  }
}

TEST_F(CellParams, WriteDrawsNowAndDispOffClearsEverything) {
  ASSERT_TRUE(MakeSlot(3, 16, 16));
  ASSERT_TRUE(CreateSurfaceSlot(4, 32, 32, 0));
  ASSERT_TRUE(CreateSurfaceSlot(BackBufferSlot, 32, 32, SurfacePlain));
  // A colour other than black, so that the clearing done by DispOff can be seen at the end.
  ASSERT_TRUE(FillSurfaceRect(BackBufferSlot, nullptr, 0x123456));
  // Write 4,1 draws cell 1 into slot 4 during the script's turn; Write 4,7 names a cell that was
  // not made.
  ASSERT_TRUE(Load("CMake 1,3,0,0,16,16,4,4\r\nCShow 1,1\r\nCCKey 1,0x00FFFFFF\r\nWrite 4,1\r\nWrite 4,7\r\n"
                   "CMake 2\r\nCShow 2,1\r\nWait 1\r\nDispOff\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  auto pixel = [](int32_t n, int x, int y) { return testsupport::SlotPixel(n, x, y) & 0x00FFFFFFu; };
  // The cell sits at 4,4, so slot pixel (6, 5) shows source pixel (2, 1), which is 0x010102
  // without its alpha. Pixel (3, 3) lies just outside and stays 0.
  EXPECT_EQ(pixel(4, 4 + 2, 4 + 1), (kPix + 2 + 256u) & 0x00FFFFFFu);
  EXPECT_EQ(pixel(4, 3, 3), 0u);
  // Cleared so that the mark checked below can come from DispOff alone.
  LookupSpriteCell(1)->changed = 0;
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(LookupSpriteCell(1)->visibleCount, 0);
  EXPECT_EQ(LookupSpriteCell(2)->visibleCount, 0);
  EXPECT_EQ(LookupSpriteCell(1)->changed, 1);
  EXPECT_EQ(pixel(BackBufferSlot, 5, 5), 0u);
}

TEST_F(CellParams, RedrawWaitHoldsUntilTheFirstDrawnFrame) {
  ASSERT_TRUE(Load("RedrawWait\r\n@[1]=@[1]+1;\r\nRedrawWait\r\n@[1]=@[1]+1;\r\n"));
  ASSERT_EQ(RunTicks(3), 0);
  // Three ticks pass without getting beyond the first RedrawWait, as no frame has been drawn.
  EXPECT_EQ(GlobalRegisters[1], 0);
  FrameDrawnLatch = 1;
  ASSERT_EQ(RunTicks(1), 0);
  // Both waits pass in one tick: the first does not use up the latch.
  EXPECT_EQ(GlobalRegisters[1], 2);
}

TEST_F(CellParams, ReplayLeavesCellsAloneButCopiesStillRun) {
  // Surface 5 is what tells cell 2 from cell 1, so finding it in cell 1 proves that CCopy ran.
  ASSERT_TRUE(Load("CMake 1\r\nCMake 2,5\r\nWait 1\r\nCShow 1,1\r\nCPos 1,9\r\nCCopy 1,2\r\nCMake 3\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  // Replay is switched on after the first tick, because CMake has no effect during replay and the
  // two cells have to exist first.
  VmFlags |= kReplayFlag;
  ReplayContext = MainContextObject();
  // Waits return at once in replay, so the turn ends at the line limit.
  RunTicks(1);
  EXPECT_EQ(LookupSpriteCell(1)->visibleCount, 0);
  EXPECT_EQ(LookupSpriteCell(1)->x, 0);
  EXPECT_EQ(LookupSpriteCell(1)->srcSurface, 5);
  // The CMake after the copy was skipped as well, like CShow and CPos before it.
  EXPECT_EQ(LookupSpriteCell(3), nullptr);
}

}  // namespace
