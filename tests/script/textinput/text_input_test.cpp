// Text input fields: committing IME text, the editing keys, the carets, the
// inline composition and the IMMCtrl sub-commands.
#include <cstring>
#include <string>

#include "../textwin/textwin_fixture.h"
#include "platform/ime/ime.h"
#include "platform/window/window.h"
#include "script/textinput/textinput.h"
#include "core/core.h"

namespace {

int g_windowToken;

class TextInput : public TextWindowTest {
 protected:
  void SetUp() override {
    TextWindowTest::SetUp();
    window::ClearMessages();
    ImeAttach(&g_windowToken);
    std::memset(&ImeCompositionState, 0, sizeof ImeCompositionState);
    ImeRepaintFlag = ImeChangedFlag = 0;
    ResetTextInputFields();
    MakeSprite(40);
    BindTextWindow(40, 9, 0, 0, 0, 11, 0, 0);  // record 0
    CurrentContext = MainContextObject();
    // Field 0 on sprite 40: 8 bytes at most, lines of 4 bytes, size row 9,
    // glyphs 20 wide, pitch 16, lines 30 high.
    Cmd("-1, 128, 0, 40, 8, 4, 9, 20, 20, 16, 30, -1, -1, 0");
    Cmd("-1, 17, 1");
    Cmd("-1, 49, 1");
    Cmd("-1, 145, 0");  // active; wishes the IME open
    SyncImeState();
    ImeChangedFlag = 0;
  }
  void TearDown() override {
    ImeDetach();
    window::ClearMessages();
    TextWindowTest::TearDown();
  }
  void Cmd(const std::string& args) { CmdIMMCtrl(args.c_str()); }
  void SetText(const std::string& sjis) { Cmd("-1, 144, 0, \"" + sjis + "\""); }
  // Commits text as the input method would.
  void Commit(const char* utf8) {
    ime::FeedResult(utf8);
    window::Message m;
    while (window::PollMessage(&m)) {
      int64_t l = m.lParam, r = 0;
      FilterImeMessage(&g_windowToken, m.message, m.wParam, &l, &r);
    }
  }
  int32_t Step(uint32_t repeat, uint32_t pressed = 0, int32_t flags = 0x10) {
    ButtonsRepeatA = repeat;
    ButtonsPressed = pressed;
    ImeChangedFlag = 0;
    int32_t r = ProcessImeInput(flags, nullptr, nullptr);
    ButtonsRepeatA = ButtonsPressed = 0;
    return r;
  }
  TextInputField& F() { return TextInputFields[0]; }
};

TEST_F(TextInput, CommittedTextGoesInAtTheCaretAndIsCutWholeCharacters) {
  Cmd("-1, 128, 0, 40, 6, 4, 9, 20, 20, 16, 30, -1, -1, 0");  // 6 bytes at most
  SetText("abcd");
  Step(0x1);
  Step(0x1);  // caret after "ab"
  Commit("漢字");
  Step(0);
  EXPECT_STREQ(F().text, "ab\x8A\xBF\x8E\x9A");  // the old "cd" is dropped first
  EXPECT_EQ(F().caret.line, 1);
  EXPECT_EQ(F().caret.column, 2);
  SetText("abc");
  Commit("漢字");  // "字" would pass 6 bytes: never split, nothing after it
  Step(0);
  EXPECT_STREQ(F().text, "abc\x8A\xBF");
  Commit("x");
  Step(0);
  Commit("y");
  Step(0);
  EXPECT_STREQ(F().text, "abc\x8A\xBF" "x");
  EXPECT_EQ(ImeCompositionState.resultLength, 0);
}

TEST_F(TextInput, EditingKeysAtTheEndsChangeNothing) {
  SetText("ab\x82\xA0" "cd");  // "abあ" on line 0, "cd" on line 1
  Step(0x1000000);             // Delete at the end
  EXPECT_STREQ(F().text, "ab\x82\xA0" "cd");
  Step(0x4);  // up: line 0, column not past 2
  EXPECT_EQ(F().caret.line, 0);
  EXPECT_EQ(F().caret.column, 2);
  Step(0x4);  // up on the first line: the start
  EXPECT_EQ(F().caret.column, 0);
  Step(0x2000000);  // Backspace at the start
  EXPECT_STREQ(F().text, "ab\x82\xA0" "cd");
  Step(0x2);
  Step(0x2);
  Step(0x1000000);  // Delete removes the whole pair
  EXPECT_STREQ(F().text, "abcd");
  Step(0x2000000);
  EXPECT_STREQ(F().text, "acd");
  Step(0x8);  // down: end of the text (a line 1 is never reached)
  EXPECT_EQ(F().caret.column, 3);
}

TEST_F(TextInput, KeysActOnlyWhileTheImeIsOpenAndNotAfterAChange) {
  SetText("ab");
  EXPECT_EQ(Step(0x2000000, 0x8000000, 0x80000000 | 0x10), 0);  // display only
  EXPECT_STREQ(F().text, "ab");
  ButtonsRepeatA = 0x2000000;
  ImeChangedFlag = 1;
  EXPECT_EQ(ProcessImeInput(0x10, nullptr, nullptr), 0);
  EXPECT_EQ(ImeChangedFlag, 0);
  EXPECT_EQ(ButtonsRepeatA, 0u);  // the input state was reset
  EXPECT_STREQ(F().text, "ab");
  EXPECT_EQ(Step(0, 0x8000000 | 0x10000000, 0x10 | 0x10000000), 0x10000000);  // the later key wins
  Cmd("-1, 33, 0");
  SyncImeState();
  EXPECT_EQ(Step(0x2000000, 0x8000000), 0);
  EXPECT_STREQ(F().text, "ab");
}

TEST_F(TextInput, CaretAndTextComeBackThroughRegisters) {
  SetText("abcd");  // a full line: the caret at the end stands on line 1
  ImeChangedFlag = 0;
  Cmd("100, 146, 16, 101, 102");
  EXPECT_EQ(GlobalRegisters[100], 0);
  EXPECT_EQ(GlobalRegisters[101], 4);  // 16 x 0 / 2 + (20 - 16)
  EXPECT_EQ(GlobalRegisters[102], 30);
  Cmd("-1, 148, 200, 0");
  EXPECT_EQ(RegisterText(200), "abcd");
  ButtonsPressed = 0x8000000;
  Cmd("100, 146, 16, -1, -1");
  EXPECT_EQ(GlobalRegisters[100], 16);
}

TEST_F(TextInput, CompositionIsDrawnInlineAtTheCaret) {
  SetText("ab");
  ime::FeedComposition("かな", 2, 0);  // plain input: display segment 3
  window::Message m;
  while (window::PollMessage(&m)) {
    int64_t l = m.lParam, r = 0;
    FilterImeMessage(&g_windowToken, m.message, m.wParam, &l, &r);
  }
  ImeRepaintFlag = 1;
  ProcessImeInput(0x10, nullptr, nullptr);
  auto chars = Chars();
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[0].subId, 0);
  EXPECT_EQ(chars[1].subId, 0);
  // "か" fills line 0 after "ab"; "な" wraps to line 1.
  EXPECT_EQ(chars[2].subId, 1);
  EXPECT_FLOAT_EQ(chars[2].x - chars[0].x, 16.0f);
  EXPECT_EQ(chars[3].subId, 1);
  EXPECT_FLOAT_EQ(chars[3].x, chars[0].x);
  EXPECT_FLOAT_EQ(chars[3].y - chars[0].y, 30.0f);
  EXPECT_EQ(F().displayCaret.line, 1);  // after "な"
  EXPECT_EQ(F().displayCaret.column, 2);
  EXPECT_EQ(CurrentTextWindow, nullptr);
  Cmd("-1, 255");  // all fields: glyphs gone, definitions zeroed, text kept
  EXPECT_TRUE(Chars().empty());
  EXPECT_EQ(F().ints[0], 0);
  EXPECT_STREQ(F().text, "ab");
}

TEST_F(TextInput, OutOfRangeFieldsAndRegistersAreIgnored) {
  Cmd("5000, 145, 4");
  EXPECT_EQ(ActiveTextField, 0);
  Cmd("-1, 128, -1, 1, 2, 3");
  Cmd("-1, 129, 0, 8, 1, 2, 3, 4, 5");
  Cmd("-1, 148, 4049, 0");  // only the register inside the table is written
  SUCCEED();
}

}  // namespace
