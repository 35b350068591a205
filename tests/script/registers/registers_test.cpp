/*
 * Runs script commands that work on the global registers, one line at a time, and checks the
 * registers afterwards. The fixture starts an engine over an in-memory set of files, and its Line
 * method turns each command into a small script that it loads and executes at once in the main
 * context. The tests are mostly tables: they preset registers, run the command and compare bytes,
 * text or numbers. Registers keep their values between lines of one test, so later lines may build
 * on earlier ones.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "script/support/script_fixture.h"

namespace {

class Registers : public ::testing::Test {
 protected:
  void SetUp() override {
    world.files["Dat\\raw.dat"] = std::string("ABCDEFGHIJ");
    ResetScriptEngine(&world);
    world.files["Script\\_system.qvs"] = ":S\r\n";
    ASSERT_TRUE(StartWith("_system.qvs"));
    // Line executes commands directly, so the context they act on has to be chosen here.
    CurrentContext = MainContextObject();
    CurrentContextId = kMainContextId;
  }
  // The engine was given a pointer to world, and a fixture's members outlive TearDown, so the
  // engine is shut down while that pointer still holds.
  void TearDown() override { TearDownScriptEngine(); }
  // Runs one command line in the main context.
  void Line(const std::string& line) {
    std::string text = ":S\r\n" + line + "\r\n";
    world.files["Script\\one.qvs"] = text;
    // The script name stays the same for each call, so the old slot is freed first to make
    // LoadScript take the new text.
    FreeScriptSlot(FindScriptSlot("one"));
    int slot = LoadScript("one.qvs");
    // A failed assertion here leaves only Line; the calling test goes on.
    ASSERT_GE(slot, 0);
    CurrentScriptSlot = slot;
    int32_t status = 0;
    ExecCommandLines(ScriptSlotTable[slot].text, &status);
  }
  // The bytes of registers from r on.
  std::string Bytes(int r, int n) {
    std::string s;
    // The index runs on past one register: with r = 10, byte 5 lies in register 11. NUL bytes are
    // kept, so terminators and padding can be compared too.
    for (int i = 0; i < n; ++i) s += static_cast<char>(GetRegisterByte(r, i));
    return s;
  }
  static int32_t Bits(float f) {
    int32_t b;
    // Copies the bit pattern, because registers hold floats as raw 32-bit integers.
    std::memcpy(&b, &f, 4);
    return b;
  }
  ScriptTestWorld world;
};

struct TextCase {
  const char* line;
  int reg;
  int bytes;
  std::string expected;
};

TEST_F(Registers, TextCommandsTable) {
  using namespace std::string_literals;

  // An area of n registers holds 4n bytes, one of them for the terminator: "abcd" in one register
  // becomes "abc". A two-byte character that does not fit whole is dropped, so "abcdef" plus one
  // such character in 8 bytes keeps just the six letters. Unsigned -42 is 4294967254, cut to seven
  // digits. The s suffix keeps the embedded NULs in the expected strings.
  const TextCase cases[] = {
      {"RegSetStr 10, 1, \"abc\"", 10, 4, "abc\0"s},
      {"RegSetStr 10, 1, \"abcd\"", 10, 4, "abc\0"s},
      {"RegSetStr 10, 2, \"abcdef\x82\xa0\"", 10, 8, "abcdef\0\0"s},
      {"RegSetNum 10, 2, 0, 5, 10, 1, -42", 10, 8, "  -42\0\0\0"s},
      {"RegSetNum 10, 2, 0, 0, 10, 0, -42", 10, 8, "4294967\0"s},
      {"RegSetNum 10, 2, 0, -4, 16, 0, 255", 10, 8, "00ff\0\0\0\0"s},
      {"RegSetNum 10, 3, 1, -4, 16, 0, 255", 10, 12, "\x82\x4f\x82\x4f\x82\x86\x82\x86\0\0\0\0"s},
      {"RegSetNum 10, 3, 1, 3, 10, 1, -7", 10, 12, "\x81\x40\x81\x7c\x82\x56\0\0\0\0\0\0"s},
      {"RegPrintf 10, 4, \"HP %d/%d\", 7, 9", 10, 8, "HP 7/9\0\0"s},
      {"RegPrintf 10, 4, \"100%%\"", 10, 5, "100%\0"s},
      {"RegPrintf 10, 4, \"%q rest\"", 10, 1, "\0"s},
      {"RegPrintf 10, 4, \"[%04x|%-3d|%s]\", 255, 5, 60", 10, 16, "[00ff|5  |name]\0"s},
      {"RegPrintf 10, 2, \"long text cut here\"", 10, 8, "long te\0"s},
      {"RegPrintf 10, 4, \"a%\"", 10, 2, "a\0"s},
  };
  for (const TextCase& c : cases) {
    // The filler is nonzero, so an expected NUL must have been written by the command.
    std::memset(GlobalRegisters + 10, 0x55, 16 * 4);
    // The %s argument is a register number; register 60 lies beyond the filled registers 10 to 25.
    WriteRegisterString(60, "name", 4);
    Line(c.line);
    EXPECT_EQ(Bytes(c.reg, c.bytes), c.expected) << c.line;
  }
}

// A width or precision can ask for any amount of padding; what a text may
// hold is 1023 bytes, and the line costs no more than formatting those.
TEST_F(Registers, PrintfWidthsAreBoundedByTheText) {
  struct WideCase {
    const char* format;
    size_t length;
    char last;
  };
  // A lone number keeps its digit at the end of 1023 bytes, but after a leading "a" the padding
  // uses up the room and the digit is lost. Width 4294967296 must not wrap to 0. A huge precision
  // on %s adds no padding, so "name" stays at 4.
  const WideCase cases[] = {
      {"%2147483647d", 1023, '5'},         {"%-2147483647d", 1023, ' '},
      {"%.2147483647d", 1023, '5'},        {"%2147483647.2147483647u", 1023, '5'},
      {"%099999999999999999999x", 1023, '5'}, {"%2147483647s", 1023, 'e'},
      {"%.2147483647s", 4, 'e'},           {"%1023c%1023c", 1023, '\x05'},
      {"%4294967296d", 1023, '5'},         {"a%2147483647d", 1023, ' '},
  };
  WriteRegisterString(60, "name", 4);
  for (const WideCase& c : cases) {
    double best = 1e9;
    // The fastest of three runs counts, so one scheduling delay does not fail the time limit.
    for (int run = 0; run < 3; ++run) {
      std::memset(GlobalRegisters + 100, 0x55, 400 * 4);
      // 400 registers hold 1600 bytes, so the text limit does the cutting and not the area.
      const std::string line = std::string("RegPrintf 100, 400, \"") + c.format + "\", " +
                               (std::strchr(c.format, 's') ? "60" : "5") + ", 5";
      const auto start = std::chrono::steady_clock::now();
      Line(line);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    EXPECT_LT(best, 0.001) << c.format;
    const std::string text = RegisterText(100);
    EXPECT_EQ(text.size(), c.length) << c.format;
    if (!text.empty()) {
      EXPECT_EQ(text.back(), c.last) << c.format;
    }
  }
}

TEST_F(Registers, CutsAndLengths) {
  using namespace std::string_literals;
  WriteRegisterString(20, "\x82\xa0" "ab\\n", 6);
  // Mode 256 counts characters: the two-byte one is character 0, so start 1 with length 2 gives
  // "ab".
  Line("RegStrCut 30, 4, 20, 256, 1, 2");
  EXPECT_EQ(RegisterText(30), "ab");
  WriteRegisterString(20, "A\\nB\\nC", 7);
  // Mode 512 counts lines, split at the two characters backslash and n.
  Line("RegStrCut 30, 4, 20, 512, 1, 1");
  EXPECT_EQ(RegisterText(30), "B");
  WriteRegisterString(20, "hello world", 11);
  Line("RegStrCut 30, 4, 20, 0, 6, 5");
  EXPECT_EQ(RegisterText(30), "world");
  Line("RegStrCut 20, 4, 20, 1, 0, 4");  // source and destination the same
  EXPECT_EQ(RegisterText(20), "hell");
  Line("RegStrCut 30, 1, 20, 0, 0, 10");  // room for 3 bytes
  EXPECT_EQ(RegisterText(30), "hel");
  Line("RegStrCut 30, 4, 20, 7, 0, 10");
  EXPECT_EQ(RegisterText(30), "");
  Line("RegStrLen 40, 20");
  EXPECT_EQ(GlobalRegisters[40], 4);
  GlobalRegisters[41] = 5;
  Line("RegStrLen 41, 5000");
  EXPECT_EQ(GlobalRegisters[41], 5);
}

TEST_F(Registers, CopyFillLoad) {
  GlobalRegisters[10] = 77;
  // The areas overlap and the copy runs upwards, so each register read has just been written and
  // 77 spreads through 11 to 14.
  Line("RegCopy 11, 10, 4");
  for (int r = 11; r <= 14; ++r) EXPECT_EQ(GlobalRegisters[r], 77);
  Line("RegFill 4040, 100, 3");
  EXPECT_EQ(GlobalRegisters[4049], 3);
  // Covers -5 to 4; the part below 0 is skipped without shifting the rest, so register 5 stays
  // untouched.
  Line("RegFill -5, 10, 9");
  EXPECT_EQ(GlobalRegisters[4], 9);
  EXPECT_EQ(GlobalRegisters[5], 0);
  Line("RegLoad 100, 2, \"raw\"");
  EXPECT_EQ(RegisterText(100), "ABCDEFGH");
  Line("RegLoad 4049, 0, \"raw\"");  // the whole file, cut at the register file's end
  EXPECT_EQ(GlobalRegisters[4049], 'A' | 'B' << 8 | 'C' << 16 | 'D' << 24);
  EXPECT_TRUE(world.errors.empty());
  Line("RegLoad 100, 2, \"missing\"");
  ASSERT_EQ(world.errors.size(), 1u);
  EXPECT_EQ(world.errors[0], "Data Load Error:[missing]\n");
}

TEST_F(Registers, CalcStepTable) {
  struct CalcCase {
    int32_t target, operand;
    // The low byte is the operation, bits 16 and up the operand's kind, bit 20 a float operand,
    // bits 24 and up the target's kind, bit 28 a float target.
    uint32_t flags;
    int32_t before, operandValue, after;
  };
  const int32_t f15 = Bits(1.5f), f45 = Bits(4.5f), f25 = Bits(2.5f);
  // Code 19 divides signed and 35 unsigned: -8 is 0xFFFFFFF8, and half of that is 0x7FFFFFFC. With
  // an integer target, 7 + 2.5 is cut to 9.
  const CalcCase cases[] = {
      {1, 2, 16, 7, 3, 10},
      {1, 2, 17, 7, 3, 4},
      {1, 2, 19, 7, 0, 0},                  // no trap on a zero divisor
      {1, 2, 19, INT32_MIN, -1, 0},
      {1, 2, 20, -7, 2, -1},
      {1, 2, 35, -8, 2, 0x7FFFFFFC},
      {1, 2, 2, 0xFF, 0x0F, 0xF0},
      {1, 2, 128, 5, -9, -1},
      {1, 2, 242, 5, 3, 1},
      {1, 2, 99, 5, 3, 5},                  // unknown code leaves the target
      {1, 2, 16 | 1u << 28, f15, 3, f45},   // float target, integer operand
      {1, 2, 16 | 1u << 20, 7, f25, 9},     // integer target, float operand
      {1, 5, 18 | 3u << 16, 6, 0, 30},      // immediate operand
      {1, 2, 19 | 1u << 28 | 1u << 20, f45, Bits(0.0f), Bits(INFINITY)},
  };
  for (const CalcCase& c : cases) {
    GlobalRegisters[1] = c.before;
    GlobalRegisters[2] = c.operandValue;
    Line("RegCalc " + std::to_string(c.target) + ", " + std::to_string(c.operand) + ", " + std::to_string(c.flags));
    EXPECT_EQ(GlobalRegisters[1], c.after) << c.flags << " " << c.before;
  }
  // Work values and local registers as targets; kind 3 stores nothing.
  Line("RegCalc 2, 40, 0x3010000");  // target kind 3: nothing stored
  SpriteObject* main = MainContextObject();
  Line("RegCalc 1, 40, 0x1030000");  // work value 1 := immediate 40
  EXPECT_EQ(main->draw.work[1], 40);
  Line("RegCalc 9, 41, 0x2030000");
  EXPECT_EQ(GetLocalRegister(9), 41);
}

TEST_F(Registers, NoInputWritesPastTheRegisterFile) {
  // Areas that run off the end of the file, huge widths and counts, negative
  // registers: everything lands inside 0..4049 (ASan watches the neighbours).
  const char* lines[] = {
      "RegSetNum 4049, 100, 1, -100000, 2, 0, -1",
      "RegSetNum -1, 5, 0, 5, 10, 1, 3",
      "RegPrintf 4048, 99999, \"%1000d%s%-999x\", 1, 4048, 3",
      "RegSetStr 4049, 2147483647, \"abcdefgh\"",
      "RegStrCut 4049, 99, 0, 0, 0, 2147483647",
      "RegCopy 4049, 0, 2147483647",
      "RegCalc 5000, -3, 0x2000010",
      "RegLoad 4049, -1, \"raw\"",
  };
  for (const char* l : lines) Line(l);
  // A clipped area still stores the part that fits, so the last register has been written.
  EXPECT_NE(GlobalRegisters[4049], 0);
  EXPECT_TRUE(world.errors.empty());
}

}  // namespace
