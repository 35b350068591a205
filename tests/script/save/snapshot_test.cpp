#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "platform/host/host.h"
#include "script/catalog/catalog.h"
#include "script/save/snapshot.h"
#include "script/support/script_fixture.h"

namespace {

const char* kScript =
    "*start\r\n"
    "$100 = 1\r\n"
    "IPageStart 1\r\n"
    "$101 = 2\r\n"
    "*cellloop\r\n"
    "Wait 1\r\n"
    "Jump cellloop\r\n";

class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv-snap-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    host::SetGameFolder(dir_);
    host::ClearPathCache();
    ResetScriptEngine(&world_);
    ResetGlobalSaveState();
    ResetFileCatalog();
    world_.files["Script\\main.qvs"] = kScript;
    ASSERT_TRUE(StartWith("main"));
    slot_ = FindScriptSlot("main");
    ASSERT_GE(slot_, 0);
    text_ = ScriptSlotTable[slot_].text;
    // A page begun at its IPageStart line, a registered sprite with its own
    // script and an effect slot, some registers and a call frame.
    PageTextOffset = static_cast<int32_t>(std::strstr(text_, "IPageStart") - text_);
    std::strcpy(CurrentScriptName, "main");
    SpriteObject* o = AllocSpriteObject(3);
    o->draw.x = 120;
    o->draw.srcSurface = 7;
    o->draw.blendAmount = 99;
    AttachCellScript(3, "main", std::strstr(text_, "Wait"));
    o->draw.effectSlot = AllocEffectParamSlot(3);
    GetEffectParamSlot(o->draw.effectSlot)->params[4] = 4444;
    CmdIChrSet("3");
    GlobalRegisters[50] = 5050;
    GlobalRegisters[4049] = -1;
    PushCallFrame(kMainCallStack, "main", 7);
  }
  void TearDown() override {
    TearDownScriptEngine();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::vector<uint32_t> Capture() {
    CapturePageSnapshot(0);
    return std::vector<uint32_t>(CurrentPageSnapshot, CurrentPageSnapshot + kPageSnapshotWords);
  }
  void Scramble() {
    FreeSpriteObject(3, 1);
    AllocSpriteObject(3)->draw.x = -5;
    GlobalRegisters[50] = 0;
    GlobalRegisters[51] = 77;
    CallStackDepths[kMainCallStack] = 0;
    PageTextOffset = 0;
  }
  ScriptTestWorld world_;
  std::string dir_;
  int slot_ = -1;
  const char* text_ = nullptr;
};

TEST_F(Snapshot, RestoreGivesTheCaptureBack) {
  std::vector<uint32_t> first = Capture();
  EXPECT_EQ(first[SnapRegisters + 50], 5050u);
  EXPECT_EQ(first[SnapSpriteList], 4u);  // cell 3 + 1
  EXPECT_EQ(first[SnapCallDepths + kMainCallStack], 2u);  // one frame plus the re-entry frame
  Scramble();
  ASSERT_EQ(RestoreSnapshot(first.data()), 1);
  EXPECT_EQ(GlobalRegisters[50], 5050);
  EXPECT_EQ(GlobalRegisters[51], 0);
  ASSERT_NE(SpriteObjectTable[3], nullptr);
  EXPECT_EQ(SpriteObjectTable[3]->draw.x, 120);
  EXPECT_EQ(SpriteObjectTable[3]->context.pc, std::strstr(ScriptSlotTable[FindScriptSlot("main")].text, "Wait"));
  EXPECT_EQ(GetEffectParamSlot(SpriteObjectTable[3]->draw.effectSlot)->params[4], 4444);
  // The main context re-enters at the page's IPageStart line.
  const char* text = ScriptSlotTable[FindScriptSlot("main")].text;
  EXPECT_EQ(MainContextObject()->context.pc, std::strstr(text, "IPageStart"));
  EXPECT_EQ(CallStackDepths[kMainCallStack], 1);
  std::vector<uint32_t> second = Capture();
  // The changed flag is set for every sprite after a restore; all else is equal.
  size_t changedWord = SnapSprites + offsetof(CellDrawParams, changed) / 4;
  second[changedWord] = first[changedWord];
  EXPECT_EQ(first, second);
}

TEST_F(Snapshot, RejectedSnapshotChangesNothing) {
  const std::vector<uint32_t> good = Capture();
  struct { uint32_t word; uint32_t value; const char* what; } bad[] = {
      {SnapSpriteList, 1501, "the main context as a registered sprite"},
      {SnapSpriteList + 1, 0x80000000u, "a negative cell"},
      {SnapSurfaceList, 1033, "a slot past the table"},
      {SnapSurfaceCounts, 3, "three image records"},
      {SnapCallDepths + kMainCallStack, 0, "no re-entry frame"},
      {SnapCallDepths + 4, 33, "a stack deeper than 32"},
      {SnapSprites + offsetof(CellDrawParams, effect) / 4, 49, "an effect past the raster-op table"},
      {SnapSprites + offsetof(CellDrawParams, clipIndex) / 4, 16, "a clip index past the table"},
      {SnapSprites + 58, 4, "a hide depth past its stack"},
  };
  for (const auto& b : bad) {
    std::vector<uint32_t> s = good;
    s[b.word] = b.value;
    Scramble();
    EXPECT_EQ(RestoreSnapshot(s.data()), 0) << b.what;
    EXPECT_EQ(GlobalRegisters[51], 77) << b.what;
    EXPECT_EQ(SpriteObjectTable[3]->draw.x, -5) << b.what;
  }
  // An unterminated script name in a call frame.
  std::vector<uint32_t> s = good;
  std::memset(&s[SnapCallStacks + kMainCallStack * kCallStackDepth * kSnapFrameWords], 0x41, 32);
  EXPECT_EQ(RestoreSnapshot(s.data()), 0);
  // A page script that no longer exists.
  s = good;
  std::strcpy(reinterpret_cast<char*>(&s[SnapCallStacks + (kMainCallStack * kCallStackDepth +
                                                           s[SnapCallDepths + kMainCallStack] - 1) *
                                                              kSnapFrameWords]),
              "gone");
  Scramble();
  EXPECT_EQ(RestoreSnapshot(s.data()), 0);
  EXPECT_EQ(GlobalRegisters[51], 77);
  EXPECT_EQ(SpriteObjectTable[3]->draw.x, -5);
}

// Saved call stacks go back to the sprites they belonged to, wherever the
// sprites stand in the running list after the load.
TEST_F(Snapshot, CallStacksFollowTheirContexts) {
  const char* wait = std::strstr(text_, "Wait");
  AllocSpriteObject(1)->draw.srcSurface = 2;  // running, not registered
  StopCellScripts(3);
  AttachCellScript(1, "main", wait);
  AttachCellScript(3, "main", wait);
  AllocSpriteObject(4)->draw.srcSurface = 2;
  AttachCellScript(4, "main", wait);
  CmdIChrSet("4");
  PushCallFrame(ActiveContextIndex(1), "u", 11);
  PushCallFrame(ActiveContextIndex(3), "a", 33);
  PushCallFrame(ActiveContextIndex(4), "b", 44);
  PushCallFrame(ActiveContextIndex(4), "b", 45);
  std::vector<uint32_t> snap = Capture();
  // Afterwards the list changes: cell 1 stops, cell 9 starts with its own frame.
  StopCellScripts(1);
  AllocSpriteObject(9)->draw.srcSurface = 2;
  AttachCellScript(9, "main", wait);
  PushCallFrame(ActiveContextIndex(9), "n", 99);
  ASSERT_EQ(RestoreSnapshot(snap.data()), 1);
  auto top = [](int cell) { return CallStacks[ActiveContextIndex(cell)][CallStackDepths[ActiveContextIndex(cell)] - 1]; };
  ASSERT_GE(ActiveContextIndex(3), 0);
  ASSERT_GE(ActiveContextIndex(4), 0);
  EXPECT_STREQ(top(3).scriptPath, "a");
  EXPECT_EQ(CallStackDepths[ActiveContextIndex(4)], 2);
  EXPECT_EQ(top(4).offset, 45);
  EXPECT_STREQ(top(9).scriptPath, "n");
  EXPECT_EQ(SpriteObjectTable[3]->context.slot, FindScriptSlot("main"));
}

TEST_F(Snapshot, SaveThenLoadThroughTheCommands) {
  std::vector<uint32_t> first = Capture();
  CmdISave("4");
  Scramble();
  CmdILoad("4");
  EXPECT_EQ(ForcedJumpTriggers, 4u | kPendingLoadBit);
  ASSERT_EQ(ExecutePendingLoad(), 1);
  EXPECT_EQ(ForcedJumpTriggers & kPendingLoadBit, 0u);
  EXPECT_EQ(GlobalRegisters[50], 5050);
  // A load of a missing slot changes nothing and marks the slot empty.
  GlobalRegisters[50] = 1;
  SlotSaveTimes[9].wMonth = 5;
  CmdILoad("9");
  EXPECT_EQ(ExecutePendingLoad(), 0);
  EXPECT_EQ(GlobalRegisters[50], 1);
  EXPECT_EQ(SlotSaveTimes[9].wMonth, 0);
  CmdILoad("-1");
  EXPECT_EQ(ForcedJumpTriggers, 0x2000000u);
  // ILoadReg reads registers out of a save without loading it.
  GlobalRegisters[50] = 0;
  CmdILoadReg("200, 4, 50, 2");
  EXPECT_EQ(GlobalRegisters[200], 5050);
  EXPECT_EQ(GlobalRegisters[50], 0);
  CmdILoadReg("300, 4, 4049, 5");  // past the saved registers: only the first
  EXPECT_EQ(GlobalRegisters[300], -1);
  EXPECT_EQ(GlobalRegisters[301], 0);
}

}  // namespace
