// The scripted pointer, the input copy and the scripted presses.
#include <gtest/gtest.h>

#include <vector>

#include "gui_fixture.h"

namespace {

class GuiInput : public ::testing::Test, public GuiWorld {
 protected:
  void SetUp() override { ASSERT_TRUE(StartDialog()); }
  void TearDown() override {
    Cmd(0, 8192, {0, 0});
    UpdateGuiWindows();
    Stop();
  }
  // Runs the motion to its end; the positions it passed.
  static std::vector<MousePoint> Run(int kind, int x, int y, int total, int limit = 50) {
    Cmd(0, 8208, {kind, x, y, total});
    std::vector<MousePoint> path;
    for (int i = 0; i < limit && !Cmd(0, 8210, {}); ++i) {
      UpdateGuiWindows();
      path.push_back(MousePosition);
    }
    return path;
  }
};

TEST_F(GuiInput, PointerMotionKinds) {
  Point(0, 0);
  Cmd(0, 8192, {1, 0});
  // Kind 1 with total 0 ends at once at the target.
  Point(0, 0);
  auto path = Run(1, 40, 20, 0);
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].x, 40);
  EXPECT_EQ(Cmd(0, 8209, {0}), 0x10001);
  EXPECT_NE(MouseKeyMode & 0x80000000u, 0u);
  // Linear in four steps.
  path = Run(1, 0, 0, 4);
  ASSERT_EQ(path.size(), 4u);
  EXPECT_EQ(path[0].x, 30);
  EXPECT_EQ(path[1].y, 10);
  EXPECT_EQ(path[3].x, 0);
  EXPECT_EQ(Cmd(0, 8209, {3, 0}), 4);
  EXPECT_EQ(Cmd(0, 8209, {1, 0}), 40);
  // The eased kinds and the constant speed end exactly at the target, and
  // with no steps at all they end at once.
  for (int kind : {2, 4, 16}) {
    Point(0, 0);
    path = Run(kind, 100, 0, kind == 16 ? 30 : 5);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back().x, 100) << kind;
    EXPECT_EQ(path.size(), kind == 16 ? 4u : 5u) << kind;
    for (size_t i = 1; i < path.size(); ++i) EXPECT_GE(path[i].x, path[i - 1].x) << kind;
    Point(0, 0);
    path = Run(kind, 9, 9, kind == 16 ? -1 : 0);
    ASSERT_EQ(path.size(), 1u) << kind;
    EXPECT_EQ(path[0].x, 9);
  }
  // The ease out moves fast first, the ease in and out slow at both ends.
  Point(0, 0);
  path = Run(2, 100, 0, 4);
  EXPECT_GT(path[0].x, 25);
  Point(0, 0);
  path = Run(4, 100, 0, 4);
  EXPECT_LT(path[0].x, 25);
  EXPECT_EQ(path[1].x, 50);
  // While the control is on the pointer stays pinned.
  Point(3, 3);
  UpdateGuiWindows();
  EXPECT_EQ(MousePosition.x, 100);
  Cmd(0, 8192, {0, 0});
  UpdateGuiWindows();
  EXPECT_EQ(MouseKeyMode & 0x80000000u, 0u);
}

TEST_F(GuiInput, TheCopyFollowsTheInputUnlessBlocked) {
  ButtonsPressed = 0x30;
  KeyHeld[0x1C] = 0x80;
  MouseButtonMasks.held = 1;
  Point(12, 34);
  UpdateGuiWindows();
  EXPECT_EQ(GuiInputCopy.buttonsPressed, 0x30u);
  EXPECT_EQ(GuiInputCopy.keyHeld[0x1C], 0x80);
  EXPECT_EQ(GuiInputCopy.mouseHeld, 1u);
  EXPECT_EQ(GuiInputCopy.mousePos.y, 34);
  Cmd(0, 8192, {1, 1});
  UpdateGuiWindows();
  EXPECT_EQ(GuiInputCopy.buttonsPressed, 0u);
  EXPECT_EQ(GuiInputCopy.keyHeld[0x1C], 0);
  EXPECT_EQ(GuiInputCopy.mousePos.y, 34);
  Cmd(0, 8192, {0, 0});
  RetakeGuiInputCopy();
  EXPECT_EQ(GuiInputCopy.buttonsPressed, 0x30u);
}

TEST_F(GuiInput, ThePressPresetPressesHoldsAndReleases) {
  Cmd(0, 8192, {1, 1});
  // Button 4 after 2 ticks, held for 3.
  Cmd(0, 8224, {0x7, -1, 0x10, 2, 2, 3});
  std::vector<uint32_t> pressed, held, released;
  for (int i = 0; i < 8; ++i) {
    UpdateGuiWindows();
    pressed.push_back(GuiInputCopy.buttonsPressed);
    held.push_back(GuiInputCopy.buttonsHeld);
    released.push_back(GuiInputCopy.buttonsReleased);
  }
  EXPECT_EQ(pressed, (std::vector<uint32_t>{0, 0x10, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(held, (std::vector<uint32_t>{0, 0x10, 0x10, 0x10, 0, 0, 0, 0}));
  EXPECT_EQ(released, (std::vector<uint32_t>{0, 0, 0, 0, 0x10, 0, 0, 0}));
  EXPECT_EQ(Cmd(0, 8225, {0}), 0x70007);
  EXPECT_EQ(Cmd(0, 8226, {}), 1);
  // A single record on a key slot; a zero duration lasts one tick.
  Cmd(0, 8224, {1 << 12, 12, 0x39, 2, 0, 0});
  UpdateGuiWindows();
  EXPECT_EQ(GuiInputCopy.keyHeld[0x39], 0x80);
  UpdateGuiWindows();
  EXPECT_EQ(GuiInputCopy.keyHeld[0x39], 0);
  EXPECT_EQ(Cmd(0, 8225, {2, 12, 1}), 2);
  EXPECT_EQ(Cmd(0, 8226, {}), 1);
  // Values outside the key slots are ignored.
  Cmd(0, 8224, {1 << 12, 12, 5000, 2, 0, 0});
  UpdateGuiWindows();
  EXPECT_EQ(Cmd(0, 8225, {2, 99, 0}), 0);
}

TEST_F(GuiInput, ScriptedPressesDriveAControlWithoutRealInput) {
  Cmd(kDialog, 4113, {0, kGcBindings + 4 * 4, 4, static_cast<int32_t>(kBindPressed | kBindHovered | 243), 3120, 1});
  GlobalRegisters[3120] = 0;
  Point(0, 0);
  Cmd(0, 8192, {1, 1});
  Cmd(0, 8208, {1, 108, 58, 2});
  Cmd(0, 8224, {0x7, -1, 0x10, 2, 4, 1});
  ButtonsPressed = 0x10;  // the real input is not seen
  for (int i = 0; i < 3; ++i) UpdateGuiWindows();
  EXPECT_EQ(MousePosition.x, 108);
  EXPECT_EQ(GlobalRegisters[3120], 0);
  UpdateGuiWindows();
  EXPECT_EQ(GlobalRegisters[3120], 1);
}

}  // namespace
