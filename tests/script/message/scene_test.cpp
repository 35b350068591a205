// The sample game's second scene told through the message text, headless:
// a tape of decide presses turns its pages, the recorded glyph runs are the
// captures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "script/message/message.h"
#include "script/table/table.h"
#include "core/core.h"
#include "sound/sound.h"

namespace {

struct Capture {
  int window, step, x, y, nameStyle, subId;
  std::string text;
  int32_t colour;
};
std::vector<Capture> gCaptures;
std::vector<std::pair<int, int>> gFaces;
int gStep = 0;

void Record(const MessageGlyphRun& r) {
  gCaptures.push_back({r.window, gStep, r.x, r.y, r.nameStyle, r.subId, std::string(r.text, r.length), r.colour});
}
void NoFree(int, int) {}
int RecordFace(const TextWindow*, int32_t* f, int32_t* v) {
  gFaces.push_back({*f, *v});
  return 1;
}
std::vector<std::pair<std::string, int>> gVoices;
int RecordVoice(const char* name, int channel, int) {
  gVoices.push_back({name, channel});
  return 0;
}
int NoStop(int) { return 0; }

const std::string kSjisAoi = "\x88\xa8";         // the speaker's name
const std::string kSjisAoiRuby = "\x82\xa0\x82\xa8\x82\xa2";  // あおい
const std::string kSjisKyou = "\x8d\xa1\x93\xfa";  // 今日
const std::string kSjisAshita = "\x96\xbe\x93\xfa";  // 明日

TEST(SampleScene, TapeTurnsThePagesAndTheCapturesShowTheText) {
  host::SetGameFolder(ZV_GAME_DIR);
  InstallDefaultScriptOutside();
  InstallScriptCommandTable();
  InstallMessageText();
  TheMessageOutput = {Record, NoFree, RecordFace, RecordVoice, NoStop};
  InitScriptSystem();
  ASSERT_EQ(StartScripts(), 1);
  // The tape: decide (button 4) held for one step at these steps.
  const std::vector<int> tape = {200, 350};
  int pagesAt[400] = {};
  for (gStep = 1; gStep < 400; ++gStep) {
    bool press = false;
    for (int s : tape) press |= s == gStep;
    ButtonsRepeatB = press ? 0x10 : 0;
    ASSERT_EQ(RunScriptsFrame(), 0) << "step " << gStep;
    FreeMarkedSpriteObjects();
    pagesAt[gStep] = GlobalRegisters[3050];
  }
  EXPECT_FALSE(ScriptFatalError());
  EXPECT_EQ(pagesAt[199], 0);  // the first page waits for the press
  EXPECT_EQ(pagesAt[201], 1);
  EXPECT_EQ(pagesAt[349], 1);
  EXPECT_EQ(pagesAt[351], 2);
  EXPECT_EQ(GlobalRegisters[3004], 2);
  EXPECT_EQ(gFaces, (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_EQ(gVoices, (std::vector<std::pair<std::string, int>>{{"01_00001", 20}}));

  // Only the story's window: the start-up scene writes its own line too.
  int story = -1;
  for (int i = 0; i < kTextWindowCount && story < 0; ++i)
    if (TextWindowTable[i].boundCell == 71) story = i;
  ASSERT_GE(story, 0);
  std::erase_if(gCaptures, [story](const Capture& c) { return c.window != story; });
  const int lineHeight = TextWindowTable[story].curText.lineHeight;
  ASSERT_GT(lineHeight, 0);
  ASSERT_GE(gCaptures.size(), 10u);
  // The speaker's name beside the face, drawn with it (sub id 1001), its ruby
  // above it; the text begins at the face layout's text origin.
  const Capture* name = nullptr;
  const Capture* nameRuby = nullptr;
  const Capture* ruby = nullptr;
  const Capture* base = nullptr;
  const Capture* red = nullptr;
  for (const Capture& c : gCaptures) {
    if (c.subId == 1001) (c.nameStyle ? nameRuby : name) = &c;
    if (c.subId == 0 && c.nameStyle && !ruby) ruby = &c;
    if (c.text == kSjisKyou) base = &c;
    if (c.colour == 2 && !red) red = &c;
  }
  ASSERT_TRUE(name && nameRuby && ruby && base && red);
  EXPECT_EQ(name->text, kSjisAoi);
  // The ruby (three 8-pixel characters) is wider than the 20-pixel name,
  // which is centred under it.
  EXPECT_EQ((std::vector<int>{name->x, name->y, name->colour}), (std::vector<int>{116 + 2, 10, 13}));
  EXPECT_EQ(nameRuby->text, kSjisAoiRuby);
  EXPECT_EQ((std::vector<int>{nameRuby->x, nameRuby->y}), (std::vector<int>{116, 10 - 8}));
  const int y0 = 40;
  EXPECT_EQ(base->y, y0);
  EXPECT_EQ(gCaptures.front().subId, 1001);  // the name comes with the face, before any text
  EXPECT_LT(ruby->y, base->y);  // the ruby sits above its base
  EXPECT_GT(red->x, base->x);
  // Characters appear two steps apart (delay 2 at text speed 2: the step that
  // draws one also starts counting for the next).
  const size_t afterBase = static_cast<size_t>(base - gCaptures.data()) + 1;
  ASSERT_LT(afterBase + 1, gCaptures.size());
  EXPECT_EQ(gCaptures[afterBase + 1].step - gCaptures[afterBase].step, 2);
  // Page two: the colour slots of ColF apply, and the window was cleared first.
  bool sawSecondRuby = false;
  for (const Capture& c : gCaptures)
    if (c.text == kSjisAshita) {
      sawSecondRuby = true;
      EXPECT_EQ(c.colour, 5);
      EXPECT_EQ(c.y, y0);
      EXPECT_GT(c.step, 200);
    }
  EXPECT_TRUE(sawSecondRuby);
  ShutdownScriptSystem();
  InstallDefaultMessageOutput();
  std::memset(VoiceCharacterTable, 0, sizeof VoiceCharacterTable);
}

}  // namespace
