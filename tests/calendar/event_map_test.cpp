#include "evt_fixture.h"

#include "graphics/graphics.h"
#include "script/save/save.h"
#include "core/core.h"

namespace {

class EventMap : public EvtTest {
 protected:
  void SetUp() override {
    EvtTest::SetUp();
    GlobalValues[5] = 1;  // map animations on
    ButtonsPressed = ButtonsReleased = 0;
    CellLookupHook = LookupSpriteCell;
    // Character pictures: entry 0 is 40 x 60 with its origin at the feet.
    static const CellRect table[] = {{0, 0, 40, 60, 20, 60}, {40, 0, 40, 50, 20, 50}, {0, 0, 0, 0, 0, 0}};
    NewSurfaceSlot(370);
    SetCellTable(370, table, true);
    Evt("1, 0, \"nobody\"");
    Evt("1, 5, \"Aki\"");
    Evt("2, 5, 0, 0, 3, 1, 3, -2, 0");  // two frames of 3, then back to the first
    Evt("2, 5, 1, 1, 2, 0, 2, -2, 0");
    Evt("1, 6, \"Mio\"");               // no animation at all
    Evt("3, 1, \"Park\", 100, 300, 10, 400, 100, 0, 16, 4, 0, -1, 0, -1");
    Evt("3, 2, \"Shop\", 500, 300, 12, 400, 100, 0, 0, -1, 0, -1, 0, -1");
  }
  void TearDown() override {
    FreeSurfaceSlot(370);
    EvtTest::TearDown();
  }
  // An event of list 2 at a place, for a character.
  static void MapEvent(int id, int place, int character, int markerLimit = 10) {
    Event(id, 2, character, -1, 0, 100, 100, 0, place, markerLimit);
    Evt("25, 2, " + std::to_string(id));
  }
  static const EvtMapMarkerRecord& M(int i) { return EvtMapMarkers[i]; }
  static CellDrawParams* Cell(int id) { return SpriteObjectTable[id] ? &SpriteObjectTable[id]->draw : nullptr; }
  static int Frame(int mode, int counter, int selected = -1) {
    Reg(900) = mode * 65536 + counter;
    Evt("241, 900, 0, 0, 0, " + std::to_string(selected));
    return Reg(900);
  }
};

TEST_F(EventMap, BuildMakesOneMarkerPerPlace) {
  MapEvent(10, 1, 5);
  MapEvent(11, 1, 6);  // same place: no second marker
  MapEvent(12, 1, 6);
  MapEvent(13, 2, 6);
  Evt("240");
  ASSERT_EQ(EvtMapMarkerCount, 6);
  EXPECT_EQ(M(0).words[0], 0x1100);
  EXPECT_EQ(M(1).words[0], 0x1200);
  EXPECT_EQ(M(2).words[0], 0x1300);
  EXPECT_EQ(M(2).words[3], -1);
  EXPECT_EQ(M(3).words[0], 0x1400);
  EXPECT_EQ(M(4).words[0], 0x2100);
  EXPECT_EQ(M(4).words[1], 0);  // event index
  EXPECT_EQ(M(4).words[2], 1);  // character index
  EXPECT_EQ(M(4).words[4], 380);
  EXPECT_EQ(M(5).words[0], 0x2101);
  EXPECT_EQ(M(5).words[3], 1);  // place index of "Shop"
  CellDrawParams* aki = Cell(380);
  ASSERT_NE(aki, nullptr);
  EXPECT_EQ(aki->x, 100);
  EXPECT_EQ(aki->y, 300);
  EXPECT_EQ(aki->z, 10);
  EXPECT_EQ(aki->srcSurface, 370);
  EXPECT_EQ(aki->height, 60);
  EXPECT_EQ(aki->flags, 0x09030301u);
  CellDrawParams* bg = Cell(372);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->width, 800);
  EXPECT_EQ(bg->groupMask1, 0x12u);
  // Building again replaces the markers and their sprites.
  Evt("16, 2");
  Evt("240");
  EXPECT_EQ(EvtMapMarkerCount, 4);
  EXPECT_EQ(Cell(380), nullptr);
}

TEST_F(EventMap, MarkerLimitStopsLaterMarkers) {
  MapEvent(10, 1, 5, 1);
  MapEvent(13, 2, 6);
  Evt("240");
  EXPECT_EQ(EvtMapMarkerCount, 5);
  // An event of an unknown character makes a marker without a sprite.
  Evt("16, 2");
  MapEvent(14, 2, 99);
  Evt("240");
  ASSERT_EQ(EvtMapMarkerCount, 5);
  EXPECT_EQ(M(4).words[2], EvtCharacterCount);
  EXPECT_EQ(Cell(380), nullptr);
  for (int c = 0; c < 20; ++c) Frame(0x201, c);  // and it animates without a sprite
}

TEST_F(EventMap, BackgroundFadesInAndTheModeMoves) {
  MapEvent(10, 1, 5);
  Evt("240");
  CellDrawParams* bg = Cell(372);
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(Frame(0x100, 0), 0x100 * 65536 + 1);
  EXPECT_EQ(bg->visibleCount, 1);
  EXPECT_EQ(bg->blendMode, 1);
  EXPECT_EQ(bg->blendAmount, 0);
  EXPECT_EQ(bg->z, 999999);
  Frame(0x100, 30);
  EXPECT_EQ(bg->blendAmount, 0);
  EXPECT_FLOAT_EQ(bg->scaleX, 2.0f);
  Frame(0x100, 60);
  EXPECT_EQ(bg->blendAmount, 255 * 900 / 2025);
  EXPECT_FLOAT_EQ(bg->scaleX, 60.0f / 45.0f);
  Frame(0x100, 75);
  EXPECT_EQ(bg->blendMode, 0);
  EXPECT_EQ(bg->blendAmount, 255);
  EXPECT_FLOAT_EQ(bg->scaleX, 1.0f);
  EXPECT_EQ(Frame(0x100, 89), 0x101 * 65536);
  EXPECT_EQ(Frame(0x101, 5), 0x101 * 65536 + 5);  // no successor: stays
  ButtonsPressed = 0x10;
  EXPECT_EQ(Frame(0x100, 10), 0x101 * 65536);  // a press cuts it short
  ButtonsPressed = 0;
  EXPECT_EQ(Frame(0x204, 3), 0x203 * 65536);
  EXPECT_EQ(Frame(0, 0), 1 * 65536);
  Frame(0x203, 0);
  EXPECT_EQ(bg->visibleCount, 0);
}

TEST_F(EventMap, CharactersRiseAnimateAndSink) {
  MapEvent(10, 1, 5);
  MapEvent(13, 2, 6);
  Evt("240");
  CellDrawParams* aki = Cell(380);
  ASSERT_NE(aki, nullptr);
  Frame(0x200, 0);
  int delay = 0;
  for (int c = 0; c < 60 && aki->height == 0; ++c, ++delay) Frame(0x200, c + 1);
  EXPECT_LE(delay, 26);  // the delay is a multiple of 5 below 30
  EXPECT_GT(aki->height, 0);
  EXPECT_EQ(aki->visibleCount, 1);
  Frame(0x201, 0);
  EXPECT_EQ(aki->y, 300);
  EvtMapMarkers[4].words[9] = EvtMapMarkers[4].words[10] = 0;  // frame and timer
  // Frames of 3 steps: 0, 0, 1, 1, 1, 0 ... with the jump back.
  std::vector<int> heights;
  for (int c = 0; c < 9; ++c) {
    Frame(0x201, c);
    heights.push_back(aki->height);
  }
  EXPECT_EQ(heights, (std::vector<int>{60, 60, 50, 50, 50, 60, 60, 60, 50}));
  // Sinking: the selected marker (index 4) stays, the other goes down.
  Frame(0x202, 0, 4);
  Frame(0x202, 4, 4);
  EXPECT_EQ(aki->y, 300);
  Frame(0x203, 0, 5);
  EXPECT_EQ(aki->height, 0);
}

TEST_F(EventMap, PointingZoomsAndChoosing) {
  MapEvent(10, 1, 5);
  MapEvent(13, 2, 6);
  Evt("1, 6, \"Mio\"");
  Evt("2, 6, 0, 1, 4, 0, 0");
  Evt("240");
  Frame(0x201, 0);
  CellDrawParams* aki = Cell(380);
  ASSERT_NE(aki, nullptr);
  MousePosition = {100, 280};  // inside Aki's box (x 80..120, y 240..300)
  Reg(901) = 0;
  Evt("242, 901, 910, 911, 912, 913, 914");
  EXPECT_EQ(M(4).words[7], 1);           // pointed: group 1
  EXPECT_EQ(M(2).words[5], 0x100);       // zoom-in starts
  EXPECT_EQ(M(2).words[3], 0);           // on Aki's place
  EXPECT_EQ(Reg(910), -1);               // nothing chosen without a release
  for (int c = 0; c < 8; ++c) Frame(0x201, c);
  EXPECT_EQ(M(2).words[5], 0x200);
  Evt("242, 901, 910, 911, 912, 913, 914");  // still there: nothing restarts
  EXPECT_EQ(M(2).words[5], 0x200);
  // Choosing needs state 0x100 and a release of the decide button.
  ButtonsReleased = 0x10;
  Reg(901) = 0x100;
  Evt("242, 901, 910, 911, 912, 913, 914");
  EXPECT_EQ((std::vector<int>{Reg(910), Reg(911), Reg(912), Reg(913), Reg(914)}),
            (std::vector<int>{0x2100, 0, 4, 100, 300}));
  EXPECT_EQ(Reg(901), 0x100);
  ButtonsReleased = 0;
  // To the other place: the old one flies back on the zoom-out marker.
  CellDrawParams* mio = Cell(381);
  ASSERT_NE(mio, nullptr);
  MousePosition = {mio->x, mio->y - 1};
  Reg(901) = 0;
  Evt("242, 901, 910, 911, 912, 913, 914");
  EXPECT_EQ(M(4).words[7], 0);
  EXPECT_EQ(M(5).words[7], 1);
  EXPECT_EQ(M(3).words[5], 0x300);
  EXPECT_EQ(M(3).words[3], 0);
  EXPECT_EQ(M(3).words[6], 8);
  EXPECT_EQ(M(2).words[3], 1);
  for (int c = 0; c < 4; ++c) Frame(0x201, c);
  EXPECT_EQ(M(3).words[5], 0);
  // Away from every marker: the place flies back.
  MousePosition = {700, 50};
  Evt("242, 901, 910, 911, 912, 913, 914");
  EXPECT_EQ(M(5).words[7], 0);
  EXPECT_EQ(M(3).words[5], 0x300);
  EXPECT_EQ(M(2).words[3], -1);
  // A locked state (top byte set) points at nothing.
  MousePosition = {100, 280};
  Reg(901) = 0x1000000;
  Evt("242, 901, 910, 911, 912, 913, 914");
  EXPECT_EQ(M(4).words[7], 0);
}

TEST_F(EventMap, SavedMarkersOutOfRangeAreHarmless) {
  MapEvent(10, 1, 5);
  Evt("240");
  EvtMapMarkers[4].words[2] = 1000;  // character
  EvtMapMarkers[4].words[3] = -77;   // place
  EvtMapMarkers[4].words[9] = 99;    // frame
  EvtMapMarkers[2].words[3] = 5000;
  EvtMapMarkers[2].words[5] = 0x100;
  EvtMapMarkerCount = 400;
  for (int c = 0; c < 10; ++c) Frame(0x201, c);
  Reg(901) = 0;
  Evt("242, 901, 910, 911, 912, 913, 914");
  Evt("240");
  SUCCEED();
}

}  // namespace
