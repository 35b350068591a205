// The window and control commands, the lock levels and MenuCtrl.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "gui_fixture.h"

namespace {

// Inheriting GuiWorld lets the tests call Cmd, Header and Int directly on a freshly built window
// kDialog with controls 0 and 1. The assertion in SetUp keeps a test body from running on a
// half-built world.
class GuiCommands : public ::testing::Test, public GuiWorld {
 protected:
  void SetUp() override { ASSERT_TRUE(StartDialog()); }
  void TearDown() override { Stop(); }
};

TEST_F(GuiCommands, DefinitionsSetTheirIntsAndKeepTheRest) {
  Header(5, 200) = 77;
  // The definition adds bit 0x1 to the flags it is given, so 0x40 is read back as 0x41.
  Cmd(5, 0, {11, 0x40, 33, 1, 2, 3, 4});
  const int32_t* h = GuiWindowTable[5].h;
  EXPECT_EQ(h[kGwNumber], 5);
  EXPECT_EQ(h[kGwValue], 11);
  EXPECT_EQ(h[kGwFlags], 0x41);
  EXPECT_EQ(h[kGwCell], 33);
  EXPECT_EQ(h[80], 4);
  EXPECT_EQ(h[200], 77);  // a redefinition leaves the rest of the record
  // For a control the first parameter is its index, and the remaining ones fill its ints. 63 is
  // the highest index accepted, and 0x100 becomes 0x101 through the same added bit.
  Cmd(5, 4096, {63, 501, 0x100, 44, 9, 8, 7, 6});
  const int32_t* v = GuiWindowTable[5].controls[63].v;
  EXPECT_EQ(v[kGcNumber], 63);
  EXPECT_EQ(v[kGcType], 501);
  EXPECT_EQ(v[kGcFlags], 0x101);
  EXPECT_EQ(v[kGcCell], 44);
  EXPECT_EQ(v[kGcValueA + 3], 6);
}

TEST_F(GuiCommands, IntOpsAndTests) {
  // Op 35 divides unsigned: -2 is 0xFFFFFFFE, and half of that is INT_MAX. Op 19 divides signed
  // and truncates, so -7 / 2 gives -3. A zero divisor gives 0, as does INT_MIN / -1, which would
  // overflow. Adding 1 to INT_MAX wraps, and the unknown op 99 leaves 7 as it was.
  struct Case {
    int32_t start, operand, op, expect;
  } cases[] = {
      {5, 9, 0, 9},      {5, 2, 1, 7},          {7, 2, 2, 5},         {7, 10, 3, 2},     {7, 2, 4, 5},
      {7, 2, 16, 9},     {7, 2, 17, 5},         {7, 3, 18, 21},       {7, 3, 34, 21},    {-7, 2, 19, -3},
      {-7, 2, 20, -1},   {-2, 2, 35, INT_MAX},  {7, 0, 19, 0},        {7, 0, 20, 0},     {7, 0, 35, 0},
      {INT_MIN, -1, 19, 0}, {INT_MAX, 1, 16, INT_MIN}, {7, 3, 99, 7},
  };
  // Each case runs on a window int and on a control int, because commands 16 and 4112 must agree.
  // Both return the new value as well as storing it.
  for (const Case& c : cases) {
    Header(kDialog, 82) = c.start;
    EXPECT_EQ(Cmd(kDialog, 16, {82, c.operand, c.op}), c.expect) << c.start << " op " << c.op << " " << c.operand;
    EXPECT_EQ(Header(kDialog, 82), c.expect);
    Int(kDialog, 1, 90) = c.start;
    EXPECT_EQ(Cmd(kDialog, 4112, {1, 90, c.operand, c.op}), c.expect);
  }
  // Tests compute without storing.
  Header(kDialog, 82) = 3;
  // The last parameter picks the test applied to the computed value: 3 - 3 = 0 passes 240, 3 + 1 =
  // 4 passes 242, and 3 - 5 = -2 fails 243. 7 names no test, so the raw -2 comes back.
  EXPECT_EQ(Cmd(kDialog, 18, {82, 3, 17, 240}), 1);
  EXPECT_EQ(Cmd(kDialog, 18, {82, 1, 16, 242}), 1);
  EXPECT_EQ(Cmd(kDialog, 18, {82, 5, 17, 243}), 0);
  EXPECT_EQ(Cmd(kDialog, 18, {82, 5, 17, 7}), -2);
  EXPECT_EQ(Header(kDialog, 82), 3);
  Int(kDialog, 1, 90) = -1;
  EXPECT_EQ(Cmd(kDialog, 4114, {1, 90, 0, 0, 244}), 0);  // set 0 then < 0
  EXPECT_EQ(Cmd(kDialog, 4114, {1, 90, 0, 16, 244}), 1);
}

TEST_F(GuiCommands, OutOfRangeIsRefusedWithoutTouchingTheTable) {
  // The snapshot covers the whole window with its controls, so a refused command that still wrote
  // anywhere in it fails the comparison.
  GuiWindow before;
  std::memcpy(&before, &GuiWindowTable[kDialog], sizeof before);
  EXPECT_EQ(Cmd(64, 0, {1, 1}), 0);
  EXPECT_EQ(Cmd(-1, 16, {0, 5, 0}), 0);
  EXPECT_EQ(Cmd(kDialog, 16, {285, 5, 0}), 0);
  EXPECT_EQ(Cmd(kDialog, 16, {-1, 5, 0}), 0);
  EXPECT_EQ(Cmd(kDialog, 4112, {64, 0, 5, 0}), 0);
  EXPECT_EQ(Cmd(kDialog, 4112, {0, 499, 5, 0}), 0);
  EXPECT_EQ(Cmd(kDialog, 4096, {-1, 2, 0, 0}), 0);
  EXPECT_EQ(Cmd(kDialog, 4352, {64, 243, 3100, 1}), 0);
  EXPECT_EQ(Cmd(kDialog, 3, {8}), 0);
  EXPECT_EQ(std::memcmp(&before, &GuiWindowTable[kDialog], sizeof before), 0);
  // Copies stop at the end of the record and at the last parameter.
  Cmd(kDialog, 17, {283, 5, 1, 2, 3, 4, 5});
  EXPECT_EQ(Header(kDialog, 283), 1);
  EXPECT_EQ(Header(kDialog, 284), 2);
  EXPECT_EQ(GuiWindowTable[kDialog].controls[0].v[0], 0);
  // The count says 100 while only two values follow, so ints 497 and 498 are the last written and
  // the next window stays empty.
  Cmd(kDialog, 4113, {1, 497, 100, 1, 2});
  EXPECT_EQ(Int(kDialog, 1, 498), 2);
  EXPECT_EQ(GuiWindowTable[kDialog + 1].h[0], 0);
}

TEST_F(GuiCommands, StateTests) {
  // p > 0 wants the state, 0 wants it off, < 0 takes either.
  struct Case {
    // Bit 0x20 switches enabled off even with 0x2 set, and state bit 0x400000 hides. Without bit
    // 0x1 a window counts as neither enabled nor visible, whatever else is set.
    uint32_t flags, state;
    int32_t enabledTest, visibleTest, expect;
  } cases[] = {
      {0x3, 0, 1, 1, 1},        {0x3, 0, 0, 1, 0},        {0x23, 0, 0, 1, 1},  {0x23, 0, 1, -1, 0},
      {0x1, 0x400000, -1, 0, 1}, {0x1, 0x400000, -1, 1, 0}, {0x0, 0, -1, 0, 1},  {0x2, 0, 1, -1, 0},
  };
  for (const Case& c : cases) {
    Header(5, kGwFlags) = static_cast<int32_t>(c.flags);
    Header(5, kGwState) = static_cast<int32_t>(c.state);
    EXPECT_EQ(Cmd(5, 19, {c.enabledTest, c.visibleTest}), c.expect) << std::hex << c.flags << " " << c.state;
  }
  // 4115 asks both the window and the control.
  EXPECT_EQ(Cmd(kDialog, 4115, {0, 1, 1}), 1);
  // Only the window is disabled here; the control's own flags still say enabled, yet the combined
  // answer is no.
  Header(kDialog, kGwFlags) |= kGuiDisabled;
  EXPECT_EQ(Cmd(kDialog, 4115, {0, 1, 1}), 0);
  EXPECT_EQ(Cmd(kDialog, 4115, {0, 0, 1}), 1);
  // The reverse case: hiding the control alone is enough to make the pair not visible.
  Int(kDialog, 0, kGcState) |= kGuiHidden;
  EXPECT_EQ(Cmd(kDialog, 4115, {0, 0, 0}), 1);
}

TEST_F(GuiCommands, LockLevelsStackUntilEveryDialogReleased) {
  // Windows 10, 11, 12 are three dialogs; each raises every window whose
  // value (int 1) differs from its own, and lowers them when it closes.
  for (int w = 10; w <= 12; ++w) Cmd(w, 0, {w, 3});
  // The level is the four-bit field in bits 8 to 11 of the flags.
  auto level = [](int w) { return (GuiWindowTable[w].h[kGwFlags] >> 8) & 0xF; };
  for (int w = 10; w <= 12; ++w) Cmd(0, 24, {1, 1, w, 241});
  // Its value 7 differs from 10, 11 and 12, so it is raised three times. Window 10 is spared by
  // its own dialog and gets two.
  EXPECT_EQ(level(kDialog), 3);  // value 7
  EXPECT_EQ(level(10), 2);
  EXPECT_EQ(level(12), 2);
  EXPECT_EQ(level(63), 0);  // not defined
  for (int round = 0; round < 2; ++round) {
    Cmd(0, 24, {0, 1, 100});
    EXPECT_NE(level(kDialog), 0) << round;
  }
  Cmd(0, 24, {0, 1, 100});
  EXPECT_EQ(level(kDialog), 0);
  Cmd(0, 24, {0, 1, 100});
  EXPECT_EQ(level(kDialog), 0);  // not below 0
  // At most 15; a negative mode clears where v <= p2.
  for (int i = 0; i < 20; ++i) Cmd(0, 24, {1, 1, 0, 0});
  // A sixteenth raise would carry out of the four bits into the flag above, hence the cap.
  EXPECT_EQ(level(kDialog), 15);
  EXPECT_EQ(Header(kDialog, kGwFlags) & 0xFF, static_cast<int32_t>(kGuiDefined | kGuiEnabled));
  Cmd(0, 24, {-1, 1, 10});
  // A negative mode drops 15 to 0 in one step: 7 <= 10 is cleared, 11 is not.
  EXPECT_EQ(level(kDialog), 0);
  EXPECT_EQ(level(11), 15);
  EXPECT_EQ(Cmd(64, 24, {-1, 1, 100}), 0);
  EXPECT_EQ(level(11), 15);
}

TEST_F(GuiCommands, EventsStepValuesAndRegisters) {
  struct Case {
    int event;
    int32_t arg;
    int index;
    int32_t start, expect;
    uint32_t mark;
  } cases[] = {
      {17, 0, kGcHitData, 2, 1, kGcsHitStepped},       {17, 2, kGcHitData, 2, 2, 0},
      {34, 9, kGcHitData + 1, 2, 3, kGcsHitStepped},   {51, 0, kGcValueA + 2, 5, 4, kGcsValueStepped},
      {68, 9, kGcValueA + 3, 5, 6, kGcsValueStepped},  {0x144, 9, kGcValueA + 3, 5, 6, kGcsValueStepped},
  };
  // Events 17 and 51 step the int down, 34 and 68 step it up, and 0x144 acts like 68. With arg 2 a
  // value of 2 is already at its limit: it stays and no mark is set, but the event still counts as
  // handled and uses one argument.
  for (const Case& c : cases) {
    Int(kDialog, 0, c.index) = c.start;
    Int(kDialog, 0, kGcState) = 0;
    int used = 0;
    const int32_t args[2] = {c.arg, 0};
    EXPECT_EQ(HandleGuiControlEvent(kDialog, 0, c.event, args, &used), 1);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(Int(kDialog, 0, c.index), c.expect) << c.event;
    EXPECT_EQ(static_cast<uint32_t>(Int(kDialog, 0, kGcState)), c.mark) << c.event;
  }
  GlobalRegisters[3100] = 5;
  // The same steps work on a register: 241 takes 5 down to 4, 242 takes it back up to 5, and 243
  // stores its argument.
  EXPECT_EQ(Cmd(kDialog, 4352, {0, 241, 3100, 3}), 1);
  EXPECT_EQ(GlobalRegisters[3100], 4);
  EXPECT_EQ(Cmd(kDialog, 4352, {0, 242, 3100, 9}), 1);
  EXPECT_EQ(GlobalRegisters[3100], 5);
  EXPECT_EQ(Cmd(kDialog, 4352, {0, 243, 3100, -8}), 1);
  EXPECT_EQ(GlobalRegisters[3100], -8);
  EXPECT_EQ(Cmd(kDialog, 4352, {0, 243, kGlobalRegisterCount, 1}), 1);  // no such register: nothing
  EXPECT_EQ(Cmd(kDialog, 4352, {0, 3}), 0);
  EXPECT_EQ(Cmd(kDialog, 4352, {0, 1}), 1);
  EXPECT_EQ(Int(kDialog, 0, kGcState) & 1, 1);
}

TEST_F(GuiCommands, MenuCtrlReadsItsArgumentsAndWaits) {
  // Each line gives a result register, the window, the command and then its parameters.
  world.files["Script\\dlg.qvs"] =
      ":S\r\n"
      "MenuCtrl 3101, 4, 0, 9, 3, 12\r\n"
      "MenuCtrl -1, 4, 1, \"name\"\r\n"
      "MenuCtrl -1, 4, 3, 2, \"OPEN\"\r\n"
      "MenuCtrl 3102, 4, 16, 75, 0x1000000, 1\r\n"
      "MenuCtrl 3103, 4, 4097, 5, \"ctl\"\r\n"
      "MenuCtrl 3104, 4, 4128, 5\r\n"
      "MenuCtrl 3105, 4, 1234\r\n"
      "@[3106]=1;\r\n"
      // Waits until int 82 becomes 1.
      "MenuCtrl 3107, 4, 18, 82, 0, 99, 241\r\n"
      "@[3106]=2;\r\n"
      "MenuCtrl 3108, 4, 0xFFFF\r\n"
      + std::string(kIdle);
  ASSERT_TRUE(StartWith("dlg.qvs"));
  // After three ticks the script must still be held at the wait. Op 99 leaves int 82 unchanged, so
  // test 241 keeps failing on 0 and register 3106 stays 1.
  ASSERT_EQ(RunTicks(3), 0);
  for (auto& e : world.errors) ADD_FAILURE() << e;
  const int32_t* h = GuiWindowTable[4].h;
  EXPECT_EQ(GlobalRegisters[3101], 0);
  EXPECT_EQ(h[kGwValue], 9);
  EXPECT_EQ(h[kGwCell], 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(h + kGwName), "name");
  EXPECT_STREQ(reinterpret_cast<const char*>(h + kGwScripts + 16), "dlg");
  // A label takes 16 ints, so index 2 starts at 32.
  EXPECT_STREQ(reinterpret_cast<const char*>(h + kGwLabels + 32), "OPEN");
  // Int 75 held the flags value 3 from the definition; op 1 added 0x1000000, and the register
  // received the result.
  EXPECT_EQ(GlobalRegisters[3102], 0x1000003);
  EXPECT_STREQ(reinterpret_cast<const char*>(GuiWindowTable[4].controls[5].v + kGcName), "ctl");
  EXPECT_EQ(GlobalRegisters[3104], 4);  // 4128 is the battle's: the window number
  EXPECT_EQ(GlobalRegisters[3105], 4);
  EXPECT_EQ(GlobalRegisters[3106], 1);
  // Writing the int from outside releases the wait, and one tick runs the rest of the script.
  GuiWindowTable[4].h[82] = 1;
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[3107], 1);
  EXPECT_EQ(GlobalRegisters[3106], 2);
  EXPECT_EQ(GlobalRegisters[3108], 4);
  // Command 0xFFFF was sent to window 4 but empties every window, kDialog included.
  for (const GuiWindow& w : GuiWindowTable) ASSERT_EQ(w.h[kGwFlags], 0);
}

}  // namespace
