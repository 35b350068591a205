/*
 * Runs the script engine against an in-memory world in place of real files, input and chance.
 * ResetScriptEngine points the engine's outside hooks at the functions here, which read and record
 * through one shared world pointer. A test resets first, then starts a script and runs ticks, or
 * executes single lines. The world is borrowed, so it must outlive its use by the engine.
 */
#include "script/support/script_fixture.h"

#include <cctype>
#include <cstring>

#include "script/table/table.h"

ScriptTestWorld* TheTestWorld;

namespace {

// Folds case and slashes so that "Script/Main.QVS" and "script\main.qvs" match. The unsigned char
// cast is needed because tolower is undefined for negative values other than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

bool FindFile(const std::string& name, std::string* out) {
  for (const auto& [k, v] : TheTestWorld->files)
    if (Lower(k) == Lower(name)) {
      *out = v;
      return true;
    }
  return false;
}

// The category rule of the locator in small: the name, then the category
// folder with the name and with its extensions.
bool ReadFile(const char* name, const char* category, std::vector<char>* out, std::string* tried) {
  std::string n = name ? name : "";
  *tried = n;
  std::string folder = std::string(category) + "\\";
  std::vector<std::string> candidates = {n, folder + n};
  // Cuts at the first dot. For "main" in category "Script" the tries are "main", "Script\main",
  // then "Script\main.qvs" and the other extensions; the first hit wins.
  std::string base = n.substr(0, n.find('.'));
  for (const char* ext : {".qvs", ".qvh", ".qvi", ".dat", ".txt"}) candidates.push_back(folder + base + ext);
  std::string text;
  for (const std::string& c : candidates)
    if (FindFile(c, &text)) {
      out->assign(text.begin(), text.end());
      return true;
    }
  return false;
}

void Report(int, unsigned, const char* text) { TheTestWorld->errors.emplace_back(text); }
void Box(const char* text) { TheTestWorld->boxes.emplace_back(text); }
// A range of 0 gives 0 instead of dividing by zero; a randomValue of 7 with n = 5 gives 2.
uint32_t Rand(uint32_t n) { return n ? TheTestWorld->randomValue % n : 0; }
int32_t MouseX() { return TheTestWorld->mouseX; }
int32_t MouseY() { return TheTestWorld->mouseY; }
uint32_t Buttons() { return TheTestWorld->buttons; }

}  // namespace

void TearDownScriptEngine() {
  ShutdownScriptSystem();
  for (int i = 0; i < kSpriteObjectCount; ++i) FreeSpriteObject(i, 1);
  ScriptsRunning = 0;
}

void ResetScriptEngine(ScriptTestWorld* world) {
  // Clears what an earlier test left, while the hooks and world of that test are still in place.
  TearDownScriptEngine();
  TheTestWorld = world;
  // The defaults go in first; installed later, they would overwrite the replacements below.
  InstallDefaultScriptOutside();
  TheScriptOutside.readFile = ReadFile;
  TheScriptOutside.reportError = Report;
  TheScriptOutside.messageBox = Box;
  TheScriptOutside.random = Rand;
  TheScriptOutside.random2 = Rand;
  TheScriptOutside.mouseX = MouseX;
  TheScriptOutside.mouseY = MouseY;
  TheScriptOutside.buttonsHeld = Buttons;
  TheScriptTickHooks = ScriptTickHooks{};
  InstallScriptCommandTable();
  std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  std::memset(LocalRegisters, 0, sizeof LocalRegisters);
  VmFlags = 0x03000000;
  ReplayContext = nullptr;
  ScriptTurnLineLimit = 1000000;
  InitScriptSystem();
}

bool StartWith(const std::string& name) {
  if (!LoadStartScript(name.c_str())) return false;
  ScriptsRunning = 1;
  return true;
}

// Returns the tick, counted from 1, at which the frame call reported non-zero, or 0 if all n
// passed. Marked sprites are not freed on the tick that stops.
int RunTicks(int n) {
  for (int i = 1; i <= n; ++i) {
    if (RunScriptsFrame()) return i;
    FreeMarkedSpriteObjects();
  }
  return 0;
}

int32_t Eval(const std::string& expr, int32_t def) {
  // Starts as the default, which is what comes back if the expression leaves it unwritten.
  int32_t v = def;
  std::string copy = expr;
  CalcExpression(copy.c_str(), &v);
  return v;
}

bool StartEmptyEngine(ScriptTestWorld* world) {
  ResetScriptEngine(world);
  world->files["Script\\_system.qvs"] = ":S\r\n";
  if (!StartWith("_system.qvs")) return false;
  CurrentContext = MainContextObject();
  CurrentContextId = kMainContextId;
  // Clears the registers once more, so that nothing written during the start remains.
  std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  return true;
}

// Needs an engine that has been reset. True means that the line was loaded and handed over; the
// command's status is dropped.
bool RunScriptLine(const std::string& line) {
  TheTestWorld->files["Script\\one.qvs"] = ":S\r\n" + line + "\r\n";
  // Each call reuses the name "one", so the slot with the previous line is released before
  // loading.
  FreeScriptSlot(FindScriptSlot("one"));
  const int slot = LoadScript("one.qvs");
  if (slot < 0) return false;
  CurrentScriptSlot = slot;
  CurrentContext = MainContextObject();
  CurrentContextId = kMainContextId;
  int32_t status = 0;
  ExecCommandLines(ScriptSlotTable[slot].text, &status);
  return true;
}

std::string RegisterText(int reg) {
  char buf[1024];
  ReadRegisterString(reg, buf, sizeof buf);
  return buf;
}
