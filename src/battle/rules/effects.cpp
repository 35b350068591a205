// Action effects: the handlers that write an action's outcome as result
// entries, experience, immunities, the application of entries and the ring
// of action slots.
#include <cmath>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"

using namespace slg;

namespace {

// Turns a skill into changes on units in two stages. InvokeEffect reads the actor, its skill and
// the target list from an action record and appends entries describing the outcome, adding to the
// shared experience pool but leaving the units' stats alone. ApplyPendingModifiers later carries
// the entries out, target entries and actor entries in separate calls, and either changes a stat
// at once or stores a timed modifier on the unit. An entry whose unit is 0 is used up. The low
// byte of an entry's kind is the operation and the high bits say when and how it applies.
constexpr int32_t kOpSet = 0, kOpOr = 1, kOpAndNot = 2, kOpAdd = 16, kOpSub = 17;
constexpr int32_t kActorPhase = 0x1000000, kPending = 0x2000000, kCancel = 0x4000000, kValueMatch = 0x8000000;
constexpr int32_t kCritical = 0x10000000, kMiss = 0x20000000;

const int32_t* Passives(const SlgUnit& u) { return &u.words[kUnitPassives]; }
bool HasAbility(const SlgUnit& u, int32_t id) { return ListHas(Passives(u), 32, id); }
// The first of two ids found in the passive list, or 0.
int32_t FirstOf(const SlgUnit& u, int32_t a, int32_t b) {
  const int32_t* p = Passives(u);
  // The list ends at the first value below 1. List order decides which id wins, not the order of
  // the arguments.
  for (int i = 0; i < 32 && p[i] >= 1; ++i)
    if (p[i] == a || p[i] == b) return p[i];
  return 0;
}

// Appends result entries to a record; entries past the 256 are dropped.
struct EntryWriter {
  SlgResultEntry* e;
  int n = 0;
  // Starts behind the entries already in the record, so a new writer adds to them instead of
  // overwriting.
  explicit EntryWriter(SlgActionRecord& r) : e(ActionEntries(r)) {
    while (n < kResultEntries && e[n].unit > 0) ++n;
  }
  void Add(int32_t unit, int32_t kind, int32_t code, int32_t value, int32_t duration = 0, int32_t elapsed = 0) {
    if (n >= kResultEntries) return;
    e[n++] = {unit, kind, code, value, duration, elapsed};
  }
};

struct Pair {
  double attack, defence;
};

// Attack and defence of the first kind, or of the second when the actor's
// flag word A has 0x2000000.
Pair AttackDefence(const SlgUnit& A, const SlgUnit& T, bool* secondKind) {
  const bool second = (B4(A)[kStatFlagsA] & 0x2000000) != 0;
  if (secondKind) *secondKind = second;
  return second ? Pair{double(B4(A)[14]), double(B4(T)[15])} : Pair{double(B4(A)[12]), double(B4(T)[13])};
}

// Each doubling of attack over defence triples the result: 100 against 50 gives 3, 100 against 25
// gives 9, 50 against 100 gives a third. The floor on defence prevents a division by zero, and the
// cap of 10000 bounds the later products.
double Ratio(double attack, double defence) {
  const double r = attack / (defence > 0.001 ? defence : 0.001);
  if (!(r > 0)) return 0.0;  // no attack, or a stat driven below zero
  const double R = std::pow(3.0, std::log2(r));
  return R > 10000.0 ? 10000.0 : R;
}

// Scales m by the target's percentage rates for the skill's attributes, rounding up. Rates below
// 100 and above 100 are gathered apart, each taking a share of what is left up to 100. Two rates
// of 50 give down = 50, then 75, so 25 percent remains; two of 150 give up = 75, so 175 percent.
int32_t CombinedRate(const SlgUnit& T, const SlgSkillDef& K, int32_t m) {
  const int32_t* b = B4(T);
  const uint32_t attr = static_cast<uint32_t>(K.w[100]);
  int64_t up = 0, down = 0;
  auto take = [&](int32_t v) {
    if (v < 100) down += (100 - down) * (100 - int64_t(v)) / 100;
    if (v > 100) up += (100 - up) * (int64_t(v) - 100) / 100;
  };
  // One of words 23 and 24 is always taken; words 25 to 30 join in only when their attribute bit
  // is set.
  take(b[(attr & 0x2000000) ? 24 : 23]);
  for (int k = 0; k < 6; ++k)
    if (attr & (0x4000000u << k)) take(b[25 + k]);
  return Sat(((up - down + 100) * int64_t(m) + 99) / 100);
}

// Facing multipliers of standard damage.
void FacingRule(const SlgUnit& A, const SlgUnit& T, double* attack, double* defence) {
  const int ax = A.words[kUnitCellX], ay = A.words[kUnitCellY], af = A.words[kUnitFacing] & 3;
  const int tx = T.words[kUnitCellX], ty = T.words[kUnitCellY], tf = T.words[kUnitFacing] & 3;
  // Facing 0 is +x, 1 is -y, 2 is -x and 3 is +y. Ahead covers the whole half of the field in
  // front, while behind needs the exact line. An actor at (5,5) facing 0 keeps full attack on
  // (7,9), has 0.5 on (3,5) and 0.8 on (5,7).
  const bool ahead = (af == 0 && tx > ax) || (af == 1 && ty < ay) || (af == 2 && tx < ax) || (af == 3 && ty > ay);
  const bool behind = (af == 0 && ty == ay && tx < ax) || (af == 1 && tx == ax && ty > ay) ||
                      (af == 2 && ty == ay && tx > ax) || (af == 3 && tx == ax && ty < ay);
  *attack *= ahead ? 1.0 : behind ? 0.5 : 0.8;
  // Front and back both need the attacker on the target's own axis; from elsewhere the defence is
  // left as it is.
  const bool front = (tf == 0 && ay == ty && ax > tx) || (tf == 1 && ax == tx && ay < ty) ||
                     (tf == 2 && ay == ty && ax < tx) || (tf == 3 && ax == tx && ay > ty);
  const bool back = (tf == 0 && ay == ty && ax < tx) || (tf == 1 && ax == tx && ay > ty) ||
                    (tf == 2 && ay == ty && ax > tx) || (tf == 3 && ax == tx && ay < ty);
  if (front) {
    const int32_t f = FirstOf(T, 295, 297);
    *defence *= f == 295 ? 1.5 : f == 297 ? 1.0 : 1.2;
  } else if (back) {
    const int32_t f = FirstOf(T, 296, 297);
    *defence *= f == 296 ? 0.9 : f == 297 ? 1.0 : 0.6;
  }
}

double ExperienceFactor(int32_t d) {
  if (d > 0) {
    const int64_t e = (int64_t(d) + 1) * (int64_t(d) + 1) / 2;
    double s = std::pow(1.05, double(e));
    const double cap = 2.0 * std::sqrt(double(d));
    if (s > cap) s = cap;
    if (s > 8.0) s = 8.0;
    return s;
  }
  return std::pow(1.05, double(d));
}

// Pairs a bit of skill word 128 with the state bit it stands for in flag word A. InvokeEffect uses
// the table to inflict states and CureMask to remove them, so both stay in step.
constexpr int32_t kStateOfBit[5][2] = {{0x1, 0x10000}, {0x2, 0x20000}, {0x4, 0x40000}, {0x40, 0x400000}, {0x80, 0x800000}};

int32_t CureMask(int32_t k128) {
  int32_t mask = 0;
  for (const auto& s : kStateOfBit)
    if (k128 & s[0]) mask |= s[1];
  return mask;
}

}  // namespace

// Searches the ring from actionRing for a slot whose actor word is below 1. Slots run from 1 to
// 1023, so 0 can mean that none is free. The slot is not marked as taken here: it counts as free
// until an actor is written into it.
int SlgSystem::AllocActionSlot() {
  if (actionRing < 1 || actionRing > 1023) actionRing = 1;
  const int start = actionRing;
  int slot = start;
  do {
    if (actions[slot].w[kActActor] < 1) {
      actionRing = slot == 1023 ? 1 : slot + 1;
      return slot;
    }
    slot = slot == 1023 ? 1 : slot + 1;
  } while (slot != start);
  return 0;
}

// Level to the power 1.5, times skill word 98, the amount and the level factor, over 100. A level
// 4 target with word 98 at 10, amount 50 and equal levels gives 8 * 10 * 50 / 100 = 40.
// InvokeEffect has the same formula in its experience lambda, so change both together.
int32_t SlgSystem::ComputeExperience(int t, int a, int skill, int32_t amount) const {
  const SlgSkillDef* K = Skill(skill);
  if (!K || t < 0 || t > 127 || a < 0 || a > 127) return 0;
  const double tl = B4(units[t])[kStatLevel];
  const double s = ExperienceFactor(WrapSub(B4(units[t])[kStatLevel], B4(units[a])[kStatLevel]));
  return FloatToInt(std::pow(tl, 1.5) * K->w[98] * double(amount) * s * 0.01);
}

// Returns the amount unchanged or 0. Passive 216 blocks whatever the skill does; 211 to 215 block
// only when skill word 128 has the bit each one guards against.
int32_t SlgSystem::ApplyImmunity(int t, int, int skill, int32_t amount) const {
  const SlgSkillDef* K = Skill(skill);
  if (!K || t < 0 || t > 127) return amount;
  const int32_t k128 = K->w[128];
  const int32_t* p = Passives(units[t]);
  for (int i = 0; i < 32 && p[i] >= 1; ++i) {
    const int32_t id = p[i];
    if (id == 216 || (id == 215 && (k128 & 0x80)) || (id == 214 && (k128 & 0x4)) || (id == 213 && (k128 & 0x2)) ||
        (id == 212 && (k128 & 0x1)) || (id == 211 && (k128 & 0x40)))
      return 0;
  }
  return amount;
}

// Works out the outcome for each target, then adds the actor's own costs. Since stats are only
// read here, later targets are computed from the same values as the first. The order and number of
// draws are part of the result: moving a roll changes every later one for the same generator
// state.
int SlgSystem::InvokeEffect(int slot) {
  if (slot < 0 || slot >= kActionSlots) return 0;
  SlgActionRecord& rec = actions[slot];
  const int ai = rec.w[kActActor];
  if (ai < 1 || ai > 127) return 0;
  SlgUnit& A = units[ai];
  const int skill = A.words[kUnitSkill];
  const SlgSkillDef* Kp = Skill(skill);
  if (!Kp) return 0;
  const SlgSkillDef& K = *Kp;
  const int32_t handler = K.w[124];
  // Only the table's 20 entries exist; handlers 5..10 and 15..19 write nothing.
  if (handler < 0 || handler >= 20 || (handler >= 5 && handler <= 10) || handler >= 15) return 0;

  EntryWriter out(rec);
  // Both bits, 0x100 and 0x2, must be set for the actor to earn experience.
  const bool earns = (A.words[kUnitFlags] & 0x102) == 0x102;
  auto experience = [&](int t, int32_t amount, bool withAmount) {
    if (!earns) return;
    const double tl = B4(units[t])[kStatLevel];
    const double s = ExperienceFactor(WrapSub(B4(units[t])[kStatLevel], B4(A)[kStatLevel]));
    // Without an amount the reward equals that of an amount of 10, since 0.1 is 10 * 0.01. State
    // changes use this form.
    const double v = withAmount ? std::pow(tl, 1.5) * K.w[98] * double(amount) * s * 0.01
                                : std::pow(tl, 1.5) * K.w[98] * s * 0.1;
    battleExpPool = SatAdd(battleExpPool, FloatToInt(v));
  };
  auto gaugeGain = [&](int t, int32_t m) {
    const int32_t g = ComputeCappedGain(units[t], m);
    if (g > 0) out.Add(t, kOpAdd, kStatGauge, g);
  };
  // A range of 0 or less gives 0 and leaves the generator untouched.
  auto draw = [](int32_t n) -> int64_t { return n > 0 ? Draw(static_cast<uint32_t>(n)) : 0; };
  const int32_t power = K.w[125], fixed = K.w[126], random = K.w[127];

  // The first target below 1 ends the list. Handler 0 skips the targets and writes only the
  // actor's entries.
  for (int i = 0; i < 128 && handler != 0; ++i) {
    const int t = rec.w[kActTargets + i];
    if (t < 1) break;
    if (t > 127) continue;
    SlgUnit& T = units[t];
    const int32_t* tb = B4(T);
    if (handler == 1 || handler == 3 || handler == 4) {
      bool second = false;
      Pair pr = AttackDefence(A, T, &second);
      if (power > 0 || fixed > 0 || random > 0) {
        double attack = pr.attack, defence = pr.defence;
        // Facing scales local copies, so the state chance further down still uses the unscaled
        // pair.
        if (handler == 1 && (K.w[85] & 0x4000) && !second) FacingRule(A, T, &attack, &defence);
        // With power 100, attack 40 and defence 20 the ratio is 3 and the base is 100 * 3 * 40 *
        // 0.015 = 180; at defence 40 it is 60.
        const double base = std::ceil(power * Ratio(attack, defence) * attack * 0.015);
        int32_t m = Sat(int64_t(FloatToInt(base)) + draw(random) + fixed);
        bool critical = false;
        if (handler != 3 && m > 0) {
          const int32_t w22 = B4(A)[kStatCritical];
          // The highest of these passives wins. With a stat of 40 the thresholds are 80, 40, 20,
          // 13 and, with none of them, 10.
          int32_t threshold = HasAbility(A, 224)   ? Sat(int64_t(w22) * 2)
                              : HasAbility(A, 223) ? w22
                              : HasAbility(A, 222) ? w22 / 2
                              : HasAbility(A, 221) ? w22 / 3
                                                   : w22 / 4;
          if (HasAbility(T, 298)) threshold = 0;
          // Rolled even when passive 298 has set the threshold to 0, so that passive does not
          // shift later draws.
          const int64_t roll = Draw(100);
          if (threshold - roll > 0) {
            critical = true;
            m = FloatToInt(std::ceil(m * 1.5));
          }
        }
        m = CombinedRate(T, K, m);
        // Limits the loss to what the pool holds, so the experience and gauge below reward only
        // points really taken. An empty pool gives 0, which is then flagged as a miss.
        if (m > 0 && m > tb[kStatPool1]) m = tb[kStatPool1] > 0 ? tb[kStatPool1] : 0;
        int32_t kind = kOpSub;
        if (handler != 3) {
          if (m == 0) kind |= kMiss;
          if (critical) kind |= kCritical;
        }
        out.Add(t, kind, kStatPool1, m);
        if (m > 0) {
          experience(t, m, true);
          gaugeGain(t, m);
        }
        // Sits outside the m > 0 test, so the delay is written after a miss too. Both wait words
        // get the same addition.
        if (handler != 3 && !HasAbility(T, 217)) {
          const int32_t delay = HasAbility(A, 229)   ? 4000
                                : HasAbility(A, 228) ? 3000
                                : HasAbility(A, 227) ? 2000
                                : HasAbility(A, 226) ? 1000
                                                     : 0;
          if (delay) {
            out.Add(t, kOpAdd, kStatWait, delay);
            out.Add(t, kOpAdd, kStatLastWait, delay);
          }
        }
        if (handler == 3) {
          const int32_t* ab = B4(A);
          int32_t d = m;
          if (m > 0) {
            // The actor gains no more than the room left in its pool. The entry carries the actor
            // phase, so it waits for the call that handles that phase.
            const int64_t room = int64_t(ab[kStatPool1Max]) - ab[kStatPool1];
            if (d > room) d = Sat(room < 0 ? 0 : room);
          }
          out.Add(ai, kOpAdd | kActorPhase, kStatPool1, d);
        }
      }
      if (handler == 1 && K.w[128] != 0) {
        const int32_t chanceBase = FloatToInt(std::trunc(pr.attack / pr.defence * K.w[129]));
        for (const auto& st : kStateOfBit) {
          if (!(K.w[128] & st[0])) continue;
          // A quarter of the target's word is taken off the chance: base 60 at a rate of 100
          // against a stat of 40 leaves 50.
          int32_t chance = WrapSub(CombinedRate(T, K, chanceBase), tb[kStatCritical] / 4);
          if (ApplyImmunity(t, ai, skill, 1) == 0) chance = 0;
          const int64_t roll = Draw(100);
          if (int64_t(chance) - roll > 0) {
            // Pending, so it becomes a timed modifier lasting word 130. Experience is given only
            // if the target did not have the state yet.
            out.Add(t, kOpOr | kPending, kStatFlagsA, st[1], K.w[130], 0);
            if (!(tb[kStatFlagsA] & st[1])) experience(t, 0, false);
          }
        }
      }
    } else if (handler == 2) {
      if (power <= 0) continue;
      Pair pr = AttackDefence(A, T, nullptr);
      const double R = Ratio(pr.attack, pr.defence);
      const int64_t roll = Draw(100);
      // Here power is a percentage of the current pool: power 25 on a pool of 200 takes 50. When
      // the roll reaches power * R, the loss falls to a single point before the rates.
      int32_t m = power * R <= double(roll) ? 1 : Sat(int64_t(tb[kStatPool1]) * power / 100);
      m = CombinedRate(T, K, m);
      if (m > tb[kStatPool1]) m = tb[kStatPool1] > 0 ? tb[kStatPool1] : 0;
      out.Add(t, kOpSub, kStatPool1, m);
      if (m >= 1) experience(t, m, true);
      gaugeGain(t, m);
    } else if (handler == 11 || handler == 13 || handler == 14) {
      const int32_t stat = (B4(A)[kStatFlagsA] & 0x2000000) ? B4(A)[14] : B4(A)[12];
      auto recover = [&](int pool) {
        if (!(power > 0 || fixed > 0 || random > 0)) return;
        const int maxW = pool == 1 ? kStatPool1Max : kStatPool2Max;
        const int curW = pool == 1 ? kStatPool1 : kStatPool2;
        // Only the actor's attack stat counts, with no defence: power 150 and stat 40 give 60
        // before the random and fixed parts.
        int32_t m = Sat(int64_t(FloatToInt(std::ceil(power * double(stat) * 0.01))) + draw(random) + fixed);
        if (m > 0) {
          const int64_t room = int64_t(tb[maxW]) - tb[curW];
          if (m > room) m = Sat(room < 0 ? 0 : room);
        }
        out.Add(t, kOpAdd, curW, m);
        if (m > 0) experience(t, m, true);
      };
      if (handler == 11 || handler == 14) recover(1);
      if (handler == 13 || handler == 14) recover(2);
      if (K.w[128] != 0) {
        const int32_t mask = CureMask(K.w[128]);
        if (tb[kStatFlagsA] & mask) {
          // This entry drops the stored modifiers that hold these states, but it also sets the
          // bits as it runs. The and-not entry must therefore follow it to leave them clear.
          out.Add(t, kOpOr | kCancel | kValueMatch, kStatFlagsA, mask);
          out.Add(t, kOpAndNot, kStatFlagsA, mask);
          experience(t, 0, false);
        }
      }
    } else if (handler == 12) {
      // One roll covers all the stat changes on this target, and a failure moves on to the next
      // target. Without bit 0x80 the changes need no roll.
      if (power & 0x80) {
        Pair pr = AttackDefence(A, T, nullptr);
        const double d = pr.defence > 0.001 ? pr.defence : 0.001;
        int32_t chance = FloatToInt(std::trunc(pr.attack / d * K.w[129]));
        chance = WrapSub(CombinedRate(T, K, chance), tb[kStatCritical] / 4);
        const int64_t roll = Draw(100);
        if (!(int64_t(chance) - roll > 0)) continue;
      }
      static const int kCodes[6] = {12, 13, 14, 15, 16, 18};
      const int32_t* b2 = Block(T, 2);
      for (int bit = 0; bit < 6; ++bit) {
        if (!(power & (1 << bit))) continue;
        const int code = kCodes[bit];
        const int32_t base = b2[code];
        // The random word picks the mode here. Mode 0 is a flat change; mode 1 makes word 128 a
        // percentage of the base, so 120 on a base of 50 gives 60 - 50 = 10 and 80 gives -10;
        // other values add the base itself.
        int64_t v = random == 0 ? K.w[128] : random == 1 ? (int64_t(K.w[128]) * base + 99) / 100 - base : base;
        const int32_t change = Sat(v);
        if (change == 0) continue;
        // These two change nothing by value but remove older raises and cuts on the same code, so
        // a new change replaces them instead of stacking. They must come before the pending entry.
        out.Add(t, kOpAdd | kCancel, code, 0);
        out.Add(t, kOpSub | kCancel, code, 0);
        // The sign goes into the operation and the value is kept positive. INT32_MIN has no
        // positive counterpart, so it becomes INT32_MAX.
        if (change > 0)
          out.Add(t, kOpAdd | kPending, code, change, K.w[130], 0);
        else
          out.Add(t, kOpSub | kPending, code, change == INT32_MIN ? INT32_MAX : -change, K.w[130], 0);
        experience(t, 0, false);
      }
    }
  }
  // The user's own entries.
  if (K.w[95] > 0) out.Add(ai, kOpSub | kActorPhase, kStatPool2, K.w[95]);
  if (K.w[1] & 0x8) out.Add(ai, kOpSet | kActorPhase, kStatGauge, 0);
  out.Add(ai, kOpAdd | kActorPhase, kStatWait, K.w[96]);
  out.Add(ai, kOpSet | kActorPhase, kStatLastWait, K.w[96]);
  return 0;
}

// Carries out a record's entries for one unit, or for all when filter is -1. Only entries whose
// actor phase bit equals the one in flags are handled. Pending entries are left in the record
// unless flags has kPending, so a later call can install them.
int SlgSystem::ApplyPendingModifiers(int slot, int filter, int flags) {
  if (slot < 0 || slot >= kActionSlots) return 0;
  SlgResultEntry* e = ActionEntries(actions[slot]);
  for (int i = 0; i < kResultEntries; ++i) {
    SlgResultEntry& r = e[i];
    if (r.unit <= 0 || (filter != -1 && r.unit != filter)) continue;
    if ((r.kind & kActorPhase) != (flags & kActorPhase)) continue;
    if (r.unit > 127 || r.code < 0 || r.code >= kStatBlockWords) {
      r.unit = 0;  // names no unit word: used up without effect
      continue;
    }
    SlgUnit& u = units[r.unit];
    SlgResultEntry* mods = reinterpret_cast<SlgResultEntry*>(&u.words[kUnitModifiers]);
    if (!(r.kind & kPending)) {
      ApplyOp(&B4(u)[r.code], r.kind & 0xff, r.value);
      if (r.kind & kCancel)
        for (int m = 0; m < kModifierCount; ++m) {
          // Comparing the low 24 bits matches the operation and ignores the phase and pending
          // flags. With kValueMatch a modifier goes only if it shares a bit with the entry's
          // value.
          SlgResultEntry& p = mods[m];
          if (p.unit > 0 && (p.kind & 0xffffff) == (r.kind & 0xffffff) && p.code == r.code &&
              (!(r.kind & kValueMatch) || (p.value & r.value)))
            p.unit = 0;
        }
      r.unit = 0;
    } else if (flags & kPending) {
      for (int m = 0; m < kModifierCount; ++m)
        if (mods[m].unit <= 0) {
          // The whole entry is stored, duration and elapsed included, and the stat itself is not
          // changed here. If every place is taken the modifier is lost, and the entry is used up
          // either way.
          mods[m] = r;
          break;
        }
      r.unit = 0;
    }
  }
  return 0;
}
