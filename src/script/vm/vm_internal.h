// Shared inside src/script/vm only.
#pragma once

#include <string>

#include "script/vm/vm.h"

// While the loader evaluates '#define' values only global constants count;
// this is true then.
extern bool CalcGlobalConstantsOnly;

// Writes one trace line for a line the executor runs.
void TraceScriptLine(const char* lineStart, const char* command);

// The rest of a text from p, cut at its line end and at 255 bytes, for the
// texts of the message boxes.
std::string RestOfLineForMessage(const char* p);

// Base name of a script file name: the part after the last '\' or '/', cut at
// its first '.'.  The cache compares these without regard to case.
std::string ScriptBaseName(const char* fileName);

// TokenizeLine that also gives the start of the line it classified (the
// lines it passed over before it are not part of it).
const char* TokenizeLineAt(const char* pc, char* buffer, int* kind, const char** lineStart);

// The target of an assignment after its '@' or '$': a global register, or a
// local one of the current context ("@@").  Returns the position after it.
// *known is false when the register was named by a constant that is not
// defined: the number is then no register's, and an assignment is dropped.
const char* ParseRegisterTarget(const char* p, bool allowLocal, bool* local, int64_t* index, bool* known = nullptr);


// Line number (from 1) of a position in a slot's text, for the trace.
int ScriptLineNumber(int slot, const char* pos);

// The file layer's side of the outside hooks (file_access_files.cpp).
bool DefaultScriptReadFile(const char* name, const char* category, std::vector<char>* out, std::string* tried);
void DefaultScriptReportError(int quit, unsigned kind, const char* text);
void DefaultScriptMessageBox(const char* text);
bool FileLayerFatal();

// The allowance of the present turn.  Lines are handed out in chunks of
// kTurnCheckLines; the executor counts a chunk down with one decrement a line
// and only between chunks looks at the clock, the line limit and a pending
// termination request.  The driver and RunScriptSync begin a turn; outside a
// turn each call of ExecCommandLines starts afresh.
constexpr int32_t kTurnCheckLines = 1024;
struct ScriptTurnAllowance {
  int32_t untilCheck;    // lines left in the present chunk
  int64_t linesLeft;     // lines not yet handed out
  int64_t deadlineNs;    // steady-clock time the turn must end by; 0 = not yet set
};
extern ScriptTurnAllowance TheScriptTurn;
extern bool ScriptTurnActive;
void BeginScriptTurn();
void EndScriptTurn();

// Slots that a running synchronous run needs besides those of the running
// contexts: its caller's and its own.  The cache never evicts them.
bool SlotHeldBySyncRun(int slot);
// Nonzero while a synchronous run executes; its call stack is then the main
// stack's row, swapped out for the run's duration.
extern int32_t SyncRunNesting;

// A note in the trace, in the place of a line's text, for what runs silently:
// a line with an unknown command name, a context running off the end of its
// text.  Notes begin with '!', which no script line does.
void TraceScriptNote(const char* lineStart, const char* note, const char* text);
// Set by the executor when the context it ran came to the end of its text.
extern bool ScriptRanOffText;

// Constant lookups by an identifier already folded to upper case.
bool FindLocalConstantKey(int slot, const std::string& upperKey, int32_t* value);
bool FindGlobalConstantKey(const std::string& upperKey, int32_t* value);
// The identifier at p folded to upper case, into key (reused storage).
void UpperIdentifierInto(const char* p, std::string* key);
