/*
 * Drives the message interpreter one call at a time over short text blocks and checks what it
 * sends out and leaves in the engine's globals. Tag tests pass a block to RunAll, which calls
 * RunMessageText until the block ends, fails or halts, then read the recorded runs, faces and
 * voices beside the window and sprite tables. Command tests go through Exec and the installed
 * command table instead. The fixture rebuilds window 0 before each test, but the recordings pile
 * up across several RunAll calls inside one test, so a test that counts runs again clears gRuns
 * first.
 */
#include "message_fixture.h"

namespace {

TEST_F(Message, CharactersAppearAtTheirDelayAndTheBlockEndsAtTheNextLine) {
  AllocSpriteObject(5);
  TextWindowTable[1] = TextWindowTable[0];
  // The number after the brace is a cell, not a window: "{5" picks window 1 because that window is
  // bound to cell 5.
  TextWindowTable[1].boundCell = 5;
  TextWindowTable[1].charDelay = 2;
  TextSpeedSettings[0] = 2;
  buffer = "{5ABC}\r\nnext";
  pc = buffer.c_str();
  std::vector<int> drawnAt;
  for (int call = 1; call <= 20; ++call) {
    size_t before = gRuns.size();
    pc = RunMessageText(pc, &status);
    if (gRuns.size() > before) drawnAt.push_back(call);
    if (status & StatusSwitchMode) break;
    // A call does one of two things here: it draws, or it returns exactly StatusWait. With a delay
    // of 2 that gives two waits and a draw per character, hence calls 3, 6 and 9.
    EXPECT_TRUE(gRuns.size() > before || status == StatusWait);
  }
  EXPECT_EQ(drawnAt, (std::vector<int>{3, 6, 9}));
  // The line break after the closing brace is consumed with the block, so the script resumes at
  // the first byte of the next line.
  EXPECT_STREQ(pc, "next");
  EXPECT_EQ(status, StatusSwitchMode);
  ASSERT_EQ(gRuns.size(), 3u);
  EXPECT_EQ(gRuns[0].window, 1);
  EXPECT_EQ(gRuns[1].x - gRuns[0].x, 12);  // half-width: pitch / 2
  EXPECT_EQ(MainContextObject()->context.textWindow, 1);
  EXPECT_EQ(CurrentTextWindow, nullptr);
}

TEST_F(Message, SkipModeAndNoWaitDrawOneCharacterPerCall) {
  struct Case {
    int32_t vmFlags;
    const char* text;
  } cases[] = {{0x100, "{0ABC}"}, {0, "{0\\WABC}"}, {0, "{0\\wABC}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gRuns.clear();
    VmFlags = c.vmFlags;
    TextWindowTable[0].charDelay = 4;
    // Three characters and the closing brace take 4 calls. A leading tag takes one call of its
    // own, which makes 5.
    EXPECT_EQ(RunAll(c.text), std::string(c.text).find('\\') == std::string::npos ? 4 : 5);
    EXPECT_EQ(gRuns.size(), 3u);
  }
}

TEST_F(Message, LayoutBlanksAndLineBreaks) {
  TextWindowTable[0].charDelay = 0;
  TextWindowTable[0].textOriginX = 100;
  TextWindowTable[0].textOriginY = 50;
  // Half-width letters advance 12, half the pitch of 24. A is at 100 and B at 112, the pen then
  // stands at 124, and the underscore moves C to 136.
  RunAll("{0\\EA\r\n\tB ; comment\r\n_C\\ND}");
  ASSERT_EQ(gRuns.size(), 4u);
  EXPECT_EQ(gRuns[0].x, 100);
  EXPECT_EQ(gRuns[1].x, 112);      // the script's line break and the space draw nothing
  EXPECT_EQ(gRuns[2].x, 124 + 12); // '_' is a half-width gap
  EXPECT_EQ(gRuns[3].x, 100);      // \N returns to the line start
  EXPECT_EQ(gRuns[3].y, 50 + 28);

  gRuns.clear();
  // With this flag set a space takes up room: 12 for A and 12 for the space put B 24 further on.
  TextWindowTable[0].flags |= 0x10;
  RunAll("{0\\EA B}");
  ASSERT_EQ(gRuns.size(), 2u);
  EXPECT_EQ(gRuns[1].x - gRuns[0].x, 24);
}

TEST_F(Message, BadTextGivesItsErrorWithoutReadingPastTheEnd) {
  struct Case {
    const char* text;
    // Two kinds of failure are told apart. An unknown tag or a lone backslash halts with an error
    // box, while text that merely stops early, even inside an argument list, returns null without
    // a halt.
    bool halts;
  } cases[] = {
      {"{0\\Q}", true},        {"{0\\q", true},   {"{0AB", false},          {"{0\\R(\"a\",\"b\"", false},
      {"{0\\M1,2", false},     {"{0\\T5", false}, {"{0\\V1,2", false},      {"{0\\Voice(1,2", false},
      {"{0\\", true},          {"{0\\$", false},  {"{0\\FaceInit(", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Emptied for each case, so that a halting case must account for exactly one box by itself.
    world.boxes.clear();
    // Exact-size heap copy: a read past the end trips the sanitizer.
    std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
    const char* p = text.data();
    int32_t st = 0;
    for (int i = 0; i < 100 && p; ++i) p = RunMessageText(p, &st);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ((st & StatusHalt) != 0, c.halts);
    if (c.halts) {
      EXPECT_EQ(world.boxes, (std::vector<std::string>{"Message sequence error"}));
    }
  }
}

TEST_F(Message, RubyOffsetsAndPitches) {
  // Two-byte full-width stand-ins: lead byte 0x82 with a trail byte.
  const std::string two = "\x82\xA0\x82\xA2", one = "\x82\xA4", three = "\x82\xA0\x82\xA2\x82\xA4";
  struct Case {
    std::string base, ruby;
    int rubyOffset, rubyPitch, baseOffset, advance;
  } cases[] = {
      {two, three, 3, 15, 0, 48},
      {one, three, 0, 12, 6, 36},
      {two, one, 18, 30, 0, 48},
  };
  for (const Case& c : cases) {
    // Spare width is shared among the gaps around the ruby characters. Two base characters are 48
    // wide and three ruby ones 36; the spare 12 over 4 gaps gives offset 3 and pitch 12 + 3 = 15.
    // When the ruby is wider, 36 over 24, the base is centred by 6 and the advance grows to 36.
    RubyLayout r = LayoutRuby(c.base.c_str(), c.ruby.c_str(), 24, 12);
    EXPECT_EQ(r.rubyOffset, c.rubyOffset);
    EXPECT_EQ(r.rubyPitch, c.rubyPitch);
    EXPECT_EQ(r.baseOffset, c.baseOffset);
    EXPECT_EQ(r.advance, c.advance);
  }
  TextWindowTable[0].charDelay = 0;
  RunAll("{0\\E\\R(\"" + two + "\",\"" + three + "\")A}");
  ASSERT_EQ(gRuns.size(), 3u);
  // The ruby goes out before its base, in the name style, so run 0 is the reading and run 1 the
  // base text.
  EXPECT_EQ(gRuns[0].nameStyle, 1);
  EXPECT_EQ(gRuns[0].x, 3);
  EXPECT_EQ(gRuns[0].pitch, 15);
  EXPECT_EQ(gRuns[1].text, two);
  EXPECT_EQ(gRuns[2].x, 48);
}

TEST_F(Message, ColFSetsSlotsInOrder) {
  TextWindowTable[0].charDelay = 0;
  RunAll("{0\\ColF(0x303,1,2,3,4)}");
  TextWindow& w = TextWindowTable[0];
  EXPECT_EQ(w.curTextValues.glyph, 1);
  EXPECT_EQ(w.curNameValues.glyph, 2);
  EXPECT_EQ(w.curTextValues.box, 3);
  EXPECT_EQ(w.curNameValues.box, 4);
  EXPECT_EQ(w.textBase.box, 3);
  // Two values for the same four slots: both box values end at 2, the last value given.
  RunAll("{0\\colf(0x303,1,2)}");
  EXPECT_EQ(w.curTextValues.box, 2);
  EXPECT_EQ(w.curNameValues.box, 2);
  // bit 6: base only; a value below -1 stands for the base
  RunAll("{0\\ColF(0x41,7)\\ColF(1,-2)}");
  EXPECT_EQ(w.textBase.glyph, 7);
  EXPECT_EQ(w.curTextValues.glyph, 7);
}

TEST_F(Message, PageWaitNeedsAFreshDecidePress) {
  TextWindowTable[0].charDelay = 0;
  buffer = "{0\\PA}";
  pc = buffer.c_str();
  ButtonsRepeatB = 0x10;  // still held from before the page
  pc = RunMessageText(pc, &status);
  for (int i = 0; i < 3; ++i) {
    pc = RunMessageText(pc, &status);
    EXPECT_EQ(status, StatusWait);
    EXPECT_STREQ(pc, "\\PA}");
  }
  // One call must see the button up before a press counts. Without it the next press would look
  // like the old hold and the page would stay.
  ButtonsRepeatB = 0;
  pc = RunMessageText(pc, &status);
  EXPECT_STREQ(pc, "\\PA}");
  ButtonsRepeatB = 0x10;
  pc = RunMessageText(pc, &status);
  EXPECT_STREQ(pc, "A}");
  // The call that ends the wait only moves past the tag; A is left for the next call.
  EXPECT_TRUE(gRuns.empty());
}

TEST_F(Message, TimedWaits) {
  TextWindowTable[0].charDelay = 0;
  EXPECT_EQ(RunAll("{0\\T30;}"), 32);  // 30 waiting calls, the call that ends the wait, the '}'
  // Holding this button makes the counter fall by 16 a call: 31 to 15, then to -1, which ends the
  // wait on the second call. The closing brace is the third.
  ButtonsHeld = 0x20;
  EXPECT_EQ(RunAll("{0\\TK30;}"), 3);  // 31 - 16, then below 1
}

TEST_F(Message, FaceAndVoiceTags) {
  VoiceCharacterTable[3].enableFlag = -1;
  TextWindowTable[0].charDelay = 0;
  SpeakerNameFlags = 1;  // a page has begun: the face names the speaker
  RunAll("{0\\Face(2,5)\\Voice(0,3,12,100)}");
  EXPECT_EQ(gFaces, (std::vector<std::pair<int, int>>{{2, 5}}));
  // The clip name is built from the character in two digits and the number in five: 3 and 12 give
  // 03_00012.
  EXPECT_EQ(gVoices, (std::vector<std::string>{"03_00012"}));
  EXPECT_EQ(SpeakerFace, 2);
  VmFlags = 0x100;  // skip mode plays nothing
  RunAll("{0\\Voice(0,3,13,100)}");
  EXPECT_EQ(gVoices.size(), 1u);
}

TEST_F(Message, RegisterTextAndStyles) {
  TextWindowTable[0].charDelay = 0;
  // The newline inside the register's text splits it into two runs, the second one line pitch (28)
  // lower.
  WriteRegisterString(100, "ab\ncd", 5);
  RunAll("{0\\E\\$100;\\MS5,1,10,10,10,40;X}");
  ASSERT_EQ(gRuns.size(), 3u);
  EXPECT_EQ(gRuns[0].text, "ab");
  EXPECT_EQ(gRuns[1].text, "cd");
  EXPECT_EQ(gRuns[1].y, 28);
  EXPECT_EQ(gRuns[2].colour, 5);
  EXPECT_EQ(gRuns[2].pitch, 10);
  EXPECT_EQ(gRuns[2].y, 28 + 14);  // glyph height 24 -> 10 moves the pen down
}

// ---- the commands


TEST_F(Message, HideAndShowListedCells) {
  AllocSpriteObject(7)->draw.visibleCount = 1;
  Exec("MsgCSet 7,2");
  Exec("MsgCSet 7,0");
  // Listing cell 7 a second time adds no entry, and the mode stays 2 instead of becoming 0.
  ASSERT_EQ(MessageCellCount, 1);
  EXPECT_EQ(MessageCellList[0].mode, 2);
  SpriteObject* s = SpriteObjectTable[7];
  for (int i = 0; i < 4; ++i) {
    // hide, then hide again without a show: MsgHidden blocks the second
    Exec("MsgHideSet 1");
    Exec("MsgHideUpd");
    EXPECT_EQ(MsgHidden, 1);
    EXPECT_EQ(s->draw.visibleCount, 0);
    MsgHidden = 0;  // pretend it was shown elsewhere: pushes go on
  }
  EXPECT_EQ(s->context.hideDepth, 3);  // the stack holds three
  MsgHidden = 1;
  // The later hides found the cell already at 0, so the top entry is set to 1 to give the show a
  // visible count to bring back.
  s->context.hideStack[2] = 1;
  Exec("MsgHideSet 0");
  Exec("MsgHideUpd");
  EXPECT_EQ(MsgHidden, 0);
  EXPECT_EQ(s->draw.visibleCount, 1);
  EXPECT_EQ(s->context.hideDepth, 2);
  Exec("MsgCReset -1");
  EXPECT_EQ(MessageCellCount, 0);
}

TEST_F(Message, EntryOperations) {
  TextAnchorRects[0][0] = 42;
  Exec("MsgRect 0,5,100");
  EXPECT_EQ(GetGlobalRegister(100), 42);
  EXPECT_EQ(TextAnchorRects[0][0], 42);
  SpeakerFace = 10, SpeakerValue = 20;
  // Operation 16 adds to both values: 10 + 1 and 20 + 2.
  Exec("MsgFace 99,16,1,2");
  EXPECT_EQ(SpeakerFace, 11);
  EXPECT_EQ(SpeakerValue, 22);
  Exec("MsgFace 0,19,0,0");  // a zero divisor gives 0, as for every op-code command
  EXPECT_EQ(SpeakerFace, 0);
  EXPECT_EQ(SpeakerValue, 0);
  Exec("MsgVoice 0x100003,0,1,2,3,4");
  // The low part of the first argument selects page 3, and the fourth value lands at index 3.
  EXPECT_EQ(PageVoices[3][3], 4);
  Exec("MsgRect 0x1FFFFF,0,1,1,1,1");  // a page beyond the copies is ignored
  Exec("MsgKeySts 1,2");
  EXPECT_EQ(MsgKeyFlags, 0xCEu);
  SetGlobalRegister(200, 3);
  // The second argument is a register number, so the speed becomes register 200's value, 3, and
  // not 200.
  Exec("MsgConfig 1,200");
  EXPECT_EQ(TextSpeedSettings[0], 3);
  Exec("MsgConfig 0,-1,-1,-1,201");
  EXPECT_EQ(GetGlobalRegister(201), 0);
}

}  // namespace

namespace {
TEST_F(Message, DrawTextAtRunsTheBlockThroughTheInterpreter) {
  AllocSpriteObject(5);
  TextWindowTable[1] = TextWindowTable[0];
  TextWindowTable[1].boundCell = 5;
  ScriptsRunning = 1;
  // The whole block is drawn inside this one call, although the window's character delay is still
  // 2.
  ASSERT_NE(DrawTextAt(5, 10, 20, "\x82\xa0\x82\xa2\x82\xa4"), 0);
  ASSERT_EQ(gRuns.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(gRuns[i].window, 1);
    EXPECT_EQ(gRuns[i].x, 10 + 24 * i);
    EXPECT_EQ(gRuns[i].y, 20);
    EXPECT_EQ(gRuns[i].instant, 1);
  }
  EXPECT_EQ(CurrentTextWindow, nullptr);
}
}  // namespace

namespace {
TEST_F(Message, LayoutTags) {
  TextWindowTable[0].charDelay = 0;
  RunAll("{0\\FaceInit(1,5,6)\\FaceConv(1,1,2,3,4,5,6)\\FaceMode(300,1)\\FaceMode(7,9)\\XP40,50;\\VA1,2;A}");
  const TextWindow& w = TextWindowTable[0];
  EXPECT_EQ(w.faceLayout[2][1], 5);   // values 1 and 2: the face's size
  EXPECT_EQ(w.faceLayout[3][1], 6);
  EXPECT_EQ(w.faceLayout[0][1], 0);   // omitted early values count as 0
  EXPECT_EQ(w.faceLayout[8][1], -1);  // later ones as -1
  EXPECT_EQ(SpeakerNameLayouts[1].textY, 6);
  EXPECT_EQ(FaceModeTable[7], 9);     // 300 lies outside the table and is dropped
  ASSERT_EQ(gRuns.size(), 1u);
  // The first tag puts the pen at 40, 50 and the second adds 1 and 2 to it.
  EXPECT_EQ(gRuns[0].x, 41);
  EXPECT_EQ(gRuns[0].y, 52);
}
}  // namespace

namespace {
TEST_F(Message, SpriteTagsSetOrAddTheirFields) {
  TextWindowTable[0].charDelay = 0;
  SpriteObject* s = AllocSpriteObject(9);
  s->draw.x = 100;
  // The last argument of the scale tag divides: 3 / 2 gives 1.5. Cell 1400 is not allocated here,
  // so its tag must pass without effect.
  RunAll("{0\\CPos(9,0x102,5,7)\\CScl(9,1,3,0,0,2)\\CScl(9,1,3,0,0,0)\\CAlpha(9,2,0,3)\\CPos(1400,1,1)}");
  EXPECT_EQ(s->draw.x, 105);
  EXPECT_EQ(s->draw.y, 7);
  EXPECT_FLOAT_EQ(s->draw.scaleX, 1.5f);  // the zero divisor left it
  EXPECT_EQ(s->draw.blendMode, 3);
  EXPECT_EQ(s->draw.changed, 1);
}
}  // namespace

namespace {
TEST_F(Message, CharacterNames) {
  TextWindowTable[0].charDelay = 0;
  // The literal is split because A and b are hex digits and would otherwise be read as part of the
  // escape before them.
  std::strcpy(VoiceCharacterTable[4].names[2], "\x88\xa8" "Ab");  // full-width, then two half-width
  std::strcpy(VoiceCharacterTable[4].names[3], "xy");
  RunAll("{0\\E\\Name(2,4)\\NameR(2,4)\\NameGet(2,4,300,1)\\NameGet(2,4,310,9)}");
  ASSERT_EQ(gRuns.size(), 3u);
  EXPECT_EQ(gRuns[0].text, "\x88\xa8" "Ab");
  EXPECT_EQ(gRuns[1].text, "xy");      // the ruby of the second name
  EXPECT_EQ(gRuns[2].x, 24 + 12 + 12);  // after the first name's width
  // A register holds four bytes. The full name needs four and a terminator, so one register keeps
  // the two-byte character and A.
  EXPECT_EQ(RegisterText(300), "\x88\xa8" "A");  // cut to one register
  EXPECT_EQ(RegisterText(310), "\x88\xa8" "Ab");
  // The table is global and outlives the fixture object, so the names are wiped before other tests
  // run.
  std::memset(VoiceCharacterTable, 0, sizeof VoiceCharacterTable);
}
}  // namespace
