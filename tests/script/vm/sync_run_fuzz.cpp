// Synchronous runs against the script cache.  The input writes four table
// scripts from a vocabulary of the flow, cell and load commands (and runs
// nested in runs), a main script and a cell script that start such runs in
// their turns, and a schedule of runs and loads between the ticks, as device
// re-creations would do them.  Sixty small scripts compete for the cache, so
// any slot that is not held is soon reused.  Every run from outside the tick
// must leave the main context, its call stack and the executing state as
// they were; a difference traps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "script/support/script_fixture.h"
#include "script/table/table.h"
#include "script/vm/vm_internal.h"

namespace {

void SyncCommand(const char* args) {
  char file[64] = "", label[300] = "";
  const char* p = ParseStringArg(args, file, sizeof file);
  ParseStringArg(p, label, sizeof label);
  RunScriptSync(file, label);
}

std::vector<ScriptCommandEntry> gTable;

void InstallWithSync() {
  if (gTable.empty()) {
    gTable.assign(ScriptCommandTable, ScriptCommandTable + kScriptCommandCount);
    gTable.push_back({"Sync", SyncCommand});
    gTable.push_back({nullptr, EmptyCommand});
  }
  SetScriptCommandTable(gTable.data());
}

constexpr int kTables = 4;
constexpr int kLoadables = 60;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t Next() { return at < size ? data[at++] : 0; }
  bool Done() const { return at >= size; }
};

std::string Table(uint8_t b) { return "s" + std::to_string(b % kTables); }
std::string Loadable(uint8_t b) { return "x" + std::to_string(b % kLoadables); }
std::string Label(uint8_t b) { return (b & 1) ? "B" : "A"; }

const char* const kExtremes[] = {"0", "1", "-1", "2147483647", "-2147483648", "4049", "4050", "99999999999"};

std::string Extreme(uint8_t b) { return kExtremes[b % (sizeof kExtremes / sizeof kExtremes[0])]; }

// One line of a table script.
std::string Line(Reader& r) {
  const uint8_t op = r.Next(), a = r.Next();
  switch (op % 30) {
    case 0: return "Return";
    case 1: return "Wait " + Extreme(a);
    case 2: return "Call \"" + Label(a) + "\"";
    case 3: return "Jump \"" + Label(a) + "\"";
    case 4: return "CellI 0,0,0,0,0,0";
    case 5: return "CellI 1,2," + Extreme(a) + ",4,0,0";
    case 6: return "Sync \"" + Table(a) + "\", \"" + Label(a >> 2) + "\"";
    case 7: return "GetExtLabel \"" + Loadable(a) + "\", \"L\", 900";
    case 8: return "ExtJump \"" + Table(a) + "\", \"" + Label(a >> 2) + "\"";
    case 9: return "ExtCall \"" + Table(a) + "\", \"" + Label(a >> 2) + "\"";
    case 10: return "ReserveJump " + std::to_string(1 + (a & 1)) + ", -1, \"" + Table(a >> 1) + "\", \"A\"";
    case 11: return "WaitR " + Extreme(a);
    case 12: return "CallPop " + Extreme(a);
    case 13: return "ClrRet";
    case 14: return "Connect \"" + Table(a) + "\"";
    case 15: return "@[100]=@[100]+1;";
    case 16: return "{text}";
    case 17: return "CAStop " + std::string((a & 1) ? "5" : "-1") + ", " + ((a & 2) ? "1" : "0");
    case 18: return "CMake 5";
    case 19: return "CErase " + std::string((a & 1) ? "5" : "-1");
    case 20: return "CallPush \"" + Table(a) + "\", " + Extreme(a >> 3);
    case 21: return "Loop " + Extreme(a) + ", \"" + Label(a >> 3) + "\"";
    case 22: return "If @[100]&1, \"" + Label(a) + "\"";
    case 23: return "CellTSet 3, \"" + Label(a) + "\"";
    case 24: return "CAnime 5, \"" + Label(a) + "\"";
    case 25: return "Call \"" + std::string(300, 'Q') + "\"";
    case 26: return "Sync \"" + std::string(40, 's') + "\", \"A\"";
    case 27: return "Sync \"" + Table(a) + "\", \"A";
    case 28: return "@@1=@@1+1;";
    default: return ":" + Label(a);
  }
}

std::string TableScript(Reader& r) {
  std::string s = ":A\r\n";
  const int n = 1 + r.Next() % 12;
  for (int i = 0; i < n; ++i) s += Line(r) + "\r\n";
  s += ":B\r\n";
  const int m = r.Next() % 6;
  for (int i = 0; i < m; ++i) s += Line(r) + "\r\n";
  return s;
}

struct MainState {
  const char* pc;
  int32_t slot, wait, loopKey, loopCounter, mode, depth, id, currentSlot;
  CallFrame frames[kCallStackDepth];
};

MainState Capture() {
  MainState m{};
  const SpriteObject* main = MainContextObject();
  if (main) {
    m.pc = main->context.pc;
    m.slot = main->context.slot;
    m.wait = main->context.waitCounter;
    m.loopKey = main->context.loopKey;
    m.loopCounter = main->context.loopCounter;
    m.mode = main->context.messageMode;
  }
  m.depth = CallStackDepths[kMainCallStack];
  std::memcpy(m.frames, CallStacks[kMainCallStack], sizeof m.frames);
  m.id = CurrentContextId;
  m.currentSlot = CurrentScriptSlot;
  return m;
}

// Outside the tick a run carries the main context's id, and every command
// that acts on "the running context" acts on the run's own record: nothing
// of the main context may move.
bool Same(const MainState& a, const MainState& b) {
  return a.pc == b.pc && a.slot == b.slot && a.wait == b.wait && a.loopKey == b.loopKey &&
         a.loopCounter == b.loopCounter && a.mode == b.mode && a.depth == b.depth && a.id == b.id &&
         a.currentSlot == b.currentSlot && std::memcmp(a.frames, b.frames, sizeof a.frames) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  world = ScriptTestWorld{};
  Reader r{data, size};
  for (int i = 0; i < kTables; ++i) world.files["Script\\s" + std::to_string(i) + ".qvs"] = TableScript(r);
  for (int i = 0; i < kLoadables; ++i) world.files["Script\\x" + std::to_string(i) + ".qvs"] = ":L\r\nReturn\r\n";
  // The main context and cell 5 start runs in their turns and load between.
  std::string main = ":S\r\nCMake 5\r\nCAnime 5, \"CELL\"\r\n:M\r\n";
  const int mainLines = r.Next() % 6;
  for (int i = 0; i < mainLines; ++i) {
    const uint8_t a = r.Next();
    main += (a & 1) ? "Sync \"" + Table(a >> 1) + "\", \"" + Label(a >> 3) + "\"\r\n"
                    : "GetExtLabel \"" + Loadable(a >> 1) + "\", \"L\", 901\r\n";
  }
  main += "Wait 1\r\nJump \"M\"\r\n:CELL\r\nSync \"" + Table(r.Next()) + "\", \"A\"\r\n" + "Wait 2\r\nJump \"CELL\"\r\n";
  world.files["Script\\_system.qvs"] = main;

  ResetScriptEngine(&world);
  InstallWithSync();
  ScriptTurnLineLimit = 2000;
  if (StartWith("_system.qvs")) {
    for (int step = 0; step < 8 && !r.Done(); ++step) {
      const uint8_t what = r.Next(), a = r.Next();
      if (what & 1) {
        if (RunTicks(1)) break;
      } else if (what & 2) {
        LoadScript((Loadable(a) + ".qvs").c_str());
      } else {
        const MainState before = Capture();
        RunScriptSync(Table(a).c_str(), Label(a >> 2).c_str());
        if (!ScriptFatalError() && !Same(before, Capture())) __builtin_trap();
      }
      if (ScriptFatalError()) break;
    }
  }
  if (SyncRunNesting != 0) __builtin_trap();
  TearDownScriptEngine();
  return 0;
}
