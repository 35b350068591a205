// The script command table, built from every command family's handlers.
#pragma once

#include "script/vm/vm.h"

extern const ScriptCommandEntry ScriptCommandTable[kScriptCommandCount + 1];
// Hands the table to the executor; the application calls it at start-up.
void InstallScriptCommandTable();
