// The unit sub-commands: words, texts, stat blocks, pools, copies, work
// blocks and levels of roster and battle units.
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "script/vm/vm.h"
#include "core/core.h"

using namespace slg;

// Lets scripts read and change units through numbered commands, mostly by copying runs of words
// between GlobalRegisters and a unit, one of its stat blocks or its work area. UnitRef turns a
// kind and index into the unit, and a null unit or a run out of bounds ends the command without a
// change. Writes to words or base stats don't refresh the effective stats, so a script follows
// them with 0x50.
void SlgRebuildSkillLists(SlgSystem& sys, SlgUnit& u);

namespace {

// Register 0 is refused and the last one reachable is 4049: a start of 4040 takes at most 10
// words. It also bounds c, so the callers' later f + c cannot overflow.
bool RegisterRun(int32_t n, int32_t c) { return n >= 1 && c >= 1 && int64_t(n) + c <= 4050; }

int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return Sat(v < lo ? lo : v > hi ? hi : v); }

}  // namespace

int32_t SlgSystem::UnitCommand(int32_t code, const int32_t* a, char* const* s) {
  switch (code) {
    case 0x30:
    case 0x31: {
      SlgUnit* u = UnitRef(a[0], a[1]);
      const int32_t n = a[2], f = a[3], c = a[4];
      if (!u || f < 0 || f > 43 || !RegisterRun(n, c) || f + c > 44) return 0;
      if (code == 0x30)
        std::memcpy(&GlobalRegisters[n], &u->words[f], c * 4);
      else
        std::memcpy(&u->words[f], &GlobalRegisters[n], c * 4);
      return 0;
    }
    case 0x32: {
      SlgUnit* u = UnitRef(a[0], a[1]);
      if (!u) return 0;
      CopyWholeChars(reinterpret_cast<char*>(&u->words[kUnitText1]), 48, s[0]);
      CopyWholeChars(reinterpret_cast<char*>(&u->words[kUnitText2]), 256, s[1]);
      return 0;
    }
    case 0x40:
    case 0x41: {
      SlgUnit* u = UnitRef(a[0], a[1]);
      const int32_t b = a[2], n = a[3], f = a[4], c = a[5];
      // Runs end at word 40, so the learnt skill ids in words 41 to 48 are out of reach here.
      if (!u || b < 0 || b > 4 || f < 0 || f > 40 || !RegisterRun(n, c) || f + c > 41) return 0;
      int32_t* block = Block(*u, b);
      if (code == 0x40)
        std::memcpy(&GlobalRegisters[n], block + f, c * 4);
      else
        std::memcpy(block + f, &GlobalRegisters[n], c * 4);
      return 0;
    }
    case 0x42: {
      SlgUnit* u = UnitRef(2, a[0]);
      if (!u) return 0;
      int32_t* b = B4(*u);
      const int32_t flags = a[1];
      // Each flag has a partner 16 bits higher that turns its value into a percentage of ref, with
      // fractions rounded up for positive results: 25 percent of 50 gives 13.
      auto value = [&](int32_t v, int32_t pctBit, int32_t ref) -> int64_t {
        return (flags & pctBit) ? (int64_t(ref) * v + 99) / 100 : v;
      };
      if (flags & 0x1) b[kStatPool1] = Clamp(value(a[2], 0x10000, b[kStatPool1Max]), 0, b[kStatPool1Max] < 0 ? 0 : b[kStatPool1Max]);
      if (flags & 0x2) b[kStatPool2] = Clamp(value(a[3], 0x20000, b[kStatPool2Max]), 0, b[kStatPool2Max] < 0 ? 0 : b[kStatPool2Max]);
      if (flags & 0x4) {
        b[kStatWait] = Clamp(value(a[4], 0x40000, b[kStatLastWait]), 0, INT32_MAX);
        // The new wait becomes the reference for the next percentage, so 50 percent applied twice
        // to 80 gives 40, then 20.
        b[kStatLastWait] = b[kStatWait];
      }
      if (flags & 0x10) b[kStatGauge] = Clamp(value(a[5], 0x100000, 10000), 0, 10000);
      if (flags & 0x100) b[kStatPool3] = Clamp(value(a[6], 0x1000000, b[kStatPool3Max]), 0, b[kStatPool3Max] < 0 ? 0 : b[kStatPool3Max]);
      return 0;
    }
    case 0x50:
      // UnitRef must come first, because ComputeEffectiveStats would treat an unknown kind as a
      // battle unit.
      if (UnitRef(a[0], a[1])) ComputeEffectiveStats(a[1], a[0], 3, 0);
      return 0;
    case 0x51:
      if (SlgUnit* u = UnitRef(a[0], a[1])) SlgRebuildSkillLists(*this, *u);
      return 0;
    case 0x52: {
      SlgUnit* d = UnitRef(a[0], a[1]);
      SlgUnit* src = UnitRef(a[2], a[3]);
      if (d && src && d != src) *d = *src;
      return 0;
    }
    case 0x58: {
      if (a[0] != 0 && a[0] != 1) return 0;
      SlgUnit* u = UnitRef(a[0], a[1]);
      const int32_t flags = a[2];
      if (!u || !(flags & 0xff00)) return 0;
      // There is one save slot for each roster, so saving a second unit replaces the first one's
      // items. With both bits set, the save runs first and the restore changes nothing.
      if (flags & 0x8000) std::memcpy(equipmentSave[a[0]], &u->words[kUnitItems], 40);
      if (flags & 0x4000) std::memcpy(&u->words[kUnitItems], equipmentSave[a[0]], 40);
      return 0;
    }
    case 0x60:
    case 0x61: {
      const int32_t u = a[0], b = a[1], n = a[2], f = a[3], c = a[4];
      if (u < 0 || u > 127 || b < 0 || b > 2 || f < 0 || f > 31 || !RegisterRun(n, c) || f + c > 32) return 0;
      // Word 0 lies before the three blocks of 32: block 2, word 5 is w[70].
      int32_t* w = &unitWork[u].w[1 + 32 * b + f];
      if (code == 0x60)
        std::memcpy(&GlobalRegisters[n], w, c * 4);
      else
        std::memcpy(w, &GlobalRegisters[n], c * 4);
      return 0;
    }
    case 0x79:
      ApplyLevelStats(a[0], a[1], a[2]);
      return 0;
  }
  return 0;
}
