// The script tick, forced jumps and the start-up and shutdown of the script
// system.
#include <cstring>

#include "script/vm/vm_internal.h"

ScriptTickHooks TheScriptTickHooks;

namespace {

void ClearJumpRegisters() {
  for (int r = 180; r <= 187; ++r) GlobalRegisters[r] = 0;
  GlobalRegisters[198] = 0;
  GlobalRegisters[196] = 1;
}

void SetNameFromContext(const SpriteObject* obj) {
  std::memset(CurrentScriptName, 0, sizeof CurrentScriptName);
  CopyCString(CurrentScriptName, kScriptNameSize, obj->context.scriptName);
}

// Stand-in for the message-text interpreter until text windows exist: the
// block is passed over and the context goes back to command lines.  A block
// without its '}' halts the context.
const char* PassOverMessageBlock(const char* pc, int32_t* status) {
  const char* p = pc;
  if (*p == '{') ++p;
  while (*p && *p != '}') {
    if (*p == '\\' && p[1]) p += IsSjisLead(static_cast<unsigned char>(p[1])) && p[2] ? 3 : 2;
    else if (IsSjisLead(static_cast<unsigned char>(*p)) && p[1]) p += 2;
    else ++p;
  }
  if (!*p) {
    *status = StatusHalt;
    return p;
  }
  *status = StatusSwitchMode;
  return SkipToNextLine(p);
}

const char* RunContext(SpriteObject* obj, int32_t* status) {
  if (obj->context.messageMode == 0) return ExecCommandLines(obj->context.pc, status);
  if (!obj->context.pc) {
    *status = StatusHalt;
    return nullptr;
  }
  auto run = TheScriptTickHooks.runMessageText ? TheScriptTickHooks.runMessageText : PassOverMessageBlock;
  VmStatus = 0;
  return run(obj->context.pc, status);
}

// The tick each cell last had its turn in (a count never reset, so no stale
// mark survives a restart of the script system).
uint64_t gTickSerial;
uint64_t gTurnTaken[kMainContextId];

int EndTurn(int result) {
  EndScriptTurn();
  return result;
}

}  // namespace

const char* StartContextAt(int id, const char* file, const char* label) {
  if (id < 0 || id >= kSpriteObjectCount) return nullptr;
  // A synchronous run that restarts "its" context restarts its own record,
  // never the caller's it carries the id of.
  SpriteObject* obj = SpriteObjectTable[id];
  if (SyncRunNesting && id == CurrentContextId && CurrentContext) obj = CurrentContext;
  if (!obj) return nullptr;
  std::memset(obj, 0, sizeof *obj);
  const char* name = file ? file : "";
  std::memset(CurrentScriptName, 0, sizeof CurrentScriptName);
  CopyCString(CurrentScriptName, sizeof CurrentScriptName, name);
  CopyCString(obj->context.scriptName, kScriptNameSize, ScriptBaseName(name).c_str());
  int slot = LoadScript(ScriptFileName(name).c_str());
  if (slot < 0) return nullptr;
  obj->context.slot = slot;
  CurrentScriptSlot = slot;
  const char* at = nullptr;
  FindLabel(label ? label : "", &at, 1);
  NextPc = at;
  obj->context.pc = at;
  return at;
}

int RunScriptsFrame() {
  ++ScriptTraceStep;
  ++gTickSerial;
  SpriteObject* main = MainContextObject();
  CurrentContextId = kMainContextId;
  CurrentContext = main;
  if (!main || !ScriptsRunning || main->context.slot < 0 || main->context.slot >= kScriptSlotCount) return 1;
  CurrentScriptSlot = main->context.slot;
  SetNameFromContext(main);

  if (ForcedJumpTriggers & kPendingLoadBit) {
    // A load that fails must leave the game as it was, the jump registers too.
    int32_t kept[19];  // registers 180..198
    std::memcpy(kept, &GlobalRegisters[180], sizeof(kept));
    ClearJumpRegisters();
    if (!TheScriptTickHooks.executePendingLoad || !TheScriptTickHooks.executePendingLoad())
      std::memcpy(&GlobalRegisters[180], kept, sizeof(kept));
    ForcedJumpTriggers &= ~kPendingLoadBit;
  }
  for (int i = 0; i < kForcedJumpCount; ++i) {
    ForcedJump& e = ForcedJumpTable[i];
    if (!(e.mask & ForcedJumpTriggers) || (ForcedJumpTriggers & kPendingLoadBit)) continue;
    ClearJumpRegisters();
    StartContextAt(e.contextId, e.file, e.label);
    ForcedJumpTriggers &= ~e.mask;
    GlobalRegisters[198] = e.params[0];
    for (int k = 0; k < 8; ++k) GlobalRegisters[180 + k] = e.params[1 + k];
    GlobalRegisters[196] = 1;
  }
  if (ScriptFatalError()) return 1;

  // The main context runs until its turn ends.
  CurrentContextId = kMainContextId;
  CurrentContext = main = MainContextObject();
  // A slot number outside the cache (a damaged record) leaves nothing to run.
  if (!main || main->context.slot < 0 || main->context.slot >= kScriptSlotCount) return 1;
  CurrentScriptSlot = main->context.slot;
  SetNameFromContext(main);
  BeginScriptTurn();
  for (;;) {
    int32_t status = 0;
    const char* pc = RunContext(main, &status);
    if (!ScriptsRunning || (status & (StatusHalt | StatusContextStopped)) || ScriptFatalError()) return EndTurn(1);
    if (MainContextObject() != main) return EndTurn(1);
    main->context.pc = pc;
    if (status & StatusSwitchMode) main->context.messageMode = main->context.messageMode ? 0 : 1;
    if (status & 0xfd) break;
  }

  // Then each sprite context, in start order.
  for (int i = 0; i < ActiveContextCount; ++i) {
    int id = ActiveContextList[i];
    if (id < 0 || id >= kMainContextId) continue;
    SpriteObject* obj = SpriteObjectTable[id];
    if (!obj || !obj->context.pc || obj->context.slot < 0 || obj->context.slot >= kScriptSlotCount) continue;
    // One turn per cell and tick.  A cell that left the list has its place
    // examined again, and a synchronous run under its id may have put it back
    // there (or at the end): it waits for the next tick.
    if (gTurnTaken[id] == gTickSerial) continue;
    gTurnTaken[id] = gTickSerial;
    CurrentContextId = id;
    CurrentContext = obj;
    CurrentScriptSlot = obj->context.slot;
    SetNameFromContext(obj);
    BeginScriptTurn();
    for (;;) {
      int32_t status = 0;
      const char* pc = RunContext(obj, &status);
      if (!ScriptsRunning || (status & StatusHalt) || ScriptFatalError()) return EndTurn(1);
      if (status & StatusContextStopped) {
        --i;
        break;
      }
      // A context that freed its own record during its turn has nothing left
      // to store its position in.
      if (SpriteObjectTable[id] != obj) break;
      obj->context.pc = pc;
      if (status & StatusSwitchMode) {
        obj->context.messageMode = obj->context.messageMode ? 0 : 1;
        continue;
      }
      if (status & 0xfd) break;
    }
  }

  EndScriptTurn();
  if (TheScriptTickHooks.updateBattleScene) TheScriptTickHooks.updateBattleScene();
  if (TheScriptTickHooks.updateGuiWindows) TheScriptTickHooks.updateGuiWindows();
  if (TheScriptTickHooks.followTextWindows) TheScriptTickHooks.followTextWindows();
  if (TheScriptTickHooks.runCharEffects) TheScriptTickHooks.runCharEffects();
  return 0;
}

void InitScriptSystem() {
  ResetScriptCache();
  ClearScriptFatalError();
  std::memset(CallStacks, 0, sizeof CallStacks);
  std::memset(CallStackDepths, 0, sizeof CallStackDepths);
  std::memset(ReservedJumpTable, 0, sizeof ReservedJumpTable);
  std::memset(ForcedJumpTable, 0, sizeof ForcedJumpTable);
  ForcedJumpTriggers = 0;
  ActiveContextCount = 0;
  ScriptTraceStep = 0;
  SpriteObject* main = AllocSpriteObject(kMainContextId);
  if (main) main->context.pc = nullptr;
  // The renderer reads the cells through the sprite table.
  CellLookupHook = LookupSpriteCell;
  CurrentContext = main;
  CurrentContextId = kMainContextId;
  CurrentScriptSlot = 0;
  std::string trace = TheScriptOutside.tracePath ? TheScriptOutside.tracePath() : std::string();
  if (!trace.empty()) OpenScriptTrace(trace);
  if (TheScriptTickHooks.createScriptSubsystems) TheScriptTickHooks.createScriptSubsystems();
}

void ShutdownScriptSystem() {
  CloseScriptTrace();
  ResetScriptCache();
  FreeSpriteObject(kMainContextId, 1);
  CurrentContext = nullptr;
}

int LoadStartScript(const char* fileName) {
  int slot = LoadScript(fileName);
  if (slot < 0) return 0;
  SpriteObject* main = MainContextObject();
  if (!main) return 0;
  const ScriptSlot& s = ScriptSlotTable[slot];
  main->context.messageMode = 0;
  const char* pc = s.text;
  if (s.labelCount > 0) {
    pc = s.labelIndex[0];
    while (IsIdentChar(*pc) || *pc == ':') ++pc;
  }
  main->context.pc = pc;
  CurrentScriptSlot = slot;
  std::memset(main->context.scriptName, 0, kScriptNameSize);
  CopyCString(main->context.scriptName, kScriptNameSize, s.baseName);
  main->context.slot = slot;
  return 1;
}

int StartScripts() {
  if (!LoadStartScript("_system.qvs")) return 0;
  if (TheScriptOutside.seedRandom) TheScriptOutside.seedRandom();
  ScriptsRunning = 1;
  return 1;
}
