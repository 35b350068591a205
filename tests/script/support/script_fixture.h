// A script engine in a box for tests: scripts come from an in-memory folder,
// errors and message boxes are recorded, the input is a plain struct.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/vm/vm.h"

struct ScriptTestWorld {
  std::map<std::string, std::string> files;  // "Script\\name.qvs" style keys, any case
  std::vector<std::string> errors;           // ReportError texts
  std::vector<std::string> boxes;            // plain message boxes
  int mouseX = 0, mouseY = 0;
  uint32_t buttons = 0;
  uint32_t randomValue = 0;                  // %Random returns randomValue % n
};

extern ScriptTestWorld* TheTestWorld;

// Resets every table of the engine, installs the command table and the fake
// outside, and starts the script system.
void ResetScriptEngine(ScriptTestWorld* world);
// Frees what the engine holds (for leak checks).
void TearDownScriptEngine();
// Loads `name` as the start script and sets ScriptsRunning.
bool StartWith(const std::string& name);
// Runs n ticks; returns the number of the tick that failed (1-based) or 0.
int RunTicks(int n);
// Evaluates one expression in the main context; *value keeps `def` when the
// expression is empty.
int32_t Eval(const std::string& expr, int32_t def = -12345);
// ResetScriptEngine, then an empty start script running in the main context
// with every global register 0.
bool StartEmptyEngine(ScriptTestWorld* world);
// Runs one command line as script "one" in the main context; false when the
// script could not be loaded.
bool RunScriptLine(const std::string& line);
// The string held from register reg on.
std::string RegisterText(int reg);
