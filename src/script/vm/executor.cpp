// The line executor: runs a context's command lines until something ends its
// run, executes the two assignment statements itself and dispatches commands
// through the command table.
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include "script/vm/vm_internal.h"

int32_t VmStatus;
const char* NextPc;
const char* CurrentLineStart;
const char* SyncReturnPc;
char SyncScriptName[260];
int32_t VmFlags = 0x03000000;
SpriteObject* ReplayContext;
int32_t ScriptsRunning;
SpriteObject* CurrentContext;
int32_t CurrentContextId = kMainContextId;
int32_t CurrentScriptSlot;
char CurrentScriptName[260];
char LineBuffer[kLineBufferSize];

int64_t ScriptLinesLeft;
bool ScriptTurnActive;

void BeginScriptTurn() {
  ScriptTurnActive = true;
  ScriptLinesLeft = ScriptTurnLineLimit;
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
  bool local = false;
  int64_t index = 0;
  const char* p = ParseRegisterTarget(stmt + 1, true, &local, &index);
  if (ScriptFatalError()) return;
  while (*p && *p != '=') ++p;
  if (*p != '=') return;
  int32_t value = local ? GetLocalRegister(index) : GetGlobalRegister(index);
  CalcExpression(p + 1, &value);
  if (ScriptFatalError()) return;
  if (local) SetLocalRegister(index, value);
  else SetGlobalRegister(index, value);
}

void ExecStringAssign(const char* stmt) {
  bool local = false;
  int64_t index = 0;
  const char* p = ParseRegisterTarget(stmt + 1, false, &local, &index);
  if (ScriptFatalError()) return;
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

bool SameScriptName(const char* a, const char* b) {
  return strcasecmp(ScriptBaseName(a).c_str(), ScriptBaseName(b).c_str()) == 0;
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
  if (!ScriptTurnActive) ScriptLinesLeft = ScriptTurnLineLimit;
  SpriteObject* self = CurrentContext;
  while (ScriptsRunning) {
    if (ScriptFatalError()) {
      *status = StatusHalt;
      return pc;
    }
    if (ScriptLinesLeft-- <= 0) {
      ScriptReportError(1, 16, "Script Line Limit:[%s]\n", CurrentScriptName);
      *status = StatusHalt;
      return pc;
    }
    int kind = 0;
    const char* lineStart = pc;
    const char* next = TokenizeLineAt(pc, LineBuffer, &kind, &lineStart);
    CurrentLineStart = lineStart;
    switch (kind) {
      case LineEnd:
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
        if (SyncReturnPc && pc == SyncReturnPc && SameScriptName(CurrentScriptName, SyncScriptName)) {
          SyncReturnPc = nullptr;
          VmStatus |= StatusNestedDone;
        }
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

int RunScriptSync(const char* fileName, const char* labelText) {
  if (!CurrentContext) {
    CurrentContext = MainContextObject();
    CurrentContextId = kMainContextId;
    if (CurrentContext) CurrentScriptSlot = CurrentContext->context.slot;
  }
  SpriteObject* ctx = CurrentContext;
  if (!ctx || CurrentScriptSlot < 0 || CurrentScriptSlot >= kScriptSlotCount) return 0;
  std::string savedName = CurrentScriptName;
  int32_t savedStatus = VmStatus;
  int32_t savedRunning = ScriptsRunning;
  const char* savedNext = NextPc;

  int stack = CallStackIndex();
  if (CallStackDepths[stack] >= kCallStackDepth) {
    ScriptMessageBox("Call stack over");
    return 0;
  }
  const ScriptSlot& cur = ScriptSlotTable[CurrentScriptSlot];
  int32_t offset = (cur.text && savedNext >= cur.text && savedNext < cur.text + cur.length)
                       ? static_cast<int32_t>(savedNext - cur.text) : 0;
  PushCallFrame(stack, cur.requestedPath, offset);

  std::string file = ScriptFileName(fileName);
  CopyCString(CurrentScriptName, sizeof CurrentScriptName, file.c_str());
  const char* start = nullptr;
  FindExtLabel(labelText, file.c_str(), &start, 1);
  if (!start) {
    --CallStackDepths[stack];
    CopyCString(CurrentScriptName, sizeof CurrentScriptName, savedName.c_str());
    return 0;
  }
  CurrentScriptSlot = ScriptMruList[0];
  CopyCString(ctx->context.scriptName, kScriptNameSize, ScriptSlotTable[CurrentScriptSlot].baseName);
  ctx->context.slot = CurrentScriptSlot;
  ctx->context.pc = start;
  NextPc = start;
  ScriptsRunning = 1;
  CopyCString(SyncScriptName, sizeof SyncScriptName, savedName.c_str());
  SyncReturnPc = savedNext;
  bool wasInTurn = ScriptTurnActive;
  int64_t linesLeft = ScriptLinesLeft;
  BeginScriptTurn();
  for (;;) {
    int32_t status = 0;
    const char* pc = ExecCommandLines(ctx->context.pc, &status);
    if (status & StatusNestedDone) {
      ctx->context.pc = pc;
      break;
    }
    if (!ScriptsRunning || (status & (StatusContextStopped | StatusHalt))) break;
    ctx->context.pc = pc;
    if (status & 0xff) break;
  }
  ScriptTurnActive = wasInTurn;
  ScriptLinesLeft = linesLeft;
  SyncReturnPc = nullptr;
  VmStatus = savedStatus;
  ScriptsRunning = savedRunning;
  return 1;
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
