// The expression calculator: operator precedence over two 64-entry stacks,
// 32-bit wrap-around arithmetic, registers, constants and system functions.
#include <climits>
#include <cctype>
#include <cmath>
#include <cstring>

#include "script/vm/vm_internal.h"

// Evaluates one argument expression straight from script text and returns the position behind it,
// so that a command can read its arguments by chaining calls. CalcImpl walks the text with a value
// stack and an operator stack, while OperandImpl turns numbers, registers, system functions and
// constants into values. Bracket indices and function arguments enter CalcImpl again, each run
// with its own stacks but a shared nesting counter. One comma behind the expression is consumed,
// and an empty argument leaves the caller's output unchanged.
bool CalcGlobalConstantsOnly;

namespace {

constexpr int kStackSize = 64;
constexpr int kMaxNesting = 64;

enum Op : uint8_t {
  OpOpen, OpPlus, OpNeg, OpBitNot, OpLogNot, OpMul, OpDiv, OpRem, OpAdd, OpSub, OpShl, OpShr,
  OpLt, OpLe, OpGt, OpGe, OpEq, OpNe, OpAnd, OpXor, OpOr, OpLogAnd, OpLogOr
};

// A higher priority binds tighter. Arity is the number of values the operator takes; 0 belongs to
// an open parenthesis.
struct OpEntry {
  Op op;
  int16_t priority;
  uint8_t arity;
};

// Counts the CalcImpl runs now active, which nest through bracket indices and function arguments.
// Plain parentheses do not count: they only take operator stack entries.
int gNesting;

bool Failed() { return ScriptFatalError(); }

// Arithmetic is done unsigned, where wrapping is defined, and converted back: 2147483647 + 1
// becomes -2147483648.
int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

int32_t Divide(int32_t a, int32_t b) {
  // The quotient of INT_MIN and -1 does not fit 32 bits and is undefined in C++, so it yields 0,
  // as does division by zero.
  if (b == 0 || (a == INT_MIN && b == -1)) return 0;
  return a / b;
}
int32_t Remainder(int32_t a, int32_t b) {
  if (b == 0 || (a == INT_MIN && b == -1)) return 0;
  return a % b;
}

int32_t ApplyBinary(Op op, int32_t a, int32_t b) {
  uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
  switch (op) {
    case OpMul: return Wrap(ua * ub);
    case OpDiv: return Divide(a, b);
    case OpRem: return Remainder(a, b);
    case OpAdd: return Wrap(ua + ub);
    case OpSub: return Wrap(ua - ub);
    // Shift counts are taken modulo 32, because larger ones are undefined in C++: 1 << 33 gives 2.
    case OpShl: return Wrap(ua << (ub & 31));
    case OpShr: return a >> (ub & 31);
    case OpLt: return a < b;
    case OpLe: return a <= b;
    case OpGt: return a > b;
    case OpGe: return a >= b;
    case OpEq: return a == b;
    case OpNe: return a != b;
    case OpAnd: return Wrap(ua & ub);
    case OpXor: return Wrap(ua ^ ub);
    case OpOr: return Wrap(ua | ub);
    // Both sides have been evaluated by now, so there is no short circuit: a function call on the
    // right runs even when the left is 0.
    case OpLogAnd: return (a != 0) && (b != 0);
    case OpLogOr: return (a != 0) || (b != 0);
    default: return 0;
  }
}

int32_t ApplyUnary(Op op, int32_t a) {
  switch (op) {
    case OpPlus: return a;
    case OpNeg: return Wrap(0u - static_cast<uint32_t>(a));
    case OpBitNot: return ~a;
    case OpLogNot: return a == 0;
    default: return a;
  }
}

// nv and no are the numbers of entries in use. The arrays start uninitialised, so only entries
// below these counts may be read.
struct Stacks {
  int32_t values[kStackSize];
  int nv = 0;
  OpEntry ops[kStackSize];
  int no = 0;
};

// Applies the operator on top of the stack; false after "Operator Error".
bool ApplyTop(Stacks& s) {
  OpEntry e = s.ops[--s.no];
  // Catches a missing operand: "*3" pushes the operator with no value before it, and finds one
  // value here where two are needed.
  if (s.nv < e.arity) {
    ScriptReportError(1, 16, "Operator Error\n", nullptr);
    return false;
  }
  if (e.arity == 1) {
    s.values[s.nv - 1] = ApplyUnary(e.op, s.values[s.nv - 1]);
  } else if (e.arity == 2) {
    // The right operand was pushed last and comes off first, which matters for 10 - 4.
    int32_t b = s.values[--s.nv];
    s.values[s.nv - 1] = ApplyBinary(e.op, s.values[s.nv - 1], b);
  }
  return true;
}

bool PushOp(Stacks& s, Op op, int16_t priority, uint8_t arity) {
  if (s.no >= kStackSize) {
    ScriptReportError(1, 16, "Calc Operator Stack Overflow\n", nullptr);
    return false;
  }
  s.ops[s.no++] = {op, priority, arity};
  return true;
}

// Binary operator at p: its code, priority and length, or length 0.
int BinaryAt(const char* p, bool afterOperand, Op* op, int16_t* prio) {
  char c = p[0];
  if (!c) return 0;
  char d = p[1];
  // Two-character operators before their one-character prefixes.
  switch (c) {
    case '<': if (d == '<') { *op = OpShl; *prio = 10; return 2; } if (d == '=') { *op = OpLe; *prio = 9; return 2; } break;
    case '>': if (d == '>') { *op = OpShr; *prio = 10; return 2; } if (d == '=') { *op = OpGe; *prio = 9; return 2; } break;
    // A single '=' is no operator, so it ends the expression.
    case '=': if (d == '=') { *op = OpEq; *prio = 8; return 2; } return 0;
    case '!': if (d == '=') { *op = OpNe; *prio = 8; return 2; } return 0;
    case '&': if (d == '&') { *op = OpLogAnd; *prio = 4; return 2; } break;
    case '|': if (d == '|') { *op = OpLogOr; *prio = 3; return 2; } break;
    default: break;
  }
  switch (c) {
    case '*': *op = OpMul; *prio = 12; return 1;
    // Two slashes start a comment, not a division.
    case '/': if (d == '/') return 0; *op = OpDiv; *prio = 12; return 1;
    // Where an operand is expected, '%' starts a system function instead, so it is left to
    // OperandImpl.
    case '%': if (!afterOperand) return 0; *op = OpRem; *prio = 12; return 1;
    case '+': if (!afterOperand) return 0; *op = OpAdd; *prio = 11; return 1;
    case '-': if (!afterOperand) return 0; *op = OpSub; *prio = 11; return 1;
    case '<': *op = OpLt; *prio = 9; return 1;
    case '>': *op = OpGt; *prio = 9; return 1;
    case '&': *op = OpAnd; *prio = 7; return 1;
    case '^': *op = OpXor; *prio = 6; return 1;
    case '|': *op = OpOr; *prio = 5; return 1;
    default: return 0;
  }
}

// Tells an argument that is simply absent from text that should be an operand. Without it the end
// of a line would be looked up as a constant.
bool EndsExpectedOperand(const char* p) {
  char c = *p;
  return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == ';' ||
         (c == '/' && p[1] == '/');
}

const char* CalcImpl(const char* text, int32_t* out);
const char* OperandImpl(const char* text, int32_t* out, bool* comma);

// Skips past the next `close` on this line (or to the line end).
const char* SkipPast(const char* p, char close) {
  while (*p && *p != '\r' && *p != '\n') {
    if (*p == close) return p + 1;
    ++p;
  }
  return p;
}

const char* IdentifierEnd(const char* p) {
  while (IsIdentChar(*p)) ++p;
  return p;
}

const char* LookupConstant(const char* p, int32_t* out, bool* known = nullptr) {
  const char* end = IdentifierEnd(p);
  static std::string key;
  UpperIdentifierInto(p, &key);
  int32_t v = 0;
  // A local constant of the current script hides a global one of the same name, unless
  // CalcGlobalConstantsOnly is set.
  bool found = (!CalcGlobalConstantsOnly && FindLocalConstantKey(CurrentScriptSlot, key, &v)) ||
               FindGlobalConstantKey(key, &v);
  if (!found) {
    std::string msg = "Defnum not found : " + RestOfLineForMessage(p);
    ScriptMessageBox(msg.c_str());
    // An unknown name counts as 0 after the message, and parsing goes on behind it. Callers that
    // must tell the cases apart pass `known`.
    v = 0;
  }
  if (known) *known = found;
  *out = v;
  return SkipBlanks(end);
}

const char* ParseNumberLiteral(const char* p, int32_t* out) {
  uint64_t v = 0;
  auto add = [&v](unsigned base, unsigned digit) {
    v = v * base + digit;
    // Once past 32 bits the value is pinned above the limit, so further digits neither wrap 64
    // bits nor bring it back into range.
    if (v > 0xFFFFFFFFull) v = 0x1FFFFFFFFull;  // saturates below
  };
  // A hex digit must follow the x; otherwise "0x" reads as 0 and stops at the x.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2]))) {
    p += 2;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
      char c = *p++;
      unsigned d = (c <= '9') ? c - '0' : ((c | 0x20) - 'a' + 10);
      add(16, d);
    }
  } else if (p[0] == '0') {
    // A leading zero means octal: "010" is 8, and "09" gives 0 with the 9 left unread.
    ++p;
    while (*p >= '0' && *p <= '7') add(8, static_cast<unsigned>(*p++ - '0'));
  } else {
    while (*p >= '0' && *p <= '9') add(10, static_cast<unsigned>(*p++ - '0'));
  }
  // Too large a literal ends as all bits set, which reads as -1.
  if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  *out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return p;
}

const char* ParseBracketIndex(const char* p, int32_t* out) {
  int32_t e = 0;
  // CalcImpl stops at ']' because it is no operator; SkipPast then steps over it and over anything
  // left before it.
  p = CalcImpl(p + 1, &e);
  *out = e;
  return SkipPast(p, ']');
}

const char* ParseRegisterOperand(const char* p, int32_t* out) {
  bool local = false;
  int64_t index = 0;
  // A second '@' selects a local register: "@[5]" is global 5 and "@@5" is local 5.
  p = ParseRegisterTarget(p + 1, true, &local, &index);  // past the '@'
  *out = local ? GetLocalRegister(index) : GetGlobalRegister(index);
  return p;
}

// Converting NaN or an out-of-range double to int is undefined in C++, so NaN gives 0 and the rest
// is clamped.
int32_t Truncate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int32_t>(v);
}

int32_t SinFixedOf(int32_t angle) {
  // The sine is the cosine a quarter turn earlier, with 65536 units to a turn. The unsigned
  // subtraction lets the angle wrap.
  return TheScriptOutside.cosFixed(static_cast<int32_t>(static_cast<uint32_t>(angle) - 16384u));
}

struct SysFunction {
  const char* name;
  int args;
};
// The position in this table is the case number in EvalSysFunction, so both must change together.
// The argument count may not exceed the four entries CallSysFunction provides.
const SysFunction kSysFunctions[] = {
    {"MouseY", 0}, {"MouseX", 0}, {"MouseBL", 0}, {"MouseBR", 0}, {"Random", 1}, {"Random2", 1},
    {"AINBOX", 4}, {"FileFlag", 0}, {"PADALL", 0}, {"BitMask", 2}, {"SinMul", 2}, {"CosMul", 2},
    {"Ang", 2},    {"Dist", 2},     {"Sqrt", 1},   {"BitSHL", 2},  {"BitSHR", 2},
};

int32_t EvalSysFunction(int which, const int32_t* a) {
  const ScriptOutside& o = TheScriptOutside;
  switch (which) {
    case 0: return o.mouseY();
    case 1: return o.mouseX();
    // The result is the masked bit, so a held button gives 16, not 1.
    case 2: return static_cast<int32_t>(o.buttonsHeld() & 0x10);
    case 3: return static_cast<int32_t>(o.buttonsHeld() & 0x20);
    case 4: return static_cast<int32_t>(o.random(static_cast<uint32_t>(a[0])));
    case 5: return static_cast<int32_t>(o.random2(static_cast<uint32_t>(a[0])));
    case 6: {
      int64_t mx = o.mouseX(), my = o.mouseY();
      // The right and bottom edges are outside: x = 100 with width 50 covers 100 to 149. The
      // 64-bit sums cannot overflow.
      return a[0] <= mx && mx < int64_t{a[0]} + a[2] && a[1] <= my && my < int64_t{a[1]} + a[3];
    }
    case 7: return 0;
    case 8: return static_cast<int32_t>(o.buttonsHeld());
    // Clears in the first argument the bits set in the second: 15 and 4 give 11.
    case 9: return a[0] & ~a[1];
    case 10:
    case 11: {
      int32_t f = which == 10 ? SinFixedOf(a[0]) : o.cosFixed(a[0]);
      int32_t product = Wrap(static_cast<uint32_t>(f) * static_cast<uint32_t>(a[1]));
      // Division rounds toward zero, so a product of -1 gives 0 where a right shift would give -1.
      return product / 65536;
    }
    case 12: {
      double ang = std::atan2(static_cast<double>(a[1]), static_cast<double>(a[0])) * 32768.0 / 3.14159265358979323846;
      // The mask moves negative angles into 0..65535: x = 0, y = -1 gives -16384, which becomes
      // 49152.
      return static_cast<int32_t>(static_cast<uint32_t>(Truncate(ang)) & 0xFFFFu);
    }
    case 13: {
      double x = a[0], y = a[1];
      return Truncate(std::sqrt(x * x + y * y));
    }
    case 14: return a[0] < 0 ? 0 : Truncate(std::sqrt(static_cast<double>(a[0])));
    case 15: return Wrap(static_cast<uint32_t>(a[0]) << (a[1] & 31));
    // Unlike the >> operator this shifts in zeros: -1 shifted by 28 gives 15, where >> gives -1.
    case 16: return static_cast<int32_t>(static_cast<uint32_t>(a[0]) >> (a[1] & 31));
    default: return 0;
  }
}

const char* CallSysFunction(const char* p, int32_t* out) {
  ++p;  // '%'
  const char* end = IdentifierEnd(p);
  int which = -1;
  for (int i = 0; i < static_cast<int>(sizeof kSysFunctions / sizeof kSysFunctions[0]); ++i)
    if (MatchIdentifier(p, kSysFunctions[i].name, nullptr)) { which = i; break; }
  if (which < 0) {
    ScriptMessageBox("Sysreg not found");
    *out = 0;
    return end;
  }
  p = end;
  // Arguments the script leaves out stay 0.
  int32_t args[4] = {0, 0, 0, 0};
  int n = kSysFunctions[which].args;
  if (n > 0) {
    const char* q = p;
    while (*q && *q != '(' && *q != '\r' && *q != '\n') ++q;
    if (*q == '(') {
      ++q;
      for (int i = 0; i < n && !Failed(); ++i) {
        q = SkipBlanks(q);
        // An early ')' ends the list. CalcImpl would find no value in front of it and report
        // "Operator Error".
        if (*q == ')') break;
        // Each call also consumes the comma behind its argument, so the next pass starts at the
        // next one.
        q = CalcImpl(q, &args[i]);
      }
      p = SkipPast(q, ')');
    }
  }
  *out = Failed() ? 0 : EvalSysFunction(which, args);
  return p;
}

const char* OperandImpl(const char* text, int32_t* out, bool* comma) {
  const char* p = SkipBlanks(text);
  bool negate = false;
  // Only ParseOperand gets here with a minus sign, since CalcImpl takes it as a unary operator
  // first.
  if (*p == '-') {
    negate = true;
    p = SkipBlanks(p + 1);
  }
  int32_t v = 0;
  if (*p >= '0' && *p <= '9') p = ParseNumberLiteral(p, &v);
  else if (*p == '@') p = ParseRegisterOperand(p, &v);
  else if (*p == '%') p = CallSysFunction(p, &v);
  else p = LookupConstant(p, &v);
  if (negate) v = Wrap(0u - static_cast<uint32_t>(v));
  *out = v;
  p = SkipBlanks(p);
  *comma = false;
  // The comma is reported as well as consumed, because CalcImpl must stop there and not take a
  // second one.
  if (*p == ',') {
    p = SkipBlanks(p + 1);
    *comma = true;
  }
  return p;
}

const char* CalcImpl(const char* text, int32_t* out) {
  // After an error that closes the program nothing more is evaluated.
  if (Failed()) return text;
  if (gNesting >= kMaxNesting) {
    ScriptReportError(1, 16, "Calc Value Stack Overflow\n", nullptr);
    return text;
  }
  // The destructor lowers the counter on every way out, the error returns included.
  struct Guard {
    Guard() { ++gNesting; }
    ~Guard() { --gNesting; }
  } guard;

  Stacks s;
  const char* p = SkipBlanks(text);
  bool expecting = true;
  bool commaTaken = false;
  for (;;) {
    p = SkipBlanks(p);
    char c = *p;
    if (c == '(') {
      if (!PushOp(s, OpOpen, -998, 0)) return p;
      ++p;
      expecting = true;
      continue;
    }
    if (c == ')') {
      // Everything back to the matching '(' is applied, then the '(' itself is dropped and the
      // group stands as one value.
      while (s.no > 0 && s.ops[s.no - 1].op != OpOpen)
        if (!ApplyTop(s)) return p;
      if (s.no == 0) break;  // belongs to an enclosing parser
      --s.no;
      ++p;
      expecting = false;
      continue;
    }
    Op unary = OpOpen;
    if (expecting && c == '+') unary = OpPlus;
    else if (expecting && c == '-') unary = OpNeg;
    else if (c == '~') unary = OpBitNot;
    else if (c == '!' && p[1] != '=') unary = OpLogNot;
    if (unary != OpOpen) {
      // Prefix operators are pushed without applying anything, as their operand is still to come.
      // Priority 15 is above every binary one, so "-2*3" negates the 2 first.
      if (!PushOp(s, unary, 15, 1)) return p;
      ++p;
      expecting = true;
      continue;
    }
    Op op;
    int16_t prio;
    int len = BinaryAt(p, !expecting, &op, &prio);
    if (len > 0) {
      // Equal priority is applied at once, which groups to the left: 10-4-3 gives 6, then 3. In
      // 2+3*4 the '+' (11) waits under the '*' (12), giving 14.
      while (s.no > 0 && s.ops[s.no - 1].op != OpOpen && s.ops[s.no - 1].priority >= prio)
        if (!ApplyTop(s)) return p;
      if (!PushOp(s, op, prio, 2)) return p;
      p += len;
      expecting = true;
      continue;
    }
    // An operand right behind another ends the expression: "5 6" yields 5 and leaves the 6 for the
    // caller.
    if (!expecting) break;
    if (EndsExpectedOperand(p)) break;
    if (c == ',') {
      // An empty argument: the ',' ends it and the caller keeps its default.
      p = SkipBlanks(p + 1);
      commaTaken = true;
      break;
    }
    if (s.nv >= kStackSize) {
      ScriptReportError(1, 16, "Calc Value Stack Overflow\n", nullptr);
      return p;
    }
    int32_t v = 0;
    bool comma = false;
    p = OperandImpl(p, &v, &comma);
    if (Failed()) return p;
    s.values[s.nv++] = v;
    expecting = false;
    if (comma) {
      commaTaken = true;
      break;
    }
  }
  while (s.no > 0 && s.ops[s.no - 1].op != OpOpen)
    if (!ApplyTop(s)) return p;
  // Remembered before blanks and a comma are skipped, since the error test below needs the place
  // where reading stopped.
  const char* endAt = p;
  if (!commaTaken) {
    p = SkipBlanks(p);
    // A comma behind ')' is still unread here, as in "(1+2), 5", because OperandImpl only looks
    // behind its own operand.
    if (*p == ',') p = SkipBlanks(p + 1);
  }
  if (s.nv > 0) {
    // With no value on the stack, *out is not written and the caller's preset survives.
    if (out) *out = s.values[s.nv - 1];
  } else if (!commaTaken && !EndsExpectedOperand(endAt)) {
    ScriptReportError(1, 16, "Operator Error\n", nullptr);
  }
  return p;
}

}  // namespace

const char* CalcExpression(const char* text, int32_t* out) { return CalcImpl(text, out); }

// Reads a single operand without operators: "2+3" gives 2 and stops at the '+'. A comma behind it
// is consumed.
const char* ParseOperand(const char* text, int32_t* out) {
  bool comma = false;
  int32_t v = 0;
  const char* p = OperandImpl(text, &v, &comma);
  if (out) *out = v;
  return p;
}

const char* ParseRegisterTarget(const char* p, bool allowLocal, bool* local, int64_t* index, bool* known) {
  *local = false;
  if (known) *known = true;
  if (allowLocal && *p == '@') {
    ++p;
    *local = true;
    int32_t n = 0;
    if (*p == '[') p = ParseBracketIndex(p, &n);
    else if (*p >= '0' && *p <= '9') p = ParseNumberLiteral(p, &n);
    else p = LookupConstant(p, &n, known);
    *index = n;
    return p;
  }
  if (*p == '[') {
    int32_t e = 0;
    p = ParseBracketIndex(p, &e);
    *index = e;
    return p;
  }
  int32_t base = 0;
  p = LookupConstant(p, &base, known);
  // Base and index are added in 64 bits, so a large sum does not wrap into another register's
  // number. A constant of 10 followed by [2] gives 12.
  int64_t idx = base;
  if (*p == '[') {
    int32_t e = 0;
    p = ParseBracketIndex(p, &e);
    idx += e;
  }
  *index = idx;
  return p;
}
