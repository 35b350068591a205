/*
 * Checks that a page snapshot, taken as a flat array of 32-bit words, brings the script engine
 * back to the captured state, and that a spoilt one is refused before anything changes. The
 * fixture builds a small running engine over a temporary game folder; a test captures it,
 * scrambles the live state and restores. The later tests go the long way round, through save files
 * and the script commands, where a load is first requested and then carried out by a separate
 * call. The shared buffer CurrentPageSnapshot links the two ways: captures fill it and the save
 * command writes it out.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "platform/host/host.h"
#include "script/catalog/catalog.h"
#include "script/page/page.h"
#include "script/save/snapshot.h"
#include "script/support/script_fixture.h"

namespace {

// The words IPageStart and Wait each stand here once, so a strstr for either gives one definite
// position to compare offsets and program counters with.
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
  // Builds by hand what running the script would have left, since no tick is run. The game folder
  // is set before the engine is reset, and the script text has to be in the world before StartWith
  // looks for it.
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zv-snap-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    host::SetGameFolder(dir_);
    host::ClearPathCache();
    ResetScriptEngine(&world_);
    world_.files["Script\\main.qvs"] = kScript;
    ASSERT_TRUE(StartWith("main"));
    slot_ = FindScriptSlot("main");
    ASSERT_GE(slot_, 0);
    // Points into the script slot's own text. After a restore the tests look the slot up again
    // instead of relying on this pointer.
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
    // Register 4049 is the last one a save holds; the ILoadReg test reads across that edge and
    // expects this -1.
    GlobalRegisters[4049] = -1;
    PushCallFrame(kMainCallStack, "main", 7);
  }
  void TearDown() override {
    TearDownScriptEngine();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  // Returns a copy because the next capture overwrites the shared buffer, and tests compare or
  // alter several captures side by side.
  std::vector<uint32_t> Capture() {
    CapturePageSnapshot(0);
    return std::vector<uint32_t>(CurrentPageSnapshot, CurrentPageSnapshot + kPageSnapshotWords);
  }
  // Makes live state that differs from the capture in known ways. Register 51 is the telltale: it
  // is 0 when captured and 77 here, so 0 afterwards means a restore took place and 77 means
  // nothing was touched. The x of -5 on the new cell 3 serves the same way against the captured
  // 120.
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
  // The program counter is a pointer, so it is compared with a position in the slot's present
  // text, found anew after the restore.
  EXPECT_EQ(SpriteObjectTable[3]->context.pc, std::strstr(ScriptSlotTable[FindScriptSlot("main")].text, "Wait"));
  EXPECT_EQ(GetEffectParamSlot(SpriteObjectTable[3]->draw.effectSlot)->params[4], 4444);
  // The main context re-enters at the page's IPageStart line.
  const char* text = ScriptSlotTable[FindScriptSlot("main")].text;
  EXPECT_EQ(MainContextObject()->context.pc, std::strstr(text, "IPageStart"));
  // The capture held two frames. The upper one gives the main context its place to re-enter and is
  // used up, which leaves the frame pushed in SetUp.
  EXPECT_EQ(CallStackDepths[kMainCallStack], 1);
  std::vector<uint32_t> second = Capture();
  // The changed flag is set for every sprite after a restore; all else is equal.
  size_t changedWord = SnapSprites + offsetof(CellDrawParams, changed) / 4;
  // Evening out the one word that may differ lets the whole arrays be compared, which also covers
  // fields not checked above.
  second[changedWord] = first[changedWord];
  EXPECT_EQ(first, second);
}

TEST_F(Snapshot, RejectedSnapshotChangesNothing) {
  const std::vector<uint32_t> good = Capture();
  // Each row spoils a single word of a good snapshot. Dividing offsetof by 4 turns a byte offset
  // into a word index. The sprite list stores cell + 1, so 1501 stands for cell 1500, the main
  // context.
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
    // Starts from the good words each time, so a refusal can be put down to this row's value
    // alone.
    std::vector<uint32_t> s = good;
    s[b.word] = b.value;
    Scramble();
    EXPECT_EQ(RestoreSnapshot(s.data()), 0) << b.what;
    EXPECT_EQ(GlobalRegisters[51], 77) << b.what;
    EXPECT_EQ(SpriteObjectTable[3]->draw.x, -5) << b.what;
  }
  // An unterminated script name in a call frame.
  std::vector<uint32_t> s = good;
  // Frames are laid out by stack, then by depth, so this is frame 0 of the main stack. Filling all
  // 32 bytes of its name leaves no terminating zero.
  std::memset(&s[SnapCallStacks + kMainCallStack * kCallStackDepth * kSnapFrameWords], 0x41, 32);
  EXPECT_EQ(RestoreSnapshot(s.data()), 0);
  // A page script that no longer exists.
  s = good;
  // Depth - 1 picks the top frame: with the captured depth of 2 that is frame 1, the re-entry
  // frame, whose script has to be loadable.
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
  // Stopping cell 3 and attaching it again after cell 1 makes the starting order 1, 3, 4, with the
  // unregistered cell ahead of the registered ones.
  StopCellScripts(3);
  AttachCellScript(1, "main", wait);
  AttachCellScript(3, "main", wait);
  AllocSpriteObject(4)->draw.srcSurface = 2;
  AttachCellScript(4, "main", wait);
  CmdIChrSet("4");
  // Every frame gets its own offset, so a stack handed to the wrong sprite shows up in the checks
  // below.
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
  // Looks the index up on each call, because it is a place in the running list and shifts as
  // scripts start and stop. The cell must be running and have at least one frame, or the
  // subscripts go below zero.
  auto top = [](int cell) { return CallStacks[ActiveContextIndex(cell)][CallStackDepths[ActiveContextIndex(cell)] - 1]; };
  ASSERT_GE(ActiveContextIndex(3), 0);
  ASSERT_GE(ActiveContextIndex(4), 0);
  EXPECT_STREQ(top(3).scriptPath, "a");
  EXPECT_EQ(CallStackDepths[ActiveContextIndex(4)], 2);
  EXPECT_EQ(top(4).offset, 45);
  // Cell 9 started after the capture, so the snapshot knows nothing of it and its own frame has to
  // survive the restore.
  EXPECT_STREQ(top(9).scriptPath, "n");
  EXPECT_EQ(SpriteObjectTable[3]->context.slot, FindScriptSlot("main"));
}

TEST_F(Snapshot, SaveThenLoadThroughTheCommands) {
  std::vector<uint32_t> first = Capture();
  CmdISave("4");
  Scramble();
  CmdILoad("4");
  // CmdILoad just notes the slot number together with the pending bit; the state changes when
  // ExecutePendingLoad runs, which also clears the bit.
  EXPECT_EQ(ForcedJumpTriggers, 4u | kPendingLoadBit);
  ASSERT_EQ(ExecutePendingLoad(), 1);
  EXPECT_EQ(ForcedJumpTriggers & kPendingLoadBit, 0u);
  EXPECT_EQ(GlobalRegisters[50], 5050);
  // A load of a missing slot changes nothing and marks the slot empty.
  GlobalRegisters[50] = 1;
  // A non-zero month makes the slot look used, so the 0 expected below must come from the failed
  // load.
  SlotSaveTimes[9].wMonth = 5;
  CmdILoad("9");
  EXPECT_EQ(ExecutePendingLoad(), 0);
  EXPECT_EQ(GlobalRegisters[50], 1);
  EXPECT_EQ(SlotSaveTimes[9].wMonth, 0);
  CmdILoad("-1");
  EXPECT_EQ(ForcedJumpTriggers, 0x2000000u);
  // ILoadReg reads registers out of a save without loading it.
  GlobalRegisters[50] = 0;
  // The arguments are target register, slot, source register and count: saved registers 50 and 51
  // go to 200 and 201.
  CmdILoadReg("200, 4, 50, 2");
  EXPECT_EQ(GlobalRegisters[200], 5050);
  EXPECT_EQ(GlobalRegisters[50], 0);
  CmdILoadReg("300, 4, 4049, 5");  // past the saved registers: only the first
  EXPECT_EQ(GlobalRegisters[300], -1);
  EXPECT_EQ(GlobalRegisters[301], 0);
}

}  // namespace

namespace {

// The slot check and the load answer alike: a slot shown as valid loads, and
// a save that cannot load shows as empty, is refused with a word to the
// player and leaves the game running as it was.
TEST_F(Snapshot, SlotCheckAndLoadAgree) {
  const std::vector<uint32_t> good = Capture();
  // Clears the whole 32-byte name field first so that no tail of the old name is left. The new
  // name must be shorter than 32 bytes.
  auto named = [](std::vector<uint32_t>& s, uint32_t word, const char* name) {
    std::memset(&s[word], 0, 32);
    std::strcpy(reinterpret_cast<char*>(&s[word]), name);
  };
  const uint32_t reentry =
      SnapCallStacks + (kMainCallStack * kCallStackDepth + good[SnapCallDepths + kMainCallStack] - 1) * kSnapFrameWords;
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas that capture nothing, so the re-entry word and
    // the naming helper are passed in as arguments.
    void (*change)(std::vector<uint32_t>&, uint32_t reentry, decltype(named)&);
    bool loads;
    const char* message;  // the start of what the player is told ("" none)
  };
  const Case cases[] = {
      {"as captured", [](std::vector<uint32_t>&, uint32_t, decltype(named)&) {}, true, ""},
      {"a page past the index", [](std::vector<uint32_t>& s, uint32_t, decltype(named)&) { s[SnapCurrentPage] = 32000; },
       true, ""},
      {"a page of the highest tag",
       [](std::vector<uint32_t>& s, uint32_t, decltype(named)&) { s[SnapCurrentPage] = 0xF0000000u | 0x0FFFFFFFu; }, true,
       ""},
      {"the page's script is gone", [](std::vector<uint32_t>& s, uint32_t r, decltype(named)& n) { n(s, r, "gone"); },
       false, "Save Load Error:[Save\\Qz7m_s"},
      {"a sprite's script is gone",
       [](std::vector<uint32_t>& s, uint32_t, decltype(named)& n) { n(s, SnapSprites + 40, "gone2"); }, false,
       "Save Load Error:[Save\\Qz7m_s"},
      {"three image records", [](std::vector<uint32_t>& s, uint32_t, decltype(named)&) { s[SnapSurfaceCounts] = 3; },
       false, "Save Load Error:[Save\\Qz7m_s"},
      {"a history past its size", [](std::vector<uint32_t>& s, uint32_t, decltype(named)&) { s[SnapHistoryCount] = 12001; },
       false, "Save Load Error:[Save\\Qz7m_s"},
  };
  InstallPages();  // the history block's checks, as the engine installs them
  int slot = 20;
  for (const Case& c : cases) {
    std::vector<uint32_t> s = good;
    c.change(s, reentry, named);
    // The save command writes whatever stands in the shared buffer, so the altered words are put
    // there without a new capture.
    std::memcpy(CurrentPageSnapshot, s.data(), s.size() * 4);
    CmdISave(std::to_string(slot).c_str());
    // The 99s show which registers the check writes: for a refused slot the second becomes 0 while
    // the first keeps its 99.
    GlobalRegisters[600] = GlobalRegisters[601] = 99;
    CmdIFileChk((std::to_string(slot) + ", 600").c_str());
    EXPECT_EQ(GlobalRegisters[601] != 0, c.loads) << c.what;
    EXPECT_EQ(GlobalRegisters[600], c.loads ? CurrentLocalSaveTime().wYear : 99) << c.what;
    Scramble();
    world_.errors.clear();
    CmdILoad(std::to_string(slot).c_str());
    EXPECT_EQ(ExecutePendingLoad(), c.loads ? 1 : 0) << c.what;
    EXPECT_FALSE(ScriptFatalError()) << c.what;
    if (c.loads) {
      EXPECT_EQ(GlobalRegisters[50], 5050) << c.what;
      // The streamed part is evaluated only when the expectation fails, so errors[0] is not read
      // from an empty list.
      EXPECT_TRUE(world_.errors.empty()) << c.what << ": " << world_.errors[0];
    } else {
      EXPECT_EQ(GlobalRegisters[51], 77) << c.what;
      EXPECT_EQ(SpriteObjectTable[3]->draw.x, -5) << c.what;
      ASSERT_EQ(world_.errors.size(), 1u) << c.what;
      EXPECT_EQ(world_.errors[0].rfind(c.message, 0), 0u) << c.what << ": " << world_.errors[0];
      EXPECT_EQ(SlotSaveTimes[slot].wMonth, 0) << c.what;
    }
    ++slot;
  }
  // A damaged file is refused the same way; a missing one quietly.
  std::memcpy(CurrentPageSnapshot, good.data(), good.size() * 4);
  CmdISave("40");
  std::string real;
  host::ClearPathCache();
  // File names carry the slot number in hexadecimal: slot 40 is 28.
  ASSERT_EQ(host::ResolveExisting(dir_, "Save\\Qz7m_s28.dat", &real), host::ResolveResult::Found);
  std::vector<uint8_t> bytes;
  host::ReadWholeFile(real, &bytes);
  // Flips one bit and keeps the length, so the refusal has to come from the content.
  bytes[5000] ^= 1;
  FILE* f = std::fopen(real.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  for (const char* slotText : {"40", "41"}) {
    Scramble();
    world_.errors.clear();
    CmdIFileChk((std::string(slotText) + ", 600").c_str());
    EXPECT_EQ(GlobalRegisters[601], 0) << slotText;
    CmdILoad(slotText);
    EXPECT_EQ(ExecutePendingLoad(), 0) << slotText;
    EXPECT_EQ(GlobalRegisters[51], 77) << slotText;
    // Tells "40", the damaged save, from "41", which was not written.
    if (slotText[1] == '0') {
      ASSERT_EQ(world_.errors.size(), 1u);
      EXPECT_NE(world_.errors[0].find("damaged"), std::string::npos) << world_.errors[0];
    } else {
      EXPECT_TRUE(world_.errors.empty());
    }
  }
  EXPECT_FALSE(ScriptFatalError());
}

}  // namespace
