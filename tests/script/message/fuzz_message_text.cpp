// Random message text after a block start: every call must return a pc
// inside the text (or null), and the run must end.  Byte 0x01 followed by a
// byte k stands for the k-th escape or tag of a table, so that random input
// reaches the tags' argument handling; the first byte picks the modes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/glyph/glyph.h"
#include "script/message/message.h"
#include "script/vm/vm.h"
#include "sound/sound.h"

namespace {
void NoRun(const MessageGlyphRun&) {}
void NoFree(int, int) {}
int gFaceResult = 0;
int FakeFace(const TextWindow*, int32_t* face, int32_t* value) {
  // Sometimes the fall-back to face 0 happens.
  if (gFaceResult == 2 && *face) *value = *face, *face = 0;
  return gFaceResult != 0;
}
int NoVoice(const char*, int, int) { return 0; }
int NoStop(int) { return 0; }
void NoBox(const char*) {}

const char* const kTokens[] = {
    "\\Shadow(",  "\\ShadowR(", "\\FontCol(", "\\R(",     "\\RA(",    "\\FaceInit(", "\\FaceConv(", "\\Face(",
    "\\Name(",    "\\NameR(",   "\\NameGet(", "\\Voice(", "\\Efc(",   "\\EfcR(",     "\\Col(",      "\\ColF(",
    "\\DifTbl(",  "\\DifCur(",  "\\FaceMode(", "\\PageKind(", "\\CPos(", "\\CScl(",   "\\CRot(",     "\\CAlpha(",
    "\\CTone(",   "\\CCell(",   "\\CAPos(",   "\\CAAnime(", "\\E",      "\\EH",        "\\N",         "\\P",
    "\\T",        "\\TK",       "\\V",        "\\VA",     "\\VW",     "\\X",         "\\XI",        "\\XP",
    "\\M",        "\\MS",       "\\MD",       "\\MR",     "\\MSR",    "\\MDR",       "\\$",         "\\F",
    "\\W",        "\\R",        "\"\x82\xa0\x82\xa2\"", "-1,",  "0x80,",  "1,",        "5,",          ");",
};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    InstallDefaultScriptOutside();
    TheScriptOutside.messageBox = NoBox;
    AllocSpriteObject(kMainContextId);
    for (int id : {1, 5, 9, kFaceCell}) AllocSpriteObject(id);
    TheGlyphTextRenderer = new GlyphTextRenderer(64, 64, 16, 16, 10, 1, "", kTextWindowCount, 24);
    return true;
  }();
  (void)once;
  ResetMessageSettings();
  ResetTextWindows();
  std::memset(VoiceCharacterTable, 0, sizeof VoiceCharacterTable);
  for (int c : {0, 1, 5}) {
    VoiceCharacterTable[c].flags = 0x81;
    std::strcpy(VoiceCharacterTable[c].names[0], "\x88\xa8" "ab");
    std::strcpy(VoiceCharacterTable[c].names[1], "\x82\xa0\x82\xa8\x82\xa2");
  }
  const uint8_t modes = size ? data[0] : 0;
  gFaceResult = (modes >> 1) % 3;
  SpeakerNameFlags = (modes & 0x08) ? 0x21 : 0;
  FaceModeTable[0] = (modes & 0x10) ? 0x30000 : 0;
  TextWindow& w = TextWindowTable[0];
  w.text = w.curText = {1, 24, 24, 24, 28};
  w.name = w.curName = {0, 12, 12, 12, 14};
  TheMessageOutput = {NoRun, NoFree, FakeFace, NoVoice, NoStop};

  std::string body = "{0\\";
  for (size_t i = 1; i < size; ++i) {
    if (data[i] == 0x01 && i + 1 < size) body += kTokens[data[++i] % kTokenCount];
    else body += static_cast<char>(data[i]);
  }
  // Exact size, NUL-ended: a read past the end trips the sanitizer.
  std::vector<char> text(body.begin(), body.end());
  text.push_back(0);
  const char* pc = text.data();
  const char* end = text.data() + text.size();
  int32_t status = 0;
  for (int i = 0; i < 4000 && pc; ++i) {
    if (modes & 1) VmFlags = 0x100;  // skip mode: waits end at once
    pc = RunMessageText(pc, &status);
    if (pc && (pc < text.data() || pc >= end)) __builtin_trap();
    if (status & (StatusSwitchMode | StatusHalt)) break;
  }
  VmFlags = 0;
  MainContextObject()->context.waitCounter = 0;
  return 0;
}
