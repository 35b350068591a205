// The few services the script engine takes from the layers below, behind one
// table so that tests can feed script text and input directly.
#include <cstdio>
#include <cstring>
#include <string>

#include "script/vm/vm.h"

ScriptOutside TheScriptOutside;
int64_t ScriptTurnLineLimit = 100000000;

static bool gFatal;

namespace {

bool NoFile(const char* name, const char*, std::vector<char>*, std::string* tried) {
  if (tried) *tried = name ? name : "";
  return false;
}
void NoReport(int, unsigned, const char*) {}
void NoBox(const char*) {}
uint32_t NoRandom(uint32_t) { return 0; }
void NoSeed() {}
int32_t TableCos(int32_t angle) {
  // Only the four exact quarter turns are known without the core math table.
  switch (angle & 0xFFFF) {
    case 0: return 65536;
    case 0x8000: return -65536;
    default: return 0;
  }
}
int32_t NoMouse() { return 0; }
uint32_t NoButtons() { return 0; }
std::string NoTrace() { return {}; }

}  // namespace

void InstallDefaultScriptOutside() {
  TheScriptOutside.readFile = NoFile;
  TheScriptOutside.reportError = NoReport;
  TheScriptOutside.messageBox = NoBox;
  TheScriptOutside.random = NoRandom;
  TheScriptOutside.random2 = NoRandom;
  TheScriptOutside.seedRandom = NoSeed;
  TheScriptOutside.cosFixed = TableCos;
  TheScriptOutside.mouseX = NoMouse;
  TheScriptOutside.mouseY = NoMouse;
  TheScriptOutside.buttonsHeld = NoButtons;
  TheScriptOutside.tracePath = NoTrace;
}

namespace {
struct DefaultInstaller {
  DefaultInstaller() { InstallDefaultScriptOutside(); }
} gInstaller;
}  // namespace

void ScriptReportError(int quit, unsigned kind, const char* fmt, const char* fileName) {
  std::string text;
  const char* pos = fileName ? std::strstr(fmt, "%s") : nullptr;
  if (pos) {
    text.assign(fmt, pos);
    text += fileName;
    text += pos + 2;
  } else {
    text = fmt;
  }
  if (text.size() > 1024) text.resize(1024);
  if (quit) gFatal = true;
  if (TheScriptOutside.reportError) TheScriptOutside.reportError(quit, kind, text.c_str());
}

void ScriptMessageBox(const char* text) {
  if (TheScriptOutside.messageBox) TheScriptOutside.messageBox(text);
}

bool ScriptFatalError() { return gFatal; }
void ClearScriptFatalError() { gFatal = false; }
