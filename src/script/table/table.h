// The script command table, built from every command family's handlers.
#pragma once

#include "script/vm/vm.h"

extern const ScriptCommandEntry ScriptCommandTable[kScriptCommandCount + 1];
// Hands the table to the executor; the application calls it at start-up.
void InstallScriptCommandTable();

// What the command index says about a command: its family and a synopsis of
// the arguments its handler reads.  ScriptCommandDocs holds one row per entry
// of ScriptCommandTable, in the same order and under the same name.
struct ScriptCommandDoc {
  const char* name;
  const char* family;
  const char* arguments;
};
extern const ScriptCommandDoc ScriptCommandDocs[kScriptCommandCount];
