#include <cstring>

#include "script/save/snapshot.h"
#include "textwin_fixture.h"

namespace {

TEST_F(TextWindowTest, TSetBindsAndResolvesMetrics) {
  DefaultTextSize = 6;
  world.files["Script\\_system.qvs"] =
      ":S\r\nTSet 100, 9, 1, 2, 3, 11, 4, 16\r\nTSet 101, -3, 0, 0, 0, -1, 0, 0\r\n"
      "TSet 100, 12, 0, 0, 0, 5, 0, 0\r\n:IDLE\r\nWait 1\r\nJump \"IDLE\"\r\n";
  ASSERT_TRUE(StartWith("_system.qvs"));
  ASSERT_EQ(RunTicks(1), 0);

  // The second TSet of cell 100 rebinds record 0; cell 101 took the next free one.
  const TextWindow& a = TextWindowTable[0];
  const TextWindow& b = TextWindowTable[1];
  EXPECT_EQ(a.boundCell, 100);
  EXPECT_EQ(b.boundCell, 101);
  EXPECT_EQ(TextWindowTable[2].boundCell, 0);
  EXPECT_EQ(a.curText.size, 12);
  EXPECT_EQ(a.curText.width, 24);
  EXPECT_EQ(a.curText.lineHeight, 24);
  EXPECT_EQ(a.curTextValues.glyph, 5);
  EXPECT_EQ(a.curTextValues.box, -1);
  EXPECT_EQ(a.layout[0], 0);  // rewritten by the second TSet
  // -3 is three rows above the default: row 9, 20 pixels.
  EXPECT_EQ(b.curText.size, 9);
  EXPECT_EQ(b.curText.height, 20);
  EXPECT_EQ(b.curText.pitch, 20);
}

TEST_F(TextWindowTest, BindKeepsStoredMetricsAndStopsWhenFull) {
  TextWindowTable[3].text = {0, 30, 0, 33, 0};
  TextWindowTable[3].penX = 77;
  for (int i = 0; i < 3; ++i) TextWindowTable[i].boundCell = 500 + i;
  EXPECT_EQ(BindTextWindow(7, 3, 0, 0, 0, 0, 0, 0), 3);
  const TextWindow& w = TextWindowTable[3];
  EXPECT_EQ(w.curText.width, 30);  // a stored width wins over the row
  EXPECT_EQ(w.curText.height, 10);
  EXPECT_EQ(w.curText.pitch, 33);
  EXPECT_EQ(w.penX, 77);  // the pen is not TSet's
  EXPECT_EQ(FontSlotForSizeRow(w.curText.size), 1);

  for (int i = 4; i < kTextWindowCount; ++i) TextWindowTable[i].boundCell = 600 + i;
  EXPECT_EQ(BindTextWindow(8, 3, 0, 0, 0, 0, 0, 0), -1);
  // Sizes beyond the table still give metrics from a real row.
  EXPECT_EQ(BindTextWindow(7, 40, 0, 0, 0, 0, 0, 0), 3);
  EXPECT_EQ(TextWindowTable[3].curText.height, 90);  // the last row
}

TEST_F(TextWindowTest, PalettesStartAsDocumented) {
  EXPECT_EQ(TextPalettes[0][0], 0xFF000000u);
  EXPECT_EQ(TextPalettes[0][15], 0xFFFFFFFFu);
  EXPECT_EQ(TextPalettes[0][18], 0u);
  EXPECT_EQ(TextPalettes[1][12], 0xFF882800u);
  EXPECT_EQ(TextPalettes[2][12], 0xFFFF90F0u);
  EXPECT_EQ(TextPalettes[3][12], 0xFF882800u);
  EXPECT_EQ(TextPalettes[5][17], 0xFF181818u);
  EXPECT_EQ(TextPalettes[6][12], 0xFFEC8C00u);
  EXPECT_EQ(PaletteColour(-1, true), 0xFFFFFFFFu);
  EXPECT_EQ(PaletteColour(-1, false), 0u);
  EXPECT_EQ(PaletteColour(300, true), 0u);
  EXPECT_EQ(SpeakerNameLayouts[1].textY, 40);
}

// Each row of the position table, with a world matrix that moves the origin
// to (0.5, 0.25) in clip space.
void HalfQuarter(int32_t, float w[16], float v[16], float p[16]) {
  for (float* m : {w, v, p}) {
    std::memset(m, 0, 16 * sizeof(float));
    m[0] = m[5] = m[10] = m[15] = 1;
  }
  w[12] = 0.5f;
  w[13] = 0.25f;
}

TEST_F(TextWindowTest, WindowsFollowTheirSprites) {
  CellMatricesHook = HalfQuarter;
  struct Case {
    uint32_t flags;
    float sx, sy;
  } cases[] = {
      {0x18000, 0.5f, 0.25f},
      {0x08000, 600.0f, 225.0f},
      {0x10000, 100 * 2.0f - 10 * 1.5f + 0.5f, 50 * 2.0f - 4 * 1.5f + 0.25f / 1.3333334f},
      {0x00000, 400 + (0.5f - 10 * 1.5f) * 400, 300 - (0.25f + 4 * 1.5f) * 300},
  };
  CellDrawParams* c = MakeSprite(40);
  BindTextWindow(40, 9, 0, 0, 0, -1, 0, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    c->flags = k.flags;
    c->x = 100;
    c->y = 50;
    c->positionScale = 2.0f;
    c->originX = 10;
    c->originY = 4;
    c->scaleX = c->scaleY = 1.5f;
    c->width = 64;
    c->height = 32;
    c->visibleCount = 1;
    FollowTextWindows();
    const TextGroup& g = renderer->groups[0];
    EXPECT_FLOAT_EQ(g.positionX, k.sx);
    EXPECT_FLOAT_EQ(g.positionY, k.sy);
    EXPECT_FLOAT_EQ(g.width, 96.0f);
    EXPECT_FLOAT_EQ(g.height, 48.0f);
    EXPECT_EQ(g.stateFlags & kGroupHidden, 0u);
  }
  EXPECT_EQ(TextWindowForSprite(c), 0);
  c->visibleCount = 0;
  FollowTextWindows();
  EXPECT_NE(renderer->groups[0].stateFlags & kGroupHidden, 0u);
  EXPECT_EQ(TextWindowForSprite(c), -1);
  // Unbound records and windows of missing sprites leave their groups alone.
  renderer->groups[1].positionX = 7;
  TextWindowTable[1].boundCell = 41;
  FollowTextWindows();
  EXPECT_EQ(renderer->groups[1].positionX, 7);
  EXPECT_EQ(TheScriptTickHooks.followTextWindows, FollowTextWindows);
}

}  // namespace

namespace {

TEST_F(TextWindowTest, SnapshotBlockKeepsTheWholeTable) {
  BindTextWindow(12, 9, 1, 2, 3, 4, 5, 6);
  TextWindowTable[31].penX = -9;
  std::memcpy(TextWindowTable[31].emphasisMark, "\x81\x45", 3);
  std::vector<uint32_t> snapshot(60000, 0);
  ASSERT_NE(SnapshotBlockHooks[SnapBlockTextWindows].capture, nullptr);
  SnapshotBlockHooks[SnapBlockTextWindows].capture(snapshot.data());
  std::vector<TextWindow> saved(TextWindowTable, TextWindowTable + kTextWindowCount);
  std::memset(TextWindowTable, 0x5A, sizeof TextWindowTable);
  CurrentTextWindow = &TextWindowTable[3];
  SnapshotBlockHooks[SnapBlockTextWindows].restore(snapshot.data());
  EXPECT_EQ(std::memcmp(saved.data(), TextWindowTable, sizeof TextWindowTable), 0);
  EXPECT_EQ(CurrentTextWindow, nullptr);
  EXPECT_EQ(snapshot[SnapTextWindows], 12u);  // the first word is window 0's cell
}

}  // namespace

namespace {

bool Field(TextWindowFieldView* v) {
  *v = {0.1f, 0.0f, 0.05f, 72, 36, 400, 240};
  return true;
}

TEST_F(TextWindowTest, BattleCellsFollowOnTheField) {
  // Camera target (60, 0, 30) in field units; grid 72 x 36 from (400, 240).
  struct Case {
    int32_t x, y, z;
    int32_t px, py;
  } cases[] = {
      {1000, 50, 200, 400 + 30 - 7, 240 + 15 + 3 - 3},
      {1000, 50, 1000, 400 + 30 + 53, 240 + 15 - 27 - 3},  // rounding toward minus infinity
      {-10, -25, 300, 400 - 46 - 0, 240 - 23 + 0 + 2},
  };
  TextWindowFieldView v;
  Field(&v);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.z);
    CellDrawParams c;
    SetCellDrawDefaults(&c);
    c.x = k.x;
    c.y = k.y;
    c.z = k.z;
    c.orderKey = 9;
    PlaceCellOnField(v, &c);
    EXPECT_EQ(c.x, k.px);
    EXPECT_EQ(c.y, k.py);
    EXPECT_EQ(c.z, 0);
    EXPECT_EQ(c.orderKey, 0);
    EXPECT_NE(c.flags & 0x10000, 0u);
  }
  // A negative target rounds away from zero.
  v = {-0.001f, 0, 0, 72, 36, 400, 240};
  CellDrawParams c;
  SetCellDrawDefaults(&c);
  PlaceCellOnField(v, &c);
  EXPECT_EQ(c.x, 400 + 0);  // X = 1: 36 / 48 rounds down to 0

  // Through the tick: the window sits where the copy lands; the cell keeps
  // its own record.
  CellDrawParams* cell = MakeSprite(45);
  cell->flags = 0x8;
  cell->x = 1000;
  cell->y = 50;
  cell->z = 200;
  cell->originX = 4;
  cell->visibleCount = 1;
  BindTextWindow(45, 9, 0, 0, 0, -1, 0, 0);
  TextWindowFieldViewSource = Field;
  FollowTextWindows();
  TextWindowFieldViewSource = nullptr;
  EXPECT_FLOAT_EQ(renderer->groups[0].positionX, 423 - 4);
  EXPECT_FLOAT_EQ(renderer->groups[0].positionY, 255);
  EXPECT_EQ(cell->x, 1000);
  EXPECT_EQ(cell->flags, 0x8u);
}

}  // namespace
