/*
 * Runs short script texts through the loader and one turn of the executor, then checks the
 * registers, notes, message boxes and text position left behind. RunText puts a text into the fake
 * world, starts it and calls the line executor directly, so a test sees the outcome of a single
 * turn. Some tests swap in a small command table whose handlers append to gNotes or set bits in
 * VmStatus, the way a command asks the executor to repeat or stop. The last two tests call the
 * argument parsers and the command lookup without running a script.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "script/support/script_fixture.h"

namespace {

std::vector<std::string> gNotes;
// How many more times Rerun asks to be run again; a test sets it before the run.
int gReruns;

void Note(const char* args) {
  // Starts empty because ParseStringArg can leave the buffer untouched, as it does for a negative
  // register number.
  char text[64] = "";
  ParseStringArg(args, text, sizeof text);
  gNotes.emplace_back(text);
}
void Rerun(const char*) {
  gNotes.emplace_back("rerun");
  // With gReruns at 2 the handler runs three times: two calls set the bit, the third finds 0 and
  // lets execution move on.
  if (gReruns-- > 0) VmStatus |= StatusRerun;
}
void Yield(const char*) { VmStatus |= StatusYield; }

// The entry with a null name ends the table.
const ScriptCommandEntry kTestTable[] = {
    {"Note", Note}, {"Rerun", Rerun}, {"Yield", Yield}, {nullptr, EmptyCommand},
};

class Executor : public ::testing::Test {
 protected:
  void SetUp() override {
    gNotes.clear();
    gReruns = 0;
    ResetScriptEngine(&world);
  }
  void TearDown() override { TearDownScriptEngine(); }
  // Runs the text as the start script for one turn of the main context.
  int32_t RunText(const std::string& text, const char** pc = nullptr) {
    world.files["Script\\t.qvs"] = text;
    // Scripts are cached by name, so the slot of an earlier "t" has to go or the new text would
    // not be loaded.
    FreeScriptSlot(FindScriptSlot("t"));
    EXPECT_TRUE(StartWith("t.qvs"));
    int32_t status = 0;
    SpriteObject* main = MainContextObject();
    // The executor is called here without the tick loop, so the current context has to be set by
    // hand; its id also picks the bank of local registers that "@@" uses.
    CurrentContext = main;
    CurrentContextId = kMainContextId;
    const char* next = ExecCommandLines(main->context.pc, &status);
    if (pc) *pc = next;
    return status;
  }
  // The engine is given this object's address, so it has to live until TearDown has run.
  ScriptTestWorld world;
};

TEST_F(Executor, AssignmentsAndCommandsRunToARegisterState) {
  std::string text =
      "@[1]=99;\r\n"           // before the first label: never runs
      ":start\r\n"
      "#define STEP 3\r\n"
      "@[5]=@[5]+1; trailing\r\n"
      "  @[6]=@[5]*STEP+%Random(4);\r\n"
      "@@3=7;\r\n"
      "$[100]=\"abcdef\";\r\n"
      "$[110]=\"\";\r\n"
      "@[7]+=4;\r\n"
      "BogusCommand 1,2\r\n"
      "; a comment\r\n"
      "// another\r\n"
      "1234 junk\r\n"
      "}\r\n"
      "If @[5]==1, \"SKIP\"\r\n"
      "@[8]=1;\r\n"
      ":SKIP\r\n"
      ":COUNT\r\n"
      "@[9]=@[9]+1;\r\n"
      "Loop 4, \"COUNT\"\r\n"
      "Call \"SUB\"\r\n"
      "@[11]=@[10]*2;\r\n";
  text += "Jump \"END\"\r\n:SUB\r\n@[10]=21;\r\nReturn\r\n:END\r\n";
  world.randomValue = 2;
  // A nonzero start value shows that assigning "" really clears the register.
  GlobalRegisters[110] = -1;
  int32_t status = RunText(text);
  EXPECT_EQ(status, StatusHalt);  // the end of the text
  EXPECT_EQ(GlobalRegisters[1], 0);
  EXPECT_EQ(GlobalRegisters[5], 1);
  // 1*3+2: register 5 times STEP, plus the fixed random value.
  EXPECT_EQ(GlobalRegisters[6], 5);
  // "@@3" lands in the main context's own bank of 64, and register 3 of context 0 stays untouched.
  EXPECT_EQ(LocalRegisters[kMainContextId * 64 + 3], 7);
  EXPECT_EQ(LocalRegisters[3], 0);
  // Strings are packed four bytes to a register, lowest byte first, so "abcdef" spills into
  // register 101.
  EXPECT_EQ(GlobalRegisters[100], 'a' | 'b' << 8 | 'c' << 16 | 'd' << 24);
  EXPECT_EQ(GlobalRegisters[101], 'e' | 'f' << 8);
  EXPECT_EQ(RegisterText(100), "abcdef");
  EXPECT_EQ(GlobalRegisters[110], 0);
  EXPECT_EQ(GlobalRegisters[7], 4);  // there are no compound operators
  // The If condition holds, so the jump to SKIP passes over this assignment.
  EXPECT_EQ(GlobalRegisters[8], 0);
  // Loop 4 counts the first pass too: the body runs four times in all, not five.
  EXPECT_EQ(GlobalRegisters[9], 4);
  EXPECT_EQ(GlobalRegisters[11], 42);
  EXPECT_TRUE(world.errors.empty());
  EXPECT_TRUE(world.boxes.empty());
}

TEST_F(Executor, LineKindsAndStatuses) {
  SetScriptCommandTable(kTestTable);
  const char* pc = nullptr;
  // Continuation joins lines; '{' switches modes at the brace.
  int32_t status = RunText(":s\r\nNote \"a\",\r\n    \"b\"\r\nnote \"c\" // x\r\n   {7\r\ntext\r\n}\r\n", &pc);
  EXPECT_EQ(status, StatusSwitchMode);
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(*pc, '{');
  // Note reads just its first argument, so the joined line gives "a"; "note" matches despite its
  // case.
  EXPECT_EQ(gNotes, (std::vector<std::string>{"a", "c"}));

  gNotes.clear();
  gReruns = 2;
  status = RunText(":s\r\nRerun\r\nYield\r\nNote \"never\"\r\n");
  EXPECT_EQ(status, StatusYield);
  // Three "rerun" notes and no "never": the yield ends the turn before the next line.
  EXPECT_EQ(gNotes.size(), 3u);  // a rerun without yield runs the line again at once

  // A label with a command behind it runs that command when jumped to, not
  // when execution falls onto the line.
  gNotes.clear();
  status = RunText(":s Note \"entry\"\r\n:t Note \"fall\"\r\n");
  EXPECT_EQ(gNotes, (std::vector<std::string>{"entry"}));
}

TEST_F(Executor, MalformedLinesNeverReadPastTheText) {
  SetScriptCommandTable(kTestTable);
  // 0x81 is a Shift-JIS lead byte, placed last so that its second byte is missing; other texts
  // stop inside a string or argument list, use registers out of range, or overrun a line.
  const std::vector<std::string> texts = {
      ":s\r\nNote \"unterminated\r\n",
      ":s\r\nNote 1\x81",
      ":s\r\n\x81",
      ":s\r\n#\x81",
      ":s\r\n$[5]=\"abc\x81",
      ":s\r\n@[5]=",
      ":s\r\nNote \"a\",",
      ":s\r\n@[4049]=1;\r\n$[4049]=\"a much longer text than one register\";\r\n@[-5]=3;\r\n@@[99]=1;",
      ":s\r\nNote " + std::string(9000, 'x') + "\r\nNote \"after\"\r\n",
      ":s\r\nNote \"x\"," + std::string(9000, ',') + "\r\n",
  };
  for (const std::string& t : texts) {
    // An error raised by one text must not carry over into the next.
    ClearScriptFatalError();
    RunText(t);
  }
  // Just the first four bytes, "a mu", are kept in this register.
  EXPECT_EQ(GlobalRegisters[4049], 'a' | ' ' << 8 | 'm' << 16 | 'u' << 24);
  // The line after the 9000-character one still runs.
  EXPECT_NE(std::find(gNotes.begin(), gNotes.end(), "after"), gNotes.end());
}

// A mistyped constant names no register: the assignment is dropped (register
// 10 is the quit request), with the "Defnum not found" box for the author.
TEST_F(Executor, AssignmentToAnUnknownConstantIsDropped) {
  const char* lines[] = {"@UNKNOWN=5;", "@TYPO[10]=1;", "@@TYPO=3;", "@@TYPO[2]=4;", "$TYPO[10]=\"abc\";"};
  for (const char* line : lines) {
    world.boxes.clear();
    for (int r = 0; r < 64; ++r) GlobalRegisters[r] = 0;
    std::memset(LocalRegisters + kMainContextId * kLocalRegisterCount, 0, kLocalRegisterCount * sizeof(int32_t));
    RunText(std::string(":s\r\n#define KNOWN 20\r\n") + line + "\r\n@KNOWN[2]=7;\r\n");
    // KNOWN is 20, so "@KNOWN[2]" is register 22; its 7 also proves that execution went on past
    // the dropped line.
    for (int r = 0; r < 64; ++r) EXPECT_EQ(GlobalRegisters[r], r == 22 ? 7 : 0) << line << " register " << r;
    for (int r = 0; r < kLocalRegisterCount; ++r)
      EXPECT_EQ(LocalRegisters[kMainContextId * kLocalRegisterCount + r], 0) << line << " local " << r;
    ASSERT_EQ(world.boxes.size(), 1u) << line;
    EXPECT_EQ(world.boxes[0].rfind("Defnum not found : ", 0), 0u) << world.boxes[0];
    EXPECT_FALSE(ScriptFatalError());
  }
}

// What runs silently on screen is in the trace: a line with an unknown
// command, and the context running off the end of its text.
TEST_F(Executor, TraceNotesWhatRunsSilently) {
  const std::string path = std::string(ZV_BINARY_DIR) + "/executor-trace-" + std::to_string(getpid()) + ".txt";
  OpenScriptTrace(path);
  RunText(":s\r\nBogus 1,\r\n 2\r\n@[1]=1;\r\n");
  CloseScriptTrace();
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::remove(path.c_str());
  const std::vector<std::string> expected = {
      "0\t1500\tt\t2\t! unknown command: Bogus 1,2", "0\t1500\tt\t4\t@[1]=1;", "0\t1500\tt\t5\t! end of text",
      "reg 1 1"};
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(world.boxes.empty());
}

TEST_F(Executor, ArgumentParsers) {
  GlobalRegisters[5] = 3;
  WriteRegisterString(300, "label", 5);
  char out[8];
  std::memset(out, '?', sizeof out);
  const char* p = ParseStringArg("\"abcdefghij\", 5", out, sizeof out);
  // Seven characters and the terminator fill the 8 bytes, yet the returned pointer is past the
  // whole argument and its comma.
  EXPECT_STREQ(out, "abcdefg");
  EXPECT_STREQ(p, "5");
  // An unquoted number names the register where the text starts.
  ParseStringArg("300", out, sizeof out);
  EXPECT_STREQ(out, "label");
  std::strcpy(out, "keep");
  ParseStringArg("-1", out, sizeof out);
  EXPECT_STREQ(out, "keep");
  // A cut never leaves half a double-byte character.
  ParseStringArg("\"abcdef\x82\xa0\"", out, sizeof out);
  EXPECT_STREQ(out, "abcdef");
  char word[16];
  p = ParseWord("  file.qvs , next", word, sizeof word);
  EXPECT_STREQ(word, "file.qvs");
  EXPECT_STREQ(p, "next");
  p = ParseLabelArg("START, 1", word, sizeof word);
  EXPECT_STREQ(word, "START");
  EXPECT_STREQ(p, "1");
  int len = 0;
  EXPECT_TRUE(MatchIdentifier("Jump label", "Jump", &len));
  EXPECT_EQ(len, 4);
  EXPECT_FALSE(MatchIdentifier("JumpX", "Jump", nullptr));
  EXPECT_TRUE(MatchIdentifier("jump", "Jump", nullptr));
}

TEST_F(Executor, CommandTableHasEveryNameInOrder) {
  const ScriptCommandEntry* table = InstalledScriptCommandTable();
  int n = 0;
  while (table[n].name) ++n;
  EXPECT_EQ(n, kScriptCommandCount);
  EXPECT_STREQ(table[0].name, "DebugS");
  EXPECT_STREQ(table[2].name, "Connect");
  EXPECT_STREQ(table[n - 1].name, "SlgCtrl");
  EXPECT_EQ(table[n].handler, EmptyCommand);
  // Finding each name at its own index also rules out duplicates, since a lookup returns one index
  // per name.
  for (int i = 0; i < n; ++i) EXPECT_EQ(FindCommand(table[i].name), i) << table[i].name;
  EXPECT_EQ(FindCommand("slgctrl"), n - 1);
  EXPECT_EQ(FindCommand("NoSuchCommand"), 0xffff);
}

}  // namespace
