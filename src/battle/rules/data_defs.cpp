// Skill and item definitions, the level table and the class tables, filled
// word by word by the scripts.
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "script/vm/vm.h"
#include "core/core.h"

namespace {

// Routes each script command by its code to one record or table and copies the arguments in
// through Put. Put checks nothing itself, so DataCommand tests the id and bounds first, and a
// refused command changes nothing. A skill or item is built up by several commands, each filling
// its own span of words and writing the id to word 0 again. The table commands take their values
// from GlobalRegisters, so those must be filled before the command runs.
void Put(int32_t* rec, int64_t first, const int32_t* values, int64_t count) {
  std::memcpy(rec + first, values, sizeof(int32_t) * size_t(count));
}

}  // namespace

int32_t SlgSystem::DataCommand(int32_t code, const int32_t* a, char* const* s) {
  const int32_t id = a[0];
  if (code >= 0x10 && code <= 0x17) {
    if (id < 1 || id > 511) return 0;
    int32_t* k = skills[id].w;
    k[0] = id;
    switch (code) {
      case 0x10:
        Put(k, 1, a + 1, 4);
        CopyWholeChars(reinterpret_cast<char*>(k + 5), 48, s[0]);
        break;
      case 0x11: CopyWholeChars(reinterpret_cast<char*>(k + 17), 256, s[0]); break;
      case 0x12: Put(k, 81, a + 1, 4); break;
      case 0x13: Put(k, 85, a + 1, 10); break;
      case 0x14: Put(k, 95, a + 1, 9); break;
      case 0x15:
        Put(k, 104, a + 1, 11);
        // Words 115 to 122 belong to command 0x16, so the twelfth value skips over them to word
        // 123.
        k[123] = a[12];
        break;
      case 0x16: Put(k, 115, a + 1, 8); break;
      case 0x17: Put(k, 124, a + 1, 11); break;
    }
    return 0;
  }
  if (code >= 0x20 && code <= 0x26) {
    if (id < 1 || id > 127) return 0;
    // Tested before word 0 is written, so a bad slot leaves the item untouched. Slot 3 fills words
    // 104 to 111.
    if (code == 0x22 && (a[1] < 0 || a[1] > 3)) return 0;
    int32_t* it = items[id].w;
    it[0] = id;
    switch (code) {
      case 0x20:
        Put(it, 1, a + 1, 2);
        CopyWholeChars(reinterpret_cast<char*>(it + 3), 48, s[0]);
        break;
      case 0x21: CopyWholeChars(reinterpret_cast<char*>(it + 15), 256, s[0]); break;
      case 0x22: Put(it, 80 + 8 * a[1], a + 2, 8); break;
      case 0x23:
        it[79] = a[1];
        Put(it, 112, a + 2, 4);
        break;
      case 0x24:
        Put(it, 116, a + 1, 13);
        it[137] = a[14];
        break;
      case 0x25: Put(it, 129, a + 1, 8); break;
      case 0x26: Put(it, 138, a + 1, 8); break;
    }
    return 0;
  }
  // The bounds are summed in 64 bits: a count near INT_MAX must not wrap
  // round into range.
  if (code == 0x70) {
    const int64_t n = a[0], f = a[1], c = a[2];
    // A count of 0 passes and copies nothing. The highest register read is n + c - 1, which is at
    // most 4049.
    if (n < 1 || f < 0 || f > 127 || c < 0 || f + c > 128 || n + c > 4050) return 0;
    Put(levelExp, f, &GlobalRegisters[n], c);
    return 0;
  }
  if (code == 0x71) {
    const int64_t k = a[0], c = a[1], bp = a[2], n = a[3], f = a[4], m = a[5];
    if (k < 0 || k > 1 || c < 0 || c > 16 || bp < 0 || bp > 7 || n < 1 || f < 0 || f > 40 || m < 1 ||
        f + m > 41 || n + m > 4050)
      return 0;
    Put(growth[k][c][bp], f, &GlobalRegisters[n], m);
    return 0;
  }
  if (code == 0x72) {
    const int64_t k = a[0], c = a[1], n = a[2], f = a[3], m = a[4];
    // Each entry takes two registers, so f = 6 with m = 2 reads four registers and fills entries 6
    // and 7.
    if (k < 0 || k > 1 || c < 0 || c > 16 || n < 1 || f < 0 || f > 7 || m < 1 || f + m > 8 || n + 2 * m > 4050)
      return 0;
    Put(&learn[k][c][f][0], 0, &GlobalRegisters[n], 2 * m);
    return 0;
  }
  return 0;
}
