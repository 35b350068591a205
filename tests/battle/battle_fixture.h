// A battle object in a box: the script engine with an in-memory folder for
// SlgCtrl lines, a scratch game folder for map files, and small builders for
// maps, skills and units.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "battle/battle.h"
#include "battle/field/field.h"
#include "battle/rules/rules.h"
#include "platform/host/host.h"
#include "script/support/script_fixture.h"
#include "script/vm/vm.h"
#include "core/core.h"

struct MapCellSpec {
  int x, y;  // cell
  int height = 0;
  int32_t attributes = 0;
};

// A map file image with one record per cell description, positions given in thirds.
inline std::vector<uint8_t> BuildMapImage(const std::vector<MapCellSpec>& cells, int32_t poolWords = 2) {
  std::vector<uint8_t> out(8 + 124 * cells.size() + 2 * size_t(poolWords), 0);
  auto put32 = [&](size_t at, int32_t v) { std::memcpy(&out[at], &v, 4); };
  auto put16 = [&](size_t at, int16_t v) { std::memcpy(&out[at], &v, 2); };
  put32(0, static_cast<int32_t>(cells.size()));
  put32(4, poolWords);
  for (size_t i = 0; i < cells.size(); ++i) {
    const size_t r = 8 + 124 * i;
    put16(r, static_cast<int16_t>(cells[i].x * 3 + 1));
    put16(r + 2, static_cast<int16_t>(cells[i].y * 3 + 1));
    put16(r + 6, static_cast<int16_t>(cells[i].height));
    put32(r + 8, cells[i].attributes);
  }
  return out;
}

// A flat open field of w × h cells at height 0 from (0, 0).
inline std::vector<MapCellSpec> FlatField(int w, int h) {
  std::vector<MapCellSpec> cells;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) cells.push_back({x, y, 0, 0});
  return cells;
}

class BattleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world_);
    sys_ = std::make_unique<SlgSystem>();
    SlgSystemInstance = sys_.get();
    RandomState = 0x12345678;
    char tmpl[] = "/tmp/zv-battle-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    mkdir((root_ + "/Dat").c_str(), 0755);
    host::SetGameFolder(root_);
    host::ClearPathCache();
  }
  void TearDown() override {
    sys_->FinalCleanup();
    SlgSystemInstance = nullptr;
    sys_.reset();
    TearDownScriptEngine();
    std::string cmd = "rm -rf '" + root_ + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }

  // Runs "SlgCtrl <args>" through the command handler.
  void Ctrl(const std::string& args) { CmdSlgCtrl(args.c_str()); }
  int32_t Reg(int n) const { return GlobalRegisters[n]; }

  void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
    std::ofstream f(root_ + "/" + rel, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    host::ClearPathCache();
  }
  void WriteText(const std::string& rel, const std::string& text) {
    WriteFile(rel, std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Loads a map straight into the grids (no file).
  void InstallMap(const std::vector<MapCellSpec>& cells) {
    image_ = BuildMapImage(cells);
    SlgMapParse p{};
    const char* why = nullptr;
    ASSERT_TRUE(ParseSlgMapFile(image_.data(), image_.size(), &p, &why)) << why;
    sys_->InstallMap(p);
  }

  SlgUnit& Unit(int i) { return sys_->units[i]; }
  int32_t* B4(int i) { return slg::B4(sys_->units[i]); }
  // A present battle unit on side `side` (0x100 or 0x200) at (x, y).
  void Place(int i, int x, int y, int side, int move = 3) {
    SlgUnit& u = sys_->units[i];
    u.words[kUnitFlags] = 1 | side;
    u.words[kUnitCellX] = x;
    u.words[kUnitCellY] = y;
    u.words[kUnitHeight] = 0;
    int32_t* b = slg::B4(u);
    b[kStatMovePoints] = move;
    b[kStatLowStep] = -1;
    b[kStatHighStep] = 1;
    b[kStatLevel] = 1;
    b[kStatPool1Max] = b[kStatPool1] = 100;
    b[kStatPool2Max] = b[kStatPool2] = 50;
    for (int k = 12; k <= 16; ++k) b[k] = 100;
    for (int k = 23; k <= 30; ++k) b[k] = 100;
  }
  // A sprite set of one bare picture in the cache, bound to unit i as a
  // binding leaves it (its texture, which needs a device, not loaded).
  SlgSpriteSet& BindBareSet(int i, int32_t headHeight = 0) {
    static const CellRect picture[1] = {{0, 0, 8, 8, 4, 4}};
    SlgSpriteSet* s = NewSpriteSet(900 + i, 0, "none.bmp", picture, 1, 0, 0.0f, 1.0f, headHeight);
    const int slot = sys_->StoreSpriteSet(s);
    EXPECT_GE(slot, 0);
    s->useCount = 1;
    sys_->units[i].words[kUnitSpriteSet] = slot + 1;
    return *s;
  }
  // A skill record whose stat percentages keep every stat (100).
  SlgSkillDef& Skill(int id) {
    SlgSkillDef& k = sys_->skills[id];
    if (k.w[0] != id)
      for (int w = 104; w <= 122; ++w) k.w[w] = w >= 109 && w <= 112 ? 0 : 100;
    k.w[0] = id;
    return k;
  }

  // A blow at the next cell against hostile units (`targets`: the area's
  // target bits), and skill 301, staying in place aimed at itself.
  void BlowAndWait(int32_t targets) {
    SlgSkillDef& k = Skill(30);
    k.w[1] = 0x1;
    k.w[85] = 0x1;
    k.w[86] = k.w[87] = 1;
    k.w[88] = -1;
    k.w[89] = 1;
    k.w[90] = 0x40 | targets;
    k.w[93] = -1;
    k.w[94] = 1;
    k.w[124] = 1;
    k.w[125] = 10;
    SlgSkillDef& wait = Skill(301);
    wait.w[85] = 0x80;
    wait.w[90] = 0x40 | 0x80000;
    wait.w[124] = 0;
  }

  ScriptTestWorld world_;
  std::unique_ptr<SlgSystem> sys_;
  std::string root_;
  std::vector<uint8_t> image_;
};
