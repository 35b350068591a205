// The operation codes of the commands that change one stored word.  Script
// arithmetic never traps: division by 0 and INT_MIN / -1 give 0, and every
// operation wraps modulo 2^32.
#include <climits>

#include "script/vm/vm.h"

void ApplyValueOpCode(int32_t* word, int32_t operand, int32_t code) {
  const uint32_t w = static_cast<uint32_t>(*word), v = static_cast<uint32_t>(operand);
  auto test = [&](bool on) {
    if (operand >= 0) SetGlobalRegister(operand, on ? 1 : 0);
  };
  switch (code) {
    case 0: *word = operand; return;
    case 1: *word = static_cast<int32_t>(w | v); return;
    case 2: *word = static_cast<int32_t>(w & ~v); return;
    case 3: *word = static_cast<int32_t>(w & v); return;
    case 4: *word = static_cast<int32_t>(w ^ v); return;
    case 16: *word = static_cast<int32_t>(w + v); return;
    case 17: *word = static_cast<int32_t>(w - v); return;
    case 18:
    case 34: *word = static_cast<int32_t>(w * v); return;
    case 19:
      *word = (operand == 0 || (*word == INT_MIN && operand == -1)) ? 0 : *word / operand;
      return;
    case 20:
      *word = (operand == 0 || (*word == INT_MIN && operand == -1)) ? 0 : *word % operand;
      return;
    case 35: *word = v == 0 ? 0 : static_cast<int32_t>(w / v); return;
    case 240: test(*word == 0); return;
    case 241: test(*word != 0); return;
    case 242: test(*word > 0); return;
    case 243: test(*word >= 0); return;
    case 244: test(*word < 0); return;
    case 245: test(*word <= 0); return;
    default:
      if (operand >= 0) SetGlobalRegister(operand, *word);
      return;
  }
}
