#include <cstring>
#include <vector>

#include "script/display/command_line_fixture.h"
#include "script/display/display.h"
#include "script/message/message.h"
#include "script/save/snapshot.h"

namespace {

using Display = CommandLineTest;

TEST_F(Display, KeyStatusWordsByKind) {
  // A change holds for the frame: read back at once.
  Line("KeyStsSet 2, 0x10, 1");
  Line("KeyStsGet 2, 100");
  EXPECT_EQ(GlobalRegisters[100], 0x10);
  Line("KeyStsSet 2, 0x10, 2");
  EXPECT_EQ(ButtonsPressed, 0u);
  // The raw kinds read the raw masks but write the held word.
  RawButtonMasks.held = 0x3;
  Line("KeyStsSet 128, 0x40, 0");
  EXPECT_EQ(RawButtonMasks.held, 0x3u);
  EXPECT_EQ(ButtonsHeld, 0x40u);
  Line("KeyStsGet 128, 101");
  Line("KeyStsGet 77, 102");
  EXPECT_EQ(GlobalRegisters[101], 0x3);
  EXPECT_EQ(GlobalRegisters[102], 0x40);
  // A register outside the file is not written.
  Line("KeyStsGet 2, 4050");
}

TEST_F(Display, ExKeyStsGetListsSlots) {
  KeyPressed[0x9C] = 0x80;
  KeyHeld[0x1C] = 0x80;
  struct Case {
    const char* line;
    int32_t expected;
  } cases[] = {
      {"ExKeyStsGet 100, 2, 0, 0x1C, 0x9C", 1},  // either went down this frame
      {"ExKeyStsGet 100, 2, 1, 0x1C", 0},
      {"ExKeyStsGet 100, 1, 0, 0x1C", 1},        // held
      {"ExKeyStsGet 100, 3, 0, 0x1C, 0x9C", 0},  // released
      {"ExKeyStsGet 100, 2, 0, -1, -1", 0},
      {"ExKeyStsGet 100, 2, 0, 400, 0x9C", 1},   // a slot out of range is not listed
  };
  for (const Case& c : cases) {
    GlobalRegisters[100] = -7;
    Line(c.line);
    EXPECT_EQ(GlobalRegisters[100], c.expected) << c.line;
  }
}

TEST_F(Display, KeyJumpFollowsThePressedOrHeldWord) {
  const std::string labels = "@[100]=1;\r\n:THERE\r\n@[101]=1;\r\n";
  ButtonsPressed = 0x10;
  Line("KeyJump 0x10, 0, \"THERE\"", labels);
  EXPECT_EQ(GlobalRegisters[100], 0);  // the line after KeyJump was skipped
  EXPECT_EQ(GlobalRegisters[101], 1);
  GlobalRegisters[101] = 0;
  Line("KeyJump 0x10, 1, \"THERE\"", labels);  // selector 1 asks the held word
  EXPECT_EQ(GlobalRegisters[100], 1);
  ButtonsHeld = 0x10;
  GlobalRegisters[100] = 0;
  Line("KeyJump 0x30, 1, \"NOWHERE\"", labels);
  EXPECT_EQ(world.boxes.size(), 1u);  // reported, and the next line runs
  EXPECT_EQ(GlobalRegisters[100], 1);
}

TEST_F(Display, CursorVisibilityFollowsModeForceAndHandle) {
  ResetCursorState();
  CursorHideSetting = 0;
  MsgHidden = 0;
  int32_t seen = -1;
  static int32_t* gSeen;
  gSeen = &seen;
  TheCursorHooks.setSystemCursor = [](int32_t h) { *gSeen = h; };
  Line("Mouse 1, \"_arrow_\"");
  EXPECT_EQ(CursorHandle, kCursorArrow);
  EXPECT_EQ(seen, kCursorArrow);
  // Hidden by the message window's hide setting, unless forced.
  CursorHideSetting = 0x100;
  Line("Mouse 1");
  EXPECT_EQ(seen, kCursorNone);
  Line("Mouse 255");
  EXPECT_EQ(seen, kCursorArrow);
  EXPECT_EQ(CursorMode, 1);
  Line("Mouse -255");
  EXPECT_EQ(seen, kCursorNone);
  CursorHideSetting = 0;
  Line("Mouse 0");
  Line("Mouse 255");
  EXPECT_EQ(seen, kCursorArrow);  // forced even with mode 0
  // After MouseReset nothing shows until "_arrow_" is named again.
  Line("MouseReset");
  EXPECT_EQ(seen, kCursorNone);
  Line("Mouse 255");
  Line("Mouse 1");
  EXPECT_EQ(seen, kCursorNone);
  Line("Mouse 1, \"_ARROW_\"");
  EXPECT_EQ(seen, kCursorArrow);
  TheCursorHooks = {};
}

TEST_F(Display, MClipOnlyInFullScreen) {
  static int full;
  InputHooks.isFullscreen = [] { return full; };
  full = 0;
  MouseClipRect = {};
  MouseClipEnabled = 0;
  Line("MClip 100, 50, 200, 100");
  EXPECT_EQ(MouseClipEnabled, 0);
  EXPECT_EQ(MouseClipRect.width, 0);
  full = 1;
  Line("MClip 100, 50, 200, 100");
  EXPECT_EQ(MouseClipEnabled, 1);
  EXPECT_EQ(MouseClipRect.x, 100);
  EXPECT_EQ(MouseClipRect.height, 100);
  InputHooks.isFullscreen = nullptr;
  SetMouseClip(nullptr, 0);
}

TEST_F(Display, RedrawAndNoDraw) {
  FullRedrawFlag = 0;
  Line("RedrawAll");
  EXPECT_EQ(FullRedrawFlag, 1);
  Line("ForceNoDraw 3");
  EXPECT_EQ(NoDrawValue, 3);
  Line("ForceNoDraw 0");
  EXPECT_EQ(NoDrawValue, 0);
}

// The rows (as pen y) of a plan, in order.
std::vector<int32_t> Rows(const PartsBlit* b, int n) {
  std::vector<int32_t> ys;
  for (int i = 0; i < n; ++i)
    if (ys.empty() || ys.back() != b[i].dst.top) ys.push_back(b[i].dst.top);
  return ys;
}

TEST(PartsFrame, MasksRowsAndColumns) {
  PartsBlit b[64];
  PartsFrameRequest q{10, 20, 0, 100, 8, 6, 0xFFFF, 2, 1, 800, 600};
  ASSERT_EQ(PlanPartsFrame(q, b, 64), 20);  // 4 rows of 5 cells
  EXPECT_EQ(Rows(b, 20), (std::vector<int32_t>{20, 26, 32, 38}));
  // Row 2 repeats group 2; its middle columns repeat part 10, the 11th part.
  EXPECT_EQ(b[10].src.left, 8 * 8);
  EXPECT_EQ(b[12].src.left, 10 * 8);
  EXPECT_EQ(b[13].src.left, 10 * 8);
  EXPECT_EQ(b[14].dst.left, 10 + 4 * 8);
  EXPECT_EQ(b[14].src.left, 11 * 8);

  // Only the top row and the middle rows: the second lies right below the first.
  q.mask = 0xF0F0;
  ASSERT_EQ(PlanPartsFrame(q, b, 64), 10);
  EXPECT_EQ(Rows(b, 10), (std::vector<int32_t>{20, 26}));
  // Present parts sit side by side: part 8 is the fifth present one.
  EXPECT_EQ(b[5].src.left, 4 * 8);

  // An absent column does not move the pen.
  q.mask = 0xA000;  // parts 0 and 2 of the top row
  ASSERT_EQ(PlanPartsFrame(q, b, 64), 3);
  EXPECT_EQ(b[0].dst.left, 10);
  EXPECT_EQ(b[1].dst.left, 18);
  EXPECT_EQ(b[2].dst.left, 26);
  EXPECT_EQ(b[2].src.left, 8);

  q.m = -3;  // no rows at all
  EXPECT_EQ(PlanPartsFrame(q, b, 64), 0);
  // A huge count stops at the destination's edge.
  q = {0, 0, 0, 0, 8, 8, 0xFFFF, 1 << 30, 1 << 30, 80, 40};
  EXPECT_EQ(PlanPartsFrame(q, b, 0), 10 * 5);
}

// Counts and origins a hostile script can give: the walk stays within what
// the 80 x 40 destination shows, and cells before its edges are passed over
// without changing where the visible ones land.
TEST(PartsFrame, ExtremeCountsAndOrigins) {
  struct Case {
    PartsFrameRequest q;
    int blits;
    int32_t firstLeft, firstTop;
  } cases[] = {
      // Only the outer columns and rows present, middles absent: nothing to repeat.
      {{0, 0, 0, 0, 8, 8, 0x9009, INT32_MAX, INT32_MAX, 80, 40}, 4, 0, 0},
      // Middles present, origin far to the left and top: the visible 10 x 5 cells.
      {{INT32_MIN, INT32_MIN, 0, 0, 8, 8, 0x0020, INT32_MAX, INT32_MAX, 80, 40}, 50, 0, 0},
      {{-12, -4, 0, 0, 8, 8, 0x2220, 100, 100, 80, 40}, 11 * 6, -4, -4},
      {{0, 0, 0, 0, 1, 1, 0xFFFF, INT32_MAX, INT32_MAX, 80, 40}, 80 * 40, 0, 0},
      {{INT32_MAX, INT32_MAX, 0, 0, 8, 8, 0xFFFF, INT32_MAX, INT32_MAX, 80, 40}, 0, 0, 0},
      {{0, 0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0xFFFF, 5, 5, 80, 40}, 1, 0, 0},
      {{0, 0, 0, 0, 8, 8, 0xFFFF, INT32_MIN, INT32_MIN, 80, 40}, 0, 0, 0},
      {{0, 0, 0, 0, 0, 8, 0xFFFF, 4, 4, 80, 40}, 0, 0, 0},
      {{0, 0, 0, 0, 8, -1, 0xFFFF, 4, 4, 80, 40}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    PartsBlit first[1] = {};
    EXPECT_EQ(PlanPartsFrame(c.q, first, 1), c.blits) << c.q.x << "," << c.q.y << " n " << c.q.n;
    if (c.blits > 0) {
      EXPECT_EQ(first[0].dst.left, c.firstLeft);
      EXPECT_EQ(first[0].dst.top, c.firstTop);
    }
  }
}

TEST_F(Display, CurCtrlWritesTheCursorSlot) {
  static float fields[64];
  static int32_t state;
  static int builds;
  std::memset(fields, 0, sizeof fields);
  state = 6;
  builds = 0;
  TheCursorHooks.cursorSystemExists = [] { return true; };
  TheCursorHooks.slotField = [](int32_t slot, int32_t f) -> void* {
    return slot == 3 && f >= 0 && f < 64 ? &fields[f] : nullptr;
  };
  TheCursorHooks.slotState = [](int32_t slot) -> int32_t* { return slot == 3 ? &state : nullptr; };
  TheCursorHooks.buildCursorImages = [] { ++builds; };
  Line("CurCtrl -1, 530, 3, 16384, 0, -32768");
  EXPECT_FLOAT_EQ(fields[48], 1.5707963f);
  EXPECT_FLOAT_EQ(fields[50], -3.1415927f);
  EXPECT_EQ(builds, 1);
  Line("CurCtrl -1, 529, 3, 1, 2, 3, 4");
  EXPECT_FLOAT_EQ(fields[40], 0.5f);
  Line("CurCtrl 100, 514, 3, 4, 19");
  EXPECT_EQ(state, 1);
  EXPECT_EQ(GlobalRegisters[100], 1);
  Line("CurCtrl 100, 514, 3, 0, 19");  // a zero divisor gives 0, no trap
  EXPECT_EQ(state, 0);
  Line("CurCtrl 100, 514, 9, 5, 0");  // no such slot: nothing
  EXPECT_EQ(GlobalRegisters[100], 0);
  EXPECT_EQ(builds, 4);
  Line("CurCtrl -1, 531, 3, 7, 8, 9, 10");  // no tail
  EXPECT_EQ(builds, 4);
  int32_t alpha;
  std::memcpy(&alpha, &fields[58], 4);
  EXPECT_EQ(alpha, 7);
  TheCursorHooks = {};
}

TEST(CursorStateOp, Operations) {
  struct Case {
    int32_t w, v, op, expected;
  } cases[] = {
      {5, 3, 0, 3},          {5, 3, 1, 7},    {7, 2, 2, 5},     {6, 3, 3, 2},  {5, 3, 16, 8},
      {5, 3, 17, 2},         {5, 3, 18, 15},  {-7, 2, 19, -3},  {-7, 2, 20, -1}, {-8, 2, 35, 0x7FFFFFFC},
      {INT32_MIN, -1, 19, 0}, {INT32_MIN, -1, 20, 0}, {9, 0, 35, 0}, {5, 3, 4, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(CursorStateOp(c.w, c.v, c.op), c.expected) << c.op;
}

TEST_F(Display, CursorSnapshotBlockRoundTrip) {
  InstallCursorSnapshot();
  const SnapshotBlockHook& h = SnapshotBlockHooks[SnapBlockCursor];
  std::vector<uint32_t> s(kPageSnapshotWords);
  ResetCursorState();
  std::strcpy(CursorName, "_arrow_");
  CursorMode = 3;
  CursorForceVisible = 1;
  h.capture(s.data());
  ResetCursorState();
  ASSERT_TRUE(h.validate(s.data()));
  h.restore(s.data());
  EXPECT_EQ(CursorMode, 3);
  EXPECT_EQ(CursorForceVisible, 1);
  EXPECT_EQ(CursorHandle, kCursorArrow);  // the restore hands the name to SetCursorKind
  // A name that does not end inside its 32 bytes is refused.
  std::memset(s.data() + SnapCursorName, 'a', kCursorNameSize);
  EXPECT_FALSE(h.validate(s.data()));
  SnapshotBlockHooks[SnapBlockCursor] = {};
  ResetCursorState();
}

}  // namespace
