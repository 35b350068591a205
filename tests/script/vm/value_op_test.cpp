// The shared operation codes of the commands that change one stored word.
#include <climits>
#include <cstring>

#include <gtest/gtest.h>

#include "script/vm/vm.h"

// Runs ApplyValueOpCode over two tables: the first codes replace the word using the operand, while
// the later ones take the operand as a register index, store a result there and leave the word
// alone.
TEST(ValueOpCode, ArithmeticTestsAndReads) {
  // Results wrap at 32 bits, so 0x10000 times 0x10000 gives 0. Dividing by zero, or INT_MIN by -1,
  // yields 0. Code 35 divides unsigned: -2 is 0xFFFFFFFE, halved to 0x7FFFFFFF.
  struct {
    int32_t word, operand, code, word_after;
  } cases[] = {
      {5, 9, 0, 9},           {0xF0, 0x0F, 1, 0xFF},      {0xFF, 0x0F, 2, 0xF0},
      {0xFF, 0x0F, 3, 0x0F},  {0xFF, 0x0F, 4, 0xF0},      {INT_MAX, 1, 16, INT_MIN},
      {INT_MIN, 1, 17, INT_MAX}, {0x10000, 0x10000, 18, 0}, {-3, 7, 34, -21},
      {-7, 2, 19, -3},        {-7, 2, 20, -1},            {7, 0, 19, 0},
      {7, 0, 20, 0},          {INT_MIN, -1, 19, 0},       {INT_MIN, -1, 20, 0},
      {-2, 2, 35, 0x7FFFFFFF}, {9, 0, 35, 0},
  };
  for (auto& c : cases) {
    int32_t w = c.word;
    ApplyValueOpCode(&w, c.operand, c.code);
    EXPECT_EQ(w, c.word_after) << c.word << " op " << c.code << " " << c.operand;
  }

  std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  struct {
    int32_t word, code, reg_after;
  } tests[] = {{0, 240, 1}, {3, 240, 0}, {3, 241, 1}, {1, 242, 1}, {0, 242, 0}, {0, 243, 1},
               {-1, 244, 1}, {0, 244, 0}, {0, 245, 1}, {1, 245, 0}, {77, 99, 77}, {-5, 128, -5}};
  for (auto& t : tests) {
    int32_t w = t.word;
    // No row expects -9, so a code that writes nothing fails.
    GlobalRegisters[50] = -9;
    ApplyValueOpCode(&w, 50, t.code);
    EXPECT_EQ(GlobalRegisters[50], t.reg_after) << t.word << " code " << t.code;
    EXPECT_EQ(w, t.word) << "a test or read leaves the word";
  }
  // No register wanted, or none there: nothing written anywhere.
  int32_t w = 4;
  ApplyValueOpCode(&w, -1, 241);
  // The count is one past the last valid index.
  ApplyValueOpCode(&w, kGlobalRegisterCount, 99);
  EXPECT_EQ(w, 4);
}
