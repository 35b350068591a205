// Level stats, effective stats, the unit sub-commands and the small unit
// rules.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "battle/battle_fixture.h"

using Units = BattleTest;

namespace {

// Class 4 with breakpoints at levels 1, 10 and 20.
void ThreeBreakpoints(SlgSystem& s) {
  int32_t(*bp)[49] = s.growth[0][4];
  const int levels[3] = {1, 10, 20};
  const int attack[3] = {10, 100, 300};
  for (int i = 0; i < 3; ++i) {
    bp[i][0] = levels[i];
    bp[i][1] = 100;
    bp[i][5] = 10 * levels[i];
    bp[i][12] = attack[i];
    bp[i][17] = i + 1;
    bp[i][33] = 40 + i;
  }
  for (int l = 0; l < 128; ++l) s.levelExp[l] = 100 + l;
  s.learn[0][4][0][0] = 5;
  s.learn[0][4][0][1] = 60;
  s.learn[0][4][1][0] = -1;
  s.learn[0][4][1][1] = 61;
}

}  // namespace

TEST_F(Units, LevelStatsInterpolateAndClampAtTheBreakpoints) {
  ThreeBreakpoints(*sys_);
  struct Case {
    int level, used, attack, move, skill, learnt;
  } cases[] = {
      {5, 5, (5 * 10 + 4 * 100) / 9, 1, 40, 60},  // d = 4, e = 5, D = 9
      {25, 20, 300, 3, 42, 60},
      {0, 1, 10, 1, 40, 0},
      {10, 10, 100, 2, 41, 60},
  };
  for (const Case& c : cases) {
    std::memset(&sys_->rosterA[4], 0, sizeof(SlgUnit));
    EXPECT_EQ(sys_->ApplyLevelStats(0, 4, c.level), c.used) << c.level;
    const int32_t* b0 = slg::Block(sys_->rosterA[4], 0);
    EXPECT_EQ(b0[kStatLevel], c.used);
    EXPECT_EQ(b0[12], c.attack) << c.level;
    EXPECT_EQ(b0[17], c.move) << c.level;
    EXPECT_EQ(b0[33], c.skill) << c.level;
    EXPECT_EQ(b0[41], c.learnt) << c.level;
    EXPECT_EQ(b0[42], 0) << "a minimum level of -1 is never learnt";
    EXPECT_EQ(b0[kStatPool1], b0[kStatPool1Max]);
  }
  // Level 5's EXP need: (d x Q1 + e x P1) / D percent of the table entry.
  sys_->ApplyLevelStats(0, 4, 5);
  EXPECT_EQ(slg::Block(sys_->rosterA[4], 0)[kStatNextExp], 105);
  // Old known skills are merged back into free slots.
  slg::Block(sys_->rosterA[4], 0)[34] = 77;
  sys_->ApplyLevelStats(0, 4, 5);
  EXPECT_EQ(slg::Block(sys_->rosterA[4], 0)[34], 77);
  // A refused reference or a class without breakpoints gives 0.
  EXPECT_EQ(sys_->ApplyLevelStats(0, 17, 5), 0);
  EXPECT_EQ(sys_->ApplyLevelStats(0, 5, 5), 0);
  sys_->units[3].words[kUnitClass] = 17;
  EXPECT_EQ(sys_->ApplyLevelStats(2, 3, 5), 0);
}

TEST_F(Units, EquippedItemsPassivesAndModifiers) {
  SlgUnit& u = sys_->rosterA[1];
  int32_t* b0 = slg::Block(u, 0);
  b0[kStatPool1Max] = 200;
  b0[12] = 100;
  b0[kStatMovePoints] = 2;
  b0[23] = 100;
  // Bits 0 and 37 equip items 1 and 38; bit 159 names an id no record has.
  u.words[25] = 1;
  u.words[26] = 1 << 5;
  u.words[29] = static_cast<int32_t>(0x80000000u);
  for (int id : {1, 38}) {
    SlgItemDef& it = sys_->items[id];
    it.w[0] = id;
    for (int k = 116; k <= 136; ++k) it.w[k] = k >= 123 && k <= 126 ? 0 : 100;
  }
  sys_->items[1].w[116] = 150;  // first pool maximum +50 %
  sys_->items[38].w[118] = 50;  // attack halved
  sys_->items[38].w[124] = -5;  // movement stays at least 1
  sys_->items[38].w[138] = 20;  // grants a passive ability
  Skill(20).w[1] = 0x10;
  for (int k = 104; k <= 122; ++k) Skill(20).w[k] = k >= 109 && k <= 112 ? 0 : 100;
  Skill(20).w[100] = 0x40;
  Skill(20).w[113] = 100;
  // A pending modifier that runs out now, and one that stays.
  auto* mods = reinterpret_cast<SlgResultEntry*>(&u.words[kUnitModifiers]);
  mods[0] = {1, 16, 12, 1000, 3, 2};
  mods[1] = {1, 16, 12, 7, 0, 0};
  sys_->ComputeEffectiveStats(1, 0, 3, 1);
  const int32_t* b2 = slg::Block(u, 2);
  const int32_t* b4 = slg::B4(u);
  EXPECT_EQ(b2[kStatPool1Max], 300);
  EXPECT_EQ(b2[12], 50);
  EXPECT_EQ(b2[kStatMovePoints], 1);
  EXPECT_EQ(u.words[kUnitPassives], 20);
  EXPECT_EQ(u.words[kUnitPassives + 1], 0);
  EXPECT_EQ(b4[kStatFlagsA] & 0x40, 0x40);
  EXPECT_EQ(b4[12], 57) << "the ended modifier is not applied";
  EXPECT_EQ(mods[0].unit, 0);
  EXPECT_EQ(b4[kStatPool1], 300) << "roster pools are full";
}

TEST_F(Units, SkillListsTakeGrowthSkillsOnFirstComputation) {
  // A battle unit whose base block names two actions: they are listed after
  // one computation, sorted, each once.
  SlgUnit& u = Unit(5);
  u.words[kUnitFlags] = 1;
  slg::Block(u, 0)[33] = 31;
  slg::Block(u, 0)[34] = 30;
  slg::Block(u, 0)[41] = 31;
  Skill(30).w[1] = 0x1;
  Skill(31).w[1] = 0x1 | 0x8;
  sys_->ComputeEffectiveStats(5, 2, 3, 0);
  EXPECT_EQ(u.words[kUnitActions], 30);
  EXPECT_EQ(u.words[kUnitActions + 1], 1);
  EXPECT_EQ(u.words[kUnitActions + 2], 31);
  EXPECT_EQ(u.words[kUnitActions + 4], 0);
  EXPECT_EQ(u.words[kUnitGaugeSkills], 31);
}

TEST_F(Units, PoolsGaugeAndWaitOfABattleUnit) {
  int32_t* b = B4(7);
  b[kStatPool1Max] = 301;
  b[kStatLastWait] = 40;
  b[kStatPool3Max] = 10;
  struct Case {
    std::string args;
    int word, want;
  } cases[] = {
      {"0x10001, 50, 0, 0, 0, 0", kStatPool1, 151},
      {"0x1, 999, 0, 0, 0, 0", kStatPool1, 301},
      {"0x1, -4, 0, 0, 0, 0", kStatPool1, 0},
      {"0x40004, 0, 0, 50, 0, 0", kStatWait, 20},
      {"0x4, 0, 0, -5, 0, 0", kStatWait, 0},
      {"0x100010, 0, 0, 0, 25, 0", kStatGauge, 2500},
      {"0x10, 0, 0, 0, 20000, 0", kStatGauge, 10000},
      {"0x100, 0, 0, 0, 0, 12", 32, 10},
  };
  for (const Case& c : cases) {
    Ctrl("-1, 0x42, 7, " + c.args);
    EXPECT_EQ(b[c.word], c.want) << c.args;
  }
  EXPECT_EQ(b[kStatLastWait], b[kStatWait]);
}

TEST_F(Units, WordAndBlockCopiesCheckTheirRanges) {
  Unit(2).words[43] = 5;
  Ctrl("-1, 0x30, 2, 2, 100, 43, 1");
  EXPECT_EQ(Reg(100), 5);
  Ctrl("-1, 0x30, 2, 2, 100, 43, 2");  // past word 43
  Ctrl("-1, 0x30, 2, 128, 101, 0, 1");  // no such unit
  Ctrl("-1, 0x30, 3, 0, 101, 0, 1");    // no such kind
  Ctrl("-1, 0x30, 2, 2, 4049, 0, 2");   // past the registers
  EXPECT_EQ(Reg(101), 0);
  GlobalRegisters[200] = 9;
  Ctrl("-1, 0x41, 1, 16, 4, 200, 40, 1");
  EXPECT_EQ(slg::Block(sys_->rosterB[16], 4)[40], 9);
  Ctrl("-1, 0x52, 2, 9, 1, 16");
  EXPECT_EQ(slg::B4(Unit(9))[40], 9);
  // Texts are cut inside their fields; the last unit's text stays in it.
  Ctrl("-1, 0x32, 2, 127, \"" + std::string(60, 'a') + "\", \"" + std::string(300, 'b') + "\"");
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&Unit(127).words[kUnitText1])), 47u);
  EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&Unit(127).words[kUnitText2])), 255u);
  EXPECT_EQ(sys_->aiCopy[0].words[0], 0);
  // Work blocks.
  GlobalRegisters[300] = 4;
  Ctrl("-1, 0x61, 3, 2, 300, 31, 1");
  EXPECT_EQ(sys_->unitWork[3].w[96], 4);
  Ctrl("-1, 0x61, 3, 3, 300, 0, 1");
  EXPECT_EQ(sys_->unitWork[3].w[97], 0);
}

TEST_F(Units, SmallRules) {
  Place(1, 5, 5, 0x100);
  SlgSkillDef& k = Skill(40);
  k.w[95] = 50;
  EXPECT_TRUE(sys_->IsSkillUsable(Unit(1), 40));
  k.w[95] = 51;
  EXPECT_FALSE(sys_->IsSkillUsable(Unit(1), 40));
  k.w[95] = 0;
  B4(1)[kStatFlagsA] = 0x20000;
  EXPECT_FALSE(sys_->IsSkillUsable(Unit(1), 40));
  k.w[1] = 0x40;
  EXPECT_TRUE(sys_->IsSkillUsable(Unit(1), 40));
  k.w[1] = 0x80;
  EXPECT_FALSE(sys_->IsSkillUsable(Unit(1), 40));

  B4(1)[kStatGauge] = 9990;
  B4(1)[kStatGaugeRate] = 3;
  EXPECT_EQ(sys_->ComputeCappedGain(Unit(1), 10), 10);
  EXPECT_EQ(sys_->ComputeCappedGain(Unit(1), -1), 0);

  static int32_t map[64][64][2];
  std::memset(map, 0, sizeof(map));
  map[6][7][0] = static_cast<int32_t>(0x80000000u);
  EXPECT_EQ(sys_->IsFootprintOccupied(Unit(1), map), 0);
  B4(1)[kStatMovePoints] = 0;
  B4(1)[kStatLowStep] = 2;
  B4(1)[kStatHighStep] = 1;
  EXPECT_EQ(sys_->IsFootprintOccupied(Unit(1), map), 1);
  Unit(1).words[kUnitCellX] = 62;  // a footprint reaching past the edge
  EXPECT_EQ(sys_->IsFootprintOccupied(Unit(1), map), 0);
}

namespace {

// The thread checker's allocator clears what calloc hands out, so there the
// tables are resident from the start; the zero reads hold everywhere.
#if defined(__SANITIZE_THREAD__)
constexpr bool kCallocLeavesFreshPages = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kCallocLeavesFreshPages = false;
#else
constexpr bool kCallocLeavesFreshPages = true;
#endif
#else
constexpr bool kCallocLeavesFreshPages = true;
#endif

// The unit and action tables are most of the battle system's size: a fresh
// system reads them as zero, and they take memory only once written.
TEST(UnitTables, AFreshSystemReadsZeroAndTakesNoMemoryForThem) {
  const long page = sysconf(_SC_PAGESIZE);
  auto resident = [&](const void* p, size_t bytes) {
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + bytes) / page * page;
    std::vector<unsigned char> in((to - from) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(from), to - from, in.data()), 0);
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
  };
  for (int round = 0; round < 2; ++round) {
    auto sys = std::make_unique<SlgSystem>();
    if (kCallocLeavesFreshPages) {
      EXPECT_LE(resident(sys->actions, sizeof sys->actions), 2u);
      EXPECT_LE(resident(sys->aiSaved, sizeof sys->aiSaved), 2u);
    }
    for (const auto* table : {static_cast<const void*>(sys->units), static_cast<const void*>(sys->aiCopy),
                              static_cast<const void*>(sys->rosterA), static_cast<const void*>(sys->actions)}) {
      const auto* b = static_cast<const unsigned char*>(table);
      const size_t n = table == sys->actions ? sizeof sys->actions : table == sys->rosterA ? sizeof sys->rosterA
                                                                                           : sizeof sys->units;
      EXPECT_TRUE(std::all_of(b, b + n, [](unsigned char c) { return c == 0; }));
    }
    // Written once, a table is the memory of what was written.
    std::memset(sys->actions, 0x7F, sizeof sys->actions);
    EXPECT_GE(resident(sys->actions, sizeof sys->actions), sizeof sys->actions / page - 1);
  }
}

}  // namespace
