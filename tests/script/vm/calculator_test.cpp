/*
 * Checks the script expression calculator in two ways: against hand-written results, and against a
 * small second evaluator fed with random expressions. The fixture loads a script of constants and
 * fills a few registers, and the tests then evaluate strings and compare values, or read the
 * messages collected in the test world. Argument parsing is checked by calling the parser directly
 * and passing on the pointer it returns. The random test depends on the generator writing only
 * what the second evaluator can read: decimal numbers, parentheses and operators, with no blanks.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>

#include "script/support/script_fixture.h"
#include "core/core.h"

namespace {

class Calculator : public ::testing::Test {
 protected:
  // SCORE is given twice on purpose: a bare SCORE reads 5, while TWICE still expands to 3000*2 =
  // 6000. Register 5 holds 41, so "@SCORE" yields 41, and REGS leads to registers 3000 and 3003.
  void SetUp() override {
    world.files["Script\\consts.qvs"] =
        "#define SCORE 3000\n#define REGS 3000\n#define TWICE (SCORE*2)\n#LOCAL=7\n#SCORE=5\n:start\n";
    ResetScriptEngine(&world);
    ASSERT_TRUE(StartWith("consts.qvs"));
    GlobalRegisters[5] = 41;
    GlobalRegisters[3000] = 99;
    GlobalRegisters[3003] = -3;
    SetLocalRegister(3, 17);
  }
  void TearDown() override { TearDownScriptEngine(); }
  ScriptTestWorld world;
};

struct Case {
  const char* expr;
  int32_t value;
};

// The rows pin down edge cases: shift counts use their low five bits (1<<33 is 1<<1 = 2), >> keeps
// the sign while %BitSHR does not, a leading 0 means octal, and division by zero gives 0. The
// -12345 rows are texts without a value, which leave the default in place.
TEST_F(Calculator, ExpressionTable) {
  const Case cases[] = {
      {"1+2*3", 7},          {"(1+2)*3", 9},        {"10-4-3", 3},          {"-2*3", -6},
      {"7/-2", -3},          {"7%-2", 1},           {"-7%2", -1},           {"1<<33", 2},
      {"-8>>1", -4},         {"%BitSHR(-8,1)", 2147483644}, {"%BitSHL(1,33)", 2}, {"%BitMask(15,5)", 10},
      {"010", 8},            {"0x1F", 31},          {"0xFFFFFFFF", -1},     {"99999999999", -1},
      {"!0", 1},             {"!5", 0},             {"~0", -1},             {"+4", 4},
      {"- -3", 3},           {"3<4==1", 1},         {"5&3|8", 9},           {"6^3", 5},
      {"1&&0||1", 1},        {"2>=2", 1},           {"2!=2", 0},            {"1<=0", 0},
      {"2147483647+1", INT_MIN}, {"7/0", 0},        {"7%0", 0},             {"-2147483648/-1", 0},
      {"@[5]+1", 42},        {"@REGS", 99},         {"@REGS[3]", -3},       {"@SCORE", 41},      {"@[@[5]-41]", 0},
      {"@@3", 17},           {"@@[1+2]", 17},       {"@[99999]", 0},        {"@@[70]", 0},
      {"LOCAL", 7},          {"SCORE", 5},          {"TWICE", 6000},        {"local*2", 14},
      {"%Ang(0,1)", 16384},  {"%Ang(0,-1)", 49152}, {"%Ang(1,0)", 0},       {"%Dist(3,4)", 5},
      {"%Sqrt(17)", 4},      {"%Sqrt(-4)", 0},      {"%FileFlag", 0},       {"%random(10)", 3},
      {"%SinMul(16384,100)", 100}, {"%CosMul(0,-7)", -7}, {"((((1))))", 1},  {"5 6", 5},
      {"4 // comment", 4},   {"4 ; note", 4},       {"", -12345},           {",", -12345},
  };
  // %random(10) reduces this to 13 % 10 = 3.
  world.randomValue = 13;
  for (const Case& c : cases) EXPECT_EQ(Eval(c.expr), c.value) << c.expr;
  EXPECT_TRUE(world.errors.empty());
}

// The box is given as x, y, width and height with its far edges excluded: x from 10 to 39 and y
// from 20 to 59. The point (39, 59) is therefore the last one inside, and x = 40 is out.
TEST_F(Calculator, MouseFunctions) {
  world.mouseX = 39;
  world.mouseY = 59;
  world.buttons = 0x31;
  EXPECT_EQ(Eval("%AINBOX(10,20,30,40)"), 1);
  EXPECT_EQ(Eval("%MouseX+%MouseY"), 98);
  EXPECT_EQ(Eval("%MouseBL"), 16);
  EXPECT_EQ(Eval("%MouseBR"), 32);
  EXPECT_EQ(Eval("%PADALL"), 0x31);
  world.mouseX = 40;
  EXPECT_EQ(Eval("%AINBOX(10,20,30,40)"), 0);
  // Without the test's hooks the functions read the input layer.
  InstallDefaultScriptOutside();
  MousePosition = {12, 34};
  ButtonsHeld = 0x10;
  EXPECT_EQ(Eval("%MouseX*100+%MouseY"), 1234);
  EXPECT_EQ(Eval("%MouseBL+%MouseBR"), 16);
  ButtonsHeld = 0;
}

TEST_F(Calculator, ArgumentEndsAndDefaults) {
  // "5 6" and "1,,3" as three calls of the argument parser.
  const char* text = "5 6";
  // The -1 start values show whether a call wrote its result; the empty argument in "1,,3" must
  // leave its -1 untouched.
  int32_t a = -1, b = -1;
  const char* p = CalcExpression(text, &a);
  CalcExpression(p, &b);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);
  int32_t v[3] = {-1, -1, -1};
  p = "1,,3";
  for (int32_t& x : v) p = CalcExpression(p, &x);
  EXPECT_EQ(v[0], 1);
  EXPECT_EQ(v[1], -1);
  EXPECT_EQ(v[2], 3);
  // A ')' with no '(' belongs to the caller.
  p = CalcExpression("4)", &a);
  EXPECT_EQ(*p, ')');
}

// The fatal flag and the message lists outlast an evaluation, so they are cleared before each
// case. A row with an empty error text only has to return.
TEST_F(Calculator, ErrorsReportAndStop) {
  struct Bad {
    std::string expr;
    const char* error;
  };
  const Bad bad[] = {
      {std::string(70, '(') + "1", "Calc Operator Stack Overflow\n"},
      {std::string(70, '-') + "1", "Calc Operator Stack Overflow\n"},
      {"1 +", "Operator Error\n"},
      {std::string(80, '%') , ""},
  };
  for (const Bad& b : bad) {
    world.errors.clear();
    world.boxes.clear();
    ClearScriptFatalError();
    Eval(b.expr);
    if (*b.error) {
      ASSERT_FALSE(world.errors.empty()) << b.expr;
      EXPECT_EQ(world.errors[0], b.error);
      EXPECT_TRUE(ScriptFatalError());
    }
  }
  // Deeply nested register operands stop at the nesting limit.
  ClearScriptFatalError();
  world.errors.clear();
  std::string nested;
  for (int i = 0; i < 100; ++i) nested += "@[";
  nested += "0";
  nested += std::string(100, ']');
  Eval(nested);
  ASSERT_FALSE(world.errors.empty());
  EXPECT_EQ(world.errors[0], "Calc Value Stack Overflow\n");
  ClearScriptFatalError();
  world.boxes.clear();
  // Unknown names are reported through a message box, so boxes is checked here and not errors.
  Eval("NOSUCH+1");
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Defnum not found : NOSUCH+1");
  world.boxes.clear();
  Eval("%Nope");
  ASSERT_EQ(world.boxes.size(), 1u);
  EXPECT_EQ(world.boxes[0], "Sysreg not found");
}

// An independent evaluator (recursive descent over the same grammar) to check
// precedence and grouping on random expressions.
struct Reference {
  // The read position, moved forward by Primary and Level, so one object evaluates one expression.
  const char* p;
  int64_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
  // A sign or other unary operator takes just the next primary, so it binds tighter than any
  // binary operator: -2*3 is (-2)*3.
  int64_t Primary() {
    if (*p == '(') {
      ++p;
      int64_t v = Level(3);
      ++p;  // ')'
      return v;
    }
    if (*p == '-') { ++p; return Wrap(-Primary()); }
    if (*p == '~') { ++p; return ~static_cast<int32_t>(Primary()); }
    if (*p == '!') { ++p; return Primary() == 0; }
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    return v;
  }
  // Two-character operators are tried first, or "<=" would be read as "<". The -1 for ')' or the
  // end of the text is below every level and so ends the loops in Level.
  static int Prio(const char* q, int* len) {
    *len = 2;
    if (!std::strncmp(q, "||", 2)) return 3;
    if (!std::strncmp(q, "&&", 2)) return 4;
    if (!std::strncmp(q, "==", 2) || !std::strncmp(q, "!=", 2)) return 8;
    if (!std::strncmp(q, "<=", 2) || !std::strncmp(q, ">=", 2)) return 9;
    if (!std::strncmp(q, "<<", 2) || !std::strncmp(q, ">>", 2)) return 10;
    *len = 1;
    switch (*q) {
      case '|': return 5;
      case '^': return 6;
      case '&': return 7;
      case '<': case '>': return 9;
      case '+': case '-': return 11;
      case '*': case '/': case '%': return 12;
      default: return -1;
    }
  }
  // Sums, products and left shifts are done unsigned so that overflow wraps instead of being
  // undefined. A zero divisor and INT_MIN / -1 are caught before the division and give 0.
  int64_t Apply(const char* op, int len, int64_t a64, int64_t b64) {
    int32_t a = static_cast<int32_t>(a64), b = static_cast<int32_t>(b64);
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    std::string o(op, static_cast<size_t>(len));
    if (o == "||") return a || b;
    if (o == "&&") return a && b;
    if (o == "==") return a == b;
    if (o == "!=") return a != b;
    if (o == "<=") return a <= b;
    if (o == ">=") return a >= b;
    if (o == "<<") return static_cast<int32_t>(ua << (ub & 31));
    if (o == ">>") return a >> (ub & 31);
    if (o == "|") return static_cast<int32_t>(ua | ub);
    if (o == "^") return static_cast<int32_t>(ua ^ ub);
    if (o == "&") return static_cast<int32_t>(ua & ub);
    if (o == "<") return a < b;
    if (o == ">") return a > b;
    if (o == "+") return static_cast<int32_t>(ua + ub);
    if (o == "-") return static_cast<int32_t>(ua - ub);
    if (o == "*") return static_cast<int32_t>(ua * ub);
    if (b == 0 || (a == INT_MIN && b == -1)) return 0;
    return o == "/" ? a / b : a % b;
  }
  // Precedence climbing: the right side accepts only tighter operators, which groups equal ones to
  // the left. In 10-4-3 the right side of the first minus is Level(12), which stops at 4; left
  // becomes 6, then 3. Level(3) takes a whole expression, as 3 is the lowest priority.
  int64_t Level(int min) {
    int64_t left = Primary();
    for (;;) {
      int len = 0;
      int prio = Prio(p, &len);
      if (prio < min) return left;
      const char* op = p;
      p += len;
      int64_t right = Level(prio + 1);
      left = Apply(op, len, left, right);
    }
  }
};

// Numbers come from to_string and have no leading zero, so the calculator's octal reading cannot
// differ from the reference's decimal one.
std::string RandomExpression(std::mt19937& rng, int depth) {
  static const char* ops[] = {"+", "-", "*", "/", "%", "<<", ">>", "<", "<=", ">", ">=",
                              "==", "!=", "&", "^", "|", "&&", "||"};
  if (depth <= 0 || rng() % 4 == 0) {
    std::string s = std::to_string(rng() % 1000);
    switch (rng() % 6) {
      case 0: return "-" + s;
      case 1: return "~" + s;
      case 2: return "!" + s;
      default: return s;
    }
  }
  std::string a = RandomExpression(rng, depth - 1), b = RandomExpression(rng, depth - 1);
  std::string e = a + ops[rng() % (sizeof ops / sizeof ops[0])] + b;
  // Most results stay without parentheses, leaving the grouping to operator precedence, which is
  // what the comparison tests.
  return rng() % 3 == 0 ? "(" + e + ")" : e;
}

TEST_F(Calculator, AgreesWithReferenceEvaluator) {
  // The fixed seed repeats the same expressions on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int i = 0; i < 4000; ++i) {
    std::string e = RandomExpression(rng, 4);
    // ref points into e, which must stay alive and unchanged while Level runs.
    Reference ref{e.c_str()};
    int32_t expected = static_cast<int32_t>(ref.Level(3));
    ASSERT_EQ(Eval(e), expected) << e;
  }
  EXPECT_TRUE(world.errors.empty());
}

}  // namespace
