// Pools, drops, inventory, level-ups and the party lists of the set-up
// screens.
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// Carries out numbered commands on totals and lists that the whole SlgSystem shares. Gains collect
// in battlePool, battleExpPool and dropList; 0x83 then credits experience to a unit, 0x84 tells
// whether it can rise and 0x85 raises it, while 0x86 adds the pool and the drops to partyPool and
// inventory. Since 0x86 leaves its sources filled, 0x80 has to clear them before the next payout
// or the same gains count twice. Codes from 0x100 up keep the pick, slot, marked-cell and
// formation lists and read the order strip.
int32_t LevelNeed(const int32_t* table, int32_t level) { return level >= 0 && level < 128 ? table[level] : 0; }

// Bits 0, 1 and 8 must all be set and bit 31 clear; a unit with just some of the three earns
// nothing.
bool EarnsExperience(const SlgUnit& u) {
  const uint32_t f = static_cast<uint32_t>(u.words[kUnitFlags]);
  return (f & 0x103) == 0x103 && !(f & 0x80000000u);
}

void AppendDrop(int32_t* list, int32_t item) {
  // Stops one short of the 128 entries that 0x86 reads, so the last stays 0 and ends the list. A
  // drop that finds no free entry is discarded.
  for (int i = 0; i < 127; ++i)
    if (list[i] < 1) {
      list[i] = item;
      return;
    }
}

}  // namespace

int32_t SlgSystem::RewardCommand(int32_t code, const int32_t* a) {
  auto unit = [&](int32_t i) -> SlgUnit* { return UnitRef(2, i); };
  switch (code) {
    case 0x78: {
      if (a[0] != 0 && a[0] != 1) return 0;
      SlgUnit* u = UnitRef(a[0], a[1]);
      if (!u) return 0;
      const int32_t level = Block(*u, 0)[kStatLevel];
      const int32_t need = LevelNeed(levelExp, level);
      // The level is written to the register whether or not the pool covers the cost.
      if (a[2] >= 0 && a[2] <= 4049) GlobalRegisters[a[2]] = level;
      // Gives the cost if partyPool covers it, -1 if it falls short and 0 if the level has no
      // cost: a need of 50 against a pool of 30 gives -1.
      if (partyPool >= need) return need;
      return need >= 1 ? -1 : 0;
    }
    case 0x80:
      battlePool = 0;
      std::memset(dropList, 0, sizeof(dropList));
      return 0;
    case 0x81:
      if (SlgUnit* u = unit(a[0])) {
        const int32_t s = u->words[kUnitSkill];
        if (s >= 0 && s <= 511) battleExpPool = SatAdd(battleExpPool, skills[s].w[97]);
      }
      return 0;
    case 0x82: {
      SlgUnit* u = unit(a[0]);
      SlgUnit* r = unit(a[1]);
      if (!u || !r) return 0;
      const int32_t s = u->words[kUnitSkill];
      if (s < 0 || s > 511) return 0;
      // The experience share is added before the drop is drawn, so a unit without drop weights
      // still yields it.
      battleExpPool = SatAdd(battleExpPool, (int64_t(B4(*r)[kStatNextExp]) * skills[s].w[99]) / 100);
      int64_t total = 0;
      for (int k = 0; k < 4; ++k) total += u->words[kUnitDrops + 2 * k + 1];
      // Four int weights can add up to more than 32 bits hold, and Draw takes a uint32_t.
      if (total < 1 || total > UINT32_MAX) return 0;
      int64_t roll = Draw(static_cast<uint32_t>(total));
      for (int k = 0; k < 4; ++k) {
        const int32_t item = u->words[kUnitDrops + 2 * k], weight = u->words[kUnitDrops + 2 * k + 1];
        if (weight < 0) continue;
        // Each weight is taken off the roll until it turns negative. With weights 10, 30, 0 and
        // 60, a roll of 25 becomes 15, then -15, so the second entry wins. A winning entry with an
        // id below 1 means no drop.
        roll -= weight;
        if (roll < 0) {
          if (item >= 1) AppendDrop(dropList, item);
          break;
        }
      }
      return 0;
    }
    // The full pool goes to the unit and is not reduced, so several units can each receive the
    // same amount.
    case 0x83:
      if (SlgUnit* u = unit(a[0]))
        if (EarnsExperience(*u)) Block(*u, 0)[kStatExp] = SatAdd(Block(*u, 0)[kStatExp], battleExpPool);
      return 0;
    case 0x84: {
      SlgUnit* u = unit(a[0]);
      if (!u || !EarnsExperience(*u)) return 0;
      const int32_t* b0 = Block(*u, 0);
      const int32_t need = LevelNeed(levelExp, b0[kStatLevel]);
      return need >= 1 && b0[kStatExp] >= need ? 1 : 0;
    }
    case 0x85: {
      SlgUnit* u = unit(a[0]);
      if (!u || !EarnsExperience(*u)) return 0;
      int32_t* b0 = Block(*u, 0);
      const int32_t from = b0[kStatLevel];
      int32_t level = from, exp = b0[kStatExp];
      // Finds the level the experience could buy. With 300 points and needs of 100 at level 5 and
      // 150 at level 6, a level 5 unit gets to 7 with 50 left. A level without a need ends the
      // climb, as does 127, the table's last index.
      for (;;) {
        const int32_t need = LevelNeed(levelExp, level);
        if (need < 1 || exp < need || level >= 127) break;
        exp -= need;
        ++level;
        if (LevelNeed(levelExp, level) < 1) break;
      }
      int32_t* b4 = B4(*u);
      // The old maxima must be read before the recomputation overwrites block 4; lines below add
      // the growth to the current pools, so a maximum going from 80 to 95 lifts a current 40 to
      // 55.
      const int32_t old1 = b4[kStatPool1Max], old2 = b4[kStatPool2Max];
      // The EXP pays only for the levels the unit really rises by: a rise
      // the class tables refuse, or stop at their last breakpoint, is free.
      const int32_t reached = ApplyLevelStats(2, a[0], level);
      for (int32_t l = from; l < level && l < reached; ++l) b0[kStatExp] -= LevelNeed(levelExp, l);
      // Detail 3 leaves out the current skill's changes, and an elapsed time of 0 keeps timed
      // modifiers from ageing.
      ComputeEffectiveStats(a[0], 2, 3, 0);
      b4[kStatPool1] = SatAdd(b4[kStatPool1], int64_t(b4[kStatPool1Max]) - old1);
      b4[kStatPool2] = SatAdd(b4[kStatPool2], int64_t(b4[kStatPool2Max]) - old2);
      return 0;
    }
    case 0x86:
      partyPool = SatAdd(partyPool, battlePool);
      for (int i = 0; i < 128 && dropList[i] >= 1; ++i) {
        const int32_t id = dropList[i];
        if (id >= 128) continue;
        int32_t& c = inventory[id];
        // A negative count stands for none held and must become 0 first, or the first copy of an
        // item would only bring -1 up to 0. Counts stop at 99.
        if (c < 0) c = 0;
        if (c < 99) ++c;
      }
      return 0;
    case 0x87: std::memset(dropList, 0, sizeof(dropList)); return 0;
    case 0x88: battlePool = SatAdd(battlePool, a[0]); return 0;
    case 0x89:
      if (a[0] >= 1) AppendDrop(dropList, a[0]);
      return 0;
    case 0x8a: battleExpPool = SatAdd(battleExpPool, a[0]); return 0;
    case 0x90:
      // The bits say what to keep: 0x1 spares the inventory and 0x10 the party pool, so an
      // argument of 0 resets both.
      if (!(a[0] & 0x1))
        for (int32_t& c : inventory) c = -1;
      if (!(a[0] & 0x10)) partyPool = 0;
      return 0;
    case 0x91: partyPool = SatAdd(partyPool, a[0]); return 0;
    case 0x92: {
      if (a[0] < 1 || a[0] > 127) return 0;
      int32_t& c = inventory[a[0]];
      const int32_t delta = a[1];
      if (delta < 0) {
        // Taking away stops at 0 and leaves a negative entry as it is: 3 less 5 gives 0, while -1
        // stays -1.
        if (c >= 0) c = SatAdd(c, delta) < 0 ? 0 : SatAdd(c, delta);
      } else {
        // Adding counts a negative entry as 0, so -1 plus 5 gives 5, and even adding 0 turns -1
        // into 0.
        int64_t v = int64_t(delta) + (c >= 1 ? c : 0);
        c = v > 99 ? 99 : static_cast<int32_t>(v);
      }
      return 0;
    }
    case 0x100:
      std::memset(pickList, 0, sizeof(pickList));
      pickCount[0] = pickCount[1] = 0;
      return 0;
    case 0x101: {
      const int32_t mask = a[0] | a[1], exclude = a[2], flags = a[3];
      if (flags & 0x1100) return pickCount[0];
      for (int k = 0; k <= 10; ++k) {
        const int32_t bit = 1 << k;
        // Bit k stands for roster unit k + 1. A mask of 5 with an exclude of 4 leaves bit 0, so
        // unit 1 is added if it is in use. Calls append without looking for duplicates until 16
        // entries are filled.
        if (!(mask & bit) || (exclude & bit) || !(rosterA[k + 1].words[kUnitFlags] & 1)) continue;
        if (pickCount[0] >= 16) break;
        pickList[pickCount[0]][0] = k + 1;
        ++pickCount[0];
        ++pickCount[1];
      }
      return pickCount[0];
    }
    case 0x102: return a[0] == 0 || a[0] == 1 ? pickCount[a[0]] : 0;
    case 0x103: return a[0] >= 0 && a[0] < 16 && (a[1] == 0 || a[1] == 1) ? pickList[a[0]][a[1]] : 0;
    case 0x110:
      std::memset(slotList, 0, sizeof(slotList));
      slotCount = 0;
      return 0;
    case 0x111:
      if (slotCount < 0 || slotCount >= 16) return 0;
      // An entry is two runs of three words, which 0x113 reads back one at a time, choosing by
      // a[2].
      std::memcpy(slotList[slotCount], a, 6 * 4);
      return ++slotCount;
    case 0x112: return slotCount;
    case 0x113:
      if (a[0] < 0 || a[0] > 4046 || a[1] < 0 || a[1] > 15 || (a[2] != 0 && a[2] != 1)) return 0;
      std::memcpy(&GlobalRegisters[a[0]], &slotList[a[1]][3 * a[2]], 3 * 4);
      return 0;
    case 0x120:
      std::memset(markedCells, 0, sizeof(markedCells));
      markedCount = 0;
      for (auto& row : cellAttr)
        for (auto& cell : row)
          for (int32_t& w : cell) w &= ~0x2000;
      return 0;
    case 0x121: {
      const int32_t x = a[0], y = a[1], h = a[2];
      if (!OnField(x, y) || markedCount < 0 || markedCount >= 64) return 0;
      markedCells[markedCount][0] = x;
      markedCells[markedCount][1] = y;
      markedCells[markedCount][2] = h;
      ++markedCount;
      // Marks the highest layer not above h, and the later one on a tie. Heights 0, 4 and 9 with h
      // at 5 mark layer 1; if every layer is higher, layer 0 is marked.
      int layer = 0, best = INT32_MIN;
      for (int l = 0; l < layerCount[y][x] && l < 4; ++l)
        if (cellHeight[y][x][l] <= h && cellHeight[y][x][l] >= best) {
          best = cellHeight[y][x][l];
          layer = l;
        }
      cellAttr[y][x][layer] |= 0x2000;
      return markedCount;
    }
    case 0x122: return markedCount;
    case 0x123:
      if (a[0] < 0 || a[0] > 4046 || a[1] < 0 || a[1] > 63) return 0;
      std::memcpy(&GlobalRegisters[a[0]], markedCells[a[1]], 3 * 4);
      return 0;
    case 0x130: std::memset(formationList, 0, sizeof(formationList)); return 0;
    case 0x131:
      if (a[0] >= 0 && a[0] < 32) formationList[a[0]] = a[1];
      return 0;
    case 0x132: return a[0] >= 0 && a[0] < 32 ? formationList[a[0]] : 0;
    case 0x133: {
      if (a[0] < 0 || a[0] >= 32) return 0;
      const int32_t k = formationList[a[0]];
      return k >= 1 && k <= 16 && (rosterA[k].words[kUnitFlags] & 1) ? 1 : 0;
    }
    case 0x134:
      // The first match wins, so after 0x130 a search for 0 finds the first empty position.
      for (int i = 0; i < 32; ++i)
        if (formationList[i] == a[0]) return i;
      return -1;
    case 0x135:
      if (a[0] >= 0 && a[0] < 32 && a[1] >= 0 && a[1] < 32) std::swap(formationList[a[0]], formationList[a[1]]);
      return 0;
    case 0x142: return a[0] >= 0 && a[0] < 10 ? orderStrip[a[0]][0] : 0;
    case 0x143: {
      if (a[0] < 0 || a[0] >= 10) return 0;
      const int32_t u = orderStrip[a[0]][0];
      return u >= 1 && u <= 127 && (units[u].words[kUnitFlags] & 1) ? 1 : 0;
    }
  }
  return 0;
}
