// The value operations: the operation codes of the script commands that
// change one stored word (cell work words, local registers, page choice bits,
// key-wait voice flags, chip words, message rectangles, faces and voices,
// cursor slot states, GUI values, effect parameters).  Every such command
// computes through this one table; a command whose code set differs says so
// where it calls it (the cursor state has no xor, the effect parameters
// divide signed under code 35).
//
// Arithmetic wraps as 32-bit two's complement.  Division and remainder by 0,
// and INT_MIN / -1, give 0 for every command alike: a script cannot have
// relied on any other result, and 0 is what the calculator gives too.
#pragma once

#include <cstdint>

#include "shell/core/checked.h"

namespace valueop {

enum : int32_t {
  kSet = 0,
  kOr = 1,
  kAndNot = 2,
  kAnd = 3,
  kXor = 4,
  kAdd = 16,
  kSubtract = 17,
  kMultiply = 18,
  kDivide = 19,
  kRemainder = 20,
  kMultiply2 = 34,
  kUnsignedDivide = 35,
  kTestZero = 240,  // 240..245: == 0, != 0, > 0, >= 0, < 0, <= 0
  kTestLast = 245,
};

// True when `code` is an arithmetic code; *out is then the word's new value.
constexpr bool Arithmetic(int32_t code, int32_t word, int32_t operand, int32_t* out) {
  const uint32_t w = static_cast<uint32_t>(word), v = static_cast<uint32_t>(operand);
  switch (code) {
    case kSet: *out = operand; return true;
    case kOr: *out = static_cast<int32_t>(w | v); return true;
    case kAndNot: *out = static_cast<int32_t>(w & ~v); return true;
    case kAnd: *out = static_cast<int32_t>(w & v); return true;
    case kXor: *out = static_cast<int32_t>(w ^ v); return true;
    case kAdd: *out = checked::WrapAdd(word, operand); return true;
    case kSubtract: *out = checked::WrapSub(word, operand); return true;
    case kMultiply:
    case kMultiply2: *out = checked::WrapMul(word, operand); return true;
    case kDivide: *out = checked::Div32(word, operand); return true;
    case kRemainder: *out = checked::Rem32(word, operand); return true;
    case kUnsignedDivide: *out = checked::UDiv32(word, operand); return true;
    default: return false;
  }
}

// The word after `code`, or the word unchanged for a code that is not
// arithmetic.
constexpr int32_t Apply(int32_t code, int32_t word, int32_t operand) {
  int32_t out = word;
  Arithmetic(code, word, operand, &out);
  return out;
}

// True when `code` is one of the tests 240..245; *out is then 1 or 0.
constexpr bool Test(int32_t code, int32_t word, int32_t* out) {
  switch (code) {
    case 240: *out = word == 0; return true;
    case 241: *out = word != 0; return true;
    case 242: *out = word > 0; return true;
    case 243: *out = word >= 0; return true;
    case 244: *out = word < 0; return true;
    case 245: *out = word <= 0; return true;
    default: return false;
  }
}

}  // namespace valueop
