// The S commands over real slots, pictures from a generated game folder, and
// the snapshot records the loaders leave.
#include <cstring>
#include <string>

#include "graphics/picture/picture.h"
#include "graphics/picture/picture_fixture.h"
#include "files/files.h"
#include "script/catalog/catalog.h"
#include "script/save/save.h"
#include "script/save/snapshot.h"
#include "script/support/script_fixture.h"
#include "script/surface/surface.h"
#include "script/vm/vm.h"
#include "shell/core/core.h"

using picturetest::PatternPixel;

namespace {

// Fixture for the S commands: it builds on a picture world with real slots and clears the
// catalogue, registers, recorded names and hooks, so each test can use fixed slot and register
// numbers without leftovers from the one before.
class SurfaceCommands : public picturetest::PictureWorld {
 protected:
  void SetUp() override {
    PictureWorld::SetUp();
    ResetFileCatalog();
    std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
    ClearSurfaceFileNames(-1);
    InstallSurfaceRecording();
    FrameClockCorrectionHook = nullptr;
    // The replay test can leave through GTEST_SKIP before it clears these two, so they are reset
    // here as well and not only at its end.
    VmFlags = 0;
    ReplayContext = nullptr;
  }
  void TearDown() override {
    // The hooks set by the tests add to a static total, so the hook is dropped before the picture
    // world goes down.
    FrameClockCorrectionHook = nullptr;
    PictureWorld::TearDown();
  }
  // Reads entry k of a surface's 128-byte name area. Entries start 16 bytes apart but may run on
  // into the next one, so the length is bounded by the end of the area and not by the entry: for k
  // = 7 at most 16 bytes are read.
  static std::string Name(int32_t surface, int32_t k) {
    return std::string(SurfaceFileNames[surface] + 16 * k, strnlen(SurfaceFileNames[surface] + 16 * k, 128 - 16 * k));
  }
};

// The rows fit one rule: 0, 1 and 2 count as 1, then 0x20 is added, then the mask bits are taken
// out. With flags 0 and mask 0x20, 0 becomes 1, then 0x21, then 0x1. With 0x101 and mask 1, 0x121
// ends as 0x120.
TEST(LoadFlagsRule, Table) {
  struct {
    int32_t flags, mask;
    uint32_t out;
  } cases[] = {{0, 0, 0x21}, {1, 0, 0x21}, {2, 0, 0x21}, {0, 0x20, 0x1}, {0x10, 0, 0x30},
               {0x101, 0x1, 0x120}, {-1, 0, 0xFFFFFFFF}, {3, 0, 0x23}};
  for (auto& c : cases) EXPECT_EQ(ApplyLoadFlagsRule(c.flags, c.mask), c.out) << c.flags << "," << c.mask;
}

TEST_F(SurfaceCommands, LoadPicFlagsMakeTheRightObjectAndRecordTheFilePart) {
  CmdLoadPic("1, \"Graph/b.bmp\", 1, 0");
  ASSERT_NE(GetSurfaceSlot(1), nullptr);
  EXPECT_EQ(GetSurfaceSlot(1)->createFlags, 0x21u);
  EXPECT_NE(GetSurfaceSlot(1)->surface, nullptr);
  EXPECT_EQ(Name(1, 0), "b.bmp");

  // The mask removes the default 0x20, and without that bit the slot holds a texture instead of a
  // plain surface.
  CmdLoadPic("2, \"bg\", 0, 0x20");
  ASSERT_NE(GetSurfaceSlot(2), nullptr);
  EXPECT_EQ(GetSurfaceSlot(2)->createFlags, 0x1u);
  EXPECT_NE(GetSurfaceSlot(2)->texture, nullptr);

  CmdLoadPic("3, \"bg\", 0x10");
  ASSERT_NE(GetSurfaceSlot(3), nullptr);
  EXPECT_EQ(GetSurfaceSlot(3)->createFlags, 0x30u);

  CmdSSize("3, 100, 101");
  EXPECT_EQ(GlobalRegisters[100], 300);
  EXPECT_EQ(GlobalRegisters[101], 200);
  // Slot 44 is empty, so its width is written as 0. A register number of -1 means the height is
  // not wanted, which is why register 101 keeps the 200 of the call before.
  CmdSSize("44, 100, -1");
  EXPECT_EQ(GlobalRegisters[100], 0);
  EXPECT_EQ(GlobalRegisters[101], 200);

  // A missing picture loads nothing and frees the surface, but the name is
  // still recorded.
  CmdLoadPic("3, \"nothere.png\"");
  EXPECT_EQ(GetSurfaceSlot(3), nullptr);
  EXPECT_EQ(Name(3, 0), "nothere.png");
  // Outside the general surfaces: nothing.
  CmdLoadPic("1001, \"bg\"");
  CmdLoadPic("1000, \"bg\"");
  EXPECT_EQ(GetSurfaceSlot(1000), nullptr);
}

TEST_F(SurfaceCommands, FileNamesRunOnAndAreCutAtTheEndOfTheArea) {
  // The file part has 26 characters and so covers entry 0 and ten bytes of entry 1.
  RecordSurfaceFileName(4, 0, "Graph\\a_name_of_twenty_chars.png");
  EXPECT_EQ(Name(4, 0), "a_name_of_twenty_chars.png");
  RecordSurfaceFileName(4, 1, "short");
  // Entry 1 starts at byte 16, so "short" replaces "_chars.png", and reading from entry 0 gives
  // the first 16 characters followed by the new name.
  EXPECT_EQ(Name(4, 0), "a_name_of_twentyshort");
  RecordSurfaceFileName(4, 7, "x:abcdefghijklmnopqrstuvwxyz");
  // Entry 7 starts at byte 112 and has 16 bytes left: 15 letters and the terminator. The part up
  // to the colon is dropped like a folder.
  EXPECT_STREQ(RecordedSurfaceFileName(4, 7), "abcdefghijklmno");
  EXPECT_EQ(SurfaceFileNames[5][0], 0);  // nothing spills into the next surface
  EXPECT_EQ(RecordedSurfaceFileName(4, 8), nullptr);
  // Entry 8 and surfaces 1000 and -1 lie outside the table. Nothing is compared here; the calls
  // only have to return without writing out of bounds.
  RecordSurfaceFileName(4, 8, "no");
  RecordSurfaceFileName(1000, 0, "no");
  RecordSurfaceFileName(-1, 0, "no");

  CmdSMake("4, 8, 8");
  EXPECT_EQ(SurfaceFileNames[4][0], 0);
}

TEST_F(SurfaceCommands, SInitAndSEraseFreeAndClear) {
  // 993 and 994 are the two sides of the border at which SInit stops freeing, 0 and 999 the outer
  // ends of the script's range.
  for (int s : {0, 993, 994, 999}) {
    CmdSMake((std::to_string(s) + ", 4, 4").c_str());
    RecordSurfaceFileName(s, 0, "x.png");
  }
  CmdSInit("");
  EXPECT_EQ(GetSurfaceSlot(0), nullptr);
  EXPECT_EQ(GetSurfaceSlot(993), nullptr);
  EXPECT_NE(GetSurfaceSlot(994), nullptr);
  EXPECT_NE(GetSurfaceSlot(999), nullptr);
  // SInit keeps the surface in 994 but still clears its name, so the name has to be recorded again
  // before SErase can be seen to clear it.
  EXPECT_EQ(SurfaceFileNames[994][0], 0);

  RecordSurfaceFileName(994, 0, "x.png");
  CmdSErase("994");
  EXPECT_EQ(GetSurfaceSlot(994), nullptr);
  EXPECT_EQ(SurfaceFileNames[994][0], 0);
  // Surface -1 stands for the script's whole range, so 999, which outlived SInit, goes too.
  CmdSErase("-1");
  EXPECT_EQ(GetSurfaceSlot(999), nullptr);
  ASSERT_TRUE(CreateSurfaceSlot(1004, 8, 8, 0x21));
  CmdSErase("1004");  // the framework's slots are not the script's to free
  EXPECT_NE(GetSurfaceSlot(1004), nullptr);
}

TEST_F(SurfaceCommands, SChkSModeAndShaderInfo) {
  CmdLoadPic("6, \"b.bmp\"");
  struct {
    const char* args;
    int32_t out;
  } cases[] = {{"200, 6", 1},          {"200, 7", 0},           {"200, 1008", 0}, {"200, -1", 0},
               {"200, 6, \"b.bmp\"", 1}, {"200, 6, \"Graph\\b\"", 1}, {"200, 6, \"bg\"", 0}};
  for (auto& c : cases) {
    // Starts from a value that no case expects, so a result of 0 proves that the command wrote it.
    GlobalRegisters[200] = -5;
    CmdSChk(c.args);
    EXPECT_EQ(GlobalRegisters[200], c.out) << c.args;
  }
  // The last argument picks the operation: 1 turns the bits on (0x0F), 0 turns them off (0x0C is
  // left), and 2 with 0x30 brings the mode to 0x3C. With -1 the second argument is a register that
  // receives the mode.
  CmdSMode("6, 0x0F, 1");
  CmdSMode("6, 0x03, 0");
  CmdSMode("6, 0x30, 2");
  CmdSMode("6, 210, -1");
  EXPECT_EQ(GlobalRegisters[210], 0x3C);
  CmdSMode("7, 211, -1");
  EXPECT_EQ(GlobalRegisters[211], 0);
  GlobalRegisters[212] = 9;
  CmdShaderInfo("212, 3");
  EXPECT_EQ(GlobalRegisters[212], 0);
}

TEST_F(SurfaceCommands, FileExistModes) {
  // Mode 0 answers 1 or 0, mode 1 tells how the file was found. A path that climbs out of the game
  // folder counts as not found.
  struct {
    const char* args;
    int32_t out;
  } cases[] = {{"300, 0, \"Graph\", \"bg\"", 1},
               {"300, 0, \"Graph\", \"nope\"", 0},
               {"300, 1, \"Graph\", \"bg\"", static_cast<int32_t>(kFoundByCategory)},
               {"300, 1, \"Graph\", \"nope\"", 0},
               {"300, 0, \"Graph\", \"..\\..\\..\\etc\\passwd\"", 0}};
  for (auto& c : cases) {
    GlobalRegisters[300] = -5;
    CmdFileExist(c.args);
    EXPECT_EQ(GlobalRegisters[300], c.out) << c.args;
  }
}

TEST_F(SurfaceCommands, FillToTheEdgesAndTheWorkFrameRemap) {
  CmdSMake("8, 40, 30, 1");
  CmdSFillR("8, 0, 0, -1, -1, 0xFF000000");
  // A size of -1 reaches to the edge: from (10, 20) on a 40 by 30 surface it covers x 10 to 39 and
  // y 20 to 29. The pixels checked lie just outside and just inside that corner.
  CmdSFillR("8, 10, 20, -1, -1, 0xFF112233");
  EXPECT_EQ(Pixel(8, 9, 29), 0xFF000000u);
  EXPECT_EQ(Pixel(8, 10, 19), 0xFF000000u);
  EXPECT_EQ(Pixel(8, 10, 20), 0xFF112233u);
  EXPECT_EQ(Pixel(8, 39, 29), 0xFF112233u);

  ASSERT_TRUE(CreateSurfaceSlot(1004, 800, 600, 0x21));
  ASSERT_TRUE(CreateSurfaceSlot(1005, 800, 600, 0x21));
  FrameSurfaceIndex = 0;
  // Into the frame the next pass draws into (1005), from the frame shown last (1004).
  CmdSCopy("1001, 8");
  EXPECT_EQ(Pixel(1005, 39, 29), 0xFF112233u);
  EXPECT_EQ(Pixel(1004, 39, 29), 0u);
  // As a fill target 1001 means the frame shown last, unlike as a copy target. So 1004 changes,
  // while 1005 keeps the black that came with surface 8.
  CmdSFillR("1001, 0, 0, 2, 2, 0xFF445566");
  EXPECT_EQ(Pixel(1004, 1, 1), 0xFF445566u);
  EXPECT_EQ(Pixel(1005, 1, 1), 0xFF000000u);
  CmdSMake("9, 800, 600, 1");
  CmdSCopyR("9, 0, 0, 1001, 0, 0, 800, 600");
  EXPECT_EQ(Pixel(9, 1, 1), 0xFF445566u);
  // With the index flipped, the same source number reads 1005, where the earlier SCopy left
  // 0xFF112233 at (39, 29).
  FrameSurfaceIndex = 1;
  CmdSCopyR("9, 5, 5, 1001, 39, 29, 1, 1");
  EXPECT_EQ(Pixel(9, 5, 5), 0xFF112233u);
  // Rectangles far outside both surfaces copy nothing.
  CmdSCopyR("9, 0, 0, 8, 2147483000, -2147483000, 2000, 2000");
}

TEST_F(SurfaceCommands, LoadAndCopyTimeComesOffTheFrameClock) {
  // Static, so that the lambdas can reach it without a capture.
  static float taken;
  taken = 0;
  FrameClockCorrectionHook = [](double d) { taken += static_cast<float>(d); };
  host::SetVirtualClock(true);
  ResetAppTimerState();
  ControlAppTimer(kTimerStart);
  // The load itself takes half a second of application time.
  static PictureLoadedFn record;
  record = PictureLoadedHook;
  PictureLoadedHook = [](int32_t n, const char* p, int32_t w, int32_t h, uint32_t f) {
    host::AdvanceVirtualClock(0.5);
    record(n, p, w, h, f);
  };
  CmdLoadPic("10, \"bg\"");
  EXPECT_NE(GetSurfaceSlot(10), nullptr);
  EXPECT_FLOAT_EQ(taken, 0.5f);
  PictureLoadedHook = record;

  // A copy with a missing side takes nothing off.
  taken = 0;
  // The virtual clock stands still during a copy, so the time taken off is 0. Adding 1 per call
  // makes the call itself visible: 0 means the hook was not called, 1 means it was called once.
  FrameClockCorrectionHook = [](double d) { taken += static_cast<float>(d) + 1.0f; };
  CmdSCopy("10, 11");
  EXPECT_EQ(taken, 0.0f);
  CmdSMake("11, 4, 4");
  CmdSCopy("10, 11");
  EXPECT_EQ(taken, 1.0f);
  ResetAppTimerState();
  host::SetVirtualClock(false);
}

TEST_F(SurfaceCommands, RegisteredSlotsGetTheirImageRecords) {
  CmdIFileSet("0, \"Graph\\bg.png\"");
  CmdIFileSet("4, \"Graph\\p64.png\"");
  CmdISurfSet("12");
  CmdISurfSet("13");
  CmdLoadPic("12, \"bg\"");
  // Surface numbers and catalogue numbers are stored plus one: surface 12 as 13, file 0 as key 1,
  // file 4 as key 5. That leaves 0 free to mean none.
  ASSERT_EQ(SnapshotSurfaceList[0], 13);
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 1);
  EXPECT_EQ(SnapshotSurfaceKeys[0][0], 1);
  const SurfaceImageRecord6& r = SnapshotSurfaceRecords[0][0];
  EXPECT_EQ(r.a, 300);
  EXPECT_EQ(r.b, 200);
  EXPECT_EQ(r.flags, 0x21);
  EXPECT_EQ(r.p0, 0x00FFFFFF);
  EXPECT_EQ(r.p1, 0);
  EXPECT_EQ(r.p2, 0);

  CmdLoadPicAdd("12, -10, -10, \"p64\", 0x21");
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 2);
  EXPECT_EQ(SnapshotSurfaceKeys[0][1], 5);
  const SurfaceImageRecord6& p = SnapshotSurfaceRecords[0][1];
  // A paste packs the picture's side into the high 16 bits and the position into the low 16: 64
  // above, and -10 as 0xFFF6 below. A plain load stores the full width and height instead.
  EXPECT_EQ(p.a, static_cast<int32_t>(64u << 16 | 0xFFF6));
  EXPECT_EQ(p.b, static_cast<int32_t>(64u << 16 | 0xFFF6));
  EXPECT_EQ(p.flags, 0x21 | 0x800);
  EXPECT_EQ(p.p0, 0x00FFFFFF);
  EXPECT_EQ(Name(12, 0), "bg");
  EXPECT_EQ(Name(12, 1), "p64");
  // A third picture has no room: the records stay, the entry of the next
  // registered slot is untouched.
  CmdLoadPicAdd("12, 0, 0, \"p64\"");
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 2);
  EXPECT_EQ(SnapshotSurfaceRecordCounts[1], 0);
  EXPECT_EQ(SnapshotSurfaceKeys[1][0], 0);

  // An uncatalogued picture leaves the record zero and the count at 0.
  CmdLoadPic("13, \"b.bmp\"");
  EXPECT_EQ(SnapshotSurfaceRecordCounts[1], 0);
  EXPECT_EQ(SnapshotSurfaceKeys[1][0], 0);
  EXPECT_EQ(SnapshotSurfaceRecords[1][0].a, 0);
  EXPECT_EQ(SnapshotSurfaceRecords[1][0].flags, 0);
  // ... and a paste onto it that is catalogued names entry 0.
  CmdLoadPicAdd("13, 0, 0, \"p64\"");
  EXPECT_EQ(SnapshotSurfaceRecordCounts[1], 1);
  EXPECT_EQ(Name(13, 0), "p64");

  // Freeing the slot empties its records.
  CmdSErase("12");
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 0);
  // SMake records the empty surface.
  CmdSMake("12, 64, 32, 0x1");
  // Unequal sides show that a is the width and b the height. The flags went through the load rule,
  // so 0x1 is recorded as 0x21.
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].a, 64);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].b, 32);
  EXPECT_EQ(SnapshotSurfaceRecords[0][0].flags, 0x21);
}

TEST_F(SurfaceCommands, ReplayChangesNothing) {
  VmFlags = kReplayFlag;
  SpriteObject dummy{};
  ReplayContext = &dummy;
  CurrentContext = &dummy;
  if (!InReplay()) GTEST_SKIP() << "replay needs the current context";
  CmdSMake("14, 4, 4");
  CmdLoadPic("14, \"bg\"");
  // A value FileExist would not write, so finding 7 afterwards proves that the register was left
  // alone.
  GlobalRegisters[5] = 7;
  CmdFileExist("5, 0, \"Graph\", \"bg\"");
  EXPECT_EQ(GetSurfaceSlot(14), nullptr);
  EXPECT_EQ(GlobalRegisters[5], 7);
  // Both context pointers refer to a local object and must be cleared before it goes out of scope.
  VmFlags = 0;
  ReplayContext = nullptr;
  CurrentContext = nullptr;
}

}  // namespace

namespace {

// The commands reached through the command table from a script: catalogue,
// registration, loads and queries in one run.
TEST_F(SurfaceCommands, ScriptLinesReachTheCommands) {
  ScriptTestWorld world;
  world.files["Script\\start.qvs"] =
      ":START\n"
      "IFileSet 0, \"Graph\\bg.png\", 1, 7\n"
      "IFileSet 1, \"Graph\\p64.png\", 2, 7\n"
      "IFileNum 100, 0x20000, 0, 7\n"
      "IFileNum 101, 0x1, 2\n"
      "ISurfSet 20\n"
      "LoadPic 20, \"bg\"\n"
      "LoadPicAdd 20, 4, 4, \"p64\"\n"
      "SSize 20, 102, 103\n"
      "FileExist 104, 0, \"Graph\", \"p64\"\n"
      "SMake 21, 16, 16\n"
      "SFillR 21, 0, 0, -1, -1, 0xFF00FF00\n"
      "SCopyR 20, 0, 0, 21, 0, 0, 16, 16\n"
      "SChk 105, 21\n"
      "LoadPic 22, \"missing\"\n"
      ":IDLE\n"
      "Wait 1\n"
      "Jump \"IDLE\"\n";
  ResetScriptEngine(&world);
  // Installed again because the reset sets the engine's tables and outside hooks anew; it has to
  // happen before the script loads its first picture.
  InstallSurfaceRecording();
  ASSERT_TRUE(StartWith("start"));
  ASSERT_EQ(RunTicks(2), 0);
  // A picture that is not there is no error: the surface stays free.
  EXPECT_TRUE(world.errors.empty());
  EXPECT_TRUE(world.boxes.empty());
  EXPECT_EQ(GetSurfaceSlot(22), nullptr);
  EXPECT_FALSE(ScriptFatalError());
  // Both catalogue lines end in 7, which gives 2 matches; only p64 carries a 2, which gives 1.
  EXPECT_EQ(GlobalRegisters[100], 2);
  EXPECT_EQ(GlobalRegisters[101], 1);
  EXPECT_EQ(GlobalRegisters[102], 300);
  EXPECT_EQ(GlobalRegisters[103], 200);
  EXPECT_EQ(GlobalRegisters[104], 1);
  EXPECT_EQ(GlobalRegisters[105], 1);
  EXPECT_EQ(SnapshotSurfaceRecordCounts[0], 2);
  EXPECT_EQ(SnapshotSurfaceKeys[0][1], 2);
  // The 16 by 16 copy ends at this pixel. (30, 30), read below, is clear of it but inside p64,
  // which was pasted at (4, 4).
  EXPECT_EQ(Pixel(20, 15, 15), 0xFF00FF00u);

  // A page snapshot rebuilds the registered surface from its two pictures
  // (the copy onto it is no picture and does not come back).
  const uint32_t pasted = Pixel(20, 30, 30);
  ASSERT_TRUE(PushCallFrame(kMainCallStack, "start", 0));  // the page's re-entry, as IPageStart leaves it
  CapturePageSnapshot(0);
  CmdSErase("20");
  ASSERT_EQ(GetSurfaceSlot(20), nullptr);
  EXPECT_EQ(RestoreSnapshot(CurrentPageSnapshot), 1);
  ASSERT_NE(GetSurfaceSlot(20), nullptr);
  EXPECT_EQ(GetSurfaceSlot(20)->width, 300);
  EXPECT_EQ(Pixel(20, 30, 30), pasted);
  EXPECT_NE(Pixel(20, 15, 15), 0xFF00FF00u);
  // The script loaded "bg" without an extension; the rebuilt surface carries the file names from
  // the catalogue entries.
  EXPECT_EQ(Name(20, 0), "bg.png");
  EXPECT_EQ(Name(20, 1), "p64.png");
  TearDownScriptEngine();
}

}  // namespace
