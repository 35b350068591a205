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
