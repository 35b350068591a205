// Action effects: the handlers' entries, experience, immunities, the
// application of entries and the ring of action slots.
#include "battle/battle_fixture.h"

namespace {

class Effects : public BattleTest {
 protected:
  void SetUp() override {
    BattleTest::SetUp();
    Place(1, 2, 2, 0x100);
    Place(2, 3, 2, 0x200);
    Unit(1).words[kUnitSkill] = 40;
    SlgSkillDef& k = Skill(40);
    k.w[124] = 1;
    k.w[125] = 10;  // power
    k.w[96] = 500;  // wait after use
    slot_ = sys_->AllocActionSlot();
    Rec().w[kActActor] = 1;
    Rec().w[kActTargets] = 2;
  }
  SlgActionRecord& Rec() { return sys_->actions[slot_]; }
  SlgResultEntry* E() { return ActionEntries(Rec()); }
  int Count() {
    int n = 0;
    while (n < kResultEntries && E()[n].unit > 0) ++n;
    return n;
  }
  void Reset() { std::memset(E(), 0, sizeof(SlgResultEntry) * kResultEntries); }
  int32_t Damage() {
    Reset();
    sys_->InvokeEffect(slot_);
    return E()[0].code == kStatPool1 ? E()[0].value : -1;
  }
  int slot_ = 0;
};

}  // namespace

TEST_F(Effects, StandardDamage) {
  EXPECT_EQ(Damage(), 15);  // ceil(10 x 1 x 100 x 0.015)
  EXPECT_EQ(E()[0].kind, 17);
  // The actor's own entries come last: wait and last wait.
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(E()[1].unit, 1);
  EXPECT_EQ(E()[1].kind, 16 | 0x1000000);
  EXPECT_EQ(E()[1].code, kStatWait);
  EXPECT_EQ(E()[2].kind, 0 | 0x1000000);
  EXPECT_EQ(E()[2].value, 500);
  B4(1)[12] = 200;
  EXPECT_EQ(Damage(), 90);  // R = 3
  B4(1)[12] = 100;
  B4(2)[13] = 0;  // defence counts as 0.001, R stops at 10000; the damage at the pool
  EXPECT_EQ(Damage(), 100);
  B4(2)[13] = 100;
  // Rates 50 and 200 together: up 100, down 50, 150 %.
  B4(2)[23] = 50;
  B4(2)[25] = 200;
  Skill(40).w[100] = 0x4000000;
  EXPECT_EQ(Damage(), 23);
  B4(2)[23] = 100;
  Skill(40).w[100] = 0;
  // No attack: a miss entry with value 0.
  B4(1)[12] = 0;
  EXPECT_EQ(Damage(), 0);
  EXPECT_EQ(E()[0].kind, 17 | 0x20000000);
  B4(1)[12] = -50;  // a stat driven below zero is no attack either
  EXPECT_EQ(Damage(), 0);
}

TEST_F(Effects, CriticalHitsAndTheDrawThatStays) {
  B4(1)[kStatCritical] = 400;  // threshold 100: every draw is critical
  EXPECT_EQ(Damage(), 23);     // ceil(15 x 1.5)
  EXPECT_EQ(E()[0].kind, 17 | 0x10000000);
  const uint32_t seed = RandomState;
  Damage();
  const uint32_t after = RandomState;
  RandomState = seed;
  Unit(2).words[kUnitPassives] = 298;
  EXPECT_EQ(Damage(), 15);
  EXPECT_EQ(RandomState, after) << "the draw is made all the same";
}

TEST_F(Effects, FacingRule) {
  Skill(40).w[85] = 0x4000;
  Unit(1).words[kUnitFacing] = 0;  // looking at the target
  Unit(2).words[kUnitFacing] = 2;  // the target looks back: defence x 1.2
  const int32_t front = Damage();
  Unit(2).words[kUnitFacing] = 0;  // hit from behind: defence x 0.6
  const int32_t back = Damage();
  EXPECT_GT(back, front);
  EXPECT_EQ(front, 12);  // attack 100, defence 120: ceil(10 x 0.7490 x 100 x 0.015)
}

TEST_F(Effects, StatesImmunitiesAndCures) {
  SlgSkillDef& k = Skill(40);
  k.w[128] = 0x1;
  k.w[129] = 1000;  // a certain chance
  k.w[130] = 7;
  Damage();
  bool state = false;
  for (int i = 0; i < Count(); ++i)
    if (E()[i].code == kStatFlagsA) {
      state = true;
      EXPECT_EQ(E()[i].kind, 1 | 0x2000000);
      EXPECT_EQ(E()[i].value, 0x10000);
      EXPECT_EQ(E()[i].duration, 7);
    }
  EXPECT_TRUE(state);
  Unit(2).words[kUnitPassives] = 212;  // immune to that state
  Damage();
  for (int i = 0; i < Count(); ++i) EXPECT_NE(E()[i].code, kStatFlagsA);
  EXPECT_EQ(sys_->ApplyImmunity(2, 1, 40, 55), 0);
  Unit(2).words[kUnitPassives] = 0;
  EXPECT_EQ(sys_->ApplyImmunity(2, 1, 40, 55), 55);

  // Recovery of the first pool with a cure: capped at the maximum.
  k.w[124] = 11;
  k.w[125] = 50;
  B4(2)[kStatPool1] = 70;
  B4(2)[kStatFlagsA] = 0x10000;
  Reset();
  sys_->InvokeEffect(slot_);
  EXPECT_EQ(E()[0].kind, 16);
  EXPECT_EQ(E()[0].value, 30);
  EXPECT_EQ(E()[1].kind, 1 | 0x4000000 | 0x8000000);
  EXPECT_EQ(E()[2].kind, 2);
  EXPECT_EQ(E()[2].value, 0x10000);
}

TEST_F(Effects, DrainStatChangeAndEmptyHandlers) {
  SlgSkillDef& k = Skill(40);
  k.w[124] = 3;
  B4(1)[kStatPool1] = 90;
  Reset();
  sys_->InvokeEffect(slot_);
  EXPECT_EQ(E()[0].value, 15);
  EXPECT_EQ(E()[1].unit, 1);
  EXPECT_EQ(E()[1].kind, 16 | 0x1000000);
  EXPECT_EQ(E()[1].value, 10) << "the drain fills only the room left";

  k.w[124] = 12;
  k.w[125] = 0x1;  // attack
  k.w[127] = 1;    // percentage
  k.w[128] = 150;
  slg::Block(Unit(2), 2)[12] = 80;
  Reset();
  sys_->InvokeEffect(slot_);
  EXPECT_EQ(E()[0].kind, 16 | 0x4000000);
  EXPECT_EQ(E()[1].kind, 17 | 0x4000000);
  EXPECT_EQ(E()[2].kind, 16 | 0x2000000);
  EXPECT_EQ(E()[2].value, 40);

  for (int h : {7, 19, 20, 1000, -1}) {
    k.w[124] = h;
    Reset();
    sys_->InvokeEffect(slot_);
    EXPECT_EQ(Count(), 0) << h;
  }
  // A target list filled to the end stops at 128 targets and 256 entries.
  k.w[124] = 1;
  k.w[125] = 10;
  for (int i = 0; i < 128; ++i) Rec().w[kActTargets + i] = 2;
  Reset();
  sys_->InvokeEffect(slot_);
  EXPECT_EQ(Count(), 130);
  Unit(1).words[kUnitPassives] = 226;  // delays double the entries per target
  Reset();
  sys_->InvokeEffect(slot_);
  EXPECT_EQ(Count(), 256);
  EXPECT_EQ(Rec().w[kActScore], 0);
}

TEST_F(Effects, Experience) {
  Skill(40).w[98] = 100;
  struct Case {
    int ta, aa;
    int32_t amount, want;
  } cases[] = {
      {2, 1, 10, 31},    // d = 1: 2^1.5 x 100 x 10 x 1.1025 x 0.01
      {6, 1, 10, 353},   // d = 5: 6^1.5 x 10 x 2.4066
      {11, 1, 1, 230},   // d = 10: 2 sqrt 10
      {1, 2, 10, 9},     // d = -1: 1.05^-1
      {-4, 1, 10, 0},    // a level below zero earns nothing
  };
  for (const Case& c : cases) {
    B4(2)[kStatLevel] = c.ta;
    B4(1)[kStatLevel] = c.aa;
    EXPECT_EQ(sys_->ComputeExperience(2, 1, 40, c.amount), c.want) << c.ta << " " << c.aa;
  }
  // Earned only with flag bits 0x100 and 0x2, into the battle's EXP pool.
  B4(2)[kStatLevel] = 2;
  B4(1)[kStatLevel] = 1;
  sys_->battleExpPool = 0;
  Damage();
  EXPECT_EQ(sys_->battleExpPool, 0);
  Unit(1).words[kUnitFlags] |= 0x102;
  Damage();
  EXPECT_EQ(sys_->battleExpPool, sys_->ComputeExperience(2, 1, 40, 15));
}

TEST_F(Effects, ApplyingEntriesAndPendingModifiers) {
  Reset();
  E()[0] = {2, 17, kStatPool1, 30, 0, 0};
  E()[1] = {2, 1 | 0x2000000, kStatFlagsA, 0x20000, 5, 0};
  E()[2] = {1, 16 | 0x1000000, kStatWait, 100, 0, 0};
  E()[3] = {2, 16, 99, 1, 0, 0};  // names no stat word
  sys_->ApplyPendingModifiers(slot_, -1, 0);
  EXPECT_EQ(B4(2)[kStatPool1], 70);
  EXPECT_EQ(E()[0].unit, 0);
  EXPECT_EQ(E()[1].unit, 2) << "pending entries wait for their pass";
  EXPECT_EQ(E()[2].unit, 1) << "the actor phase is a pass of its own";
  EXPECT_EQ(E()[3].unit, 0);
  sys_->ApplyPendingModifiers(slot_, -1, 0x1000000);
  EXPECT_EQ(B4(1)[kStatWait], 100);
  sys_->ApplyPendingModifiers(slot_, 2, 0x2000000);
  auto* mods = reinterpret_cast<SlgResultEntry*>(&Unit(2).words[kUnitModifiers]);
  EXPECT_EQ(mods[0].value, 0x20000);
  EXPECT_EQ(E()[1].unit, 0);
  sys_->ComputeEffectiveStats(2, 2, 3, 0);
  EXPECT_EQ(B4(2)[kStatFlagsA] & 0x20000, 0x20000);
  // A cancelling entry removes the matching modifier.
  E()[0] = {2, 1 | 0x4000000 | 0x8000000, kStatFlagsA, 0x20000, 0, 0};
  sys_->ApplyPendingModifiers(slot_, -1, 0);
  EXPECT_EQ(mods[0].unit, 0);
  // Division by zero through an entry gives 0, no trap.
  B4(2)[12] = 77;
  E()[0] = {2, 19, 12, 0, 0, 0};
  sys_->ApplyPendingModifiers(slot_, -1, 0);
  EXPECT_EQ(B4(2)[12], 0);
}

TEST_F(Effects, ActionSlotRing) {
  sys_->actionRing = 1023;
  for (int i = 1; i < kActionSlots; ++i) sys_->actions[i].w[0] = 0;
  EXPECT_EQ(sys_->AllocActionSlot(), 1023);
  sys_->actions[1023].w[0] = 5;
  EXPECT_EQ(sys_->AllocActionSlot(), 1);
  for (int i = 1; i < kActionSlots; ++i) sys_->actions[i].w[0] = 5;
  sys_->actionRing = 300;
  EXPECT_EQ(sys_->AllocActionSlot(), 0);
  EXPECT_EQ(sys_->actionRing, 300);
}
