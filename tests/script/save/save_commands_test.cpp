#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/host.h"
#include "script/save/save.h"
#include "script/save/snapshot.h"
#include "script/vm/vm.h"

namespace {

class SaveCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zv-scmd-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    host::SetGameFolder(dir_);
    host::ClearPathCache();
    ResetGlobalSaveState();
    std::memset(GlobalRegisters, 0, sizeof(GlobalRegisters));
    VmFlags = 0;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The least a load takes: the main context's re-entry frame naming a script
  // that is in the game folder.
  void CaptureLoadableSnapshot() {
    std::system(("mkdir -p '" + dir_ + "/Script' && printf ':S\r\n' > '" + dir_ + "/Script/main.qvs'").c_str());
    host::ClearPathCache();
    std::memset(CurrentPageSnapshot, 0, sizeof CurrentPageSnapshot);
    std::memcpy(&CurrentPageSnapshot[SnapCallStacks + kMainCallStack * kCallStackDepth * kSnapFrameWords], "main", 5);
    CurrentPageSnapshot[SnapCallDepths + kMainCallStack] = 1;
    CurrentPageSnapshotValid = 1;
  }
  std::string dir_;
};

TEST_F(SaveCommands, FlagsAndValuesThroughRegisters) {
  CmdIGblFlgSet("12");  // value defaults to 1
  CmdIGblFlgGet("100, 12");
  EXPECT_EQ(GlobalRegisters[100], 1);
  CmdIGblFlgSet("12, 0");
  CmdIGblFlgGet("100, 12");
  EXPECT_EQ(GlobalRegisters[100], 0);
  CmdIGblFlgSet("13");
  CmdIGblFlgMsk("13");
  EXPECT_EQ(IsGlobalFlagSet(13), 0);

  GlobalRegisters[200] = 7;
  GlobalRegisters[201] = -8;
  GlobalRegisters[202] = 9;
  CmdIGblValSet("1278, 200, 3");  // the third value lies past the table: skipped
  EXPECT_EQ(GetGlobalValue(1278), 7);
  EXPECT_EQ(GetGlobalValue(1279), -8);
  CmdIGblValGet("300, 1278, 2");
  EXPECT_EQ(GlobalRegisters[300], 7);
  EXPECT_EQ(GlobalRegisters[301], -8);
  CmdIGblValGet("4049, 1278, 1000000000");  // bounded by the register file
  EXPECT_EQ(GlobalRegisters[4049], 7);
  CmdIGblValGet("400, 0, -3");
  EXPECT_EQ(GlobalRegisters[400], 0);

  VmFlags = kReplayFlag;
  ReplayContext = CurrentContext = AllocSpriteObject(5);
  CmdIGblFlgSet("20");
  EXPECT_EQ(IsGlobalFlagSet(20), 0);
  VmFlags = 0;
  FreeSpriteObject(5, 1);
  CurrentContext = ReplayContext = nullptr;
}

TEST_F(SaveCommands, SlotCheckWritesTimeOrClearsOnlyTheMonth) {
  for (int r = 500; r < 506; ++r) GlobalRegisters[r] = 99;
  CmdIFileChk("3, 500");  // missing slot
  EXPECT_EQ(GlobalRegisters[501], 0);
  for (int r : {500, 502, 503, 504, 505}) EXPECT_EQ(GlobalRegisters[r], 99) << r;

  CaptureLoadableSnapshot();
  CmdISave("3");
  CmdIFileChk("3, 500");
  SaveTime t = CurrentLocalSaveTime();
  EXPECT_EQ(GlobalRegisters[500], t.wYear);
  EXPECT_EQ(GlobalRegisters[501], t.wMonth);
  EXPECT_EQ(SlotSaveTimes[3].wMonth, t.wMonth);

  // IFNameSet with a new magic: the old file no longer counts.
  CmdIFNameSet("1, \"Save\", \"Qz7m_s\", \"dat\", \"XYZ\"");
  CmdIFileChk("3, 500");
  EXPECT_EQ(GlobalRegisters[501], 0);
  EXPECT_EQ(SlotSaveTimes[3].wMonth, 0);

  // Negative slots save nothing anywhere.
  CmdISave("-1");
  CmdISave("-2");
  std::string real;
  EXPECT_EQ(host::ResolveExisting(dir_, "Qz7m_gbl.dat", &real), host::ResolveResult::Missing);
}

TEST_F(SaveCommands, GlobalSaveIsEnabledByTheScript) {
  CmdIGblFlgSet("5");
  EXPECT_EQ(FlushGlobalSave(), 0);
  CmdILoadGbl("");
  EXPECT_EQ(GlobalSaveEnabled, 1);
  CmdIGblFlgSet("6");
  EXPECT_EQ(FlushGlobalSave(), 1);
  ResetGlobalSaveState();
  CmdILoadGbl("");
  EXPECT_EQ(IsGlobalFlagSet(6), 1);
  EXPECT_EQ(IsGlobalFlagSet(5), 1);
}

}  // namespace

namespace {
std::string gReported;
void RecordReport(int, unsigned, const char* text) { gReported += text; }
}  // namespace

// A save that could not be written says so and leaves the slot's old file.
TEST_F(SaveCommands, FailedSaveIsReportedAndKeepsTheOldFile) {
  ScriptOutside saved = TheScriptOutside;
  TheScriptOutside.reportError = RecordReport;
  gReported.clear();
  for (uint32_t& w : CurrentPageSnapshot) w = 1;
  CurrentPageSnapshotValid = 1;
  CmdISave("3");
  EXPECT_EQ(gReported, "");
  SaveTime t{};
  ASSERT_EQ(ReadSlotSave(3, &t, nullptr), 1);
  CurrentPageSnapshot[100] = 2;
  host::FailNextWriteAfter(1000);
  CmdISave("3");
  EXPECT_NE(gReported.find("Save Error:["), std::string::npos) << gReported;
  std::vector<uint32_t> loaded(kPageSnapshotWords);
  ASSERT_EQ(ReadSlotSave(3, &t, loaded.data()), 1);
  EXPECT_EQ(loaded[100], 1u) << "the old save is still there, whole";
  // A number past the slots names itself, not the file of its low byte.
  gReported.clear();
  CmdISave("65536");
  EXPECT_EQ(gReported, "Save Error:[slot 65536]\n");
  gReported.clear();
  CmdISave("2139095039");  // INT_MAX without the ring bit
  EXPECT_EQ(gReported, "Save Error:[slot 2139095039]\n");
  TheScriptOutside = saved;
}
