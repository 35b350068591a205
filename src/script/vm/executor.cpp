// The line executor: runs a context's command lines until something ends its
// run, executes the two assignment statements itself and dispatches commands
// through the command table.
#include <chrono>
#include <cstring>
#include <unordered_map>

#include "platform/host/host.h"
#include "script/vm/vm_internal.h"

int32_t VmStatus;
const char* NextPc;
const char* CurrentLineStart;
int32_t VmFlags = 0x03000000;
SpriteObject* ReplayContext;
int32_t ScriptsRunning;
SpriteObject* CurrentContext;
int32_t CurrentContextId = kMainContextId;
int32_t CurrentScriptSlot;
char CurrentScriptName[260];
char LineBuffer[kLineBufferSize];

ScriptTurnAllowance TheScriptTurn;
bool ScriptTurnActive;
bool ScriptRanOffText;

namespace {

// The allowance of a fresh turn, with its first chunk handed out already: a
// turn shorter than one chunk never looks at the clock.
void StartAllowance() {
  const int64_t limit = ScriptTurnLineLimit > 0 ? ScriptTurnLineLimit : 0;
  const int64_t first = limit < kTurnCheckLines ? limit : kTurnCheckLines;
  TheScriptTurn.untilCheck = static_cast<int32_t>(first);
  TheScriptTurn.linesLeft = limit - first;
  TheScriptTurn.deadlineNs = 0;
}

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t TurnSpanNs() {
  const double s = ScriptTurnSecondsLimit;
  if (!(s > 0.0)) return 0;             // 0, negative and NaN: no time at all
  if (s >= 1.0e6) return 1000000000000000LL;
  return static_cast<int64_t>(s * 1.0e9);
}

enum class TurnVerdict { Go, LineLimit, TimeLimit, Terminate };

// Called when the present chunk is used up: hands out the next one, then
// looks at the request to terminate and at the clock.  The wall time is
// counted from the end of the first chunk.
TurnVerdict NextTurnChunk() {
  ScriptTurnAllowance& t = TheScriptTurn;
  if (t.linesLeft <= 0) return TurnVerdict::LineLimit;
  const int64_t n = t.linesLeft < kTurnCheckLines ? t.linesLeft : kTurnCheckLines;
  t.linesLeft -= n;
  t.untilCheck = static_cast<int32_t>(n - 1);  // the line about to run is the chunk's first
  if (host::TerminationRequested()) return TurnVerdict::Terminate;
  const int64_t now = SteadyNowNs();
  if (t.deadlineNs == 0) t.deadlineNs = now + TurnSpanNs();
  else if (now >= t.deadlineNs) return TurnVerdict::TimeLimit;
  return TurnVerdict::Go;
}

// "Script Line Limit" / "Script Time Limit" with the script and the line the
// turn was stopped at, so the author finds the loop.
void ReportRunaway(TurnVerdict v, const char* pc) {
  std::string where = CurrentScriptName;
  where += " line " + std::to_string(ScriptLineNumber(CurrentScriptSlot, pc));
  ScriptReportError(1, 16, v == TurnVerdict::LineLimit ? "Script Line Limit:[%s]\n" : "Script Time Limit:[%s]\n",
                    where.c_str());
}

}  // namespace

void BeginScriptTurn() {
  ScriptTurnActive = true;
  StartAllowance();
}
void EndScriptTurn() { ScriptTurnActive = false; }

void EmptyCommand(const char*) {}

void NotBuiltYetCommand(const char*) {}

bool InReplay() { return (VmFlags & kReplayFlag) && CurrentContext && CurrentContext == ReplayContext; }

namespace {

const ScriptCommandEntry* gTable;
std::unordered_map<std::string, int> gCommandIndex;

const std::unordered_map<std::string, int>& CommandIndex() { return gCommandIndex; }

void ExecNumberAssign(const char* stmt) {
  bool local = false, known = true;
  int64_t index = 0;
  const char* p = ParseRegisterTarget(stmt + 1, true, &local, &index, &known);
  if (ScriptFatalError() || !known) return;
  while (*p && *p != '=') ++p;
  if (*p != '=') return;
  int32_t value = local ? GetLocalRegister(index) : GetGlobalRegister(index);
  CalcExpression(p + 1, &value);
  if (ScriptFatalError()) return;
  if (local) SetLocalRegister(index, value);
  else SetGlobalRegister(index, value);
}

void ExecStringAssign(const char* stmt) {
  bool local = false, known = true;
  int64_t index = 0;
  const char* p = ParseRegisterTarget(stmt + 1, false, &local, &index, &known);
  if (ScriptFatalError() || !known) return;
  while (*p && *p != '"') ++p;
  if (*p != '"') return;
  const char* start = ++p;
  while (*p && *p != '"') {
    if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1]) ++p;
    ++p;
  }
  WriteRegisterString(index, start, static_cast<size_t>(p - start));
}

const char* ArgumentsOf(const char* line) {
  const char* p = line;
  while (IsIdentChar(*p) || *p == ':') ++p;
  return SkipBlanks(p);
}

}  // namespace

void SetScriptCommandTable(const ScriptCommandEntry* table) {
  gTable = table;
  gCommandIndex.clear();
  for (int i = 0; table && table[i].name; ++i) {
    std::string key;
    for (const char* p = table[i].name; *p; ++p) key += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
    gCommandIndex.emplace(key, i);  // the first entry of a name wins
  }
}

const ScriptCommandEntry* InstalledScriptCommandTable() { return gTable; }

int FindCommand(const char* name) {
  std::string key;
  for (const char* p = name; IsIdentChar(*p); ++p) key += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
  const auto& index = CommandIndex();
  auto it = index.find(key);
  return it == index.end() ? 0xffff : it->second;
}

const char* ExecCommandLines(const char* pc, int32_t* status) {
  VmStatus = 0;
  *status = 0;
  if (!pc) {
    // A context with nothing to run (a start script that never loaded, a
    // jump to a missing script) stops here instead of reading through null.
    *status = StatusHalt;
    return pc;
  }
  if (!ScriptTurnActive) StartAllowance();
  SpriteObject* self = CurrentContext;
  while (ScriptsRunning) {
    if (ScriptFatalError()) {
      *status = StatusHalt;
      return pc;
    }
    if (--TheScriptTurn.untilCheck < 0) {
      const TurnVerdict v = NextTurnChunk();
      if (v == TurnVerdict::Terminate) {
        // The program is closing: the turn ends here and the line runs
        // again should the context get another turn.
        *status = StatusYield;
        return pc;
      }
      if (v != TurnVerdict::Go) {
        ReportRunaway(v, pc);
        *status = StatusHalt;
        return pc;
      }
    }
    int kind = 0;
    const char* lineStart = pc;
    const char* next = TokenizeLineAt(pc, LineBuffer, &kind, &lineStart);
    CurrentLineStart = lineStart;
    switch (kind) {
      case LineEnd:
        TraceScriptNote(lineStart, "end of text", "");
        ScriptRanOffText = true;
        *status = StatusHalt;
        return next;
      case LineNumberAssign:
        TraceScriptLine(lineStart, LineBuffer);
        ExecNumberAssign(LineBuffer);
        pc = next;
        continue;
      case LineStringAssign:
        TraceScriptLine(lineStart, LineBuffer);
        ExecStringAssign(LineBuffer);
        pc = next;
        continue;
      case LineMessageBlock:
        *status = StatusSwitchMode;
        return next - 1;
      case LineCommand: {
        NextPc = next;
        int index = FindCommand(LineBuffer);
        if (index == 0xffff) {
          TraceScriptNote(lineStart, "unknown command: ", LineBuffer);
          pc = next;
          continue;
        }
        TraceScriptLine(lineStart, LineBuffer);
        VmStatus = 0;
        gTable[index].handler(ArgumentsOf(LineBuffer));
        if (ScriptFatalError()) {
          *status = StatusHalt;
          return next;
        }
        if (CurrentContext != self) {
          // The command freed the running context's own record: its text may
          // go with it, so the context runs no further line.
          *status = StatusContextStopped;
          return next;
        }
        if (VmStatus & StatusJump) pc = NextPc;
        else if (VmStatus & StatusRerun) pc = lineStart;
        else pc = next;
        if (!pc) {
          // A jump whose target was not found leaves nothing to run.
          *status = StatusHalt;
          return pc;
        }
        // A synchronous run is over once the frame it began with has left
        // its call stack (its Return, or the cell table's closing CellI).
        if (SyncRunNesting && CallStackDepths[kMainCallStack] <= 0) VmStatus |= StatusNestedDone;
        if (VmStatus & 0xfd) {
          *status = VmStatus;
          return pc;
        }
        continue;
      }
      default:
        pc = next;
        continue;
    }
  }
  *status = StatusHalt;
  return pc;
}

const char* ParseStringArg(const char* text, char* out, size_t cap) {
  const char* p = SkipBlanks(text);
  if (*p == '"') {
    char word[kLineBufferSize];
    // ParseWord copies a quoted literal exactly and skips a ',' after it.
    p = ParseWord(p, word, sizeof word);
    if (cap) {
      // Cut to the caller's buffer, never through a double-byte character.
      size_t n = 0;
      for (size_t i = 0; word[i];) {
        size_t step = (IsSjisLead(static_cast<unsigned char>(word[i])) && word[i + 1]) ? 2 : 1;
        if (n + step >= cap) break;
        std::memcpy(out + n, word + i, step);
        n += step;
        i += step;
      }
      out[n] = 0;
    }
    return p;
  }
  int32_t n = -1;
  p = CalcExpression(p, &n);
  if (n >= 0) ReadRegisterString(n, out, cap);
  return p;
}

const char* CopyRegisterString(const char* text, char* out, size_t cap) {
  int32_t n = -1;
  const char* p = CalcExpression(text + 1, &n);
  if (cap) out[0] = 0;
  if (n >= 0) ReadRegisterString(n, out, cap);
  return p;
}

const char* ParseLabelArg(const char* text, char* out, size_t cap) {
  const char* p = SkipBlanks(text);
  if (*p == '"' || !(IsIdentChar(*p) && !(*p >= '0' && *p <= '9'))) return ParseStringArg(p, out, cap);
  const char* end = p;
  while (IsIdentChar(*end)) ++end;
  std::string name(p, end);
  int32_t v = 0;
  if (FindLocalConstant(CurrentScriptSlot, name.c_str(), &v) || FindGlobalConstant(name.c_str(), &v))
    return ParseStringArg(p, out, cap);
  if (cap) {
    size_t n = name.size() < cap - 1 ? name.size() : cap - 1;
    std::memcpy(out, name.data(), n);
    out[n] = 0;
  }
  p = SkipBlanks(end);
  if (*p == ',') p = SkipBlanks(p + 1);
  return p;
}
