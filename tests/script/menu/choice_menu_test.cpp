#include <cstring>

#include "platform/input/input.h"
#include "script/display/command_line_fixture.h"
#include "script/display/display.h"
#include "script/menu/menu.h"
#include "script/message/message.h"
#include "script/save/snapshot.h"

namespace {

constexpr uint32_t kDecide = 0x10, kCancel = 0x20, kDown = 0x8, kUp = 0x4;

class ChoiceMenus : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    ResetChoiceMenus();
    MsgHidden = CursorHideSetting = MsgHideRequest = MsgShowRequest = 0;
    // Items 0..3 are 100 x 20 bars one under the other, their cells 10..13;
    // item 1's highlight is drawn from its centre.
    Line("MenuInit");
    for (int i = 0; i < 4; ++i) {
      SpriteObject* s = AllocSpriteObject(10 + i);
      s->draw.x = 200;
      s->draw.y = 100 + 20 * i;
      s->draw.width = 100;
      s->draw.height = 20;
      s->draw.visibleCount = 0;
      Line("SetMenu " + std::to_string(i) + ", " + std::to_string(10 + i) + ", 1");
    }
    LookupSpriteCell(11)->originX = 50;
    LookupSpriteCell(11)->x = 250;
  }
  static void Pointer(int x, int y) { MousePosition = {x, y}; }
  static void PointerAtItem(int i) { Pointer(210, 105 + 20 * i); }
  // One frame of the Menu line with these masks.
  int32_t Frame(const std::string& line, uint32_t pressed = 0, uint32_t released = 0, uint32_t repeat = 0) {
    ButtonsPressed = pressed;
    ButtonsReleased = released;
    ButtonsRepeatA = repeat;
    return Line(line);
  }
  static int32_t Visible(int cell) { return LookupSpriteCell(cell)->visibleCount; }
  static bool Waits(int32_t status) { return (status & StatusWait) == StatusWait; }
};

TEST_F(ChoiceMenus, HoverLightsTheItemUnderThePointer) {
  PointerAtItem(1);
  EXPECT_TRUE(Waits(Frame("Menu 4, 100, 0")));
  EXPECT_EQ(Visible(11), 1);
  EXPECT_EQ(Visible(10), 0);
  EXPECT_TRUE(MenuChoiceMenu.status[1] & kItemHovered);
  EXPECT_TRUE(MenuChoiceMenu.status[1] & kItemLitNow);
  PointerAtItem(2);
  Frame("Menu 4, 100, 0");
  EXPECT_EQ(Visible(11), 0);
  EXPECT_EQ(Visible(12), 1);
  EXPECT_FALSE(MenuChoiceMenu.status[1] & kItemHovered);
  // Always lit and never lit items.
  Line("MenuStsSet 0, 0x08000000, 1");
  Line("MenuStsSet 2, 0x04000000, 1");
  LookupSpriteCell(12)->visibleCount = 0;
  Frame("Menu 4, 100, 0");
  EXPECT_EQ(Visible(10), 1);
  EXPECT_EQ(Visible(12), 0);
  // An item of value 0 is never hovered nor touched.
  Line("SetMenu 3, 13, 0");
  LookupSpriteCell(13)->visibleCount = 5;
  PointerAtItem(3);
  Frame("Menu 4, 100, 0", kDecide);
  Frame("Menu 4, 100, 0", 0, kDecide);
  EXPECT_EQ(Visible(13), 5);
  EXPECT_FALSE(MenuChoiceMenu.status[3] & kItemHovered);
}

TEST_F(ChoiceMenus, DecisionNeedsPressAndReleaseOnOneEnabledItem) {
  GlobalRegisters[100] = 77;
  PointerAtItem(2);
  Frame("Menu 4, 100, 0", kDecide);
  PointerAtItem(3);
  EXPECT_TRUE(Waits(Frame("Menu 4, 100, 0", 0, kDecide)));  // pressed over 2, released over 3
  EXPECT_EQ(GlobalRegisters[100], 77);
  // Held decisions: press and release over item 3.
  Frame("Menu 4, 100, 0", kDecide);
  EXPECT_FALSE(Waits(Frame("Menu 4, 100, 0", 0, kDecide)));
  EXPECT_EQ(GlobalRegisters[100], 3);
  for (int c = 10; c < 14; ++c) EXPECT_EQ(Visible(c), 0);
  EXPECT_EQ(MenuRun.pressedItem, -1);
  // With flag 0x40 a mismatched release cancels.
  PointerAtItem(2);
  Frame("Menu 4, 100, 0x40", kDecide);
  PointerAtItem(3);
  EXPECT_FALSE(Waits(Frame("Menu 4, 100, 0x40", 0, kDecide)));
  EXPECT_EQ(GlobalRegisters[100], -1);
  // A disabled item is not decided; with 0x40 the release cancels.
  Line("MenuStsSet 1, 0x40000000, 1");
  GlobalRegisters[100] = 77;
  PointerAtItem(1);
  Frame("Menu 4, 100, 0", kDecide);
  EXPECT_TRUE(Waits(Frame("Menu 4, 100, 0", 0, kDecide)));
  EXPECT_EQ(GlobalRegisters[100], 77);
  Frame("Menu 4, 100, 0x40", kDecide);
  Frame("Menu 4, 100, 0x40", 0, kDecide);
  EXPECT_EQ(GlobalRegisters[100], -1);
  // A release with no press during the menu decides nothing.
  GlobalRegisters[100] = 77;
  PointerAtItem(0);
  Frame("Menu 4, 100, 0x40", 0, kDecide);
  EXPECT_EQ(GlobalRegisters[100], 77);
}

TEST_F(ChoiceMenus, CancelsAndTheNonWaitingMode) {
  Pointer(0, 0);
  EXPECT_TRUE(Waits(Frame("Menu 4, 100, 0", 0, kCancel)));  // the cancel button needs flag 0x4
  EXPECT_FALSE(Waits(Frame("Menu 4, 100, 0x4", 0, kCancel)));
  EXPECT_EQ(GlobalRegisters[100], -1);
  // Outside the rectangle with 0x10.
  Line("SetMenuRect 200, 100, 100, 80");
  PointerAtItem(1);
  EXPECT_TRUE(Waits(Frame("Menu 4, 100, 0x10")));
  Pointer(300, 110);  // right is exclusive
  GlobalRegisters[100] = 0;
  EXPECT_FALSE(Waits(Frame("Menu 4, 100, 0x10")));
  EXPECT_EQ(GlobalRegisters[100], -1);
  // 0x8000: -2 every undecided frame, never a wait.
  for (int i = 0; i < 3; ++i) {
    GlobalRegisters[100] = 0;
    EXPECT_FALSE(Waits(Frame("Menu 4, 100, 0x8000")));
    EXPECT_EQ(GlobalRegisters[100], -2);
  }
  // A count of 0 or above 32 does not run the menu.
  GlobalRegisters[100] = 5;
  EXPECT_FALSE(Waits(Frame("Menu 0, 100, 0")));
  EXPECT_FALSE(Waits(Frame("Menu 33, 100, 0")));
  EXPECT_EQ(GlobalRegisters[100], 5);
}

TEST_F(ChoiceMenus, KeysWarpThePointerToTheNextEnabledItem) {
  struct Case {
    const char* name;
    int hovered;        // -1 none
    uint32_t keys;
    int target;         // -1 no warp
    uint32_t disabled;  // items disabled, as bits
  } cases[] = {
      {"next from none starts at 0", -1, kDown, 0, 0},
      {"next from none never the last", -1, kDown, -1, 0x7},
      {"previous from none starts at the last", -1, kUp, 3, 0},
      {"previous from none never item 0", -1, kUp, -1, 0xE},
      {"next wraps", 3, kDown, 0, 0},
      {"previous skips the disabled", 2, kUp, 0, 0x2},
      {"next wins over previous", 1, kUp | kDown, 2, 0},
      {"all disabled: nothing", 1, kDown, -1, 0xF},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i)
      MenuChoiceMenu.status[i] = kItemDefined | ((c.disabled >> i & 1) ? kItemDisabled : 0);
    if (c.hovered < 0) Pointer(0, 0);
    else PointerAtItem(c.hovered);
    input::WarpPointer(-1, -1);
    Frame("Menu 4, 100, 0", 0, 0, c.keys);
    int x, y;
    input::PointerPosition(&x, &y);
    if (c.target < 0) {
      EXPECT_EQ(x, -1) << c.name;
    } else {
      // A quarter of the shorter side into the target's cell.
      const CellDrawParams* t = LookupSpriteCell(10 + c.target);
      EXPECT_EQ(x, t->x + 5) << c.name;
      EXPECT_EQ(y, t->y + 5) << c.name;
    }
  }
}

TEST_F(ChoiceMenus, MessageWindowHiddenHoldsMenuButNotSMenu) {
  Line("SMenuInit");
  Line("SetSMenu 0, 12, 1");
  MsgHidden = 1;
  PointerAtItem(2);
  GlobalRegisters[100] = GlobalRegisters[101] = 7;
  Frame("Menu 4, 100, 0", kDecide);
  EXPECT_TRUE(Waits(Frame("Menu 4, 100, 0", 0, kDecide)));
  EXPECT_EQ(GlobalRegisters[100], 7);
  EXPECT_EQ(Visible(12), 0);
  CursorForceVisible = 0;
  Frame("SMenu 1, 101, 0", kDecide);
  EXPECT_EQ(CursorForceVisible, 1);
  EXPECT_FALSE(Waits(Frame("SMenu 1, 101, 0", 0, kDecide)));
  EXPECT_EQ(GlobalRegisters[101], 0);
  EXPECT_EQ(CursorForceVisible, 0);
  // The hide request takes the menu's cells away; the show request brings
  // back the listed ones and the always-lit items.
  MsgHidden = 0;
  Line("MenuCSet 20");
  AllocSpriteObject(20)->draw.visibleCount = 1;
  Line("MenuStsSet 0, 0x08000000, 1");
  LookupSpriteCell(10)->visibleCount = 1;
  MsgHideRequest = 1;
  EXPECT_TRUE(Waits(Frame("Menu 4, 100, 0")));
  EXPECT_EQ(MsgHidden, 1);
  EXPECT_EQ(MsgHideRequest, 0);
  EXPECT_EQ(Visible(20), 0);
  EXPECT_EQ(Visible(10), 0);
  MsgShowRequest = 1;
  Frame("Menu 4, 100, 0");
  EXPECT_EQ(MsgHidden, 0);
  EXPECT_EQ(Visible(20), 1);
  EXPECT_EQ(Visible(10), 1);
}

TEST_F(ChoiceMenus, HoverImageButtonsTakeButtonFour) {
  GlobalRegisters[kMwbtHoverMaskRegister] = 1;
  PointerAtItem(1);
  GlobalRegisters[100] = 7;
  Frame("Menu 4, 100, 0", kDecide);
  Frame("Menu 4, 100, 0", 0, kDecide);
  EXPECT_EQ(GlobalRegisters[100], 7);
  Frame("Menu 4, 100, 0", 0x4000);  // button 14 alone still decides
  Frame("Menu 4, 100, 0", 0, 0x4000);
  EXPECT_EQ(GlobalRegisters[100], 1);
  // SMenu does not look at them.
  Line("SMenuInit");
  Line("SetSMenu 1, 11, 1");
  Frame("SMenu 2, 101, 0", kDecide);
  Frame("SMenu 2, 101, 0", 0, kDecide);
  EXPECT_EQ(GlobalRegisters[101], 1);
  GlobalRegisters[kMwbtHoverMaskRegister] = 0;
}

TEST_F(ChoiceMenus, IdListAndStatusCommands) {
  for (int id = 30; id < 50; ++id) Line("MenuCSet " + std::to_string(id));
  EXPECT_EQ(MenuChoiceMenu.idCount, 16);
  Line("MenuCSet 31");
  Line("MenuCReset 31");
  EXPECT_EQ(MenuChoiceMenu.idCount, 15);
  EXPECT_EQ(MenuChoiceMenu.ids[1], 32);
  Line("MenuCReset 99");
  EXPECT_EQ(MenuChoiceMenu.idCount, 15);
  Line("MenuCReset -1");
  EXPECT_EQ(MenuChoiceMenu.idCount, 0);
  Line("MenuStsSet 5, 0x70, 0");
  Line("MenuStsSet 5, 0x10, 2");
  Line("MenuStsGet 5, 100");
  EXPECT_EQ(GlobalRegisters[100], 0x60);
  Line("MenuStsSet 40, 1, 0");  // outside the items: nothing
  Line("SetMenu 32, 1, 1");
  // The snapshot keeps the Menu instance and refuses a list longer than 16.
  uint32_t words[133];
  CaptureChoiceMenu(words);
  EXPECT_TRUE(ValidChoiceMenu(words));
  words[96] = 17;
  EXPECT_FALSE(ValidChoiceMenu(words));
  words[96] = 0;
  words[97 + 5] = 0x123;
  RestoreChoiceMenu(words);
  EXPECT_EQ(MenuChoiceMenu.status[5], 0x123u);
}

}  // namespace
