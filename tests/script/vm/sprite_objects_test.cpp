/*
 * Checks the life of sprite objects and of the script contexts they carry: allocation with
 * defaults, freeing at once or by a later sweep, and the list of running contexts. That list and
 * the call stacks are parallel arrays indexed by list position, not by object id, so removing a
 * context has to shift both together.
 */
#include <gtest/gtest.h>

#include "script/support/script_fixture.h"

namespace {

class SpriteObjects : public ::testing::Test {
 protected:
  void SetUp() override { ResetScriptEngine(&world); }
  void TearDown() override { TearDownScriptEngine(); }
  ScriptTestWorld world;
};

TEST_F(SpriteObjects, NewRecordHasDrawingDefaults) {
  SpriteObject* o = AllocSpriteObject(7);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->draw.destSurface, 1001);
  EXPECT_EQ(o->draw.groupMask1, 0xFFFFFFFFu);
  EXPECT_EQ(o->draw.groupMask2, 0xFFFFFFFFu);
  EXPECT_EQ(o->draw.flags, 0x10001u);
  EXPECT_EQ(o->draw.positionScale, 1.0f);
  EXPECT_EQ(o->draw.scaleX * o->draw.scaleY * o->draw.scaleZ, 1.0f);
  EXPECT_EQ(o->draw.toneStrength, 255);
  EXPECT_EQ(o->draw.blendAmount, 255);
  EXPECT_EQ(o->draw.colourKey, 0x00FFFFFFu);
  EXPECT_EQ(o->draw.visibleCount, 0);
  EXPECT_EQ(o->context.pc, nullptr);
  EXPECT_EQ(o->context.scriptName[0], 0);
  // -1 and 1501 lie outside the table and give null.
  EXPECT_EQ(AllocSpriteObject(-1), nullptr);
  EXPECT_EQ(AllocSpriteObject(1501), nullptr);
}

TEST_F(SpriteObjects, DeferredFreeAndReallocation) {
  SpriteObject* o = AllocSpriteObject(3);
  // With 0 as second argument the object is just marked; FreeMarkedSpriteObjects removes it later.
  EXPECT_EQ(FreeSpriteObject(3, 0), o);
  EXPECT_EQ(FreeSpriteObject(3, 0), o);  // still live, still the same record
  EXPECT_EQ(SpriteObjectTable[3], o);
  FreeMarkedSpriteObjects();
  EXPECT_EQ(SpriteObjectTable[3], nullptr);
  EXPECT_EQ(FreeSpriteObject(3, 0), nullptr);

  AllocSpriteObject(4);
  FreeSpriteObject(4, 0);
  SpriteObject* fresh = AllocSpriteObject(4);
  // Allocating over a marked object must clear the mark, or the next sweep would delete the new
  // one.
  EXPECT_EQ(fresh->context.deleteMark, 0);
  FreeMarkedSpriteObjects();
  EXPECT_EQ(SpriteObjectTable[4], fresh);

  SpriteObject* main = MainContextObject();
  ASSERT_NE(main, nullptr);
  main->context.deleteMark = 1;
  FreeMarkedSpriteObjects();
  // The sweep spares the main context even when it is marked.
  EXPECT_EQ(MainContextObject(), main);
  main->context.deleteMark = 0;
}

TEST_F(SpriteObjects, ContextListKeepsCallStacksWithTheirContexts) {
  for (int id : {10, 11, 12}) {
    AllocSpriteObject(id);
    AttachCellScript(id, "s", "x");
  }
  ASSERT_EQ(ActiveContextCount, 3);
  // The first argument is the list position: object 12 sits at 2, and moves to 1 once 11 is
  // stopped.
  PushCallFrame(2, "twelve", 12);
  StopCellScripts(11);
  ASSERT_EQ(ActiveContextCount, 2);
  EXPECT_EQ(ActiveContextList[1], 12);
  EXPECT_EQ(CallStackDepths[1], 1);
  EXPECT_STREQ(CallStacks[1][0].scriptPath, "twelve");
  // Stopping a script clears its pc but keeps the sprite object.
  EXPECT_EQ(SpriteObjectTable[11]->context.pc, nullptr);
  // Freeing at once also takes the cell out of the list.
  FreeSpriteObject(10, 1);
  EXPECT_EQ(ActiveContextCount, 1);
  // The list holds 50 contexts; a 51st start gives nothing.
  for (int id = 100; id < 149; ++id) {
    AllocSpriteObject(id);
    AttachCellScript(id, "s", "x");
  }
  EXPECT_EQ(ActiveContextCount, 50);
  AllocSpriteObject(200);
  AttachCellScript(200, "s", "x");
  EXPECT_EQ(ActiveContextCount, 50);
  EXPECT_EQ(SpriteObjectTable[200]->context.pc, nullptr);
}

}  // namespace
