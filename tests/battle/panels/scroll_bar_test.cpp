// Scrolling at the edges and with the buttons, unit cycling, the command bar
// and its visibility step.
#include "battle/panels_fixture.h"

using namespace slg;

class Scroll : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Win(31, 77) = 10;  // field mode
    sys_->turnState[1] = -1;
    sys_->mapBounds[0] = 0;
    sys_->mapBounds[1] = 10;
    sys_->mapBounds[2] = 0;
    sys_->mapBounds[3] = 10;
    sys_->view.targetX = 0.4f;
    sys_->view.targetY = 0.0f;
    sys_->view.targetZ = -0.4f;
    sys_->view.quarterTurn = 0;
  }
  void Step(int x, int y, uint32_t repeat) {
    TheInput.mouseX = x;
    TheInput.mouseY = y;
    TheInput.repeatA = repeat;
    const int32_t a[16] = {};
    sys_->ExecuteCommand(0x2200, a, nullptr, nullptr);
  }
  static constexpr uint32_t kDecide = 1u << 4;
};

TEST_F(Scroll, ZonesSetTheCursorAndScrollOnlyWithTheDecideRepeat) {
  struct Case {
    int x, y, cursor;
  } zones[] = {{10, 50, 2}, {10, 200, 1}, {10, 470, 8}, {780, 50, 4}, {780, 200, 5}, {780, 400, 6},
               {50, 20, 2}, {400, 20, 3}, {750, 20, 4}, {50, 460, 8}, {400, 470, 7}, {750, 460, 6},
               {400, 300, 0}, {400, 500, 0}, {10, 500, 0}};
  for (const Case& c : zones) {
    Step(c.x, c.y, 0);
    EXPECT_EQ(sys_->scrollCursor, c.cursor) << c.x << "," << c.y;
    EXPECT_EQ(sys_->edgeActive, c.cursor ? 1 : 0) << c.x << "," << c.y;
  }
  // (10, 50) is top-left: with the decide repeat only z moves, by -0.04.
  Step(10, 50, 0);
  EXPECT_FLOAT_EQ(sys_->view.targetX, 0.4f);
  EXPECT_FLOAT_EQ(sys_->view.targetZ, -0.4f);
  Step(10, 50, kDecide);
  EXPECT_FLOAT_EQ(sys_->view.targetX, 0.4f);
  EXPECT_FLOAT_EQ(sys_->view.targetZ, -0.44f);
  // Without the decide repeat the direction buttons alone decide: right
  // (button 1, mask 4) moves x down and z up.
  sys_->view.targetZ = -0.4f;
  Step(400, 470, 0x2);
  EXPECT_FLOAT_EQ(sys_->view.targetX, 0.36f);
  EXPECT_FLOAT_EQ(sys_->view.targetZ, -0.36f);
}

TEST_F(Scroll, QuarterTurnRotatesTheMask) {
  // Left (button 0 -> mask 1) turned by q: 1, 2, 4, 8; each moves one way.
  struct Case {
    int q;
    float dx, dz;
  } cases[] = {{0, 0.04f, -0.04f}, {1, -0.04f, -0.04f}, {2, -0.04f, 0.04f}, {3, 0.04f, 0.04f}};
  for (const Case& c : cases) {
    sys_->view.targetX = 0.4f;
    sys_->view.targetZ = -0.4f;
    sys_->view.quarterTurn = c.q + 4 * 7;  // any int: only the quarter counts
    Step(400, 300, 0x1);
    EXPECT_FLOAT_EQ(sys_->view.targetX, 0.4f + c.dx) << c.q;
    EXPECT_FLOAT_EQ(sys_->view.targetZ, -0.4f + c.dz) << c.q;
  }
}

TEST_F(Scroll, BoundsAreStrictAndTheViewKeepsToTheGround) {
  // Exactly at maximum x * 0.08: no further move right (mask 8 -> x + 0.04).
  sys_->view.targetX = static_cast<float>(10 * 0.08);
  sys_->view.targetZ = static_cast<float>(-10 * 0.08);
  Step(400, 300, 0x8);
  EXPECT_FLOAT_EQ(sys_->view.targetX, static_cast<float>(10 * 0.08));
  EXPECT_FLOAT_EQ(sys_->view.targetZ, static_cast<float>(-10 * 0.08 + 0.04));

  // A cell with one layer: the height becomes that layer's; no layers: kept.
  auto moveRight = [&] {
    sys_->view.targetX = 0.44f;
    sys_->view.targetZ = -0.44f;
    Step(400, 300, 0x2);  // to (0.4, -0.4): cell (5, 5)
  };
  sys_->layerCount[5][5] = 1;
  sys_->cellHeight[5][5][0] = 30;
  sys_->view.targetY = 0.5f;
  moveRight();
  EXPECT_FLOAT_EQ(sys_->view.targetY, static_cast<float>(30 * 16.0 / 600.0));
  // Two layers: the first at or below the view's height step (0.5 -> 18).
  sys_->layerCount[5][5] = 2;
  sys_->cellHeight[5][5][0] = 10;
  sys_->cellHeight[5][5][1] = 40;
  sys_->view.targetY = 0.5f;
  moveRight();
  EXPECT_FLOAT_EQ(sys_->view.targetY, static_cast<float>(10 * 16.0 / 600.0));
  sys_->layerCount[5][5] = 0;
  sys_->view.targetY = 0.5f;
  moveRight();
  EXPECT_FLOAT_EQ(sys_->view.targetY, 0.5f);
  // A view target off the field scrolls without reading the grids.
  sys_->view.targetX = 50.0f;
  Step(400, 300, 0x2);
  EXPECT_FLOAT_EQ(sys_->view.targetX, 49.96f);
}

TEST_F(Scroll, UnitCyclingStartsACameraMove) {
  Place(3, 0, 0, 0x100);
  sys_->currentUnit() = 3;
  Unit(3).words[kUnitWorldX] = 600;
  Unit(3).words[kUnitWorldY] = 1200;
  Step(400, 300, 1u << 30);
  EXPECT_EQ(sys_->turnState[2], 3);
  EXPECT_EQ(sys_->cameraMove.duration, 15);
  EXPECT_FLOAT_EQ(sys_->cameraMove.to.w[0], 1.0f);
  EXPECT_FLOAT_EQ(sys_->cameraMove.to.w[2], -2.0f);
  EXPECT_EQ(sys_->stateFlags & 0xa1, 0xa0);
  // Only one usable unit: the focus stays and no move starts.
  sys_->cameraMove.duration = 0;
  sys_->stateFlags = 0;
  Step(400, 300, 1u << 31);
  EXPECT_EQ(sys_->turnState[2], 3);
  EXPECT_EQ(sys_->stateFlags, 0);
  // Another unit: up goes to it, down (127 steps) back.
  Place(9, 1, 1, 0x200);
  Unit(5).words[kUnitFlags] = 1 | 0x10;  // gone: skipped
  Step(400, 300, 1u << 30);
  EXPECT_EQ(sys_->turnState[2], 9);
  Step(400, 300, 1u << 31);
  EXPECT_EQ(sys_->turnState[2], 3);
}

TEST_F(Scroll, CommandBarReportsTheLowestClickedControl) {
  Ctl(30, 4, 84) = 1;  // never reported
  Ctl(30, 9, 84) = 1;
  Ctl(30, 12, 84) = 1;
  GlobalRegisters[476] = 0;
  Step(10, 50, kDecide);
  EXPECT_EQ(GlobalRegisters[476], 1 << 8);
  EXPECT_EQ(sys_->scrollCursor, 0);
  EXPECT_EQ(sys_->edgeActive, 1);
  // Field mode: window 30 in state 3, input unlocked.
  EXPECT_EQ(Win(30, 75) & 0xF0020, 0x30000);
  // Menu mode (window 31's mode not a multiple of 10): state 6, controls 1..9,
  // no scrolling.
  Win(31, 77) = 23;
  Ctl(30, 9, 84) = 0;
  GlobalRegisters[476] = 0;
  Step(10, 50, kDecide);
  EXPECT_EQ(GlobalRegisters[476], 0);
  EXPECT_EQ((Win(30, 75) >> 16) & 0xF, 6);
  EXPECT_EQ(sys_->scrollCursor, 0);
  // A pointer over a control stops the scroll.
  Win(31, 77) = 10;
  Ctl(30, 12, 84) = 0x10000000;
  const float z = sys_->view.targetZ;
  Step(10, 50, kDecide);
  EXPECT_EQ(sys_->scrollCursor, 0);
  EXPECT_EQ(sys_->view.targetZ, z);
}

TEST_F(Scroll, VisibilityStepKeepsTheBarShownOrHidden) {
  const int32_t a[16] = {};
  Win(30, 75) = 0x10000;
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(Win(30, 75), 0x830000);
  Win(30, 81) = 0x400000;
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(Win(30, 75), 0xA30000);
  sys_->stateFlags = 0x400000;
  Win(30, 75) = 0x30000;
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(Win(30, 75), 0x430000);
}

TEST_F(Scroll, MenuLookOfTheBarSurvivesTheVisibilityStep) {
  const int32_t a[16] = {};
  Win(31, 77) = 0;  // the skill menu is closed: menu mode
  Win(30, 75) = 0x10000;
  sys_->ExecuteCommand(0x2200, a, nullptr, nullptr);
  EXPECT_EQ(Win(30, 75) & 0x8F0000, 0x860000);
  Win(30, 75) &= ~0x800000;  // the GUI started the state's script
  for (int frame = 0; frame < 3; ++frame) {
    sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
    sys_->ExecuteCommand(0x2200, a, nullptr, nullptr);
    EXPECT_EQ(Win(30, 75) & 0x8F0000, 0x60000) << "no restart in frame " << frame;
  }
  // Hidden in the menu look, the bar is shown again; the UI bit hides it.
  Win(30, 81) = 0x400000;
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(Win(30, 75) & 0x200000, 0x200000);
  sys_->stateFlags = 0x400000;
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(Win(30, 75) & 0x400000, 0x400000);
}
