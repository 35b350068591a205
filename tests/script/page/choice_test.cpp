// Choices: the choice taken goes into the history and the global choice
// table, colours the options of a later visit, and the skip flags.
#include "page_fixture.h"

namespace {

GlobalChoiceEntry* EntryOf(uint32_t page) {
  for (GlobalChoiceEntry& e : GlobalChoiceTable)
    if (e.page == page) return &e;
  return nullptr;
}

TEST_F(PageTest, ChoiceTakenIsKeptAndColoursTheOptionNextTime) {
  ASSERT_TRUE(Start("IPageStart 5, 0\r\nISelSet 3\r\nISelStart 3, 0\r\nISelEnd\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  ASSERT_EQ(PageHistoryCount, 1);
  EXPECT_EQ(PageHistoryChoices[0], 3);
  GlobalChoiceEntry* e = EntryOf(5);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->choices, 0x8u);
  EXPECT_EQ(CurrentTextPalette, 0);  // ISelEnd puts the normal palette back
  CmdISelStart("3, 0");
  EXPECT_EQ(CurrentTextPalette, 1);  // taken before
  CmdISelStart("2, 0");
  EXPECT_EQ(CurrentTextPalette, 1);  // an untaken option keeps the palette
  CmdIGblSelSet("5, 1, 0x10000");     // the script marks option 0
  CmdISelStart("0, 0");
  EXPECT_EQ(CurrentTextPalette, 2);
  // A later choice on the page trims the marks back to the taken bits.
  CmdISelSet("1");
  EXPECT_EQ(e->choices, 0xAu);
}

TEST_F(PageTest, GlobalChoiceOperations) {
  struct Case {
    const char* args;
    uint32_t bits;   // the page's bits afterwards (0: no entry)
    int32_t reg20;   // register 20 afterwards
  };
  const Case cases[] = {
      {"7, 0, 6", 6, -5},         // set (no register written)
      {"7, 1, 6", 0x7, -5},       // or
      {"7, 19, 0", 0, -5},        // divide by zero gives 0
      {"7, 240, 20", 1, 0},       // compare: bits == 0 into register 20 (the value is the register)
      {"7, 241, 20", 1, 1},
      {"7, 99, 20", 1, 1},        // any other op reads the bits
      {"7, 241, -1", 1, -5},      // a negative register writes nothing
      {"0, 0, 6", 0, -5},         // page 0 has no entry
  };
  for (const Case& c : cases) {
    ResetGlobalSaveState();
    GlobalRegisters[20] = -5;
    if (std::string(c.args).substr(0, 2) != "0,") CmdIGblSelSet("7, 0, 1");
    CmdIGblSelSet(c.args);
    GlobalChoiceEntry* e = EntryOf(7);
    EXPECT_EQ(e ? e->choices : 0u, c.bits) << c.args;
    EXPECT_EQ(GlobalRegisters[20], c.reg20) << c.args;
  }
  CmdIGblSelDel("7");
  EXPECT_EQ(EntryOf(7), nullptr);
}

TEST_F(PageTest, AFullChoiceTableTakesNoNewPage) {
  for (uint32_t i = 0; i < kGlobalChoiceEntries; ++i) GlobalChoiceTable[i] = {i + 100, 1};
  ASSERT_TRUE(Start("IPageStart 5, 0\r\nISelSet 2\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(EntryOf(5), nullptr);
  EXPECT_EQ(PageHistoryChoices[0], 2);
}

TEST_F(PageTest, ChoiceWithoutAHistoryEntryTouchesNothing) {
  ASSERT_TRUE(Start("IGblPageMode 0x20000\r\nIPageStart 5, 0\r\nISelSet 2\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(PageHistoryCount, 0);
  EXPECT_EQ(EntryOf(5), nullptr);
}

TEST_F(PageTest, SkipFlagsMirrorTheModeBits) {
  struct Case {
    int32_t before;
    uint32_t flags;
    int op;
    int32_t after;
  };
  const Case cases[] = {
      {0, 0x10000, 1, 0x10100},          {0x10100, 0x10000, 2, 0},
      {0x30300, 0x20000, 2, 0x10100},    {0x40, 0x20000, 0, 0x20200},
      {0x100, 0, 1, 0},                   // a page bit without its mode bit goes
  };
  for (const Case& c : cases) {
    VmFlags = c.before;
    UpdateSkipFlags(c.flags, c.op);
    EXPECT_EQ(VmFlags, c.after) << std::hex << c.before << " " << c.flags << " " << c.op;
  }
  VmFlags = 0x1234;
  CmdISkipGet("90");
  EXPECT_EQ(GlobalRegisters[90], 0x1234);
  CmdISkipSet("0x20000, 1");
  EXPECT_EQ(VmFlags & 0x20200, 0x20200);
}

TEST_F(PageTest, SelectEndsOneShotModesAndSkipWhenAsked) {
  VmFlags = 0x200000 | 0x20200 | 0x20 | 0x10100;
  ButtonsHeld = MsgKeyMasks[5];
  CmdISelect("0, 0");
  EXPECT_EQ(VmFlags, 0x20);
  EXPECT_EQ(ButtonsHeld, 0u);
}

}  // namespace
