// Level-dependent stats from the class growth, and the effective stats from
// equipped items, passive abilities, pending modifiers and the current skill.
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"

using namespace slg;

namespace {

// Builds a unit's stats in layers. ApplyLevelStats fills base block 0 from the class growth
// tables; ComputeEffectiveStats copies it, applies equipped items for block 2, then passives and
// pending modifiers for block 3, and finally, if asked, the current skill for block 4. The skill
// lists are rebuilt midway because the passives are read from them. The remaining queries judge a
// unit by block 4, so they see a change to the base or the items only after a recomputation.
int32_t LevelNeed(const int32_t* table, int32_t level) { return level >= 0 && level < 128 ? table[level] : 0; }

// Stat words interpolated between breakpoints.
bool Interpolated(int w) {
  // Word 17 is missing on purpose from the caller's view: between breakpoints it is copied from
  // the lower one, while words 6 and 8 are refilled from 5 and 7.
  return w == 5 || w == 7 || (w >= 12 && w <= 16) || (w >= 18 && w <= 31);
}

// The adjustments an item or a passive ability makes to a work copy.
void ApplyStatChanges(int32_t* W, const int32_t* pct12, const int32_t* add18, int32_t pct21, int32_t pct22,
                      const int32_t* rates, int32_t add31) {
  // Fractions round up for positive results, so 110 percent of 15 gives 17, and 100 percent leaves
  // a value of 0 or more unchanged.
  for (int k = 0; k < 5; ++k) W[12 + k] = Percent(pct12[k], W[12 + k]);
  if (add18) {
    W[18] = SatAdd(W[18], add18[0]);
    // Words 18 and 20 are held at 1 or more and word 19 at -1 or less, whatever the additions
    // bring.
    if (W[18] < 1) W[18] = 1;
    W[19] = SatAdd(W[19], add18[1]);
    if (W[19] >= 0) W[19] = -1;
    W[20] = SatAdd(W[20], add18[2]);
    if (W[20] < 1) W[20] = 1;
  }
  W[21] = Percent(pct21, W[21]);
  W[22] = Percent(pct22, W[22]);
  for (int k = 0; k < 8; ++k) W[23 + k] = Percent(rates[k], W[23 + k]);
  W[31] = SatAdd(W[31], add31);
}

void ApplyItem(int32_t* W, const int32_t* I) {
  // Bits are cleared before they are set, so a bit named in both masks ends up set.
  W[3] = (W[3] & ~I[113]) | I[112];
  W[4] = (W[4] & ~I[115]) | I[114];
  W[5] = Percent(I[116], W[5]);
  W[7] = Percent(I[117], W[7]);
  ApplyStatChanges(W, I + 118, I + 124, I[127], I[128], I + 129, I[137]);
}

void ApplyAbility(int32_t* W, const int32_t* K, bool withAdditions) {
  W[3] = (W[3] & ~K[101]) | K[100];
  W[4] = (W[4] & ~K[103]) | K[102];
  ApplyStatChanges(W, K + 104, withAdditions ? K + 110 : nullptr, K[113], K[114], K + 115, K[123]);
}

// Bit n stands for item n + 1: item 34 is bit 33, which is bit 1 of the second word.
bool Equipped(const SlgUnit& u, int bit) {
  return (static_cast<uint32_t>(u.words[kUnitItems + bit / 32]) >> (bit % 32)) & 1u;
}

struct SkillLists {
  int32_t* actions;  // pairs
  int32_t* lists[3];  // passive, gauge, fourth
  int counts[4] = {};
};

// An id already listed is ignored, and one that finds the list full is dropped. With a stride of
// 2, each id is followed by a 1.
void AddToList(int32_t* list, int* count, int cap, int stride, int32_t id) {
  for (int i = 0; i < *count; ++i)
    if (list[i * stride] == id) return;
  if (*count >= cap) return;
  list[*count * stride] = id;
  if (stride == 2) list[*count * 2 + 1] = 1;
  ++*count;
}

}  // namespace

SlgUnit* SlgSystem::UnitRef(int kind, int index) {
  if (kind == 0 && index >= 0 && index <= 16) return &rosterA[index];
  if (kind == 1 && index >= 0 && index <= 16) return &rosterB[index];
  if (kind == 2 && index >= 0 && index <= 127) return &units[index];
  return nullptr;
}

// Returns the level really reached, which can differ from L, or 0 if the unit or its class is
// refused.
int SlgSystem::ApplyLevelStats(int kind, int index, int L) {
  SlgUnit* u = UnitRef(kind, index);
  if (!u) return 0;
  // Battle units carry their class in a word; for roster units the index itself is the class.
  int cls = kind == 2 ? u->words[kUnitClass] : index;
  if (cls < 0 || cls > 16) return 0;
  const int tk = kind == 1 ? 1 : 0;
  const int32_t (*bp)[kStatBlockWords] = growth[tk][cls];
  // A class without any breakpoint has no level: refuse it.
  if (bp[0][0] < 1) return 0;
  // Finds the first breakpoint at or above L. With breakpoints 1, 10 and 20, level 15 lies between
  // the last two, level 30 falls back to 20 and level 0 is raised to 1.
  int i = 0;
  while (i < 8 && bp[i][0] >= 1 && bp[i][0] < L) ++i;
  int32_t V;
  if (i == 0 && L < bp[0][0]) {
    V = bp[0][0];
  } else if (i < 8 && bp[i][0] >= 1) {
    V = L;
  } else {
    --i;
    V = bp[i][0];
  }
  int32_t* W = Block(*u, 0);
  int32_t old[kStatBlockWords];
  // The block is overwritten below, and the skill ids it held are still needed to carry them over.
  std::memcpy(old, W, sizeof(old));
  const int32_t need = LevelNeed(levelExp, V);
  if (i == 0 || bp[i][0] == V) {
    const int32_t* b = bp[i];
    W[0] = V;
    W[1] = Percent(b[1], need);
    W[3] = b[3];
    W[4] = b[4];
    W[5] = b[5];
    W[7] = b[7];
    for (int w = 12; w <= 31; ++w) W[w] = b[w];
    for (int w = 33; w <= 40; ++w) W[w] = b[w];
  } else {
    const int32_t* P = bp[i - 1];
    const int32_t* Q = bp[i];
    // The nearer breakpoint weighs more. From 40 at level 10 to 60 at level 20, level 13 gives (7
    // × 40 + 3 × 60) / 10 = 46. D is at least 1, as Q lies above P.
    const int64_t d = int64_t(V) - P[0], e = int64_t(Q[0]) - V, D = int64_t(Q[0]) - P[0];
    W[0] = V;
    W[1] = Sat((int64_t(Div(d * Q[1] + e * P[1], D)) * need + 99) / 100);
    W[3] = P[3];
    W[4] = P[4];
    for (int w = 5; w <= 31; ++w)
      if (Interpolated(w)) W[w] = Div(e * P[w] + d * Q[w], D);
    W[17] = P[17];
    for (int w = 33; w <= 40; ++w) W[w] = P[w];
  }
  W[6] = W[5];
  W[8] = W[7];
  // Skills the unit had before stay known: each one missing from the new block goes to the first
  // free place, or is lost if none is left. A negative id ends the old list, while a 0 is skipped.
  for (int k = 33; k <= 40 && old[k] >= 0; ++k) {
    const int32_t id = old[k];
    if (id < 1) continue;
    bool have = false;
    for (int w = 33; w <= 40; ++w) have |= W[w] == id;
    if (have) continue;
    for (int w = 33; w <= 40; ++w)
      if (W[w] < 1) {
        W[w] = id;
        break;
      }
  }
  for (int w = 41; w <= 48; ++w) W[w] = 0;
  for (int k = 0; k < 8 && learn[tk][cls][k][1] >= 1; ++k) {
    const int32_t minLevel = learn[tk][cls][k][0], id = learn[tk][cls][k][1];
    // A minimum of -1 keeps an entry from being learnt through this table. Learnt ids keep their
    // table position, so gaps can occur.
    if (minLevel == -1 || minLevel > V) continue;
    bool known = false;
    for (int w = 33; w <= 40; ++w) known |= W[w] == id;
    if (!known) W[41 + k] = id;
  }
  return V;
}

// Files the skills of the equipped items and of the unit's known ids into
// the four lists; `itemOneRule` leaves out item 1's actions under the
// condition of the stat computation.
static void BuildSkillLists(const SlgSystem& sys, SlgUnit& u, const int32_t* W, bool itemOneRule, int32_t b4Flags) {
  int32_t* actions = &u.words[kUnitActions];
  int32_t* lists[3] = {&u.words[kUnitPassives], &u.words[kUnitGaugeSkills], &u.words[kUnitFourthList]};
  std::memset(actions, 0, 32 * 4);
  for (int32_t* l : lists) std::memset(l, 0, 32 * 4);
  int na = 0, n[3] = {};
  auto file = [&](int32_t id, bool allowActions) {
    const SlgSkillDef* k = sys.Skill(id);
    if (!k) return;
    const int32_t f = k->w[1];
    // The flag bits are independent, so one skill can be filed in several lists.
    if ((f & 0x1) && allowActions) AddToList(actions, &na, 16, 2, id);
    if (f & 0x10) AddToList(lists[0], &n[0], 32, 1, id);
    if (f & 0x8) AddToList(lists[1], &n[1], 32, 1, id);
    if (f & 0x20) AddToList(lists[2], &n[2], 32, 1, id);
  };
  for (int bit = 0; bit < 160; ++bit) {
    if (!Equipped(u, bit)) continue;
    const SlgItemDef* item = sys.Item(bit + 1);
    if (!item) continue;  // ids above 127 name no record
    // Just the action list is affected; item 1's passives and other skills are filed as usual.
    const bool skipActions = itemOneRule && bit == 0 && (b4Flags & 0xff) != 0 && (W[3] & 0x80) != 0;
    for (int g = 0; g < 8; ++g)
      if (item->w[138 + g] >= 1) file(item->w[138 + g], !skipActions);
  }
  // The known and learnt ids: those of the freshly computed base block, then
  // any the battle block holds besides (a list takes an id once).  The base
  // block's come first so that one computation after a level rise or a
  // restored page files the skills the unit has now, not those of the
  // battle block it had before.
  for (int w = 33; w <= 48; ++w) file(W[w], true);
  const int32_t* b4 = B4(u);
  for (int w = 33; w <= 48; ++w) file(b4[w], true);
  // Sort each list ascending by id (pairs by their first word).
  int32_t ids[16];
  for (int i = 0; i < na; ++i) ids[i] = actions[2 * i];
  std::sort(ids, ids + na);
  for (int i = 0; i < na; ++i) {
    actions[2 * i] = ids[i];
    actions[2 * i + 1] = 1;
  }
  for (int l = 0; l < 3; ++l) std::sort(lists[l], lists[l] + n[l]);
}

int SlgSystem::ComputeEffectiveStats(int index, int kind, int detail, int elapsed) {
  SlgUnit* u = kind == 0 || kind == 1 ? UnitRef(kind, index) : UnitRef(2, index);
  if (!u) return 0;
  const bool battle = kind != 0 && kind != 1;
  int32_t W[kStatBlockWords];
  // Each computation restarts from the base block, so repeated calls don't apply the items twice.
  std::memcpy(W, Block(*u, 0), sizeof(W));
  int32_t* b4 = B4(*u);
  const int32_t b4Flags = W[4];
  if (battle) {
    // These words keep their running battle values, which the base block would otherwise reset.
    W[6] = b4[6];
    W[8] = b4[8];
    W[9] = b4[9];
    W[10] = b4[10];
    W[32] = b4[32];
  }
  for (int bit = 0; bit < 160; ++bit)
    if (Equipped(*u, bit))
      if (const SlgItemDef* item = Item(bit + 1)) ApplyItem(W, item->w);
  // Items may have lowered words 5 and 7, the maxima of words 6 and 8, so the cut comes after
  // them.
  if (W[6] > W[5]) W[6] = W[5];
  if (W[8] > W[7]) W[8] = W[7];
  std::memcpy(Block(*u, 2), W, sizeof(W));
  BuildSkillLists(*this, *u, W, true, b4Flags);
  const int32_t* passives = &u->words[kUnitPassives];
  // At most eight passives count, and as the list is sorted these are the lowest ids.
  for (int k = 0; k < 8 && passives[k] >= 1; ++k)
    if (const SlgSkillDef* s = Skill(passives[k])) ApplyAbility(W, s->w, true);
  SlgResultEntry* mods = reinterpret_cast<SlgResultEntry*>(&u->words[kUnitModifiers]);
  for (int m = 0; m < kModifierCount; ++m) {
    SlgResultEntry& e = mods[m];
    if (e.unit <= 0) continue;
    if (e.duration > 0) {
      e.elapsed = SatAdd(e.elapsed, elapsed);
      // A modifier is freed before it can act in the call that ends it: duration 3 with 2 elapsed
      // and 1 more has no effect. A duration of 0 or less never runs out.
      if (e.elapsed >= e.duration) {
        e.unit = 0;
        continue;
      }
    }
    if (e.code >= 0 && e.code < kStatBlockWords) ApplyOp(&W[e.code], e.kind & 0xffffff, e.value);
  }
  std::memcpy(Block(*u, 3), W, sizeof(W));
  if (!battle) {
    // Roster units always end with words 6 and 8 at their maxima.
    W[6] = W[5];
    W[8] = W[7];
  } else if (detail > 3) {
    if (const SlgSkillDef* s = Skill(u->words[kUnitSkill])) ApplyAbility(W, s->w, false);
  }
  std::memcpy(b4, W, sizeof(W));
  return 0;
}

bool SlgSystem::IsSkillUsable(const SlgUnit& u, int skill) const {
  const SlgSkillDef* k = Skill(skill);
  if (!k) return false;
  const int32_t f = k->w[1];
  if (f & 0x80) return false;
  // Flag 0x40 waives the state checks but not the cost below. State bit 0x800000 blocks both sorts
  // of skill, 0x20000 those without the w[100] bit and 0x40000 those with it.
  if (!(f & 0x40)) {
    const int32_t a = B4(u)[kStatFlagsA];
    const bool other = (k->w[100] & 0x2000000) != 0;
    if ((a & 0x820000) && !other) return false;
    if ((a & 0x840000) && other) return false;
  }
  return k->w[95] <= B4(u)[kStatPool2];
}

int32_t SlgSystem::ComputeCappedGain(const SlgUnit& u, int32_t amount) const {
  if (amount <= 0) return 0;
  const int32_t* b = B4(u);
  int64_t gain = int64_t(b[kStatGaugeRate]) * amount;
  // A rate of 30 times 400 is 12000, but a gauge at 2000 has room for 8000, so 8000 is returned.
  const int64_t room = 10000 - int64_t(b[kStatGauge]);
  if (gain > room) gain = room;
  return Sat(gain);
}

int SlgSystem::IsFootprintOccupied(const SlgUnit& u, const int32_t (*map)[64][2]) const {
  const int32_t* b = B4(u);
  const int x = u.words[kUnitCellX], y = u.words[kUnitCellY];
  // A unit with movement points is tested by its own cell alone; at 0 the whole rectangle counts,
  // cut to the field, so x at 1 with a low step of 2 covers columns 0 to 3.
  if (b[kStatMovePoints] != 0) return OnField(x, y) ? (static_cast<uint32_t>(map[y][x][0]) >> 31) : 0;
  const int64_t w = b[kStatLowStep], h = b[kStatHighStep];
  for (int64_t cy = std::max<int64_t>(0, y - h); cy <= std::min<int64_t>(63, y + h); ++cy)
    for (int64_t cx = std::max<int64_t>(0, x - w); cx <= std::min<int64_t>(63, x + w); ++cx)
      if (static_cast<uint32_t>(map[cy][cx][0]) >> 31) return 1;
  return 0;
}

// Passing false means item 1's actions are filed whatever the unit's flags.
void SlgRebuildSkillLists(SlgSystem& sys, SlgUnit& u) { BuildSkillLists(sys, u, Block(u, 0), false, 0); }
