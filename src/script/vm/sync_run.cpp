// Synchronous runs: a script run at once from outside the script tick (the
// cursor's cell tables on every device re-creation) or from inside a command.
//
// The run must leave whatever was executing exactly as it was, whether its
// script returns or not, so it never borrows the caller's record: it runs on
// a scratch record of its own, keeps its frames in the main stack's row
// (whose frames are kept aside meanwhile), and the caller's position, slot,
// script name, line buffer and status are saved and put back as one unit.
// The caller's slot and the run's own stay out of the cache's reach while the
// run goes on; they may be no running context's.
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "script/vm/vm_internal.h"

int32_t SyncRunNesting;

namespace {

// A cursor table script that starts another synchronous run (CurCtrl 257 in
// the table) nests; past this depth the run is refused.
constexpr int kMaxSyncNesting = 8;

struct SyncRunRecord {
  SpriteObject scratch;
  // What the caller was executing.
  SpriteObject* context;
  bool contextInTable;  // the record the sprite table holds for its id
  int32_t contextId;
  int32_t slot;
  char scriptName[sizeof CurrentScriptName];
  const char* nextPc;
  const char* lineStart;
  int32_t status;
  int32_t running;
  bool turnActive;
  ScriptTurnAllowance turn;
  char lineBuffer[kLineBufferSize];
  // The main stack's row while the run has it.
  CallFrame frames[kCallStackDepth];
  int32_t depth;
};

SyncRunRecord gRuns[kMaxSyncNesting];

void SaveCaller(SyncRunRecord& r) {
  r.context = CurrentContext;
  r.contextId = CurrentContextId;
  r.contextInTable = r.context && r.contextId >= 0 && r.contextId < kSpriteObjectCount &&
                     SpriteObjectTable[r.contextId] == r.context;
  r.slot = CurrentScriptSlot;
  std::memcpy(r.scriptName, CurrentScriptName, sizeof r.scriptName);
  r.nextPc = NextPc;
  r.lineStart = CurrentLineStart;
  r.status = VmStatus;
  r.running = ScriptsRunning;
  r.turnActive = ScriptTurnActive;
  r.turn = TheScriptTurn;
  std::memcpy(r.lineBuffer, LineBuffer, sizeof r.lineBuffer);
  std::memcpy(r.frames, CallStacks[kMainCallStack], sizeof r.frames);
  r.depth = CallStackDepths[kMainCallStack];
}

void RestoreCaller(const SyncRunRecord& r) {
  std::memcpy(CallStacks[kMainCallStack], r.frames, sizeof r.frames);
  CallStackDepths[kMainCallStack] = r.depth;
  // A caller whose record the run freed (CMake on its own cell) gets no
  // pointer back: the executor then sees its context gone and stops it.
  CurrentContext = r.context;
  if (r.contextInTable && SpriteObjectTable[r.contextId] != r.context) CurrentContext = nullptr;
  CurrentContextId = r.contextId;
  CurrentScriptSlot = r.slot;
  std::memcpy(CurrentScriptName, r.scriptName, sizeof r.scriptName);
  NextPc = r.nextPc;
  CurrentLineStart = r.lineStart;
  VmStatus = r.status;
  ScriptsRunning = r.running;
  ScriptTurnActive = r.turnActive;
  // Inside a turn the run spent the caller's allowance; outside one it had
  // its own.
  if (!r.turnActive) TheScriptTurn = r.turn;
  std::memcpy(LineBuffer, r.lineBuffer, sizeof r.lineBuffer);
}

// "Script did not return" for a run that stopped anywhere but at its return.
// Nothing is added to a report the stop made already (an error, "Call stack
// over"), nor while the program closes.
void ReportNotReturned(int32_t status, bool ranOffText, const char* pc, const std::string& file, const char* label) {
  if (ScriptFatalError() || host::TerminationRequested()) return;
  if ((status & StatusHalt) && !ranOffText) return;
  std::string text = "Script did not return : " + file + ", " + RestOfLineForMessage(label ? label : "");
  text += "; stopped at " + std::string(CurrentScriptName) + " line " +
          std::to_string(ScriptLineNumber(CurrentScriptSlot, pc));
  ScriptMessageBox(text.c_str());
}

}  // namespace

bool SlotHeldBySyncRun(int slot) {
  for (int i = 0; i < SyncRunNesting; ++i) {
    const SyncRunRecord& r = gRuns[i];
    if (r.slot == slot || (r.scratch.context.pc && r.scratch.context.slot == slot)) return true;
  }
  return false;
}

int RunScriptSync(const char* fileName, const char* labelText) {
  if (SyncRunNesting >= kMaxSyncNesting) {
    ScriptMessageBox("Call stack over");
    return 0;
  }
  SyncRunRecord& r = gRuns[SyncRunNesting];
  SaveCaller(r);
  // The run carries the running context's id (its local registers); outside
  // a turn no context runs and it is the main context's.
  const int32_t id = (ScriptTurnActive && CurrentContext) ? CurrentContextId : kMainContextId;
  std::memset(&r.scratch, 0, sizeof r.scratch);
  SetCellDrawDefaults(&r.scratch.draw);
  ClearCallStack(kMainCallStack);
  ++SyncRunNesting;
  CurrentContext = &r.scratch;
  CurrentContextId = id;
  ScriptsRunning = 1;
  if (!r.turnActive) BeginScriptTurn();

  int result = 0;
  const std::string file = ScriptFileName(fileName);
  CopyCString(CurrentScriptName, sizeof CurrentScriptName, file.c_str());
  const char* start = nullptr;
  FindExtLabel(labelText, file.c_str(), &start, 1);
  if (start && !ScriptFatalError()) {
    CurrentScriptSlot = ScriptMruList[0];
    const ScriptSlot& s = ScriptSlotTable[CurrentScriptSlot];
    CopyCString(r.scratch.context.scriptName, kScriptNameSize, s.baseName);
    r.scratch.context.slot = CurrentScriptSlot;
    r.scratch.context.pc = start;
    // The frame its Return takes; the run is over once it is gone.
    PushCallFrame(kMainCallStack, s.requestedPath, 0);
    NextPc = start;
    ScriptRanOffText = false;
    int32_t status = 0;
    const char* pc = ExecCommandLines(start, &status);
    // The flag is the run's own only now: a run nested in the caller's
    // command must not leave it to the caller.
    const bool ranOffText = ScriptRanOffText;
    ScriptRanOffText = false;
    if (!(status & StatusNestedDone)) ReportNotReturned(status, ranOffText, pc, file, labelText);
    result = 1;
  }

  --SyncRunNesting;
  RestoreCaller(r);
  return result;
}
