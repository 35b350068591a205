// The script command table, built from every command family's handlers.
#pragma once

#include "script/vm/vm.h"

extern const ScriptCommandEntry ScriptCommandTable[kScriptCommandCount + 1];
// Hands the table to the executor and puts every command family in its
// start-of-process state (ResetScriptFamilies); the application calls it once
// at start-up, before it sets the setting defaults and reads the global save,
// and the test fixtures call it before each test.
void InstallScriptCommandTable();

// One family's return to its start-of-process state.
struct ScriptFamilyReset {
  const char* family;  // the folder's name
  void (*reset)();
};
extern const ScriptFamilyReset ScriptFamilyResets[];
extern const int ScriptFamilyResetCount;
void ResetScriptFamilies();

// What the command index says about a command: its family and a synopsis of
// the arguments its handler reads.  ScriptCommandDocs holds one row per entry
// of ScriptCommandTable, in the same order and under the same name.
struct ScriptCommandDoc {
  const char* name;
  const char* family;
  const char* arguments;
};
extern const ScriptCommandDoc ScriptCommandDocs[kScriptCommandCount];
