// The operation codes of the commands that change one stored word: the
// arithmetic of the shared table, the 0/1 tests, and a read for every other
// code.
#include "script/vm/vm.h"
#include "shell/core/value_ops.h"

void ApplyValueOpCode(int32_t* word, int32_t operand, int32_t code) {
  int32_t test = 0;
  if (valueop::Arithmetic(code, *word, operand, word)) return;
  if (valueop::Test(code, *word, &test)) {
    if (operand >= 0) SetGlobalRegister(operand, test);
    return;
  }
  if (operand >= 0) SetGlobalRegister(operand, *word);
}
