// The script trace: one line per executed script line and, at exit, the
// non-zero global registers.  A tool for tests and authors.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/vm/vm_internal.h"

int64_t ScriptTraceStep;

namespace {
FILE* gTrace;
bool gAtExitInstalled;
}  // namespace

bool ScriptTraceOpen() { return gTrace != nullptr; }

void OpenScriptTrace(const std::string& path) {
  CloseScriptTrace();
  gTrace = std::fopen(path.c_str(), "w");
  if (gTrace && !gAtExitInstalled) {
    gAtExitInstalled = true;
    std::atexit(CloseScriptTrace);
  }
}

void CloseScriptTrace() {
  if (!gTrace) return;
  for (int n = 0; n < kGlobalRegisterCount; ++n)
    if (GlobalRegisters[n]) std::fprintf(gTrace, "reg %d %d\n", n, GlobalRegisters[n]);
  std::fclose(gTrace);
  gTrace = nullptr;
}

void TraceScriptNote(const char* text) {
  if (!gTrace) return;
  std::string line;
  for (const char* p = text ? text : ""; *p && line.size() < 400; ++p) line += (*p == '\t' || *p == '\n') ? ' ' : *p;
  std::fprintf(gTrace, "note\t%lld\t%s\n", static_cast<long long>(ScriptTraceStep), line.c_str());
}

void TraceScriptLine(const char* lineStart, const char* command) {
  if (!gTrace) return;
  std::string text;
  for (const char* p = command; *p && text.size() < 200; ++p) text += (*p == '\t') ? ' ' : *p;
  std::fprintf(gTrace, "%lld\t%d\t%s\t%d\t%s\n", static_cast<long long>(ScriptTraceStep), CurrentContextId,
               ScriptSlotTable[CurrentScriptSlot].baseName, ScriptLineNumber(CurrentScriptSlot, lineStart),
               text.c_str());
}
