// Executor throughput on a loop of assignments and calls, and the cost of one
// expression with a large constant table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>

#include "script/table/table.h"
#include "script/vm/vm.h"

namespace {

std::map<std::string, std::string> gFiles;

bool ReadFromMemory(const char* name, const char*, std::vector<char>* out, std::string* tried) {
  *tried = name;
  auto it = gFiles.find(name);
  if (it == gFiles.end()) return false;
  out->assign(it->second.begin(), it->second.end());
  return true;
}

void Start(const std::string& text) {
  InstallDefaultScriptOutside();
  TheScriptOutside.readFile = ReadFromMemory;
  TheScriptOutside.reportError = [](int, unsigned, const char*) {};
  TheScriptOutside.messageBox = [](const char*) {};
  InstallScriptCommandTable();
  gFiles["b.qvs"] = text;
  ShutdownScriptSystem();
  InitScriptSystem();
  LoadStartScript("b.qvs");
  ScriptsRunning = 1;
  CurrentContext = MainContextObject();
  CurrentContextId = kMainContextId;
}

// Each pass of the loop runs 6 lines: the assignment, the call, the
// subroutine's assignment and return, the test and the final wait.
void BM_ExecutorLines(benchmark::State& state) {
  Start(":L\r\n@[0]=@[0]+1;\r\nCall \"SUB\"\r\nIf @[0]%1000, \"L\"\r\nWait 0\r\nJump \"L\"\r\n"
        ":SUB\r\n@[1]=@[1]+@[0]*2;\r\nReturn\r\n");
  const char* pc = MainContextObject()->context.pc;
  int64_t lines = 0;
  for (auto _ : state) {
    int32_t status = 0;
    // One turn runs until the 1000th pass yields at the jump back.
    GlobalRegisters[0] = 0;
    ScriptTurnLineLimit = 5000;
    pc = ExecCommandLines(pc, &status);
    lines += 5000;
    if (!(status & StatusHalt)) state.SkipWithError("unexpected status");
    ClearScriptFatalError();
    pc = MainContextObject()->context.pc;
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ExecutorLines);

// One long turn of a plain loop (an assignment and a jump), so that the cost
// the executor pays per line for its turn checks is all that varies.
void BM_ExecutorLongTurn(benchmark::State& state) {
  Start(":L\r\n@[0]=@[0]+1;\r\nJump \"L\"\r\n");
  const char* start = MainContextObject()->context.pc;
  constexpr int64_t kLines = 1000000;
  int64_t lines = 0;
  for (auto _ : state) {
    int32_t status = 0;
    ScriptTurnLineLimit = kLines;
    ExecCommandLines(start, &status);
    lines += kLines;
    if (!(status & StatusHalt)) state.SkipWithError("unexpected status");
    ClearScriptFatalError();
  }
  state.SetItemsProcessed(lines);
}
BENCHMARK(BM_ExecutorLongTurn)->Unit(benchmark::kMillisecond);

void BM_Expression(benchmark::State& state) {
  std::string defs;
  for (int i = 0; i < 8000; ++i) defs += "#define CONST_" + std::to_string(i) + " " + std::to_string(i) + "\r\n";
  Start(defs + ":L\r\n");
  GlobalRegisters[1] = 5;
  const char* expr = "(@[1]+3)*CONST_7999-%BitSHL(1,4)/2+@[CONST_2]";
  for (auto _ : state) {
    int32_t v = 0;
    CalcExpression(expr, &v);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Expression);

void BM_ShortExpression(benchmark::State& state) {
  Start(":L\r\n");
  GlobalRegisters[1] = 5;
  for (auto _ : state) {
    int32_t v = 0;
    CalcExpression("@[1]*3+1", &v);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShortExpression);

}  // namespace

BENCHMARK_MAIN();
