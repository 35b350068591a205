// The message text in a box: the glyph runs, faces and voices it sends out
// are recorded; window 0 has square 24-pixel text and 12-pixel names.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/message/message.h"
#include "script/support/script_fixture.h"
#include "core/core.h"
#include "sound/sound.h"

namespace {

struct Run {
  int window, subId, x, y, pitch, nameStyle, instant;
  std::string text;
  int32_t colour;
  int32_t effect;  // the style's effect code while the run was drawn
};
std::vector<Run> gRuns;
std::vector<std::string> gVoices;
std::vector<int> gVoiceChannels;
std::vector<std::pair<int, int>> gFaces;

void RecordRun(const MessageGlyphRun& r) {
  const TextWindow& w = TextWindowTable[r.window >= 0 && r.window < kTextWindowCount ? r.window : 0];
  gRuns.push_back({r.window, r.subId, r.x, r.y, r.pitch, r.nameStyle, r.instant, std::string(r.text, r.length),
                   r.colour, r.nameStyle ? w.nameEffectCode : w.textEffectCode});
}
void NoFree(int, int) {}
int RecordFace(const TextWindow*, int32_t* f, int32_t* v) {
  gFaces.push_back({*f, *v});
  return 1;
}
int RecordVoice(const char* name, int channel, int) {
  gVoices.push_back(name);
  gVoiceChannels.push_back(channel);
  return 0;
}
std::vector<int> gStops;
int RecordStop(int channel) {
  gStops.push_back(channel);
  return 0;
}

class Message : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetScriptEngine(&world);
    InstallMessageText();
    TheMessageOutput = {RecordRun, NoFree, RecordFace, RecordVoice, RecordStop};
    gRuns.clear();
    gVoices.clear();
    gVoiceChannels.clear();
    gStops.clear();
    gFaces.clear();
    VmFlags = 0;
    ButtonsRepeatB = ButtonsHeld = 0;
    ResetTextWindows();
    // One window with square 24-pixel text and 12-pixel names.
    TextWindow& w = TextWindowTable[0];
    w.text = w.curText = {1, 24, 24, 24, 28};
    w.name = w.curName = {0, 12, 12, 12, 14};
    w.textBase = w.curTextValues = w.nameBase = w.curNameValues = {-1, -1, -1, -1, -1, 0, 0};
    w.charDelay = 2;
    TextSpeedSettings[0] = TextSpeedSettings[1] = 2;
  }
  void TearDown() override {
    InstallDefaultMessageOutput();
    TearDownScriptEngine();
  }
  // Runs the text until the block ends, an error, or `limit` calls; returns
  // the number of calls and leaves the last pc/status.
  int RunAll(const std::string& text, int limit = 1000) {
    buffer = text;
    pc = buffer.c_str();
    for (int calls = 1; calls <= limit; ++calls) {
      pc = RunMessageText(pc, &status);
      if (!pc || (status & (StatusSwitchMode | StatusHalt))) return calls;
    }
    return limit;
  }
  ScriptTestWorld world;
  std::string buffer;
  const char* pc = nullptr;
  int32_t status = 0;
};

// Runs one command line through the installed command table.
void Exec(const std::string& cmdLine) {
  std::string name = cmdLine.substr(0, cmdLine.find(' '));
  std::string args = cmdLine.size() > name.size() ? cmdLine.substr(name.size() + 1) : "";
  const ScriptCommandEntry* t = InstalledScriptCommandTable();
  for (; t->name; ++t)
    if (name == t->name) return t->handler(args.c_str());
  FAIL() << name;
}

}  // namespace
