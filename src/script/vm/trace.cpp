// The script trace: one line per executed script line and, at exit, the
// non-zero global registers.  A tool for tests and authors.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/vm/vm_internal.h"

// Writes tab-separated lines of step, context id, script name, line number and command text while
// a trace file is open. A null gTrace turns the trace functions into no-ops, so callers need not
// check first. Closing dumps the registers ahead of fclose.
int64_t ScriptTraceStep;

namespace {
FILE* gTrace;
bool gAtExitInstalled;
}  // namespace

bool ScriptTraceOpen() { return gTrace != nullptr; }

void OpenScriptTrace(const std::string& path) {
  // Reopening finishes the earlier trace first, register lines included.
  CloseScriptTrace();
  gTrace = std::fopen(path.c_str(), "w");
  // The exit handler is registered once however often a trace is opened; after an explicit close
  // it finds gTrace null and returns.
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

namespace {

void WriteTraceLine(const char* lineStart, const char* prefix, const char* command) {
  std::string text = prefix;
  // Tabs separate the columns, so those in the command become blanks. The limit of 200 characters
  // includes the prefix.
  for (const char* p = command; *p && text.size() < 200; ++p) text += (*p == '\t') ? ' ' : *p;
  const char* script =
      CurrentScriptSlot >= 0 && CurrentScriptSlot < kScriptSlotCount ? ScriptSlotTable[CurrentScriptSlot].baseName : "";
  std::fprintf(gTrace, "%lld\t%d\t%s\t%d\t%s\n", static_cast<long long>(ScriptTraceStep), CurrentContextId, script,
               ScriptLineNumber(CurrentScriptSlot, lineStart), text.c_str());
}

}  // namespace

void TraceScriptLine(const char* lineStart, const char* command) {
  if (gTrace) WriteTraceLine(lineStart, "", command);
}

void TraceScriptNote(const char* lineStart, const char* note, const char* text) {
  if (gTrace) WriteTraceLine(lineStart, (std::string("! ") + note).c_str(), text);
}

void TraceAuthorNote(const char* text) {
  if (gTrace) WriteTraceLine(CurrentLineStart, "! ", text ? text : "");
}
