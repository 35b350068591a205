#include <cstring>
#include <vector>

#include "platform/input/input.h"
#include "script/display/command_line_fixture.h"
#include "script/display/display.h"
#include "script/message/message.h"
#include "script/popup/popup.h"

namespace {

std::vector<uint32_t> Queue() { return {PopupEvents.events, PopupEvents.events + PopupEvents.count}; }
void SetQueue(std::vector<uint32_t> q) {
  PopupEvents = {};
  for (uint32_t e : q) PopupEvents.events[PopupEvents.count++] = e;
}
int32_t Op(int op, int a, int b, int32_t v = 0) { return OperatePopupMenus(op, a, b, &v); }

TEST(PopupQueue, SelectInsertReplaceDelete) {
  // Events of menus 1, 2, 1, 3, 1 (type in the low byte).
  const std::vector<uint32_t> base = {0x110, 0x211, 0x112, 0x313, 0x114};
  struct Case {
    const char* name;
    int op, a, b;
    int32_t value;
    int32_t result;
    std::vector<uint32_t> after;
  } cases[] = {
      {"select first", 18, 1, -1, 0, 0x110, base},
      {"select second of menu 1", 18, 1, 1, 0, 0x112, base},
      {"select past the queue: last", 18, 1, 5, 0, 0x114, base},
      {"select missing index", 18, 1, 3, 0, 3, base},
      {"select other negative: none", 18, 1, -2, 0, 3, base},
      {"select any menu", 18, -1, 3, 0, 0x313, base},
      {"count", 17, 1, 0, 0, 3, base},
      {"insert before first", 19, 1, -1, 0x1AA, 0, {0x1AA, 0x110, 0x211, 0x112, 0x313, 0x114}},
      {"insert before second", 19, 1, 1, 0x1AA, 1, {0x110, 0x211, 0x1AA, 0x112, 0x313, 0x114}},
      {"insert after last", 19, 1, 9, 0x1AA, 3, {0x110, 0x211, 0x112, 0x313, 0x114, 0x1AA}},
      {"insert, index missing: end", 19, 2, 1, 0x2AA, 1, {0x110, 0x211, 0x112, 0x313, 0x114, 0x2AA}},
      {"insert, nothing matches: end", 19, 7, -1, 0x7AA, 0, {0x110, 0x211, 0x112, 0x313, 0x114, 0x7AA}},
      {"replace: any negative is first", 20, 1, -5, 0x1BB, 0, {0x1BB, 0x211, 0x112, 0x313, 0x114}},
      {"delete second of menu 1", 21, 1, 1, 0, 1, {0x110, 0x211, 0x313, 0x114}},
      {"remove menu 1", 16, 1, 0, 0, 0, {0x211, 0x313}},
      {"remove all", 16, -1, 0, 0, 0, {}},
      {"empty", 240, 0, 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SetQueue(base);
    EXPECT_EQ(Op(c.op, c.a, c.b, c.value), c.result) << c.name;
    EXPECT_EQ(Queue(), c.after) << c.name;
  }
  SetQueue({});
  EXPECT_EQ(Op(18, -1, -1), 0);  // an empty queue selects nothing: no events match
}

TEST(PopupQueue, AFullQueueDropsItsLastEvent) {
  std::vector<uint32_t> full;
  for (uint32_t i = 0; i < 16; ++i) full.push_back(0x100 + i);
  SetQueue(full);
  Op(19, -1, -1, 0x1FF);  // at the head: the old last event goes
  ASSERT_EQ(PopupEvents.count, 16);
  EXPECT_EQ(PopupEvents.events[0], 0x1FFu);
  EXPECT_EQ(PopupEvents.events[15], 0x10Eu);
  SetQueue(full);
  Op(19, 1, 99, 0x1FF);  // after the last: the new one is dropped
  EXPECT_EQ(Queue(), full);
  // Rows and columns out of range neither write nor read.
  int32_t row[16] = {1, 2, 3};
  OperatePopupMenus(1, 16, 0, row);
  OperatePopupMenus(1, 0, 16, row);
  int32_t col = 16;
  EXPECT_EQ(OperatePopupMenus(2, 0, 0, &col), 0);
  OperatePopupMenus(0, 0, 0, nullptr);
}

class PopupMenus : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    OperatePopupMenus(0, 0, 0, nullptr);
    CursorHideSetting = 0;
    CursorForceVisible = 0;
    GlobalRegisters[kQuitRequestRegister] = 0;
  }
  void TearDown() override {
    OperatePopupMenus(0, 0, 0, nullptr);
    PopupHooks = {};
    CommandLineTest::TearDown();
  }
  // Menu m: a 200 x 100 background (cell 100 + 10m) with `items` 80 x 20
  // items side by side (cells 101 + 10m ..), at (300, 200).
  static void Define(int m, uint32_t flags, int items) {
    int32_t* t = PopupMenuTable[m];
    t[0] = static_cast<int32_t>(flags);
    t[1] = items;
    t[4] = 0x20 | m << 8;  // cancel event: a script event
    for (int j = 0; j < items; ++j) t[6 + 2 * j] = (0x10 + j) | m << 8;
    t[16] = 5;
    t[18] = 100 + 10 * m;
    const int32_t bg[6] = {0, 0, 200, 100, 0, 0};
    std::memcpy(t + 19, bg, sizeof bg);
    t[25] = 300;
    t[26] = 200;
    for (int j = 0; j < items; ++j) {
      int32_t* it = t + 32 + 32 * j;
      it[0] = 6;
      it[2] = 101 + 10 * m + j;
      const int32_t normal[6] = {0, 0, 80, 20, -80 * j, 0};
      std::memcpy(it + 3, normal, sizeof normal);
      it[16] = 7;
      std::memcpy(it + 19, normal, sizeof normal);
    }
  }
  static uint32_t Flags(int m) { return static_cast<uint32_t>(PopupMenuTable[m][0]); }
  static bool Shown(int m) { return Flags(m) & kPopupShown; }
  static void Open(int m) {
    QueuePopupEvent(0x101 - 0x100 + static_cast<uint32_t>(m << 8));
    UpdatePopupMenus(0);
  }
};

TEST_F(PopupMenus, TheCloseSequenceQuitsWithTheExitVoice) {
  static int32_t voice;
  voice = 0;
  PopupHooks.setExitVoice = [](int32_t v) { voice = v; };
  Define(1, kPopupEnabled, 2);
  Define(3, kPopupEnabled, 1);
  PopupMenuTable[15][240] = 9;
  // The first Close: only the opening is queued.
  QueuePopupEvent(0x101);
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x101}));
  UpdatePopupMenus(0);
  EXPECT_TRUE(Shown(1));
  EXPECT_NE(LookupSpriteCell(110), nullptr);
  EXPECT_EQ(CursorForceVisible, 1);
  EXPECT_EQ(CursorHideSetting, 0x8000);
  Open(3);
  EXPECT_TRUE(Shown(3));
  // The second Close while menu 1 is shown, as the window procedure does it.
  ASSERT_TRUE(OperatePopupMenus(2, 1, 0) & kPopupShown);
  QueuePopupEvent(0x1F1);
  QueuePopupEvent(0x101);
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x101, 0x1F1}));
  UpdatePopupMenus(0);
  EXPECT_EQ(GlobalRegisters[kQuitRequestRegister], 1);
  EXPECT_EQ(voice, 9);
  EXPECT_FALSE(Shown(1));
  EXPECT_FALSE(Shown(3));
  EXPECT_EQ(PopupEvents.count, 0);
  EXPECT_EQ(LookupSpriteCell(110), nullptr);
  EXPECT_EQ(LookupSpriteCell(131), nullptr);
  // Menu 3 closed first, so menu 1's saved state is what comes back.
  EXPECT_EQ(CursorForceVisible, 0);
  EXPECT_EQ(CursorHideSetting, 0);
}

TEST_F(PopupMenus, OpeningClampsToTheScreen) {
  struct Case {
    int32_t width, mouseX;
    uint32_t flags;
    int32_t x;
  } cases[] = {
      {200, 0, 0, 300},                   // fixed position
      {200, 750, kPopupAtPointer, 600},   // right edge exactly at 800
      {200, 10, kPopupAtPointer, 0},      // left edge at 0
      {900, 400, kPopupAtPointer, -100},  // wider than the screen: right-aligned
  };
  for (const Case& c : cases) {
    Define(2, kPopupEnabled | c.flags, 1);
    PopupMenuTable[2][21] = c.width;
    MousePosition = {c.mouseX, 300};
    Open(2);
    const CellDrawParams* bg = LookupSpriteCell(120);
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->x, c.x) << c.width << " " << c.mouseX;
    EXPECT_EQ(LookupSpriteCell(121)->x, c.x);
    QueuePopupEvent(0x200);
    UpdatePopupMenus(0);
    EXPECT_FALSE(Shown(2));
  }
}

TEST_F(PopupMenus, HoverDecideAndCancel) {
  Define(1, kPopupEnabled, 2);
  Define(2, kPopupEnabled, 1);
  PopupMenuTable[2][25] = 0;  // menu 2 at (0, 0), away from menu 1
  PopupMenuTable[2][26] = 0;
  Open(1);
  Open(2);
  // A decide release over nothing does nothing.
  MousePosition = {10, 500};
  ButtonsReleased = 0x10;
  UpdatePopupMenus(1);
  EXPECT_EQ(PopupEvents.count, 0);
  // Over item 1 of menu 1 (the second 80-wide item): its look and its event.
  MousePosition = {390, 210};
  ButtonsReleased = 0;
  UpdatePopupMenus(1);
  EXPECT_EQ(Flags(1) & 0xF, 0x2u);
  EXPECT_EQ(LookupSpriteCell(112)->srcSurface, 7);
  EXPECT_EQ(LookupSpriteCell(111)->srcSurface, 6);
  ButtonsReleased = 0x10;
  UpdatePopupMenus(1);
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x111}));
  EXPECT_EQ(PopupMenuTable[1][15], 0x111);
  // The script event stays until the next call takes it off the queue.
  ButtonsReleased = 0;
  UpdatePopupMenus(0);
  EXPECT_EQ(PopupEvents.count, 0);
  // A cancel release posts the cancel event of every shown menu.
  ButtonsReleased = 0x20;
  UpdatePopupMenus(1);
  EXPECT_EQ(Queue(), (std::vector<uint32_t>{0x120, 0x220}));
}

TEST_F(PopupMenus, AMenuCanHideAndBlockTheLaterOnes) {
  Define(1, kPopupEnabled | kPopupHidesLater | kPopupBlocksLater | kPopupHoldsInput, 1);
  Define(2, kPopupEnabled, 1);
  Open(1);
  Open(2);
  MousePosition = {310, 210};  // over both menus' first items
  EXPECT_EQ(UpdatePopupMenus(1) & 1, 1u);
  EXPECT_EQ(Flags(1) & 0xF, 1u);
  EXPECT_EQ(Flags(2) & 0xF, 0u);
  EXPECT_EQ(LookupSpriteCell(120)->visibleCount, 0);
  EXPECT_EQ(LookupSpriteCell(121)->visibleCount, 0);
  EXPECT_EQ(LookupSpriteCell(111)->visibleCount, 1);
  // Keys move the pointer to the next item's centre.
  Define(3, kPopupEnabled | kPopupBlocksLater, 3);
  PopupMenuTable[1][0] = static_cast<int32_t>(kPopupEnabled);
  Open(3);
  MousePosition = {310, 210};
  UpdatePopupMenus(1);
  ButtonsRepeatA = 0x8;
  UpdatePopupMenus(1);
  ButtonsRepeatA = 0;
  int x, y;
  input::PointerPosition(&x, &y);
  EXPECT_EQ(x, 300 + 40 + 80);
  EXPECT_EQ(y, 210);
}

TEST_F(PopupMenus, CellIdsOutsideTheDrawableCellsAreRefused) {
  Define(1, kPopupEnabled, 1);
  PopupMenuTable[1][18] = kMainContextId;
  PopupMenuTable[1][34] = 5000;
  SpriteObject* root = MainContextObject();
  Open(1);
  EXPECT_TRUE(Shown(1));
  EXPECT_EQ(MainContextObject(), root);
  QueuePopupEvent(0x100);
  UpdatePopupMenus(0);
  EXPECT_EQ(MainContextObject(), root);
  // Events of menus past 15 are only taken off the queue.
  QueuePopupEvent(0x1001);
  QueuePopupEvent(0x10F0);
  UpdatePopupMenus(0);
  EXPECT_EQ(PopupEvents.count, 0);
}

TEST_F(PopupMenus, ExCmdCtrlReachesTheTable) {
  Line("ExCmdCtrl 100, 1, 4, 0, 0x80000000, 2, 0, 0, 0, 0, 0x410, 0, 0x411, 0, 0, 0, 0, 0, 0, 0");
  EXPECT_EQ(PopupMenuTable[4][1], 2);
  Line("ExCmdCtrl 100, 2, 4, 0, 8");
  EXPECT_EQ(GlobalRegisters[100], 0x411);
  Line("ExCmdCtrl 100, 19, 4, -1, 0x4F2");
  Line("ExCmdCtrl 100, 19, 4, -1, 0x4F3");
  Line("ExCmdCtrl 101, 17, 4");
  EXPECT_EQ(GlobalRegisters[101], 2);
  Line("ExCmdCtrl 101, 18, 4, 1");
  EXPECT_EQ(GlobalRegisters[101], 0x4F2);
  Line("ExCmdCtrl 101, 255");
  EXPECT_EQ(GlobalRegisters[101], 0);
  Line("SysReset");
  EXPECT_EQ(PopupEvents.count, 0);
}

}  // namespace
