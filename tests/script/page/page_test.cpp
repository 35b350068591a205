// Pages: the page index, the history ring, page start and end with the key
// wait, read marks and the skip stop, and the back-log replay.
#include <cstring>
#include <fstream>
#include <vector>

#include "page_fixture.h"
#include "script/save/snapshot.h"

namespace {

void PressDecide() { ButtonsRepeatB = 0x10; }
void Release() { ButtonsRepeatB = 0; }

TEST_F(PageTest, ScanFindsPagesOutsideCommentsAndMessageBlocks) {
  const std::string text =
      "IPageStart 5, 0x102\r\n"
      "; IPageStart 6, 0\r\n"
      "// IPageStart 7, 0\r\n"
      "{1 text IPageStart 8, 0 \x82\x7d}\r\n"  // a message block; '}' after a double-byte character
      "  ipagestart 9,1\r\n"
      "IPageStart @[3], 0\r\n"                   // no number: not a page of the index
      "IPageStart 40000, 0\r\n"                  // outside the index
      "#FileEnd\r\n"
      "IPageStart 10, 0\r\n";
  EXPECT_EQ(ScanScriptPages(text.data(), text.size(), 33), 2);
  EXPECT_EQ(PageIndexKeys[5], 33);
  EXPECT_EQ(PageIndexOffsets[5], 0);
  EXPECT_EQ(PageIndexAttributes[5], 0x102);
  EXPECT_EQ(PageIndexKeys[9], 33);
  EXPECT_EQ(PageIndexOffsets[9], static_cast<int32_t>(text.find("ipagestart")));
  EXPECT_EQ(PageIndexAttributes[9], 1);
  for (int p : {6, 7, 8, 10}) EXPECT_EQ(PageIndexKeys[p], 0) << p;
}

TEST_F(PageTest, PageInfoFileFillsTheIndexOnlyAtItsExactSize) {
  std::vector<uint8_t> info(kPageInfoFileSize, 0);
  auto put = [&](size_t at, int32_t v) { std::memcpy(&info[at], &v, 4); };
  put(8 + 4 * 12, 77);                       // key of page 12
  put(8 + 128000 + 4 * 12, 345);             // its offset
  put(8 + 256000 + 4 * 12, 3);               // its attribute
  std::system(("mkdir -p '" + dir_ + "/Dat'").c_str());
  {
    std::ofstream f(dir_ + "/Dat/PageInfo", std::ios::binary);
    f.write(reinterpret_cast<const char*>(info.data()), static_cast<std::streamsize>(info.size()));
  }
  host::ClearPathCache();
  EXPECT_EQ(LoadPageIndex(), 1);
  EXPECT_EQ(PageIndexKeys[12], 77);
  EXPECT_EQ(PageIndexOffsets[12], 345);
  EXPECT_EQ(PageIndexAttributes[12], 3);
  EXPECT_FALSE(ReadPageInfo(info.data(), info.size() - 1));
}

// History cases over a page index whose pages all belong to key 7; page 3
// is a cut boundary, pages 6 and 7 continue the page before them.
struct HistoryCase {
  const char* name;
  std::vector<uint32_t> before;
  uint32_t page;
  int32_t key;
  std::vector<uint32_t> after;
};

TEST_F(PageTest, HistoryCutsARevisitedPageUpToTheNextBoundary) {
  const std::vector<HistoryCase> cases = {
      {"new page", {1, 2}, 4, 7, {1, 2, 4}},
      {"revisit cut at boundary", {1, 2, 3, 4, 5}, 2, 7, {1, 4, 5, 2}},
      {"revisit without boundary", {1, 2, 4, 5}, 2, 7, {1, 2}},
      {"revisit of the last page", {1, 2}, 2, 7, {1, 2}},
      {"other script's page", {1, 2, 4}, 2, 8, {1, 2, 4, 2}},
      {"tag kept", {1, 0x20000002u}, 2, 7, {1, 2}},
  };
  for (const HistoryCase& c : cases) {
    ResetPageState();
    for (int p = 1; p <= 10; ++p) PageIndexKeys[p] = 7;
    PageIndexAttributes[3] = 2;
    for (uint32_t e : c.before) EnterPageInHistory(e, 7);
    EnterPageInHistory(c.page, c.key);
    std::vector<uint32_t> got(PageHistoryEntries, PageHistoryEntries + PageHistoryCount);
    EXPECT_EQ(got, c.after) << c.name;
    EXPECT_EQ(PageHistoryChoices[PageHistoryCount - 1], -1) << c.name;
    EXPECT_EQ(HistoryReplayIndex, PageHistoryCount) << c.name;
  }
}

TEST_F(PageTest, FullHistoryDropsTheOldestPageWithItsContinuedPages) {
  PageIndexAttributes[6] = PageIndexAttributes[7] = 1;
  const uint32_t first[] = {1, 6, 7, 8};
  for (int i = 0; i < kPageHistorySize; ++i) {
    PageHistoryEntries[i] = i < 4 ? first[i] : 9;
    PageHistoryChoices[i] = static_cast<int8_t>(i == 3 ? 5 : -1);
  }
  PageHistoryCount = kPageHistorySize;
  EnterPageInHistory(20, 0);
  EXPECT_EQ(PageHistoryCount, kPageHistorySize - 2);
  EXPECT_EQ(PageHistoryEntries[0], 8u);
  EXPECT_EQ(PageHistoryChoices[0], 5);  // choice bytes move with their pages
  EXPECT_EQ(PageHistoryEntries[PageHistoryCount - 1], 20u);
}

TEST_F(PageTest, PagesWaitForTheDecideKeyAndAreMarkedRead) {
  ASSERT_TRUE(Start(
      "IPageStart 1, 0\r\n@[100]=1;\r\nIPageEnd 5\r\n@[100]=2;\r\n"
      "IPageStart 2, 0\r\nIPageEnd 5, 0\r\n@[100]=3;\r\n"));
  ASSERT_EQ(RunTicks(3), 0);
  EXPECT_EQ(GlobalRegisters[100], 1);  // waiting on the first page
  EXPECT_EQ(CurrentPage, 1);
  EXPECT_EQ(IsPageRead(1), 1);  // read once its end is reached
  PressDecide();
  ASSERT_EQ(RunTicks(1), 0);
  Release();
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[100], 3);  // show 0 never waits
  EXPECT_EQ(IsPageRead(2), 1);
  EXPECT_EQ(CurrentPage, -1);
  ASSERT_EQ(PageHistoryCount, 2);
  EXPECT_EQ(PageHistoryEntries[0], 1u);
  EXPECT_EQ(PageHistoryEntries[1], 2u);
  EXPECT_EQ(CurrentPageSnapshotValid, 1);
  EXPECT_EQ(PageStarted, 1);
}

TEST_F(PageTest, AKeyHeldFromBeforeMustBeReleasedFirst) {
  ASSERT_TRUE(Start("IPageStart 1, 0\r\nIPageEnd 5\r\n@[100]=2;\r\n"));
  PressDecide();
  ASSERT_EQ(RunTicks(3), 0);
  EXPECT_EQ(GlobalRegisters[100], 0);
  Release();
  ASSERT_EQ(RunTicks(1), 0);
  PressDecide();
  ASSERT_EQ(RunTicks(2), 0);
  EXPECT_EQ(GlobalRegisters[100], 2);
}

TEST_F(PageTest, SkipModeStopsAtAnUnreadPage) {
  struct Case {
    bool read1, read2;
    int32_t extra;  // 0x40: stop only after a read page
    bool skipAfter;
  };
  const Case cases[] = {
      {true, true, 0, true}, {true, false, 0, false}, {false, false, 0x40, true}, {true, false, 0x40, false}};
  for (const Case& c : cases) {
    ResetPageState();
    ResetGlobalSaveState();
    if (c.read1) MarkPageRead(1);
    if (c.read2) MarkPageRead(2);
    ASSERT_TRUE(Start("IPageStart 1, 0\r\nIPageStart 2, 0\r\n"));
    VmFlags = 0x10100 | c.extra;
    CurrentPageRead = 0;
    ASSERT_EQ(RunTicks(1), 0);
    EXPECT_EQ((VmFlags & 0x10100) == 0x10100, c.skipAfter) << c.read1 << c.read2 << c.extra;
  }
}

TEST_F(PageTest, SkipModeEndsEachPageAtOnce) {
  ASSERT_TRUE(Start("IPageStart 1, 0\r\nIPageEnd 5\r\nIPageStart 2, 0\r\nIPageEnd 5\r\n@[100]=1;\r\n"));
  MarkPageRead(1);
  MarkPageRead(2);
  UpdateSkipFlags(0x10000, 1);
  EXPECT_EQ(VmFlags & 0x100, 0x100);  // the page bit follows the mode bit
  ASSERT_EQ(RunTicks(3), 0);
  EXPECT_EQ(GlobalRegisters[100], 1);
}

TEST_F(PageTest, AutoModeWaitsItsDelayThenEndsThePage) {
  ASSERT_TRUE(Start("IPageStart 1, 0\r\nIPageEnd 5\r\n@[100]=1;\r\n"));
  AutoWaitSettings[0] = 100;  // ms on an unread page: 6 steps of 17 ms
  UpdateSkipFlags(0x20000, 1);
  ASSERT_EQ(RunTicks(6), 0);
  EXPECT_EQ(GlobalRegisters[100], 0);
  ASSERT_EQ(RunTicks(2), 0);
  EXPECT_EQ(GlobalRegisters[100], 1);
}

TEST_F(PageTest, UncataloguedPagesAndPageModeStayOutOfTheHistory) {
  ASSERT_TRUE(Start("IPageStart 1, 0\r\nIGblPageMode 0x20000\r\nIPageStart 2, 0\r\nIGblPageMode 0\r\n"
                    "IFileReset -1\r\nIPageStart 3, 0\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  ASSERT_EQ(PageHistoryCount, 1);
  EXPECT_EQ(PageHistoryEntries[0], 1u);
  EXPECT_EQ(CurrentPage, 3);
}

TEST_F(PageTest, HistoryCommandsAndRewind) {
  ASSERT_TRUE(Start("IPageStart 1, 0\r\nIPageStart 2, 0\r\nIPageStart 3, 0\r\nIHistCntGet 50\r\n"
                    "IHistGet 1, 51, 52\r\nIHistRewind 2\r\nIHistCntGet 53\r\nIHistChk 54\r\n"));
  for (int p = 1; p <= 3; ++p) PageIndexKeys[p] = 1;
  PageIndexAttributes[2] = 0x300;
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[50], 3);
  EXPECT_EQ(GlobalRegisters[51], 2);
  EXPECT_EQ(GlobalRegisters[52], 0x300);
  EXPECT_EQ(GlobalRegisters[53], 1);  // cut back to before page 2
  EXPECT_EQ(GlobalRegisters[54], 0);
  EXPECT_EQ(CurrentPage, 2);
}

TEST_F(PageTest, ReplayShowsAPageAndReturnsToTheCaller) {
  // Page 1's text sets nothing in replay: the register lines are commands
  // that replay mode does not run, but IHistChk answers.
  ASSERT_TRUE(Start("Jump \"MAIN\"\r\n:PAGE1\r\nIPageStart 1, 0\r\nIHistChk 60\r\nCWrk 0, 0, 1\r\nIPageEnd 5\r\n"
                    ":MAIN\r\nIHistGet 0, 61, 62\r\nIMsgDisp @[61], 5, 0\r\n@[63]=7;\r\n"));
  const char* text = ScriptSlotTable[FindScriptSlot("main.qvs")].text;
  PageIndexKeys[1] = 1;
  PageIndexOffsets[1] = static_cast<int32_t>(std::strstr(text, "IPageStart 1") - text);
  PageHistoryEntries[0] = 1;
  PageHistoryChoices[0] = -1;
  PageHistoryCount = 1;
  ASSERT_EQ(RunTicks(2), 0);
  EXPECT_EQ(GlobalRegisters[60], 1);  // IHistChk inside the replay
  EXPECT_EQ(GlobalRegisters[63], 7);  // back after IMsgDisp
  EXPECT_EQ(VmFlags & kReplayFlag, 0);
  EXPECT_EQ(CurrentTextPalette, 0);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
  EXPECT_EQ(PageHistoryCount, 1);  // a replayed page is not entered again
}

TEST_F(PageTest, SnapshotRestoreDropsOnlyThePagesOwnEntry) {
  ASSERT_TRUE(Start("IPageStart 1, 0\r\nIPageStart 2, 0\r\n"));
  ASSERT_EQ(RunTicks(1), 0);
  ASSERT_EQ(PageHistoryCount, 2);
  std::vector<uint32_t> snap(CurrentPageSnapshot, CurrentPageSnapshot + kPageSnapshotWords);
  EXPECT_EQ(snap[SnapHistoryCount], 2u);
  EXPECT_EQ(snap[SnapCurrentPage], 2u);
  ASSERT_TRUE(SnapshotBlockHooks[SnapBlockHistory].validate(snap.data()));
  SnapshotBlockHooks[SnapBlockHistory].restore(snap.data());
  EXPECT_EQ(PageHistoryCount, 1);
  // A snapshot of a page that was never entered keeps every entry.
  snap[SnapCurrentPage] = 9;
  SnapshotBlockHooks[SnapBlockHistory].restore(snap.data());
  EXPECT_EQ(PageHistoryCount, 2);
  // The pages that continued the saved page go with it.
  PageIndexAttributes[2] = 1;
  snap[SnapCurrentPage] = 1;
  SnapshotBlockHooks[SnapBlockHistory].restore(snap.data());
  EXPECT_EQ(PageHistoryCount, 0);
  snap[SnapHistoryCount] = kPageHistorySize + 1;
  EXPECT_FALSE(SnapshotBlockHooks[SnapBlockHistory].validate(snap.data()));
}

TEST_F(PageTest, PageHookCallsItsLabelAndAMissingHookLeavesNoFrame) {
  world_.files["Script\\hook.qvs"] = ":H\r\n@[70]=@[70]+1;\r\nReturn\r\n";
  ASSERT_TRUE(Start("IQSaveCtrl 128, \"hook\", \"H\"\r\n@[23]=1;\r\nIPageStart 1, 0x1000000\r\n@[71]=1;\r\n"
                    "IQSaveCtrl 128, \"hook\", \"NOLABEL\"\r\nIPageStart 2, 0x1000000\r\n@[72]=1;\r\n"));
  PageIndexAttributes[1] = PageIndexAttributes[2] = 0x1000000;
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[70], 1);
  EXPECT_EQ(GlobalRegisters[71], 1);
  EXPECT_EQ(GlobalRegisters[72], 1);
  EXPECT_EQ(CallStackDepths[kMainCallStack], 0);
}

}  // namespace

namespace {

// A restore goes back to the page's IPageStart: through the page index when
// it names this script (the first page of a run of continued pages), else at
// the saved line offset, never at the script's start.
TEST_F(PageTest, RestoreReentersAtThePagesStart) {
  const std::string lines = "@[100]=1;\r\nIPageStart 1, 0\r\n@[101]=1;\r\nIPageStart 2, 1\r\n@[102]=1;\r\n";
  struct Case {
    const char* name;
    bool index;
    int32_t key;
    const char* page;   // where the main context goes on
    int32_t reg101;
  };
  // Without an index page 2's attribute is unknown: it is a page of its own.
  const Case cases[] = {{"index of this script", true, 1, "IPageStart 1", 0},
                        {"no index", false, 0, "IPageStart 2", 1},
                        {"index of another script", true, 9, "IPageStart 1", 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Start(lines));
    const ScriptSlot& slot = ScriptSlotTable[FindScriptSlot("main.qvs")];
    ClearPageIndex();
    if (c.index) ScanScriptPages(slot.text, static_cast<size_t>(slot.length), c.key);
    GlobalRegisters[101] = 0;
    ASSERT_EQ(RunTicks(1), 0);
    std::vector<uint32_t> snap(CurrentPageSnapshot, CurrentPageSnapshot + kPageSnapshotWords);
    GlobalRegisters[100] = 5;
    ASSERT_EQ(RestoreSnapshot(snap.data()), 1) << c.name;
    EXPECT_EQ(MainContextObject()->context.pc, std::strstr(slot.text, c.page)) << c.name;
    EXPECT_EQ(GlobalRegisters[100], 1) << c.name;  // registers as the page began
    EXPECT_EQ(GlobalRegisters[101], c.reg101) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(PageTest, KeyWaitIconSitsAtTheWindowsPen) {
  struct Case {
    int32_t effect;  // the draw word: kind + 1
    int32_t x, y;
  };
  const Case cases[] = {{0, 130, 240}, {18, 115, 220}};
  for (const Case& c : cases) {
    ResetTextWindows();
    ASSERT_TRUE(Start("IPageStart 4, 0\r\nIPageEnd 5\r\n"));
    SpriteObject* o = AllocSpriteObject(5);
    o->draw.x = 100;
    o->draw.y = 200;
    o->draw.effect = c.effect;
    int win = BindTextWindow(5, 9, 0, 0, 0, 0, 0, 0);
    ASSERT_GE(win, 0);
    TextWindowTable[win].penX = 30;
    TextWindowTable[win].penY = 40;
    PageIndexAttributes[4] = 0x300;
    ASSERT_EQ(RunTicks(1), 0);
    const TextWindow& w = TextWindowTable[win];
    EXPECT_EQ(w.pageWaitBegun, 1);
    EXPECT_EQ(w.keyWaitIconX, c.x) << c.effect;
    EXPECT_EQ(w.keyWaitIconY, c.y) << c.effect;
    EXPECT_EQ(w.keyWaitIconKind, 3);
    EXPECT_EQ(MainContextObject()->context.textWindow, win);
    FreeSpriteObject(5, 1);
  }
}

}  // namespace
