// Random message text after a block start: every call must return a pc
// inside the text (or null), and the run must end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "script/message/message.h"
#include "script/vm/vm.h"

namespace {
void NoRun(const MessageGlyphRun&) {}
void NoFree(int, int) {}
int NoFace(const TextWindow*, int32_t*, int32_t*) { return 0; }
int NoVoice(const char*, int, int) { return 0; }
int NoStop(int) { return 0; }
void NoBox(const char*) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    InstallDefaultScriptOutside();
    TheScriptOutside.messageBox = NoBox;
    AllocSpriteObject(kMainContextId);
    return true;
  }();
  (void)once;
  ResetMessageSettings();
  ResetTextWindows();
  TextWindow& w = TextWindowTable[0];
  w.text = w.curText = {1, 24, 24, 24, 28};
  w.name = w.curName = {0, 12, 12, 12, 14};
  TheMessageOutput = {NoRun, NoFree, NoFace, NoVoice, NoStop};
  std::vector<char> text(3 + size + 1);
  std::memcpy(text.data(), "{0\\", 3);
  if (size) std::memcpy(text.data() + 3, data, size);
  text[3 + size] = 0;
  const char* pc = text.data();
  const char* end = text.data() + text.size();
  int32_t status = 0;
  for (int i = 0; i < 4000 && pc; ++i) {
    if (size && (data[0] & 1)) VmFlags = 0x100;  // skip mode: waits end at once
    pc = RunMessageText(pc, &status);
    if (pc && (pc < text.data() || pc >= end)) __builtin_trap();
    if (status & (StatusSwitchMode | StatusHalt)) break;
  }
  VmFlags = 0;
  MainContextObject()->context.waitCounter = 0;
  return 0;
}
