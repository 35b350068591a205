// The back-log window: thumb and range marker placement, the buttons and
// the decisions reported in the state word.
#include "graphics/graphics.h"
#include "page_fixture.h"
#include "sound/sound.h"

namespace {

constexpr int kThumb = 125, kMarker = 126, kReturn = 134, kVoice = 133, kPrev = 127, kNext = 130;

class HistoryWindow : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    // The layout lives in the screen slot's cell table: the bar, the marker column.
    ASSERT_TRUE(NewSurfaceSlot(BackBufferSlot));
    static const CellRect layout[] = {{700, 100, 20, 400, 0, 0}, {730, 100, 10, 400, 0, 0}, {0, 0, 0, 0, 0, 0}};
    ASSERT_TRUE(SetCellTable(BackBufferSlot, layout, false));
    const int cells[] = {kThumb, kMarker, kReturn, kVoice, kPrev, kNext};
    const int xs[] = {0, 0, 10, 60, 110, 160};
    for (int i = 0; i < 6; ++i) {
      SpriteObject* o = AllocSpriteObject(cells[i]);
      ASSERT_NE(o, nullptr);
      if (i >= 2) {
        o->draw.x = xs[i];
        o->draw.y = 550;
        o->draw.width = 40;
        o->draw.height = 30;
        o->draw.visibleCount = 1;
      }
    }
    world_.mouseX = world_.mouseY = -100;
    MousePosition = {-100, -100};
  }
  void TearDown() override {
    FreeSurfaceSlot(BackBufferSlot);
    PageTest::TearDown();
  }
  int32_t Run(int sub) {
    CmdHistoryCtrl(("300, " + std::to_string(sub)).c_str());
    return GlobalRegisters[300];
  }
  void Positions(int32_t n, int32_t p, int32_t first, int32_t last) {
    GlobalRegisters[154] = n, GlobalRegisters[155] = p, GlobalRegisters[156] = first, GlobalRegisters[157] = last;
  }
  const CellDrawParams& D(int cell) { return SpriteObjectTable[cell]->draw; }
};

TEST_F(HistoryWindow, ThumbAndMarkerTakeTheirBands) {
  Positions(4, 1, 2, 3);
  EXPECT_EQ(static_cast<uint32_t>(Run(0)), 0x80000001u);
  EXPECT_EQ(D(kThumb).x, 700);
  EXPECT_EQ(D(kThumb).y, 200);
  EXPECT_EQ(D(kThumb).width, 20);
  EXPECT_EQ(D(kThumb).height, 100);
  EXPECT_EQ(D(kMarker).x, 730);
  EXPECT_EQ(D(kMarker).y, 300);
  EXPECT_EQ(D(kMarker).height, 200);  // bands 2..3 inclusive
  // A new position moves the thumb at the next update.
  GlobalRegisters[155] = 3;
  EXPECT_EQ(Run(64), 1);  // the update keeps only the script's bits
  EXPECT_EQ(D(kThumb).y, 400);
  // No pages at all: one band over the whole bar, and no division by zero.
  Positions(0, 0, 0, 0);
  Run(64);
  EXPECT_EQ(D(kThumb).y, 100);
  EXPECT_EQ(D(kThumb).height, 400);
}

TEST_F(HistoryWindow, ButtonsAndKeysMoveThePosition) {
  struct Case {
    const char* name;
    int32_t n, p;
    int mouseX, mouseY;
    uint32_t pressed, repeat, held;
    uint32_t result;   // state word (the script's bits were 0x5)
    int32_t position;  // register 155 afterwards
  };
  const Case cases[] = {
      {"nothing", 5, 2, -100, -100, 0, 0, 0, 0x5, 2},
      {"previous key", 5, 2, -100, -100, 0, 0x4, 0, 0x40000005, 1},
      {"next key", 5, 2, -100, -100, 0, 0x8, 0, 0x40000005, 3},
      {"next at the last page", 5, 4, -100, -100, 0, 0x8, 0, 0x5, 4},
      {"previous at the first page", 5, 0, 120, 560, 0, 0x10, 0, 0x5, 0},
      {"one page: both disabled", 1, 0, -100, -100, 0, 0xC, 0, 0x5, 0},
      {"click on the next button", 5, 2, 170, 560, 0, 0x10, 0, 0x40000005, 3},
      {"cancel returns", 5, 2, -100, -100, 0x20, 0, 0, 0x10005, 2},
      {"click on return", 5, 2, 20, 560, 0x10, 0, 0, 0x10005, 2},
      {"bar at band 3", 5, 2, 705, 100 + 3 * 80 + 5, 0, 0, 0x10, 0x40000005, 3},
      {"bar at the thumb's own band", 5, 2, 705, 100 + 2 * 80 + 5, 0, 0, 0x10, 0x5, 2},
      {"voice with no speaker", 5, 2, 70, 560, 0x10, 0, 0, 0x5, 2},
  };
  for (const Case& c : cases) {
    Positions(c.n, c.p, 0, 0);
    GlobalRegisters[300] = 0x5;
    GlobalRegisters[170] = -1;
    MousePosition = {c.mouseX, c.mouseY};
    ButtonsPressed = c.pressed, ButtonsRepeatA = c.repeat, ButtonsHeld = c.held;
    EXPECT_EQ(static_cast<uint32_t>(Run(64)), c.result) << c.name;
    EXPECT_EQ(GlobalRegisters[155], c.position) << c.name;
  }
}

TEST_F(HistoryWindow, VoiceButtonFollowsTheSpeakersFlag) {
  Positions(5, 2, 0, 0);
  GlobalRegisters[170] = 0;
  GlobalRegisters[171] = 3;
  VoiceCharacterTable[3].enableFlag = 40;
  MousePosition = {70, 560};
  ButtonsPressed = 0x10;
  EXPECT_EQ(Run(64), 0);  // flag clear: the button is disabled
  SetGlobalFlag(40);
  EXPECT_EQ(Run(64), 0x20000);
  GlobalRegisters[171] = 9999;  // a speaker outside the table disables it
  EXPECT_EQ(Run(64), 0);
  ClearGlobalFlag(40);
  // A speaker without a voice flag is always heard, so the button is on.
  GlobalRegisters[171] = 3;
  VoiceCharacterTable[3].enableFlag = -1;
  EXPECT_EQ(Run(64), 0x20000);
  for (int32_t speaker : {-1, INT32_MIN, INT32_MAX}) {
    GlobalRegisters[171] = speaker;
    EXPECT_EQ(Run(64), 0) << speaker;
  }
  GlobalRegisters[171] = 3;
  for (int32_t index : {-1, 4, INT32_MIN, INT32_MAX}) {
    GlobalRegisters[170] = index;
    EXPECT_EQ(Run(64), 0) << index;
  }
  VoiceCharacterTable[3].enableFlag = 0;
}

TEST_F(HistoryWindow, ShowAndHideTheFlaggedParts) {
  GlobalRegisters[300] = 0x7;
  EXPECT_EQ(static_cast<uint32_t>(Run(16)), 0x80000007u);
  EXPECT_EQ(D(kThumb).visibleCount, 1);
  EXPECT_EQ(static_cast<uint32_t>(Run(32)), 0x80000005u);
  EXPECT_EQ(D(kReturn).visibleCount, 0);
  EXPECT_EQ(static_cast<uint32_t>(Run(48)), 0x80000004u);
  EXPECT_EQ(Run(99), 0x4);
}

}  // namespace
