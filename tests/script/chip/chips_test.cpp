// Particle chips: slots and groups, spawning, bounds, the depth fade, the
// commands and the snapshot's emitter.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/chips/chips.h"
#include "graphics/placement/placement.h"
#include "platform/d3dx/d3dx.h"
#include "script/chip/chip.h"
#include "script/save/snapshot.h"
#include "script/support/script_fixture.h"

namespace {

class Chips : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    ResetChips();
    InstallChips();
    // Identity camera: a particle's depth is its z / 256.
    d3dx::D3DXMatrixIdentity(&CameraView);
    d3dx::D3DXMatrixIdentity(&CameraProjection);
  }
  void TearDown() override {
    ResetChips();
    TearDownScriptEngine();
  }
  // A sprite emitter over cells 100..109, one cell a particle, spawning
  // `perSpawn` each step at the origin.
  int32_t Emitter(int perSpawn = 1) {
    CmdChipAlloc("500, 0, 100, 1, 110, 0, 65536");
    const int32_t e = GlobalRegisters[500];
    int32_t* w = ChipSlotTable[e].w;
    w[5] = perSpawn;
    for (int i = 33; i <= 38; ++i) w[i] = 0;  // spawn at the origin
    w[57] = 0;
    w[49] = 0;
    w[55] = 0;
    w[62] = 0;
    w[64] = 0;
    return e;
  }
  std::vector<int32_t> Particles(int32_t e) {
    std::vector<int32_t> out;
    for (int i = 1; i < kChipSlotCount; ++i)
      if (ChipSlotTable[i].w[1] == e && i != e) out.push_back(i);
    return out;
  }
  ScriptTestWorld world;
};

TEST_F(Chips, AnEmitterWithIntervalOneSpawnsEveryStep) {
  const int32_t e = Emitter();
  ASSERT_GT(e, 0);
  EXPECT_EQ(ChipSlotTable[e].w[6], 250);  // the sprite preset
  for (int step = 1; step <= 3; ++step) {
    UpdateChips();
    EXPECT_EQ(Particles(e).size(), static_cast<size_t>(step));
  }
  const int32_t p = Particles(e)[0];
  EXPECT_EQ(ChipSlotTable[p].w[10], 100);
  ASSERT_NE(LookupSpriteCell(100), nullptr);
  EXPECT_EQ(LookupSpriteCell(100)->blendMode, 2);
}

TEST_F(Chips, FreeingAnEmitterFreesItsParticlesAndZeroFreesAll) {
  const int32_t e = Emitter(2);
  UpdateChips();
  ASSERT_EQ(Particles(e).size(), 2u);
  const int32_t other = Emitter();
  UpdateChips();
  EXPECT_EQ(FreeChip(e), 1);
  EXPECT_TRUE(Particles(e).empty());
  EXPECT_EQ(ChipSlotTable[e].w[0], 0);
  EXPECT_EQ(LookupSpriteCell(100), nullptr);  // the particles' cells went with them
  EXPECT_FALSE(Particles(other).empty());
  EXPECT_EQ(FreeChip(0), 1);
  EXPECT_EQ(FreeChip(0), 0);
  EXPECT_EQ(ChipFreeHint, 1);
  EXPECT_EQ(FreeChip(4097), 0);
}

TEST_F(Chips, ParticlesLiveInsideTheirBoundsFaceIncluded) {
  const int32_t e = Emitter();
  int32_t* w = ChipSlotTable[e].w;
  w[29] = 0;  // y max on the spawn point: a particle there is on the face
  UpdateChips();
  const int32_t p = Particles(e)[0];
  UpdateChips();  // moves by nothing: still on the face
  EXPECT_EQ(ChipSlotTable[p].w[0], p);
  ChipSlotTable[p].w[57] = 1;  // now it leaves by y
  UpdateChips();
  EXPECT_EQ(ChipSlotTable[p].w[0], 0);  // freed, its slot not taken again yet
}

TEST_F(Chips, DepthFadesTheBlendAmount) {
  const int32_t e = Emitter();
  UpdateChips();
  const int32_t p = Particles(e)[0];
  struct Case {
    int32_t z;  // 1/256 units: depth z / 256 in 16.16 is z * 256
    int32_t blend;
    int32_t visible;
  };
  const Case cases[] = {{192, 255, 1}, {224, 127, 1}, {100, 255, 1}, {300, 255, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    ChipSlotTable[p].w[43 + 2] = c.z;
    ChipSlotTable[p].w[26 + 5] = 1 << 20;
    UpdateChips();
    CellDrawParams* cell = LookupSpriteCell(ChipSlotTable[p].w[10]);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->blendAmount, c.blend);
    EXPECT_EQ(cell->visibleCount, c.visible);
  }
}

TEST_F(Chips, CommandsAllocateSetAndRefuseBadSlots) {
  CmdChipAlloc("501, 3, 1, 1, 2, 0, 0");  // kind 3: a slot without a preset
  const int32_t n = GlobalRegisters[501];
  ASSERT_GT(n, 0);
  EXPECT_EQ(ChipSlotTable[n].w[6], 0);
  EXPECT_EQ(ChipSlotTable[n].w[10], -1);
  CmdChipPrm((std::to_string(n) + ", 6, 40, 0").c_str());
  CmdChipPrm((std::to_string(n) + ", 6, 2, 16").c_str());
  EXPECT_EQ(ChipSlotTable[n].w[6], 42);
  CmdChipPrm((std::to_string(n) + ", 6, 0, 19").c_str());  // a zero divisor gives 0
  EXPECT_EQ(ChipSlotTable[n].w[6], 0);
  CmdChipPrm((std::to_string(n) + ", 102, 7, 0").c_str());
  CmdChipPrm("4000, 6, 7, 0");  // not in use
  EXPECT_EQ(ChipSlotTable[4000].w[6], 0);
  CmdChipDel(std::to_string(n).c_str());
  EXPECT_EQ(ChipSlotTable[n].w[0], 0);
}

TEST_F(Chips, CellRangesThatCannotGiveACellEndTheSearch) {
  const int32_t e = Emitter();
  ChipSlotTable[e].w[12] = 0;  // no step: the search must still end
  ASSERT_NE(AllocSpriteObject(100), nullptr);
  EXPECT_EQ(AllocChipCell(e), -1);
  ChipSlotTable[e].w[12] = 1;
  ChipSlotTable[e].w[13] = 101;
  EXPECT_EQ(AllocChipCell(e), -1);  // the one cell of the range is taken
}

TEST_F(Chips, TheSnapshotKeepsTheFirstEmitterAndWarmsItUp) {
  const int32_t e = Emitter();
  ChipSlotTable[e].w[6] = 3;
  std::vector<uint32_t> snap(kPageSnapshotWords, 0);
  SnapshotBlockHooks[SnapBlockChip].capture(snap.data());
  EXPECT_EQ(static_cast<int32_t>(snap[SnapChip + 1]), e);
  EXPECT_TRUE(SnapshotBlockHooks[SnapBlockChip].validate(snap.data()));
  SnapshotBlockHooks[SnapBlockChip].release();
  EXPECT_EQ(ChipSlotTable[e].w[0], 0);
  SnapshotBlockHooks[SnapBlockChip].restore(snap.data());
  EXPECT_EQ(ChipSlotTable[1].w[1], 1);
  EXPECT_EQ(Particles(1).size(), 3u);  // three warm-up steps
  snap[SnapChip + 6] = 0x7FFFFFFF;  // a warm-up that would never end
  EXPECT_FALSE(SnapshotBlockHooks[SnapBlockChip].validate(snap.data()));
}

}  // namespace
