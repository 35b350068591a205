// The few services the script engine takes from the layers below, behind one
// table so that tests can feed script text and input directly.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "script/vm/vm_internal.h"
#include "shell/core/core.h"

// Gives the script engine its file reading, error reports, random numbers, mouse input and trace
// path through function pointers in one global table. A static object fills the table while the
// program starts, and code may replace entries later. The report and message box wrappers test
// their pointer first, so an empty entry makes the call do nothing. A report with quit set also
// latches a flag that ScriptFatalError combines with the file layer's own state.
ScriptOutside TheScriptOutside;
int64_t ScriptTurnLineLimit = 100000000;
double ScriptTurnSecondsLimit = 2.0;

static bool gFatal;

namespace {

uint32_t CoreRandom(uint32_t n) { return Random(n); }
uint32_t CoreRandom2(uint32_t n) { return Random2(n); }
void CoreSeed() { SeedRandom(); }
int32_t CoreCos(int32_t angle) { return CosFixed(angle); }
int32_t InputMouseX() { return MousePosition.x; }
int32_t InputMouseY() { return MousePosition.y; }
uint32_t InputButtonsHeld() { return ButtonsHeld; }
std::string HarnessTracePath() { return host::Settings().tracePath; }

}  // namespace

void InstallDefaultScriptOutside() {
  TheScriptOutside.readFile = DefaultScriptReadFile;
  TheScriptOutside.reportError = DefaultScriptReportError;
  TheScriptOutside.messageBox = DefaultScriptMessageBox;
  TheScriptOutside.random = CoreRandom;
  TheScriptOutside.random2 = CoreRandom2;
  TheScriptOutside.seedRandom = CoreSeed;
  TheScriptOutside.cosFixed = CoreCos;
  TheScriptOutside.mouseX = InputMouseX;
  TheScriptOutside.mouseY = InputMouseY;
  TheScriptOutside.buttonsHeld = InputButtonsHeld;
  TheScriptOutside.tracePath = HarnessTracePath;
}

namespace {
// TheScriptOutside is defined above in the same source, so it is already constructed when this
// constructor fills it.
struct DefaultInstaller {
  DefaultInstaller() { InstallDefaultScriptOutside(); }
} gInstaller;
}  // namespace

void ScriptReportError(int quit, unsigned kind, const char* fmt, const char* fileName) {
  std::string text;
  const char* pos = fileName ? std::strstr(fmt, "%s") : nullptr;
  // Only the first "%s" is replaced, by plain search, so a '%' in the file name stays text.
  if (pos) {
    text.assign(fmt, pos);
    text += fileName;
    text += pos + 2;
  } else {
    text = fmt;
  }
  if (text.size() > 1024) text.resize(1024);
  // Latched before the callback, so the stop holds even with no reporter installed.
  if (quit) gFatal = true;
  if (TheScriptOutside.reportError) TheScriptOutside.reportError(quit, kind, text.c_str());
}

void ScriptMessageBox(const char* text) {
  if (TheScriptOutside.messageBox) TheScriptOutside.messageBox(text);
}

bool ScriptFatalError() { return gFatal || FileLayerFatal(); }
void ClearScriptFatalError() { gFatal = false; }
