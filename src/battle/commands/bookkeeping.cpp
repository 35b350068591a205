// Battle bookkeeping: group and position queries, results moved back into
// the rosters, lines held until a battle condition holds, and the queue of
// commands kept for replay while a pausing menu stops the scripts (the
// replay itself runs through the dispatcher, in slg_system.cpp).
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "battle/turn/turn.h"
#include "script/save/save.h"
#include "script/vm/vm.h"
#include "core/core.h"

using namespace slg;

namespace {

// The sum is widened to 64 bits so that a huge n cannot wrap round and pass. The last register a
// run may touch is 4049: with a count of 3, n = 4047 passes and 4048 does not.
bool RegisterRun(int32_t n, int32_t count) { return n >= 0 && int64_t(n) + count - 1 <= 4049; }

}  // namespace

int32_t SlgSystem::BookkeepingCommand(int32_t code, const int32_t* a) {
  switch (code) {
    case 0x5000: {
      if (a[0] != 0x82 || (a[1] != 0 && a[1] != 1) || a[2] < 0 || a[2] > 127) return 0;
      // Bits 0..7 and 8..15 of this word are folded into one byte, so 0x0201 gives m = 0x03. With
      // a[1] == 1 that byte is tested against bits 8..15 of the other words, otherwise against
      // bits 0..7. The scan starts at unit 1, which leaves 0 free to mean that nothing matched.
      const uint32_t w = static_cast<uint32_t>(B4(units[a[2]])[kStatFlagsB]);
      uint32_t m = (w & 0xFF) | ((w >> 8) & 0xFF);
      if (a[1] == 1) m <<= 8;
      for (int u = 1; u < 128; ++u) {
        const SlgUnit& U = units[u];
        if (InUse(U) && !(static_cast<uint32_t>(U.words[kUnitFlags]) & 0x80000000u) &&
            (static_cast<uint32_t>(B4(U)[kStatFlagsB]) & m))
          return u;
      }
      return 0;
    }
    case 0x5100: {
      const int32_t r = a[0];
      const bool regs = RegisterRun(r, 3);
      // Takes 64-bit values so that the cell products and the jitter are formed without overflow
      // before Sat turns them into register values.
      auto put = [&](int64_t x, int64_t y, int64_t h) {
        if (!regs) return;
        GlobalRegisters[r] = Sat(x);
        GlobalRegisters[r + 1] = Sat(y);
        GlobalRegisters[r + 2] = Sat(h);
      };
      const int cu = currentUnit();
      switch (a[1]) {
        case 0x90:
          if (a[2] != 0 || cu <= 0 || cu > 127 || !regs) return -1;
          put(units[cu].words[kUnitWorldX], units[cu].words[kUnitWorldY], units[cu].words[kUnitWorldH]);
          return cu;
        case 0x94:
          if (aimCell[0] < 0 || !regs) return -1;
          put(int64_t(aimCell[0]) * 48, int64_t(aimCell[1]) * 48, int64_t(aimCell[2]) * 16);
          return 0;
        // Finds the a[2]-th marked cell, counted from 0, in square rings round the current unit.
        // Ring d has 8 * d cells in four sides of q = 2 * d, and the walk starts on the side of
        // the unit's facing. With facing 0, ring 1 runs (ux+1, uy-1), (ux+1, uy), (ux+1, uy+1),
        // (ux, uy+1) and so on round. A side stops one short of the corner that opens the next, so
        // no cell is counted twice.
        case 0x96: {
          if (cu <= 0 || cu > 127 || a[2] < 0 || !regs) return -1;
          const int ux = units[cu].words[kUnitCellX], uy = units[cu].words[kUnitCellY];
          const int facing = units[cu].words[kUnitFacing] & 3;
          int counted = 0;
          for (int d = 0; d <= 63; ++d) {
            const int n = d == 0 ? 1 : 8 * d;
            const int q = (n + 3) / 4;
            for (int k = 0; k < n; ++k) {
              const int s = (facing + k / q) % 4, rr = k % q;
              int x, y;
              if (s == 0) x = ux + d, y = uy - d + rr;
              else if (s == 1) x = ux - rr + d, y = uy + d;
              else if (s == 2) x = ux - d, y = uy - rr + d;
              else x = ux - d + rr, y = uy - d;
              if (!OnField(x, y) || !(area.cell[y][x][0] & 0x40000000)) continue;
              if (counted++ == a[2]) {
                // The cell's second word selects a record, and the low two bits of its layer value
                // pick which of the cell's heights is reported.
                const int l = recordLayers[area.cell[y][x][1] & (kSlgMapRecordsMax - 1)] & 3;
                put(int64_t(x) * 48, int64_t(y) * 48, int64_t(cellHeight[y][x][l]) * 16);
                return a[2];
              }
            }
          }
          return -1;
        }
        case 0xA4: {
          if (a[2] != 0 || aimCell[0] <= 0 || !regs) return -1;
          // A range of zero or less adds nothing and takes no Draw, so it also leaves the later
          // draws unshifted.
          auto jitter = [](int32_t v) -> int64_t {
            const int64_t span = 2 * int64_t(v);
            return span > 0 && span <= UINT32_MAX ? int64_t(Draw(static_cast<uint32_t>(span))) - v : 0;
          };
          // Separate statements keep the draws in the order x, y, h; inside the argument list of
          // put their order would be unspecified.
          const int64_t x = int64_t(aimCell[0]) * 48 + jitter(a[3]);
          const int64_t y = int64_t(aimCell[1]) * 48 + jitter(a[4]);
          const int64_t h = int64_t(aimCell[2]) * 16 + jitter(a[5]);
          put(x, y, h);
          return 0;
        }
      }
      return -1;
    }
    case 0x5200:
      switch (a[0]) {
        case 0:
        case 1: {
          // Sub-command 0 joins units a[2] and a[3], and 1 splits them. The action slot a[1] is
          // checked only for the split, which reads its aimed cell from there.
          const int32_t ia = a[2], ib = a[3];
          if (ia < 0 || ia >= kSlgBattleUnits || ib < 0 || ib >= kSlgBattleUnits || ia == ib) return 0;
          if (a[0] == 1 && (a[1] < 0 || a[1] >= kActionSlots)) return 0;
          SlgUnit& A = units[ia];
          SlgUnit& B = units[ib];
          if (a[0] == 0) {
            // The first unit carries the shared gauge, capped at 10000: 7000 and 5000 give 10000,
            // and the partner's share is 0.
            A.words[kUnitPairGauge] = std::min<int32_t>(WrapAdd(B4(A)[kStatGauge], B4(B)[kStatGauge]), 10000);
            B.words[kUnitPairGauge] = 0;
            A.words[kUnitPairFlags] |= kPairFlag;
            B.words[kUnitPairFlags] |= kPairFlag;
            A.words[kUnitPartner] = ib;
            B.words[kUnitPartner] = ia;
          } else {
            // Both halves come from the first unit's gauge by integer division, so 7001 leaves
            // 3500 for each.
            A.words[kUnitPairGauge] = B.words[kUnitPairGauge] = B4(A)[kStatGauge] / 2;
            A.words[kUnitPairFlags] &= ~kPairFlag;
            B.words[kUnitPairFlags] &= ~kPairFlag;
            // B steps off onto the split action's aimed cell.
            const int32_t* aim = &actions[a[1]].w[kActAim];
            if (OnField(aim[0], aim[1])) {
              // OnField has already bounded the first two values, so plain products will do;
              // aim[2] is unchecked and goes through WrapMul.
              PutAtWorld(B, aim[0] * 48, aim[1] * 48, WrapMul(aim[2], 16));
              SnapToLayer(*this, B);
            }
          }
          // Both units are recomputed once the pair words hold their new values. Only the split
          // can move a unit to another cell, and only it rebuilds the maps.
          ComputeEffectiveStats(ia, 2, 3, 0);
          ComputeEffectiveStats(ib, 2, 3, 0);
          if (a[0] == 1) RebuildMaps();
          return 0;
        }
        case 0x100:
          for (int u = 1; u < 128; ++u) {
            SlgUnit& U = units[u];
            const int32_t rIdx = U.words[kUnitClass];
            // The class word doubles as the roster index here, so units whose class lies outside
            // 0..16 have no entry to return to and are passed over.
            if (!InUse(U) || !(U.words[kUnitFlags] & 0x2) || rIdx < 0 || rIdx > 16) continue;
            SlgUnit& R = rosterA[rIdx];
            std::memcpy(&R.words[kUnitItems], &U.words[kUnitItems], 11 * 4);  // words 25..35
            int32_t* r0 = Block(R, 0);
            r0[kStatLevel] = Block(U, 0)[kStatLevel];
            r0[kStatExp] = Block(U, 0)[kStatExp];
            r0[kStatGauge] = B4(U)[kStatGauge];
            // The level must be stored before this call, which takes it from the roster entry. The
            // pools are then filled to their maxima, so losses taken in battle do not reach the
            // roster.
            ApplyLevelStats(0, rIdx, r0[kStatLevel]);
            r0[kStatPool1] = r0[kStatPool1Max];
            r0[kStatPool2] = r0[kStatPool2Max];
            ComputeEffectiveStats(rIdx, 0, 3, 0);
          }
          return 0;
        case 0x200:
          for (int i = 1; i <= 16; ++i)
            for (int w = 26; w <= 29; ++w) {
              int32_t& id = rosterA[i].words[w];
              // Words outside 1..127 stay as they are. For a valid id the count rises to at most
              // 99 and the slot is emptied either way, so returning an item at 99 uses it up
              // without raising the count.
              if (id < 1 || id > 127) continue;
              int32_t& c = inventory[id];
              if (c < 0) c = 0;
              if (c < 99) ++c;
              id = 0;
              rosterA[i].words[w + 5] = 0;
            }
          return 0;
        case 0x201: {
          if (a[1] < 0 || a[1] > 16) return 0;
          int32_t* items = &rosterA[a[1]].words[kUnitItems];
          for (int k = 0; k < 5; ++k) {
            // Each 4-bit digit of a[2] picks the operation for one word: 1 stores, 2 sets bits, 3
            // clears bits, and other digits leave it alone. 0x21 stores a[3] in items[0] and ORs
            // a[4] into items[1].
            const int nib = (static_cast<uint32_t>(a[2]) >> (4 * k)) & 0xF;
            if (nib == 1) items[k] = a[3 + k];
            if (nib == 2) items[k] |= a[3 + k];
            if (nib == 3) items[k] &= ~a[3 + k];
          }
          // The second group of five words is kept equal to the first, including words the digits
          // left alone.
          std::memcpy(items + 5, items, 5 * 4);
          return 0;
        }
        case 0x202: {
          const int32_t n = a[1];
          if (n < 0 || int64_t(n) + 10 >= 4050) return 0;
          int32_t score[10];
          const uint32_t* bits = reinterpret_cast<const uint32_t*>(&rosterA[1].words[kUnitItems]);
          for (int c = 0; c < 10; ++c) {
            int count = 0;
            // Counts the set bits in each run of ten, then adds a 3-bit bonus taken from a[2]. A
            // score is therefore at most 10 + 7 = 17 and fits the low byte used below.
            for (int b = 10 * c; b < 10 * c + 10; ++b) count += (bits[b / 32] >> (b % 32)) & 1;
            score[c] = count + static_cast<int32_t>((static_cast<uint32_t>(a[2]) >> (3 * c)) & 7);
          }
          for (int c = 0; c < 10; ++c) {
            // The other nine scores are tallied in the upper bytes: higher ones in bits 8..15,
            // equal ones in 16..23, lower ones in 24..31. A score of 5 with two above, one equal
            // and six below becomes 0x06010205.
            int32_t v = score[c];
            for (int o = 0; o < 10; ++o) {
              if (o == c) continue;
              const int32_t mine = score[c] & 0xff, theirs = score[o] & 0xff;
              v += mine < theirs ? 0x100 : mine == theirs ? 0x10000 : 0x1000000;
            }
            GlobalRegisters[n + c] = v;
          }
          return 0;
        }
        case 0x300: {
          // The defaults let an unknown source pass without waiting, while a unit number out of
          // range sets v to 0 and so does wait. A negative a[2] stands for the current unit.
          int32_t v = 1;
          bool test = true;
          if (a[1] == 0x100) {
            v = currentUnit();
          } else if (a[1] == 0x101) {
            const int u = a[2] >= 0 ? a[2] : currentUnit();
            if (u >= 0 && u <= 127) v = units[u].words[kUnitState];
            else v = 0, test = false;
          } else if (a[1] == 0x200) {
            v = stateFlags;
          } else {
            test = false;
          }
          int64_t result = v;
          if (test) {
            // XOR with a[3] gives 0 exactly on equality. With a[3] = 5 and a[5] = 0xF0, a state of
            // 5 yields result 1 and the script goes on; other states yield 0 and wait.
            if (a[4] == 4)
              v ^= a[3];
            else
              ApplyOp(&v, a[4], a[3]);
            switch (a[5]) {
              case 0xF0: result = v == 0; break;
              case 0xF1: result = v != 0; break;
              case 0xF2:
              case 0xF4: result = v > 0; break;
              case 0xF3:
              case 0xF5: result = v >= 0; break;
              default: result = v;
            }
          }
          if (result == 0) VmStatus |= StatusWait;
          return 0;
        }
        case 0x400:
          if (a[1] < 0 || a[1] > 4049) return 0;
          // The bit is only ever set here, so a script has to clear the register itself before
          // polling again.
          if ((ButtonsPressed & 0x80A0) || GetGlobalValue(62) >= 1) GlobalRegisters[a[1]] |= 1;
          return 0;
      }
      return 0;
    case 0x5300:
      // The row's first word is the command code and the next 14 are its arguments.
      // ReplayCommandQueue stops at the first row whose code is 0xFFFF, so rows beyond that one do
      // not run.
      if (a[0] >= 0 && a[0] < 16) std::memcpy(deferred[a[0]], a + 1, 15 * 4);
      return 0;
    // Switches the replay on or off without touching the stored rows; the replay does not empty
    // them either, so they run again on its next call.
    case 0x5301: deferredEnabled = a[0]; return 0;
  }
  return 0;
}
