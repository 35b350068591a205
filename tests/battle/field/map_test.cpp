// Map files, map definitions and the battle start and end around them.
#include "battle/battle_fixture.h"
#include "graphics/graphics.h"

using Maps = BattleTest;

namespace {

// Builds one 124-byte map record in the machine's own byte order: x at byte 0, y at 2, h at 6 and
// the attribute at 8. Everything else, bytes 4 and 5 included, stays zero. x and y are in thirds
// of a cell, so cell (10, 20) can be written as (31, 61).
std::vector<uint8_t> RawRecord(int16_t x, int16_t y, int16_t h, int32_t attr) {
  std::vector<uint8_t> r(124, 0);
  std::memcpy(&r[0], &x, 2);
  std::memcpy(&r[2], &y, 2);
  std::memcpy(&r[6], &h, 2);
  std::memcpy(&r[8], &attr, 4);
  return r;
}

// Joins an 8-byte header (record count, pool count), the records and two zero bytes per pool
// entry. The pool count must not be negative here, because it is cast to size_t for the resize; a
// bad header is made by patching the finished bytes instead.
std::vector<uint8_t> FileOf(const std::vector<std::vector<uint8_t>>& records, int32_t pool) {
  std::vector<uint8_t> out(8, 0);
  const int32_t n = static_cast<int32_t>(records.size());
  std::memcpy(&out[0], &n, 4);
  std::memcpy(&out[4], &pool, 4);
  for (const auto& r : records) out.insert(out.end(), r.begin(), r.end());
  out.resize(out.size() + 2 * size_t(pool), 0);
  return out;
}

}  // namespace

TEST_F(Maps, RecordsBecomeLayersBoundsAndDrawOrder) {
  // Positions in thirds round toward zero: (5, -1) is cell (1, 0).
  const auto file = FileOf({RawRecord(5, -1, 0, 0x7FF00123), RawRecord(31, 61, 0, 0), RawRecord(31, 61, 4, 0),
                            RawRecord(31, 61, 2, 0), RawRecord(36, 63, -3, 0)},
                           3);
  SlgMapParse p{};
  const char* why = nullptr;
  ASSERT_TRUE(ParseSlgMapFile(file.data(), file.size(), &p, &why)) << why;
  sys_->InstallMap(p);
  EXPECT_EQ(sys_->layerCount[0][1], 1);
  EXPECT_EQ(sys_->cellAttr[0][1][0], 0x00123) << "bits 20..31 are cleared";
  // Grids are indexed [y][x]. Three records share (31, 61), and 31 / 3 = 10, 61 / 3 = 20, so they
  // stack in cell (10, 20). Their layers keep file order and are not sorted by height: 0, 4, 2.
  EXPECT_EQ(sys_->layerCount[20][10], 3);
  EXPECT_EQ(sys_->cellHeight[20][10][1], 4);
  EXPECT_EQ(sys_->cellHeight[20][10][2], 2);
  // The two lookups are inverse: record 3 sits in layer 2 of its cell, and that layer names record
  // 3.
  EXPECT_EQ(sys_->recordLayers[3], 2);
  EXPECT_EQ(sys_->cellRecordGrid[20][10][2], 3);
  EXPECT_EQ(sys_->cellHeight[21][12][0], -3);
  // The smallest and largest cell x in use, from the cells at x = 1, 10 and 12.
  EXPECT_EQ(sys_->mapBounds[0], 1);
  EXPECT_EQ(sys_->mapBounds[1], 12);

  // Records only at (10, 20) and (12, 21): w = 3, h = 2, 20 entries.
  InstallMap({{10, 20}, {12, 21}});
  EXPECT_EQ(sys_->iso.minX, 10);
  EXPECT_EQ(sys_->iso.width, 3);
  EXPECT_EQ(sys_->iso.height, 2);
  // The order covers the bounds plus a border of one cell on each side: (3 + 2) * (2 + 2) = 20
  // entries, x from 9 to 13 and y from 19 to 22.
  ASSERT_EQ(sys_->drawOrderCount, 20);
  // Pairs are x, y, sorted by x + y and then by smaller x: the sums here are 28, 29, 29, 30, 30,
  // 30.
  const int32_t want[6][2] = {{9, 19}, {9, 20}, {10, 19}, {9, 21}, {10, 20}, {11, 19}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(sys_->drawOrder[i][0], want[i][0]) << i;
    EXPECT_EQ(sys_->drawOrder[i][1], want[i][1]) << i;
  }
  EXPECT_EQ(sys_->drawOrder[19][0], 13);
  EXPECT_EQ(sys_->drawOrder[19][1], 22);
}

TEST_F(Maps, BrokenFilesAreRefusedWhole) {
  const auto good = FileOf({RawRecord(0, 0, 0, 0)}, 1);
  // Patching the header of a valid file leaves the count as the only thing wrong with it.
  std::vector<uint8_t> huge = good;
  const int32_t n = 0x7FFFFFFF;
  std::memcpy(&huge[0], &n, 4);
  std::vector<uint8_t> negativePool = good;
  const int32_t m = -1;
  std::memcpy(&negativePool[4], &m, 4);
  struct Case {
    const char* name;
    // The cell cases sit just past the limits: -3 / 3 = -1, while -1 and -2 would still round to
    // cell 0, and 192 / 3 = 64. The five records of the last case all round to cell (0, 0), one
    // more than a cell can hold.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header only, no records", FileOf({}, 0)},
      {"huge count", huge},
      {"negative pool", negativePool},
      {"short pool", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"cell x below 0", FileOf({RawRecord(-3, 0, 0, 0)}, 0)},
      {"cell y past 63", FileOf({RawRecord(0, 192, 0, 0)}, 0)},
      {"five layers", FileOf({RawRecord(0, 0, 0, 0), RawRecord(1, 0, 1, 0), RawRecord(2, 0, 2, 0),
                              RawRecord(0, 1, 3, 0), RawRecord(0, 2, 4, 0)},
                             0)},
  };
  for (const Case& c : cases) {
    SlgMapParse p{};
    const char* why = nullptr;
    EXPECT_FALSE(ParseSlgMapFile(c.bytes.data(), c.bytes.size(), &p, &why)) << c.name;
    EXPECT_NE(why, nullptr) << c.name;
  }
  // Through the loader: the previous map is unloaded and nothing is loaded.
  WriteFile("Dat/ok.map", good);
  WriteFile("Dat/bad.map", FileOf({RawRecord(0, 200, 0, 0)}, 0));
  // A good map goes in first, so the empty name and the zero layer count below prove that the
  // failed load removed it.
  EXPECT_EQ(sys_->LoadMap("ok.map", ""), 1);
  EXPECT_STREQ(sys_->mapFileName, "ok.map");
  // Static, so the lambda can count without a capture; set to zero again in case the test runs
  // twice in one process.
  static int boxes = 0;
  boxes = 0;
  host::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return ++boxes, 1; });
  EXPECT_EQ(sys_->LoadMap("bad.map", ""), 0);
  EXPECT_STREQ(sys_->mapFileName, "");
  EXPECT_EQ(sys_->layerCount[0][0], 0);
  EXPECT_EQ(sys_->LoadMap("missing.map", ""), 0);
  host::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(boxes, 0) << "no box stops the battle for a map it cannot use";
}

TEST_F(Maps, DefinitionLines) {
  WriteFile("Dat/m.map", FileOf({RawRecord(0, 0, 0, 0)}, 0));
  // On an object line the first number is the index and the rest fill the fields in the order 0 to
  // 14, 18 to 23, 15 to 17, 24 to 28, 30 to 37. Field 29 has no number on the line.
  WriteText("Dat/m.txt",
            "  \t\\obj(3, 32, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14,"
            " 18, 19, 20, 99, 22, 23, 15, 16, -40, 24, 25, 26, 27, 28, 30, 31, 32, 33, 34, 35, 36, 37)\r\n"
            "// \\Surf(0, 300, \"hidden.png\")\r\n"
            "\\SURF(1, 301, \"field.png\")\r\n"
            "\\Surf(2, 1001, \"backbuffer.png\")\r\n"
            "\\Surf(16, 302, \"outside.png\")\r\n"
            "\\Obj(1024, 1)\r\n"
            "something else\r\n"
            "\\Obj(4, 32,");  // ends without a newline or NUL
  sys_->mapObjects[9].f[0] = 5;  // cleared by the definition load
  // The load succeeds although some lines are commented out, unknown, out of range or cut short.
  EXPECT_EQ(sys_->LoadMap("m.map", "m.txt"), 1);
  const SlgMapObject& o = sys_->mapObjects[3];
  EXPECT_EQ(o.f[0], 32);
  EXPECT_EQ(o.f[2], 2);
  EXPECT_EQ(o.f[14], 14);
  EXPECT_EQ(o.f[18], 18);
  EXPECT_EQ(o.f[17], -40);
  // -40 / 16 is -2.5, which integer division cuts to -2.
  EXPECT_EQ(o.f[21], -2) << "field 21 is field 17 / 16, not the line's 99";
  EXPECT_EQ(o.f[24], 24);
  EXPECT_EQ(o.f[37], 37);
  // Field 29 is an integer word holding the bits of a float, so it is copied out rather than
  // converted.
  float scale;
  std::memcpy(&scale, &o.f[29], 4);
  EXPECT_EQ(scale, 1.0f);
  EXPECT_EQ(sys_->mapObjects[9].f[0], 0);
  // The unfinished last line still stores the number read before the text ran out.
  EXPECT_EQ(sys_->mapObjects[4].f[0], 32);
  EXPECT_STREQ(sys_->mapSurfaces[0].name, "");
  EXPECT_STREQ(sys_->mapSurfaces[1].name, "field.png");
  EXPECT_EQ(sys_->mapSurfaces[1].surface, 301);
  EXPECT_STREQ(sys_->mapSurfaces[2].name, "") << "surfaces outside the battle's band are refused";
  EXPECT_EQ(sys_->fieldRedraw, 1);
  EXPECT_STREQ(sys_->mapDefinitionName, "m.txt");
  // The unload forgets the map and every surface entry.
  sys_->UnloadMap();
  EXPECT_STREQ(sys_->mapSurfaces[1].name, "");
  EXPECT_EQ(sys_->fieldRedraw, 0);
  EXPECT_EQ(sys_->mapObjects[3].f[0], 32) << "objects stay until the next load";
}

TEST_F(Maps, BattleStartAndEnd) {
  WriteFile("Dat/f.map", BuildMapImage(FlatField(4, 4)));
  Place(5, 1, 1, 0x100);
  // Stale values, so the zeros checked after the start command can only come from its reset.
  sys_->turnWord = 99;
  sys_->stateFlags = 3;
  Ctrl("-1, 0x0");
  Ctrl("-1, 0x1200, \"f.map\", 3, 2, \"\"");
  EXPECT_STREQ(sys_->mapFileName, "f.map");
  EXPECT_EQ(Unit(5).words[kUnitFlags], 0);
  EXPECT_EQ(sys_->turnWord, 0u);
  EXPECT_EQ(sys_->stateFlags, 0);
  EXPECT_EQ(sys_->currentUnit(), -1);
  EXPECT_EQ(sys_->selectedUnit(), -1);
  // The turn markers: the banner, and the number showing the turn.
  ASSERT_NE(SpriteObjectTable[kTurnBannerCell], nullptr);
  EXPECT_EQ(SpriteObjectTable[kTurnBannerCell]->draw.orderKey, 95);
  SpriteObject* number = SpriteObjectTable[kTurnNumberCell];
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->draw.effect, 30);
  EXPECT_EQ(OperateEffectParam(number->draw.effectSlot, 6, 0, 255), 22);
  // The new turn number, 5, is checked in the effect's parameter 7 after command 0x4200 has run.
  Ctrl("-1, 0x1500, 2, 0, 0, 5");
  Ctrl("-1, 0x4200");
  EXPECT_EQ(OperateEffectParam(number->draw.effectSlot, 7, 0, 255), 5);
  EXPECT_EQ(number->draw.visibleCount, 1);
  // With this bit given to 0x1211, the next 0x4200 hides both the number and the banner.
  Ctrl("-1, 0x1211, 0x400000");
  Ctrl("-1, 0x4200");
  EXPECT_EQ(number->draw.visibleCount, 0);
  EXPECT_EQ(SpriteObjectTable[kTurnBannerCell]->draw.visibleCount, 0);
  // An object unrelated to the turn markers, to show that ending the battle also frees cells like
  // this one.
  ASSERT_NE(AllocSpriteObject(350), nullptr);
  Ctrl("-1, 0x12ff");
  EXPECT_EQ(SpriteObjectTable[350], nullptr);
  EXPECT_EQ(sys_->active, 0);
  EXPECT_STREQ(sys_->mapFileName, "");
}
