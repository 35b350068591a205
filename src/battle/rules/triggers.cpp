// Battle event triggers, the packed turn word and the turn order.
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// Keeps the turn state and checks the battle's event triggers against it. TurnCommand stores
// triggers, packs and advances turnWord and fills turnOrder; CheckEventTriggers later reads all
// three together with the units' flags, positions and pools. A trigger that fires reports by
// setting bits in a global register, and two of the tests also change a unit. Turn triggers need
// an empty turnOrder and no current unit, so they must be checked before the phase's order is
// built.
bool Usable(const SlgUnit& u) {
  const uint32_t f = static_cast<uint32_t>(u.words[kUnitFlags]);
  return (f & 1) && !(f & 0x80000000u) && !(f & 0x10) && !(f & 0x400);
}
bool Out(const SlgUnit& u) { return (static_cast<uint32_t>(u.words[kUnitFlags]) & 0x80000000u) != 0; }

}  // namespace

int32_t SlgSystem::TurnCommand(int32_t code, const int32_t* a) {
  switch (code) {
    case 0x1400: std::memset(triggers, 0, sizeof(triggers)); return 0;
    case 0x1401:
      if (a[0] >= 0 && a[0] < 256) std::memcpy(triggers[a[0]].w, a, 10 * 4);
      return 0;
    case 0x1500:
      // From the top: 4 bits of phase count, 4 of offset, 4 of current phase and 20 of turn
      // number. Arguments 2, 1, 0 and 5 pack to 0x21000005.
      turnWord = (uint32_t(a[0]) & 0xF) << 28 | (uint32_t(a[1]) & 0xF) << 24 | (uint32_t(a[2]) & 0xF) << 20 |
                 (uint32_t(a[3]) & 0xFFFFF);
      return 0;
    case 0x1501: return static_cast<int32_t>(turnWord);
    case 0x1502: {
      const uint32_t P = turnWord >> 28;
      uint32_t phase = (turnWord >> 20) & 0xF, turn = turnWord & 0xFFFFF;
      // Past the last phase the count returns to 0 and the turn rises: 0x21100005 becomes
      // 0x21000006.
      if (++phase >= P) {
        phase = 0;
        // The turn number stops at its 20 bits' end instead of spilling over.
        if (turn < 0xFFFFF) ++turn;
      }
      turnWord = (turnWord & 0xFF000000u) | phase << 20 | turn;
      return 0;
    }
    case 0x1510: turnOrderCount = 0; return 0;
    case 0x1511: {
      const int mode = a[0] & 0xff, sort = (a[0] >> 8) & 0xff;
      // Sorting starts here, so groups added by earlier calls keep their places ahead of this one.
      const int first = turnOrderCount;
      auto append = [&](int u) {
        if (turnOrderCount < 128) turnOrder[turnOrderCount++] = u;
      };
      if (mode == 1 || mode == 2) {
        for (int u = 1; u < 128; ++u) {
          const SlgUnit& U = units[u];
          if (!Usable(U)) continue;
          // Mode 1 takes units whose class equals a[1], mode 2 those with any flag bit of a[1];
          // every other mode reads a[1] as one unit number.
          if (mode == 1 ? U.words[kUnitClass] == a[1] : (U.words[kUnitFlags] & a[1]) != 0) append(u);
        }
      } else if (a[1] >= 0 && a[1] < 128 && Usable(units[a[1]])) {
        append(a[1]);
      }
      if (sort == 1) {
        auto key = [&](int pos) { return B4(units[turnOrder[pos]])[kStatTurnKey]; };
        for (int i = first; i < turnOrderCount; ++i) {
          int best = i;
          // Lower keys go first, and equal keys put the higher unit number first: keys 5, 5 and 2
          // for units 3, 7 and 9 give 9, 7, 3.
          for (int j = i + 1; j < turnOrderCount; ++j)
            if (key(j) < key(best) || (key(j) == key(best) && turnOrder[j] > turnOrder[best])) best = j;
          std::swap(turnOrder[i], turnOrder[best]);
        }
      }
      return 0;
    }
  }
  return 0;
}

int SlgSystem::CheckEventTriggers(uint32_t mask, int b) {
  int fired = 0;
  for (SlgEventTrigger& t : triggers) {
    int32_t* w = t.w;
    // The mask is compared with the same word that holds the test number in its low byte and the
    // family in the next.
    if (!(static_cast<uint32_t>(w[1]) & mask)) continue;
    const int test = w[1] & 0xff, family = (w[1] >> 8) & 0xff;
    bool fire = false;
    if (family == 1) {
      const uint32_t P = turnWord >> 28, S = (turnWord >> 24) & 0xF, phase = (turnWord >> 20) & 0xF;
      const int32_t turn = turnWord & 0xFFFFF;
      // P divides below, so it must not be 0. With P 3, S 2 and phase 2, w[4] needs bit 2 and w[5]
      // needs bit 1, from (2 + 2) % 3. Here w[9] is not consulted, so the trigger fires at every
      // check while its conditions hold.
      if (test == 0x20 && P != 0 && !(stateFlags & 0x100) && currentUnit() < 0 && turnOrderCount == 0)
        fire = ((static_cast<uint32_t>(w[4]) >> phase) & 1) && ((static_cast<uint32_t>(w[5]) >> ((phase + S) % P)) & 1) &&
               (w[6] == -1 || w[6] == turn);
    } else {
      const int sel = w[4];
      // Every selected unit has to pass, and at least one must be selected, so an empty side never
      // fires.
      bool any = false, all = true;
      for (int i = 0; i < 128 && all; ++i) {
        SlgUnit& u = units[i];
        const int32_t f = u.words[kUnitFlags];
        const bool match = (sel == -1 && (f & 0x100) && !(f & 0x400)) || (sel == -2 && (f & 0x200) && !(f & 0x400)) ||
                           sel == i;
        if (!match) continue;
        any = true;
        const int32_t* ub = B4(u);
        const bool grouped = (ub[kStatFlagsB] & 0xff00) && (ub[kStatFlagsA] & 0x80);
        bool pass = false;
        switch (test) {
          case 0: pass = !w[9] && (Out(u) || grouped); break;
          case 1: pass = (!w[9] && Out(u) && ub[kStatPool1] <= 0) || grouped; break;
          case 16:
            // The far edges are excluded: w[5] at 10 with w[7] at 3 accepts columns 10 to 12. The
            // sums are 64-bit so that large sizes cannot overflow.
            pass = !w[9] && int64_t(u.words[kUnitCellX]) >= w[5] && int64_t(u.words[kUnitCellX]) < int64_t(w[5]) + w[7] &&
                   int64_t(u.words[kUnitCellY]) >= w[6] && int64_t(u.words[kUnitCellY]) < int64_t(w[6]) + w[8];
            break;
          case 240:
            pass = !w[9] && Out(u) && w[5] >= 0 && w[5] < 128 && Out(units[w[5]]) && B4(units[w[5]])[kStatPool1] > 0;
            break;
          case 241: pass = !w[9] && b >= 0 && b < 128 && b == w[5] && Out(u); break;
          default: pass = false;
        }
        all = pass;
      }
      fire = any && all;
      // Clears the out bit of unit w[5], whose index the passed test has already bounded.
      if (fire && test == 240) units[w[5]].words[kUnitFlags] &= 0x7fffffff;
      if (fire && test == 241) {
        int32_t* bb4 = B4(units[b]);
        int64_t v = int64_t(bb4[kStatPool1]) + w[6];
        if (v > bb4[kStatPool1Max]) v = bb4[kStatPool1Max];
        bb4[kStatPool1] = Sat(v);
        int32_t* b0 = Block(units[b], 0);
        // These go into the base block, from which the recomputation below starts; written to
        // block 4 alone, they would be overwritten.
        b0[12] = SatAdd(b0[12], 20);
        b0[18] = SatAdd(b0[18], 1);
        ComputeEffectiveStats(b, 2, 3, 0);
      }
    }
    if (!fire) continue;
    // Tests that look at w[9] stay quiet from now on; loading the trigger again with 0x1401
    // rewrites all ten words, this one included.
    w[9] = 1;
    if (w[2] >= 0 && w[2] < kGlobalRegisterCount) GlobalRegisters[w[2]] |= w[3];
    ++fired;
  }
  return fired;
}
