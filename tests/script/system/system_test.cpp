/*
 * Runs the system commands one line at a time and checks registers, the returned status and the
 * recorded message boxes. The fixture keeps a copy of the host settings, and a test changes only
 * the box answer in them before running a line. Window and timing changes go through SystemHooks,
 * which the tests replace with small recorders. Settings and hooks outlast a test, so TearDown has
 * to put both back.
 */
#include "platform/host/host.h"
#include "script/display/command_line_fixture.h"
#include "script/system/system.h"

namespace {

class SystemCommands : public CommandLineTest {
 protected:
  void SetUp() override {
    CommandLineTest::SetUp();
    host::ClearRecordedMessageBoxes();
    saved = host::Settings();
  }
  void TearDown() override {
    host::OverrideSettings(saved);
    SystemHooks = {};
    CommandLineTest::TearDown();
  }
  static void Answer(const char* a) {
    host::HarnessSettings s = host::Settings();
    s.msgboxAnswer = a;
    host::OverrideSettings(s);
  }
  host::HarnessSettings saved;
};

TEST_F(SystemCommands, GameEndAsksThenWaitsForTheClose) {
  struct Case {
    const char* line;
    int32_t quitBefore;
    const char* answer;
    int32_t quitAfter;
    bool waits;
    size_t boxes;
  } cases[] = {
      {"GameEnd 1", 0, "cancel", 0, false, 1},
      {"GameEnd 1", 0, "ok", 1, true, 1},
      {"GameEnd 0", 0, "cancel", 1, true, 0},
      {"GameEnd 1", 1, "cancel", 1, true, 0},  // already quitting: no box
  };
  for (const Case& c : cases) {
    host::ClearRecordedMessageBoxes();
    GlobalRegisters[kQuitRequestRegister] = c.quitBefore;
    Answer(c.answer);
    // A quitting GameEnd returns the wait status, which holds the script on its line until the
    // application closes. A cancelled one lets it go on.
    const int32_t status = Line(c.line);
    EXPECT_EQ(GlobalRegisters[kQuitRequestRegister], c.quitAfter) << c.line << " " << c.answer;
    EXPECT_EQ((status & StatusWait) == StatusWait, c.waits) << c.line << " " << c.answer;
    ASSERT_EQ(host::RecordedMessageBoxes().size(), c.boxes);
    if (c.boxes) {
      // OK and Cancel buttons (0x1) with the warning icon (0x30).
      EXPECT_EQ(host::RecordedMessageBoxes()[0].type, 0x31u);
      EXPECT_EQ(host::RecordedMessageBoxes()[0].textUtf8, "ゲームを終了します\nよろしいですか？");
    }
  }
}

TEST_F(SystemCommands, MsgBoxStyleTextAndAnswer) {
  struct Kind {
    int32_t kind;
    unsigned type;
  } kinds[] = {{0x10302, 0x144}, {0x0201, 0x41}, {0x20403, 0x233}, {0x0105, 0x0}};
  // The low byte picks the icon, the next the buttons, the third the default button. For 0x20403,
  // 3 gives 0x30, 4 gives Yes/No/Cancel (3) and 2 gives 0x200, together 0x233.
  for (const Kind& k : kinds) EXPECT_EQ(MessageBoxTypeForKind(k.kind), k.type) << std::hex << k.kind;
  // 18 bytes are 17 characters and the terminator. The unknown escape \x loses its backslash and
  // keeps the x.
  WriteRegisterString(200, "one\\ntwo\\\\three\\x", 18);
  struct Case {
    const char* answer;
    int32_t result;
  } cases[] = {{"yes", 0x3000000}, {"no", 0x4000000}};
  for (const Case& c : cases) {
    host::ClearRecordedMessageBoxes();
    Answer(c.answer);
    Line("MsgBox 0x10302, 200, 100");
    EXPECT_EQ(GlobalRegisters[100], c.result) << c.answer;
    ASSERT_EQ(host::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(host::RecordedMessageBoxes()[0].textUtf8, "one\ntwo\\threex");
  }
  Answer("ok");
  Line("MsgBox 0, 200, 100");
  EXPECT_EQ(GlobalRegisters[100], 0x1000000);
  // Double-byte characters are copied whole: a trail byte of '\' stays.
  char out[16];
  ResolveMessageBoxText("\x83\x5C\\n", out, sizeof out);
  EXPECT_STREQ(out, "\x83\x5C\n");
}

TEST_F(SystemCommands, ConfigSlotsAndRunTimeSettings) {
  Line("CfgCtrl 1, 2, 5, 6, 7");
  Line("CfgCtrl 2, 2, \"alpha\", \"beta\"");
  // 17 reads back a number and 18 a string, here item 1 of slot 2. Items count from 0, hence 6 and
  // "beta".
  Line("CfgCtrl 17, 100, 2, 1");
  Line("CfgCtrl 18, 101, 2, 1");
  EXPECT_EQ(GlobalRegisters[100], 6);
  EXPECT_EQ(RegisterText(101), "beta");
  Line("CfgCtrl 1, 4, 9");  // no slot 4
  Line("CfgCtrl 17, 100, 2, 16");
  EXPECT_EQ(GlobalRegisters[100], 6);
  Line("CfgCtrl 18, 4049, 2, 0");  // cut at the last register
  // Only the four bytes of the last register are left, so "alpha" is cut to "alph", lowest byte
  // first.
  EXPECT_EQ(GlobalRegisters[4049], 0x68706C61);

  struct Volume {
    int32_t v, m;
  } volumes[] = {{50, 90}, {100, 100}, {0, 0}, {1, 33}};
  for (const Volume& c : volumes) EXPECT_EQ(MasterVolumeFromSetting(c.v), c.m) << c.v;
  // The numbers fit 1000 * log2(v / 100), with each 100 taking one off the volume: 50 gives -1000
  // and 90, 1 gives about -6644 and 33.
  EXPECT_EQ(MasterVolumeCurve(50), -1000);
  Line("CfgCtrl 0xff00, 32, 50");
  EXPECT_EQ(GlobalRegisters[1], 50);
  Line("CfgCtrl 0xff00, 33, 101");  // outside 0..100: nothing
  EXPECT_EQ(GlobalRegisters[2], 0);

  static FrameTimingMode seen;
  SystemHooks.setFrameTiming = [](float s, float o, float c, int h) { seen = {s, o, c, h}; };
  Line("CfgCtrl 0xff00, 1, 255");
  EXPECT_EQ(seen.high, 1);
  EXPECT_FLOAT_EQ(seen.singleStep, 0.1f);
  EXPECT_FLOAT_EQ(seen.cap, 60.0f);
  Line("CfgCtrl 0xff00, 1, 7");
  EXPECT_EQ(seen.high, 0);
  EXPECT_FLOAT_EQ(seen.cap, 7.5f);

  static int toggles, setting;
  toggles = 0;
  SystemHooks.isFullscreen = [] { return 0; };
  SystemHooks.toggleFullscreen = [] { ++toggles; };
  SystemHooks.setFullscreenSetting = [](int on) { setting = on; };
  // The window already is in the requested state, so nothing is toggled; only a differing request
  // toggles, once.
  Line("CfgCtrl 0xff00, 0, 0");
  EXPECT_EQ(toggles, 0);
  Line("CfgCtrl 0xff00, 0, 1");
  EXPECT_EQ(toggles, 1);
  EXPECT_EQ(setting, 1);
}

}  // namespace
