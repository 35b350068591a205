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
const char* ParseRegisterTarget(const char* p, bool allowLocal, bool* local, int64_t* index);


// Line number (from 1) of a position in a slot's text, for the trace.
int ScriptLineNumber(int slot, const char* pos);

// The file layer's side of the outside hooks (file_access_files.cpp).
bool DefaultScriptReadFile(const char* name, const char* category, std::vector<char>* out, std::string* tried);
void DefaultScriptReportError(int quit, unsigned kind, const char* text);
void DefaultScriptMessageBox(const char* text);
bool FileLayerFatal();

// Lines a context may still run in its present turn.  The driver and
// RunScriptSync set it at the start of a turn; outside a turn each call of
// ExecCommandLines starts afresh.
extern int64_t ScriptLinesLeft;
extern bool ScriptTurnActive;
void BeginScriptTurn();
void EndScriptTurn();

// Constant lookups by an identifier already folded to upper case.
bool FindLocalConstantKey(int slot, const std::string& upperKey, int32_t* value);
bool FindGlobalConstantKey(const std::string& upperKey, int32_t* value);
// The identifier at p folded to upper case, into key (reused storage).
void UpperIdentifierInto(const char* p, std::string* key);
