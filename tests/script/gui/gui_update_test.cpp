// The per-tick update: hit images, hover, looks, bindings, requests.
#include <gtest/gtest.h>

#include <string>

#include "gui_fixture.h"
#include "platform/input/input.h"

namespace {

class GuiUpdate : public ::testing::Test, public GuiWorld {
 protected:
  void SetUp() override { ASSERT_TRUE(StartDialog()); }
  void TearDown() override { Stop(); }
  static void Bind(int control, int button, uint32_t cond, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0) {
    Cmd(kDialog, 4113, {control, kGcBindings + 4 * button, 4, static_cast<int32_t>(cond), a1, a2, a3});
  }
  static uint32_t State(int control) { return static_cast<uint32_t>(Int(kDialog, control, kGcState)); }
  static int32_t Image(int cell) { return LookupSpriteCell(cell)->srcX; }
};

TEST_F(GuiUpdate, TheHitImageMarksTheHoveredControlAndPicksItsLook) {
  Int(kDialog, 0, kGcFlags) |= kGcfStoreBlue | kGcfStoreGreen | kGcfStoreRed;
  Point(105, 55);
  UpdateGuiWindows();
  EXPECT_EQ(Int(kDialog, 0, kGcHitColour), 0x030201);
  EXPECT_EQ(Int(kDialog, 0, kGcHitData), 1);
  EXPECT_EQ(Int(kDialog, 0, kGcHitData + 1), 2);
  EXPECT_EQ(Int(kDialog, 0, kGcHitData + 2), 3);
  EXPECT_EQ(State(0) & kGcsHovered, kGcsHovered);
  EXPECT_EQ((State(0) >> kGcsLookShift) & 3, 1u);
  EXPECT_EQ(Image(10), 8);  // row 3: hovered
  EXPECT_EQ(Image(11), 0);
  EXPECT_EQ(LookupSpriteCell(10)->srcSurface, 3);  // the hit image was only borrowed
  EXPECT_EQ(LookupSpriteCell(10)->visibleCount, 1);
  EXPECT_EQ(Int(kDialog, 1, kGcHitColour), 0);
  EXPECT_EQ(Int(kDialog, 1, kGcHitData), -1);
  Point(205, 55);
  UpdateGuiWindows();
  EXPECT_EQ(Int(kDialog, 0, kGcPrevious + 3), 0x030201);  // last tick's hit
  EXPECT_EQ(Int(kDialog, 1, kGcHitColour), 0x060504);
  EXPECT_EQ(State(0) & kGcsHovered, 0u);
  EXPECT_EQ(Image(10), 0);
  EXPECT_EQ(Image(11), 8);
  // Offsets instead of colour bytes; an always-over control; a control that
  // stops the hit tests of the later ones.
  Int(kDialog, 0, kGcFlags) |= kGcfStoreOffset | kGcfAlwaysOver | kGcfStopsHits;
  UpdateGuiWindows();
  EXPECT_EQ(Int(kDialog, 0, kGcHitColour), 0x7F000000);
  EXPECT_EQ(Int(kDialog, 0, kGcHitData), 105);
  EXPECT_EQ(Int(kDialog, 0, kGcHitData + 1), 5);
  EXPECT_EQ(Int(kDialog, 1, kGcHitColour), 0);
  // A window not shown gives look 0 and hides the cells.
  Header(kDialog, kGwFlags) &= ~kGuiShown;
  UpdateGuiWindows();
  EXPECT_EQ((State(0) >> kGcsLookShift) & 3, 0u);
  EXPECT_EQ(LookupSpriteCell(10)->visibleCount, 0);
}

TEST_F(GuiUpdate, LinkedControlsTakeHoverFromTheirSourceOrShareIt) {
  Point(105, 55);  // over control 0 only
  // Control 1 takes its hit and look row from control 0.
  Int(kDialog, 1, kGcLink) = 0;
  Int(kDialog, 1, kGcFlags) |= static_cast<int32_t>(kGcfSource);
  UpdateGuiWindows();
  EXPECT_EQ(State(1) & kGcsHovered, kGcsHovered);
  EXPECT_EQ(Image(11), 8);
  // Control 0 shares its hover with control 1.
  Int(kDialog, 1, kGcFlags) &= ~static_cast<int32_t>(kGcfSource);
  Int(kDialog, 0, kGcLink) = 1;
  Int(kDialog, 0, kGcFlags) |= static_cast<int32_t>(kGcfShare);
  UpdateGuiWindows();
  EXPECT_EQ(State(1) & kGcsHovered, kGcsHovered);
  EXPECT_EQ(Int(kDialog, 1, kGcHitColour), 0);
  // A link outside the window stands for the control itself.
  Int(kDialog, 0, kGcLink) = 1000;
  UpdateGuiWindows();
  EXPECT_EQ(State(1) & kGcsHovered, 0u);
  EXPECT_EQ(State(0) & kGcsHovered, kGcsHovered);
}

TEST_F(GuiUpdate, Types501And502ReadTheNextHitImage) {
  struct Case {
    int32_t type, a0, colour;
  } cases[] = {{2, 1, 0x030201}, {501, 0, 0x060504}, {502, 0, 0x030201}, {502, 1, 0x060504}, {7, 0, 0}};
  Point(105, 55);
  for (const Case& c : cases) {
    Int(kDialog, 0, kGcType) = c.type;
    Int(kDialog, 0, kGcValueA) = c.a0;
    UpdateGuiWindows();
    EXPECT_EQ(Int(kDialog, 0, kGcHitColour), c.colour) << c.type << " " << c.a0;
  }
}

TEST_F(GuiUpdate, LooksAnimateByDurationAndSkip) {
  // Row 2: image 0 for 2 ticks, image 1 for 1 tick skipping frame 2, image 3
  // for 1 tick, then a zero duration that starts the row again.
  Cmd(kDialog, 4113, {1, kGcLooks + 16 * 4, 12, 0, 0, 2, 0, 1, 0, 1, 1, 2, 0, 1, 0});
  Cmd(kDialog, 4113, {1, kGcLooks + 19 * 4, 4, 3, 0, 1, 0});
  int images[7];
  for (int& i : images) {
    UpdateGuiWindows();
    i = Image(11) / 8;
  }
  const int expect[7] = {0, 1, 3, 0, 0, 1, 3};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(images[i], expect[i]) << i;
  // A skip that runs past the row starts it again, never reads past it.
  Cmd(kDialog, 4113, {1, kGcLooks + 16 * 4, 4, 2, 0, 1, 100});
  Cmd(kDialog, 4112, {1, kGcFrame, 0, 0});
  UpdateGuiWindows();
  UpdateGuiWindows();
  EXPECT_EQ(Int(kDialog, 1, kGcFrame), 0);
  // The special entries: -103 shows the cell as it is, a negative other
  // than those hides it.
  Cmd(kDialog, 4113, {1, kGcLooks + 16 * 4, 4, -103, 0, 0, 0});
  UpdateGuiWindows();
  EXPECT_EQ(LookupSpriteCell(11)->visibleCount, 1);
  Cmd(kDialog, 4113, {1, kGcLooks + 16 * 4, 4, -5, 0, 0, 0});
  UpdateGuiWindows();
  EXPECT_EQ(LookupSpriteCell(11)->visibleCount, 0);
}

TEST_F(GuiUpdate, BindingsFireEventsWithTheirArguments) {
  // Button 4 pressed over control 0: register step (two arguments), then decide.
  Bind(0, 4, kBindPressed | kBindHovered | (1 << 8) | 242, 3100, 9);
  Bind(1, 4, kBindPressed | kBindHovered | 1);
  GlobalRegisters[3100] = 0;
  Point(105, 55);
  ButtonsPressed = 1u << 4;
  UpdateGuiWindows();
  EXPECT_EQ(GlobalRegisters[3100], 1);
  EXPECT_EQ(State(0) & kGcsDecided, kGcsDecided);
  EXPECT_EQ(State(1) & kGcsDecided, 0u);  // not hovered
  // The mark lasts one tick.
  ButtonsPressed = 0;
  UpdateGuiWindows();
  EXPECT_EQ(State(0) & kGcsDecided, 0u);
  // Without the hover condition a key works anywhere; 0x100000 lets only
  // the first control in number order take the button.
  Bind(0, 5, kBindPressed | 0x100000 | 2);
  Bind(1, 5, kBindPressed | 0x100000 | 2);
  Point(0, 0);
  ButtonsPressed = 1u << 5;
  UpdateGuiWindows();
  EXPECT_EQ(State(0) & kGcsCancelled, kGcsCancelled);
  EXPECT_EQ(State(1) & kGcsCancelled, 0u);
  // A disabled control fires nothing.
  Int(kDialog, 0, kGcFlags) |= kGuiDisabled;
  UpdateGuiWindows();
  EXPECT_EQ(State(0) & kGcsCancelled, 0u);
  EXPECT_EQ(State(1) & kGcsCancelled, kGcsCancelled);
  // A locked window is skipped entirely.
  Header(kDialog, kGwFlags) |= 0x100;
  UpdateGuiWindows();
  EXPECT_EQ(State(1) & kGcsCancelled, 0u);
}

TEST_F(GuiUpdate, MirrorCopiesTheHoveredControlOnlyWhenPlacedAfterIt) {
  Int(kDialog, 0, kGcGroup) = 5;
  Int(kDialog, 0, kGcValueA) = 42;
  // Mirrors without hit tests of their own: after control 0 in the dialog,
  // before control 1 in window 7.
  Cmd(kDialog, 4096, {2, 99, 0, 12});
  Cmd(7, 0, {0, static_cast<int32_t>(kGuiEnabled | kGuiShown), 12});
  Cmd(7, 4096, {0, 99, 0, 12});
  Cmd(7, 4096, {1, 2, static_cast<int32_t>(kGuiEnabled | kGuiShown), 10, 42});
  Cmd(7, 4112, {1, kGcHitSurface, 4, 0});
  Point(105, 55);
  UpdateGuiWindows();
  EXPECT_EQ(Int(kDialog, 2, kGcValueA), 42);
  EXPECT_EQ(Int(kDialog, 2, kGcGroup), 5);
  EXPECT_EQ(Int(kDialog, 2, kGcHitColour), 0x030201);
  EXPECT_NE(Int(7, 1, kGcState) & static_cast<int32_t>(kGcsHovered), 0);
  EXPECT_EQ(Int(7, 0, kGcValueA), 0);
}

TEST_F(GuiUpdate, HideAndShowKeepTheValueSetMeanwhile) {
  UpdateGuiWindows();
  LookupSpriteCell(12)->visibleCount = 1;
  Header(kDialog, kGwFlags) |= kGuiHideRequest;
  UpdateGuiWindows();
  EXPECT_EQ(Header(kDialog, kGwState) & static_cast<int32_t>(kGuiHidden), static_cast<int32_t>(kGuiHidden));
  EXPECT_EQ(LookupSpriteCell(12)->visibleCount, -1);
  EXPECT_EQ(SpriteObjectTable[12]->context.hideDepth, 1);
  EXPECT_EQ(State(0) & kGuiHidden, kGuiHidden);
  EXPECT_EQ(LookupSpriteCell(10)->visibleCount, 0);  // its look hides it
  // Hiding a hidden window changes nothing.
  Header(kDialog, kGwFlags) |= kGuiHideRequest;
  UpdateGuiWindows();
  EXPECT_EQ(SpriteObjectTable[12]->context.hideDepth, 1);
  // A script shows the window's cell meanwhile: hidden again next tick, the
  // value kept for the show.
  LookupSpriteCell(12)->visibleCount = 5;
  UpdateGuiWindows();
  EXPECT_EQ(LookupSpriteCell(12)->visibleCount, -1);
  Header(kDialog, kGwFlags) |= kGuiShowRequest;
  UpdateGuiWindows();
  EXPECT_EQ(LookupSpriteCell(12)->visibleCount, 5);
  EXPECT_EQ(SpriteObjectTable[12]->context.hideDepth, 0);
  EXPECT_EQ(State(0) & kGuiHidden, 0u);
  EXPECT_EQ(LookupSpriteCell(10)->visibleCount, 1);
  EXPECT_EQ(Header(kDialog, kGwFlags) & static_cast<int32_t>(kGuiShowRequest | kGuiHideRequest), 0);
}

TEST_F(GuiUpdate, StartRequestRunsTheWindowScriptOnItsCell) {
  world.files["Script\\dlgopen.qvs"] = ":OPEN\r\n@[3110]=77;\r\n" + std::string(kIdle);
  std::string file = "dlgopen", label = "OPEN";
  CopyCString(GuiStringArgs[0], kGuiStringSize, file.c_str());
  CopyCString(GuiStringArgs[1], kGuiStringSize, label.c_str());
  Cmd(kDialog, 3, {1});
  Header(kDialog, kGwFlags) |= static_cast<int32_t>(kGuiStartRequest | 0x10000);
  UpdateGuiWindows();
  EXPECT_EQ(Header(kDialog, kGwFlags) & static_cast<int32_t>(kGuiStartRequest), 0);
  ASSERT_EQ(RunTicks(1), 0);
  EXPECT_EQ(GlobalRegisters[3110], 77);
  // An index past the eight scripts starts nothing and keeps the request.
  Header(kDialog, kGwFlags) |= static_cast<int32_t>(kGuiStartRequest | 0x90000);
  UpdateGuiWindows();
  EXPECT_NE(Header(kDialog, kGwFlags) & static_cast<int32_t>(kGuiStartRequest), 0);
}

TEST_F(GuiUpdate, NavigationMovesThePointerToTheNextControl) {
  for (int c = 0; c < 2; ++c) Int(kDialog, c, kGcNavX) = c * 10;
  Cmd(kDialog, 4096, {2, 2, static_cast<int32_t>(kGuiEnabled | kGuiShown), 12});
  Int(kDialog, 2, kGcNavX) = 20;
  int x = 0, y = 0;
  // Metric 1 (x) from control 0: control 1 (at 200, 50, hit image 16 x 16).
  EXPECT_EQ(Cmd(kDialog, 4352, {0, 255, 1}), 1);
  input::PointerPosition(&x, &y);
  EXPECT_EQ(x, 208);
  EXPECT_EQ(y, 58);
  // From the last one without wrap nothing is found; with wrap the first.
  input::WarpPointer(1, 1);
  Cmd(kDialog, 4352, {2, 255, 1});
  input::PointerPosition(&x, &y);
  EXPECT_EQ(x, 1);
  Cmd(kDialog, 4352, {2, 255, 0x21});
  input::PointerPosition(&x, &y);
  EXPECT_EQ(x, 108);
  // Reverse from control 2 finds control 1.
  Cmd(kDialog, 4352, {2, 255, 0x11});
  input::PointerPosition(&x, &y);
  EXPECT_EQ(x, 208);
}

}  // namespace
