#include <cstring>
#include <string>

#include "textwin_fixture.h"

namespace {

class TextOutput : public TextWindowTest {
 protected:
  void SetUp() override {
    TextWindowTest::SetUp();
    window = &TextWindowTable[2];
    BindTextWindow(30, 9, 0, 0, 0, 11, 0, 0);  // record 0
    BindTextWindow(31, 9, 0, 0, 0, 11, 0, 0);  // record 1
    BindTextWindow(32, 9, 0, 0, 0, 11, 0, 0);  // record 2: 20-pixel rows
    window->curText.pitch = 21;                 // odd, to show the truncation
    window->penX = 5;
    window->penY = 7;
    window->subId = 3;
    CurrentTextWindow = window;
    MainContextObject()->context.textWindow = 2;
    CurrentContext = MainContextObject();
  }
  TextWindow* window = nullptr;
};

TEST_F(TextOutput, CharactersAdvanceThePenByTheirWidth) {
  // Full width, half width, an escaped byte, an image-font glyph.
  DrawNameAndText("\x82\xa0" "a" "\\{" "#1");
  auto c = Chars();
  ASSERT_EQ(c.size(), 4u);
  const float xs[] = {5, 26, 36.5f, 47};
  const char* keys[] = {"\x82\xa0", "a", "{", "#1"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FLOAT_EQ(c[i].x, xs[i]);
    EXPECT_FLOAT_EQ(c[i].y, 7);
    EXPECT_STREQ(std::string(c[i].key, strnlen(c[i].key, 4)).c_str(), keys[i]);
    EXPECT_EQ(c[i].group, 2);
    EXPECT_EQ(c[i].subId, 3);
    EXPECT_EQ(c[i].fontSlot, 1);
    EXPECT_EQ(c[i].colours[0], 0xFFFF0000u);  // palette 0 entry 11
    EXPECT_EQ(c[i].colours[1], 0u);           // -1: no box
    EXPECT_EQ(c[i].style & kGroupInstant, 0u);
  }
  EXPECT_EQ(window->penX, 68);  // 68.0 after 21 + 10.5 + 10.5 + 21
  DrawNameAndText("a");
  EXPECT_EQ(window->penX, 78);  // 78.5 kept only inside the call
}

TEST_F(TextOutput, SuppressedOutputOnlyMovesThePen) {
  TextOutputSuppressed = 1;
  DrawNameAndText("\x82\xa0\x82\xa2" "b");
  EXPECT_TRUE(Chars().empty());
  EXPECT_EQ(window->penX, 5 + 21 + 21 + 10);
  TextOutputSuppressed = 0;
}

TEST_F(TextOutput, NoWaitAndEmphasisMark) {
  window->noWait = 1;
  std::memcpy(window->emphasisMark, "\x81\x45", 3);
  window->curName = {3, 10, 10, 9, 12};
  window->curNameValues = {15, 16, 0, -1, -1, 0, 0};
  window->nameStyleWord = 0x40;
  DrawNameAndText("\x82\xa0");
  auto c = Chars();
  ASSERT_EQ(c.size(), 2u);
  // The mark first, centred over the character and one name line above it.
  EXPECT_FLOAT_EQ(c[0].x, 5 + (21 - 9) * 0.5f);
  EXPECT_FLOAT_EQ(c[0].y, 7 - 12);
  EXPECT_EQ(c[0].colours[0], 0xFFFFFFFFu);
  EXPECT_EQ(c[0].colours[1], 0xFF808080u);
  EXPECT_EQ(c[0].style, 0x40u);
  EXPECT_NE(c[1].style & kGroupInstant, 0u);
  EXPECT_FLOAT_EQ(c[1].x, 5);
  EXPECT_EQ(window->penX, 26);  // the mark does not move the pen
}

// The message interpreter as DrawTextAt sees it: this one takes the block
// whole, or, for a text with a page wait, never gets past it.
std::string LastBlock;
int InterpreterCalls;
const char* TakeWholeBlock(const char* pc, int32_t* status) {
  ++InterpreterCalls;
  LastBlock = pc;
  if (LastBlock.find("\\P") != std::string::npos) {
    *status = StatusWait;
    return pc;
  }
  *status = 0;
  return pc + std::strlen(pc);
}

TEST_F(TextOutput, DrawTextAtRunsTheBlockAndEndsWaitingTexts) {
  EXPECT_EQ(DrawTextAt(30, 10, 20, "abc"), 0);  // no interpreter yet
  TheScriptTickHooks.runMessageText = TakeWholeBlock;
  ScriptsRunning = 1;
  InterpreterCalls = 0;
  EXPECT_NE(DrawTextAt(30, 10, 20, "\\eabc"), 0);
  EXPECT_EQ(LastBlock, "{30\\w\\va10,20;\\eabc}");
  EXPECT_EQ(InterpreterCalls, 1);
  EXPECT_EQ(CurrentTextWindow, nullptr);

  InterpreterCalls = 0;
  EXPECT_NE(DrawTextAt(30, 0, 0, "abc\\P"), 0);
  EXPECT_EQ(InterpreterCalls, kDrawTextAtCallLimit);
  ScriptsRunning = 0;
  InterpreterCalls = 0;
  DrawTextAt(30, 0, 0, "abc\\P");
  EXPECT_EQ(InterpreterCalls, 1);
}

}  // namespace
