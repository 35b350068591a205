// The panel frame, the small panels, the stamped unit displays and the unit
// order strip.
#include "battle/panels_fixture.h"
#include "graphics/picture/picture.h"
#include "platform/d3d/d3d.h"
#include "support/bmp.h"
#include "support/test_device.h"

using namespace slg;
using PanelFrame = PanelTest;

TEST_F(PanelFrame, PhaseStepTakesPendingBitsAndSetsTheState) {
  struct Case {
    int32_t arg, status;
  } cases[] = {
      {3, 0x830001},        // state 3 with its script
      {0x10c, 0x70001},     // phase 12: rebuild only, the state stays
      {8, 0x470001},        // hide
      {9, 0x270001},        // show
  };
  for (const Case& c : cases) {
    Win(0x1d, 75) = 0x70001;
    Panel(0xf01d, c.arg);
    EXPECT_EQ(Win(0x1d, 75), c.status) << std::hex << c.arg;
  }
  // Pending bits above the low byte join the argument and are taken: the
  // experience box is placed though the argument asked for nothing.
  CellDrawParams* box = Cell(1231);
  Cell(1230);
  Win(0x1d, 74) = 0x8000 | 0x55;
  Panel(0xf01d, 12);
  EXPECT_EQ(Win(0x1d, 74), 0);
  EXPECT_EQ(box->x, 200);
  EXPECT_EQ(box->y, 80);
  EXPECT_EQ(LookupSpriteCell(1230)->x, 200);
  // Codes past window 0x2f do nothing.
  Win(0x30, 75) = 0x70001;
  Panel(0xf030, 3);
  EXPECT_EQ(Win(0x30, 75), 0x70001);
}

TEST_F(PanelFrame, MemberAndStatusInput) {
  Ctl(28, 3, 84) = 1;
  Ctl(28, 3, 82) = 6;
  Ctl(28, 3, 83) = 4;
  EXPECT_EQ(Panel(0xe01c, 0), 7);
  EXPECT_EQ(sys_->selectedMember, 4) << "the chosen member is selected";
  Ctl(28, 21, 84) = 1;  // the higher control wins
  EXPECT_EQ(Panel(0xe01c, 0), 11);
  Ctl(28, 22, 84) = 1;
  EXPECT_EQ(Panel(0xe01c, 0), 12);
  Ctl(28, 30, 84) = 2;
  EXPECT_EQ(Panel(0xe01c, 0), -1);

  // The same through a script line: the result lands in the register.
  Ctrl("100, 0xe01c");
  EXPECT_EQ(Reg(100), -1);
  Ctrl("101, 0xd01f, 21, 30, 1");
  EXPECT_EQ(Win(31, 78), 21);
  EXPECT_EQ(Win(31, 79), 30);

  Ctl(24, 30, 84) = 2;
  sys_->selectedMember = 0;
  EXPECT_EQ(Panel(0xe018, 0), 0);
  sys_->selectedMember = 3;
  EXPECT_EQ(Panel(0xe018, 0), -1);
}

TEST_F(PanelFrame, MemberPanelFixesTheSelectedMember) {
  GlobalRegisters[480] = 0x400000;
  for (int m : {0, 18}) {
    sys_->selectedMember = m;
    sys_->rosterA[1].words[kUnitFlags] = 1;
    Panel(0xf01c, 0xff);
    EXPECT_EQ(sys_->selectedMember, 1) << m;
  }
  // A member out of use gives way to the next in use, around 16.
  sys_->rosterA[1].words[kUnitFlags] = 0;
  sys_->rosterA[3].words[kUnitFlags] = 1;
  sys_->selectedMember = 15;
  Panel(0xf01c, 0xff);
  EXPECT_EQ(sys_->selectedMember, 3);
  // Nobody in use: it stays (and 17 does not loop for ever).
  sys_->rosterA[3].words[kUnitFlags] = 0;
  sys_->selectedMember = 17;
  Panel(0xf01c, 0xff);
  EXPECT_EQ(sys_->selectedMember, 17);
}

TEST_F(PanelFrame, SkillLabelCentresTheNameAndSitsAboveTheHead) {
  CellDrawParams* label = Cell(1232);
  CellDrawParams* shadow = Cell(1233);
  CellDrawParams* body = Cell(700);
  body->x = 300;
  body->y = 200;
  body->z = 5;
  body->positionScale = 0.5f;
  Place(4, 0, 0, 0x100);
  Unit(4).words[kUnitBodyCell] = 700;
  Unit(4).words[kUnitSkill] = 12;
  sys_->selectedUnit() = 4;
  std::memcpy(&Skill(12).w[5], "Fireball", 9);
  sys_->skills[12].w[95] = 5;
  BindBareSet(4, 7);
  Panel(0xf015, 0x81ff);
  // An 8-byte name with a cost: x = (140 - 137 / 2) / 2 = 36.
  const std::vector<TextRecord> withCost = {
      {1232, 0, 0, "\\e"},         {1232, 0, 0, "\\MS-1,6,18,20,17,20;"}, {1232, 36, 0, "Fireball"},
      {1232, 0, 0, "\\MS-1,6,10,10,10,10;"}, {1232, 140, 0, " MP"}, {1232, 140, 10, "  5"}};
  EXPECT_EQ(Texts, withCost);
  EXPECT_EQ(label->width, 156);
  EXPECT_EQ(label->originY, 71);
  EXPECT_EQ(shadow->x, 300);
  EXPECT_EQ(shadow->y, 270);
  EXPECT_EQ(label->z, 5);
  EXPECT_EQ(label->positionScale, 0.5f);
  // Without a cost the name centres over 156.
  Texts.clear();
  sys_->skills[12].w[95] = 0;
  Panel(0xf015, 0x1ff);
  ASSERT_EQ(Texts.size(), 3u);
  EXPECT_EQ(Texts[2].x, 44);
}

TEST_F(PanelFrame, ExperienceBoxShowsTheBattlePool) {
  Cell(1230);
  Cell(1231);
  sys_->battleExpPool = 1234;
  Panel(0xf01d, 0x1ff);
  ASSERT_EQ(Texts.size(), 3u);
  EXPECT_EQ(host::Cp932ToUtf8(Texts[2].text), "獲得経験ポイント：   1234pt");
  EXPECT_EQ(Texts[2].x, 68);
  EXPECT_EQ(Texts[2].y, 24);
}

TEST_F(PanelFrame, CommandBarPlacesAndLocksItsControls) {
  CellDrawParams* anchor = Cell(1210);
  anchor->x = 5;
  CellDrawParams* first = Cell(1220);
  CellDrawParams* fourth = Cell(1223);
  CellDrawParams* slot0 = Cell(1270);
  CellDrawParams* slot1 = Cell(1271);
  sys_->orderStrip[0][0] = 4;
  sys_->orderStrip[1][0] = 0;
  Unit(4).words[kUnitFlags] = 1;
  Unit(2).words[kUnitFlags] = 1;
  sys_->currentUnit() = 2;
  Ctl(30, 1, 74) = 0x10000020;
  Panel(0xf01e, 0x8000 | 0xff);
  EXPECT_EQ(anchor->x, 0);
  EXPECT_EQ(first->x, 600);
  EXPECT_EQ(fourth->x, 20);
  EXPECT_EQ(fourth->y, 72);
  EXPECT_EQ(slot1->x, 80);
  EXPECT_EQ(slot1->y, 480);
  EXPECT_EQ(Ctl(30, 1, 74), 0);
  EXPECT_EQ(Ctl(30, 4, 74), 0x10000020);
  EXPECT_EQ(Ctl(30, 10, 74), 0);           // strip entry 0 names a unit in use
  EXPECT_EQ(Ctl(30, 11, 74), 0x10000020);  // entry 1 names none
  // The acting unit with flag bit 2, or none: every unit slot is locked.
  for (int32_t cu : {2, -1}) {
    Unit(2).words[kUnitFlags] = 1 | 4;
    sys_->currentUnit() = cu;
    Ctl(30, 10, 74) = 0;
    Panel(0xf01e, 0x100 | 0xff);
    EXPECT_EQ(Ctl(30, 10, 74), 0x10000020) << cu;
  }
  (void)slot0;
}

// A status display's layout: the base at entry `base`, every other layout
// entry L at offset (L, 0) with step (10, 0).
class StatusDisplays : public PanelTest {
 protected:
  std::map<int, CellRect> Layouts(int base, std::initializer_list<int> entries) {
    std::map<int, CellRect> m;
    m[base] = {1000, 2000, 1, 1, 0, 0};
    for (int L : entries) m[L] = {L, 0, 1, 1, 10, 0};
    return m;
  }
};

TEST_F(StatusDisplays, UnitBoxCapsAndRanksAndBars) {
  auto m = Layouts(1, {80, 81, 82, 83, 84, 85, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97});
  m[31] = {2, 0, 50, 8, 40, 0};  // bar length 40 over a 50-wide picture
  m[33] = {3, 0, 50, 8, 40, 0};
  m[30] = {700, 30, 50, 8, 0, 0};
  m[32] = {700, 32, 50, 8, 0, 0};
  Table(302, m);
  Cell(1282, 302)->destSurface = 787;
  Cell(1281);
  sys_->selectedMember = 5;
  Place(5, 0, 0, 0x100);
  int32_t* b = B4(5);
  b[kStatPool1] = 1;
  b[kStatPool1Max] = 1000;
  b[kStatPool2] = 0;
  b[kStatPool2Max] = 10;
  b[12] = 1234;
  b[kStatMovePoints] = 12;
  b[kStatRates] = 25;
  b[kStatRates + 1] = 175;
  b[kStatRates + 2] = 24;
  Panel(0xf012, 0x1ff);

  // The entries stamped at one point of the box.
  auto at = [&](int x) {
    std::vector<int32_t> out;
    for (const StampRecord& s : Stamps)
      if (s.x == x && s.y == 2000) out.push_back(s.entry);
    return out;
  };
  // Bar: 1 of 1000 over 40 pixels fills 1 (rounded up); 0 fills none.
  int bars = 0;
  for (const StampRecord& s : Stamps) {
    if (s.entry == 30) {
      EXPECT_EQ(s.width, 50 - 40 + 1);
      EXPECT_EQ(s.srcX, 700 + 2 + 39);
      EXPECT_EQ(s.x, 1000 + 82 + 2);
      ++bars;
    }
    if (s.entry == 32) {
      EXPECT_EQ(s.width, 10);
      ++bars;
    }
  }
  EXPECT_EQ(bars, 2);
  // Stat 1234 shows 999; small value 12 shows 9.
  for (int x : {1093, 1103, 1113}) EXPECT_EQ(at(x), (std::vector<int32_t>{49})) << x;
  EXPECT_EQ(at(1089), (std::vector<int32_t>{49}));
  // Affinities 25, 175, 24: ranks 1, 4, 0 from picture 60.
  EXPECT_EQ(at(1097), (std::vector<int32_t>{61}));
  EXPECT_EQ(at(1107), (std::vector<int32_t>{64}));
  EXPECT_EQ(at(1117), (std::vector<int32_t>{60}));
  EXPECT_EQ(LookupSpriteCell(1282)->visibleCount, 0);
}

TEST_F(StatusDisplays, UnitBoxKeepsOutOfThePointersWay) {
  Table(302, {});
  Cell(1282, 302);
  CellDrawParams* box = Cell(1281);
  box->height = 100;
  sys_->selectedMember = 5;
  TheInput.mouseY = 100;
  Panel(0xf012, 0x80ff);
  EXPECT_EQ(box->y, 380);  // put at the bottom first
  TheInput.mouseY = 350;
  Panel(0xf012, 0x80ff);
  EXPECT_EQ(box->y, 100);
  TheInput.mouseY = 300;
  Panel(0xf012, 0x80ff);
  EXPECT_EQ(box->y, 100);
  TheInput.mouseY = 100;
  Panel(0xf012, 0x80ff);
  EXPECT_EQ(box->y, 380);
}

TEST_F(StatusDisplays, StatusSheetDashesAtTheLastLevel) {
  Table(303, Layouts(2, {3, 6, 9, 12, 15, 18, 21, 24, 27, 33, 36, 39, 42, 45, 48, 51, 54, 57, 60, 63, 66}));
  Cell(1310, 303);
  Cell(1311);
  sys_->selectedMember = 2;
  sys_->rosterA[2].words[kUnitFlags] = 1;
  for (int blk : {0, 4}) slg::Block(sys_->rosterA[2], blk)[kStatLevel] = 4;
  GlobalRegisters[480] = 0;
  sys_->levelExp[4] = 0;
  Panel(0xf018, 0x81ff);
  int dashes = 0;
  for (const StampRecord& s : Stamps) dashes += s.entry == 105;
  EXPECT_EQ(dashes, 10);
  EXPECT_EQ(Win(24, 77), -1);  // the place step described "no item pointed"
  // The pointed item: the first pointed control of window 24 (from 0), else
  // the two member-panel buttons.
  Ctl(24, 5, 84) = 0x10000000;
  Ctl(24, 9, 84) = 0x10000000;
  Panel(0xf018, 0x80ff);
  EXPECT_EQ(Win(24, 77), 4);
  Ctl(24, 5, 84) = Ctl(24, 9, 84) = 0;
  Ctl(28, 21, 84) = 0x10000000;
  GlobalRegisters[480] = 0x20000000;
  Panel(0xf018, 0x80ff);
  EXPECT_EQ(Win(24, 77), 170);
  Ctl(28, 21, 84) = 0;
  Ctl(28, 22, 84) = 0x10000000;
  Panel(0xf018, 0x80ff);
  EXPECT_EQ(Win(24, 77), 121);
  GlobalRegisters[480] = 0;
  // With a next level the EXP fields show digits.
  Stamps.clear();
  sys_->levelExp[4] = 100;
  for (int blk : {0, 4}) slg::Block(sys_->rosterA[2], blk)[kStatExp] = 30;
  Panel(0xf018, 0x1ff);
  dashes = 0;
  for (const StampRecord& s : Stamps) dashes += s.entry == 105;
  EXPECT_EQ(dashes, 0);
}

TEST_F(StatusDisplays, OrderStripSortsAndDrawsOnlyChanges) {
  Table(304, {{0, {0, 500, 1, 1, 0, 0}}});
  Cell(1282, 304);
  CellDrawParams* strip = Cell(1280);
  ASSERT_TRUE(NewSurfaceSlot(787));
  surfaces_.push_back(787);
  for (int i = 1; i <= 10; ++i) Place(i, i, 0, 0x100);
  auto order = [&] {
    std::vector<int32_t> o;
    for (auto& e : sys_->orderStrip) o.push_back(e[0]);
    return o;
  };
  const int32_t a[16] = {};
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(order(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(strip->y, 480);
  EXPECT_EQ(strip->visibleCount, 1);
  EXPECT_FALSE(Stamps.empty());
  // Unchanged: nothing drawn.
  Stamps.clear();
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_TRUE(Stamps.empty());
  // A unit leaving use drops to the end; a larger key comes first.
  Unit(3).words[kUnitFlags] = 0;
  B4(7)[kStatTurnKey] = 500;
  sys_->currentUnit() = 7;
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(order(), (std::vector<int32_t>{7, 1, 2, 4, 5, 6, 8, 9, 10, 3}));
  EXPECT_EQ(sys_->orderStrip[0][1], 13);
  EXPECT_EQ(sys_->orderStrip[9][1], 10);
  // Frozen: left alone.
  sys_->panelState[0] = 1;
  Unit(3).words[kUnitFlags] = 1;
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(sys_->orderStrip[9][0], 3);
  EXPECT_EQ(sys_->orderStrip[9][1], 10);
  // Without surface 787 the strip hides.
  FreeSurfaceSlot(787);
  sys_->ExecuteCommand(0x4200, a, nullptr, nullptr);
  EXPECT_EQ(strip->visibleCount, 0);
}

namespace {
std::string LoadedPortrait;
void NotePortrait(int32_t number, const char* path, int32_t, int32_t, uint32_t) {
  if (number == 784) LoadedPortrait = path;
}
}  // namespace

// The portrait's name carries the whole character number: character 257 is
// not "cs01_sts".
TEST_F(StatusDisplays, PortraitNamesCarryTheWholeCharacterNumber) {
  // Pictures load through a device.
  testsupport::TestDevice device;
  ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device));
  mkdir((root_ + "/Graph").c_str(), 0755);
  // A 1 × 1 24-bit BMP.
  const std::vector<uint8_t> bmp = testsupport::Bmp24(1, 1, [](int, int) { return 0u; });
  for (const char* name : {"cs01_sts.bmp", "cs257_sts.bmp"}) WriteFile(std::string("Graph/") + name, bmp);
  Table(303, Layouts(2, {3, 6, 9, 12, 15, 18, 21, 24, 27, 33, 36, 39, 42, 45, 48, 51, 54, 57, 60, 63, 66}));
  Cell(1310, 303);
  Cell(1311);
  PictureLoadedHook = NotePortrait;
  struct Case {
    int32_t character;
    const char* file;  // the picture's name without its extension, "" none
  };
  for (const Case& c : {Case{1, "cs01_sts"}, Case{257, "cs257_sts"}, Case{-1, ""}, Case{INT32_MIN, ""}}) {
    LoadedPortrait.clear();
    FreeSurfaceSlot(784);
    sys_->selectedMember = 2;
    sys_->rosterA[2].words[kUnitFlags] = 1;
    sys_->rosterA[2].words[kUnitClass] = c.character;
    GlobalRegisters[480] = 0x800000;
    Panel(0xf018, 0x1ff);
    std::string got = LoadedPortrait.substr(LoadedPortrait.find_last_of("/\\") + 1);
    got = got.substr(0, got.find('.'));
    EXPECT_EQ(got, c.file) << c.character;
  }
  PictureLoadedHook = nullptr;
  GlobalRegisters[480] = 0;
  FreeSurfaceSlot(784);
  testsupport::CloseTestDevice(&device);
}
