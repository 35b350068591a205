// The computer opponent on a tiny field: its choices, their order, the units
// put back, and the worker thread giving what the search gives.
#include <chrono>
#include <thread>

#include "battle/battle_fixture.h"

namespace {

class Opponent : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    InstallMap(FlatField(8, 8));
    Place(1, 1, 1, 0x100);
    Place(2, 4, 1, 0x200);
    BlowAndWait(0x400000);
    // The base blocks hold what the battle block shows, and the blow is a
    // known skill, so that the stat computation the search runs keeps both.
    for (int u : {1, 2}) {
      std::memcpy(slg::Block(Unit(u), 0), B4(u), sizeof(int32_t) * kStatBlockWords);
      if (u == 1) slg::Block(Unit(u), 0)[33] = 30;
      sys_->ComputeEffectiveStats(u, 2, 3, 0);
    }
    ASSERT_EQ(Unit(1).words[kUnitActions], 30);
    sys_->unitWork[1].w[67] = 10;  // weight of damage dealt
    sys_->currentUnit() = 1;
    sys_->selectedUnit() = 1;
  }
  struct Choice {
    int32_t slot, score, x, y, skill, target;
  };
  std::vector<Choice> Choices() {
    std::vector<Choice> out;
    const SlgUnitWork& w = sys_->unitWork[1];
    for (int i = 0; i < w.w[kWorkCandidateCount]; ++i) {
      const SlgActionRecord& r = sys_->actions[w.w[kWorkCandidates + i]];
      out.push_back({w.w[kWorkCandidates + i], r.w[kActScore], r.w[kActFrom], r.w[kActFrom + 1], r.w[kActSkill],
                     r.w[kActTargets]});
    }
    return out;
  }
  void ClearRecords() {
    std::memset(sys_->actions, 0, sizeof(sys_->actions));
    sys_->actionRing = 0;
  }
};

}  // namespace

TEST_F(Opponent, ChoosesTheBlowAndPutsEverythingBack) {
  std::vector<SlgUnit> before(sys_->units, sys_->units + 128);
  sys_->RunAiSearch();
  EXPECT_EQ(std::memcmp(before.data(), sys_->units, sizeof(sys_->units)), 0);
  const std::vector<Choice> c = Choices();
  ASSERT_FALSE(c.empty());
  // The only cell within reach next to the foe is (3, 1).
  EXPECT_EQ(c[0].skill, 30);
  EXPECT_EQ(c[0].x, 3);
  EXPECT_EQ(c[0].y, 1);
  EXPECT_EQ(c[0].target, 2);
  // 10 x 100 / 20 + 15 x 10 x 100 / 100, less 1 for leaving the start cell.
  EXPECT_EQ(c[0].score, 50 + 150 - 1);
  int blows = 0;
  for (size_t i = 0; i < c.size(); ++i) {
    blows += c[i].skill == 30;
    if (i) {
      ASSERT_TRUE(c[i - 1].score > c[i].score || (c[i - 1].score == c[i].score && c[i - 1].slot < c[i].slot)) << i;
    }
  }
  EXPECT_EQ(blows, 1);
  // One waiting candidate per reachable cell: the diamond of radius 3 cut by
  // the field's corner.
  EXPECT_EQ(static_cast<int>(c.size()) - blows, 16);
  // The maps are rebuilt for the unit where it stands.
  EXPECT_EQ(sys_->reach.cell[1][1][0], 4);
}

TEST_F(Opponent, UnaffordableSkillsLeaveTheWaitingMove) {
  Skill(30).w[95] = 99;  // more than the second pool holds
  sys_->RunAiSearch();
  for (const Choice& c : Choices()) EXPECT_EQ(c.skill, 301);
  EXPECT_EQ(Choices().size(), 16u);
}

TEST_F(Opponent, ProfilesMoveTowardAGoalOrLeaveScores) {
  sys_->RunAiSearch();
  const std::vector<Choice> plain = Choices();
  // Type 4 with no listed unit present changes nothing.
  ClearRecords();
  sys_->unitWork[1].w[1] = 4;
  sys_->unitWork[1].w[7] = 50;
  sys_->unitWork[1].w[8] = -1;
  RandomState = 0x12345678;
  sys_->RunAiSearch();
  const std::vector<Choice> listed = Choices();
  ASSERT_EQ(listed.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(listed[i].score, plain[i].score);
  // Type 2 walks toward (1, 4): the cells of the path gain, the steps stay.
  ClearRecords();
  SlgUnitWork& w = sys_->unitWork[1];
  w.w[1] = 2;
  w.w[3] = 1000;
  w.w[5] = 1;
  w.w[6] = 4;
  sys_->RunAiSearch();
  const std::vector<Choice> go = Choices();
  EXPECT_EQ(go[0].x, 1);
  EXPECT_GE(go[0].y, 2);
  EXPECT_GE(go[0].score, 999);
  ASSERT_EQ(sys_->stepCount, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(sys_->steps[i].code, 3);
}

// The worker searches its own copy: lines that change the units meanwhile
// run at once and stay; the candidates it hands over are the search's.
TEST_F(Opponent, TheWorkerGivesTheSameChoicesAndLeavesTheBattleRunning) {
  sys_->RunAiSearch();
  const std::vector<Choice> sync = Choices();
  ClearRecords();
  ASSERT_EQ(sys_->StartAiThread(), 1);
  // Let it go, then change the foe through script lines while it searches.
  sys_->PollAiThread();
  VmStatus = 0;
  GlobalRegisters[100] = 77;
  Ctrl("-1, 0x41, 2, 2, 4, 100, 6, 1");  // the foe's first pool
  Ctrl("-1, 0x1303, 2, 240, 48, 0");      // the foe steps to (5, 1)
  EXPECT_EQ(VmStatus & StatusWait, 0);
  const auto start = std::chrono::steady_clock::now();
  while (sys_->PollAiThread()) {
    ASSERT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(B4(2)[kStatPool1], 77);
  EXPECT_EQ(Unit(2).words[kUnitCellX], 5);
  const std::vector<Choice> threaded = Choices();
  ASSERT_EQ(threaded.size(), sync.size());
  for (size_t i = 0; i < sync.size(); ++i) {
    EXPECT_EQ(threaded[i].slot, sync[i].slot);
    EXPECT_EQ(threaded[i].score, sync[i].score);
    EXPECT_EQ(threaded[i].x, sync[i].x);
    EXPECT_EQ(threaded[i].y, sync[i].y);
  }
  // The maps handed over are those of the field as it now stands.
  EXPECT_EQ(sys_->reach.cell[1][1][0], 4);
}

TEST_F(Opponent, OnTheVirtualClockTheFirstPollEndsTheSearch) {
  sys_->RunAiSearch();
  const std::vector<Choice> sync = Choices();
  ClearRecords();
  host::SetVirtualClock(true);
  ASSERT_EQ(sys_->StartAiThread(), 1);
  const int first = sys_->PollAiThread();
  host::SetVirtualClock(false);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(sys_->aiRunning.load(), 0);
  const std::vector<Choice> headless = Choices();
  ASSERT_EQ(headless.size(), sync.size());
  for (size_t i = 0; i < sync.size(); ++i) EXPECT_EQ(headless[i].score, sync[i].score);
}

TEST_F(Opponent, AStoppedSearchHandsOverNothing) {
  std::vector<SlgUnit> before(sys_->units, sys_->units + 128);
  // Stopped before it is let go, and stopped while it runs.
  for (bool go : {false, true}) {
    ClearRecords();
    sys_->unitWork[1].w[kWorkCandidateCount] = 0;
    ASSERT_EQ(sys_->StartAiThread(), 1);
    if (go) sys_->aiGo.store(1), sys_->aiGo.notify_all();
    sys_->StopAiThread();
    EXPECT_EQ(std::memcmp(before.data(), sys_->units, sizeof(sys_->units)), 0);
    EXPECT_EQ(sys_->PollAiThread(), 0);
    EXPECT_EQ(sys_->unitWork[1].w[kWorkCandidateCount], 0);
    for (int i = 1; i < kActionSlots; ++i) ASSERT_EQ(sys_->actions[i].w[kActActor], 0) << i;
  }
  // A search whose turn has moved on when it ends leaves the battle as it is.
  ASSERT_EQ(sys_->StartAiThread(), 1);
  sys_->currentUnit() = -1;
  while (sys_->PollAiThread()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(sys_->unitWork[1].w[kWorkCandidateCount], 0);
  for (int i = 1; i < kActionSlots; ++i) ASSERT_EQ(sys_->actions[i].w[kActActor], 0) << i;
}
