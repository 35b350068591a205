// The IME wishes, the composition kept and split for the text fields, and the
// Shift-JIS text-edit helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ime/ime.h"
#include "platform/window/window.h"
#include "core/core.h"

namespace {

int g_windowToken;

// Delivers every queued IME message as the window procedure would; returns
// how many were swallowed.
int Deliver() {
  int swallowed = 0;
  window::Message m;
  while (window::PollMessage(&m)) {
    int64_t lParam = m.lParam, result = 0;
    swallowed += FilterImeMessage(&g_windowToken, m.message, m.wParam, &lParam, &result);
  }
  return swallowed;
}

class ImeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window::ClearMessages();
    ImeAttach(&g_windowToken);
    ResetImeWishes(200);
    std::memset(&ImeCompositionState, 0, sizeof ImeCompositionState);
    ImeRepaintFlag = ImeChangedFlag = 0;
  }
  void TearDown() override {
    ImeDetach();
    window::ClearMessages();
  }
  // Wishes that let text reach the program.
  void AcceptInput() {
    ImeWishes[kImeWishEnable] = 1;
    ImeWishes[kImeWishOpen] = 1;
    ImeWishes[kImeWishInput] = 1;
    SyncImeState();
  }
};

TEST_F(ImeTest, SettersRefuseToGoAgainstAWish) {
  ImeWishes[kImeWishEnable] = 1;
  SyncImeState();
  EXPECT_EQ(IsImeEnabled(), 1);
  EXPECT_EQ(EnableIme(0), 0);
  EXPECT_EQ(IsImeEnabled(), 1);
  ImeWishes[kImeWishEnable] = 2;  // left to the user: both ways allowed
  EnableIme(0);
  EXPECT_EQ(IsImeEnabled(), 0);
  EnableIme(1);
  EXPECT_EQ(IsImeEnabled(), 1);
  ImeWishes[kImeWishInput] = 0;
  EXPECT_EQ(SetImeInputAllowed(1), 0);
  ImeWishes[kImeWishInput] = 1;
  EXPECT_EQ(SetImeInputAllowed(0), 0);
}

TEST_F(ImeTest, SyncFollowsTheWishesAndPicksModesByPriority) {
  ImeWishes[kImeWishEnable] = 1;
  ImeWishes[kImeWishInput] = 1;  // opens the IME as well
  ImeWishes[kImeWishOpen] = 2;
  ImeConversionWish = (1u << 1) | (1u << 8);  // bit 1 outranks bit 8
  ImeSentenceWish = (1u << 2) | (1u << 4);
  SyncImeState();
  EXPECT_EQ(IsImeOpen(), 1);
  EXPECT_EQ(IsImeInputAllowed(), 1);
  int conversion = -1, sentence = -1;
  GetImeConversion(&conversion, &sentence);
  EXPECT_EQ(conversion, 3);
  EXPECT_EQ(sentence, 0x10);
  // Disabling clears the states below it.
  ImeWishes[kImeWishEnable] = 0;
  ImeWishes[kImeWishInput] = 2;
  SyncImeState();
  EXPECT_EQ(IsImeEnabled(), 0);
  EXPECT_EQ(IsImeOpen(), 0);
  EXPECT_EQ(IsImeInputAllowed(), 0);
}

TEST_F(ImeTest, TextIsSwallowedWhileInputIsNotAccepted) {
  ImeWishes[kImeWishEnable] = 1;
  ImeWishes[kImeWishOpen] = 1;
  ImeWishes[kImeWishInput] = 0;
  SyncImeState();
  ime::FeedResult("abc");
  EXPECT_EQ(Deliver(), 3);  // start, composition, end
  int64_t lParam = 0x7FFFFFFF, result = 0;
  FilterImeMessage(&g_windowToken, ime::kWmImeSetContext, 1, &lParam, &result);
  EXPECT_EQ(lParam, 0x3FFFFFF0);
}

TEST_F(ImeTest, CommittedTextIsKeptUntilTheFieldTakesIt) {
  AcceptInput();
  ime::FeedResult("漢字");
  ime::FeedResult("a");  // in the same pump: carried by the first message
  EXPECT_EQ(Deliver(), 0);
  EXPECT_STREQ(ImeCompositionState.result, "\x8A\xBF\x8E\x9A" "a");
  EXPECT_EQ(ImeCompositionState.resultLength, 5);
  EXPECT_EQ(ImeCompositionState.segmentMask, 0x80u);
  EXPECT_EQ(ImeChangedFlag, 1);
}

TEST_F(ImeTest, CompositionIsSplitIntoDisplaySegmentsByItsAttributes) {
  AcceptInput();
  // "あいう" with "い" the target clause: converted, target, converted.
  ime::FeedComposition("あいう", 1, 1);
  Deliver();
  const ImeCompositionRecord& c = ImeCompositionState;
  EXPECT_EQ(c.segmentMask, (1u << 0) | (1u << 2) | (1u << 4));
  EXPECT_STREQ(c.segments[0], "\x82\xA0");
  EXPECT_STREQ(c.segments[2], "\x82\xA2");
  EXPECT_STREQ(c.segments[4], "\x82\xA4");
  EXPECT_EQ(c.caret, 2 + c.segmentLength[1]);
  // Plain input goes to segment 3.
  ime::FeedComposition("かな", 2, 0);
  Deliver();
  EXPECT_EQ(c.segmentMask, 1u << 3);
  EXPECT_EQ(c.segmentLength[3], 4);
  // Clearing the composition still counts as a change.
  ImeChangedFlag = 0;
  ime::FeedComposition("", 0, 0);
  Deliver();
  EXPECT_EQ(c.segmentMask, 0u);
  EXPECT_EQ(ImeChangedFlag, 1);
}

TEST_F(ImeTest, LongCompositionFallsBackToTheLastOneOrIsCut) {
  AcceptInput();
  auto chars = [](int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "あ";
    return t;
  };
  ImeCompositionLimit = 199;  // odd, so a plain cut would split a pair
  ime::FeedComposition(chars(99), 99, 0);
  Deliver();
  EXPECT_EQ(ImeCompositionState.compositionLength, 198);
  // Past the limit: the composition of the last message comes back.
  ime::FeedComposition(chars(105), 105, 0);
  Deliver();
  EXPECT_EQ(ImeCompositionState.compositionLength, 198);
  EXPECT_EQ(ime::GetComposition(ime::kGcsCompStr, nullptr, 0), 198);
  // When even that is too long it is cut at the last whole character.
  ImeCompositionLimit = 151;
  ime::FeedComposition(chars(105), 105, 0);
  Deliver();
  EXPECT_EQ(ImeCompositionState.compositionLength, 150);
  EXPECT_EQ(ImeCompositionState.segmentLength[3], 150);
  EXPECT_EQ(ime::GetComposition(ime::kGcsCompStr, nullptr, 0), 150);
}

TEST(TextEdit, StepsOverShiftJisCharacters) {
  const char text[] = "a\x95\x5C" "b";  // a 表 b
  int s1 = -1, s2 = -1;
  EXPECT_EQ(StepCharForward(&s1, &s2, text, 1), 3);
  EXPECT_EQ(s1, 2);
  EXPECT_EQ(StepCharForward(&s1, &s2, text, 4), 4);
  EXPECT_EQ(s1, 0);
  EXPECT_EQ(StepCharBackward(&s1, &s2, text, 3), 1);
  EXPECT_EQ(s1, 2);
  EXPECT_EQ(StepCharBackward(&s1, &s2, text, 0), 0);
  EXPECT_EQ(s1, 0);
}

TEST(TextEdit, LaysOutWrappedLines) {
  // Width 4 bytes: "ab" + "あ" fill line 0, "い" starts line 1.
  const char text[] = "ab\x82\xA0\x82\xA2";
  int col = -1, line = -1, atEnd = -1;
  LocateCaretLine(&col, &line, &atEnd, 100, 4, text, 6);
  EXPECT_EQ(col, 2);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(atEnd, 1);
  // After a full line the caret stands at the start of the next.
  LocateCaretLine(&col, &line, &atEnd, 100, 4, text, 4);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(atEnd, 0);
  int pos = -1;
  FindWrappedLineStart(&pos, &atEnd, 100, 4, text, 0, 1);
  EXPECT_EQ(pos, 4);
  FindWrappedLineStart(&pos, &atEnd, 100, 4, text, 9, 0);  // past a line's end: the next line's start
  EXPECT_EQ(pos, 4);
  FindWrappedLineStart(&pos, &atEnd, 100, 4, text, 0, 5);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(atEnd, 1);
}

TEST(TextEdit, FiltersAndEscapes) {
  char out[64];
  FilterInputChars(out, "a\x01\x82\xA0\x7F\xDF\x81");  // control, DEL and a broken pair dropped
  EXPECT_STREQ(out, "a\x82\xA0\xDF");
  EXPECT_EQ(EscapeTextTags(out, "#a\\\x95\x5C"), 7);  // the 0x5C of 表 stays
  EXPECT_STREQ(out, "\\#a\\\\\x95\x5C");
}

}  // namespace
