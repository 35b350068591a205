// Jumps, calls and returns, reserved and forced jumps, waits and conditions.
#include <algorithm>
#include <cstring>

#include "script/flow/flow.h"
#include "script/flow/flow_support.h"

using namespace flow;

namespace {

const char* TextEnd(int slot) {
  const ScriptSlot& s = ScriptSlotTable[slot];
  return s.text ? s.text + s.length - 1 : nullptr;
}

// After a restart that found nothing to run: a cell stops its script, the
// main context halts (its record was cleared).
void StopAfterFailedRestart() {
  if (CurrentContextId >= 0 && CurrentContextId < kMainContextId) {
    StopCellScripts(CurrentContextId);
    VmStatus |= StatusContextStopped;
  } else {
    VmStatus |= StatusHalt;
  }
}

// ExtCall's jump into another script after the frame was pushed.
bool JumpIntoFile(const char* file, const char* label) {
  std::string name = ScriptFileName(file);
  std::string savedName = CurrentScriptName;
  CopyCString(CurrentScriptName, sizeof CurrentScriptName, name.c_str());
  const char* at = nullptr;
  FindExtLabel(label, name.c_str(), &at, 1);
  if (!at) {
    CopyCString(CurrentScriptName, sizeof CurrentScriptName, savedName.c_str());
    return false;
  }
  // The slot is taken from the head of the recently used list, so no other script may be loaded
  // between the lookup and this line.
  CurrentScriptSlot = ScriptMruList[0];
  NextPc = at;
  FollowCurrentSlot();
  VmStatus |= StatusJump;
  return true;
}

bool StackFull() { return CallStackDepths[CallStackIndex()] >= kCallStackDepth; }

void DoCall(const char* label) {
  if (StackFull()) {
    ScriptMessageBox("Call stack over");
    VmStatus |= StatusHalt;
    return;
  }
  // The frame goes on first because a successful jump overwrites NextPc, the place to return to. A
  // failed jump has not moved NextPc, so dropping the frame is enough to undo the call.
  PushReturnFrame();
  if (!JumpToLabel(label)) PopFrame();
}

void DoExtCall(const char* file, const char* label) {
  if (StackFull()) {
    ScriptMessageBox("Call stack over");
    VmStatus |= StatusHalt;
    return;
  }
  PushReturnFrame();
  if (!JumpIntoFile(file, label)) PopFrame();
}

// CallSub's values: each argument that is not empty goes to base + i.
const char* StoreSubValues(const char* p, int32_t base) {
  for (int i = 0; i < 10; ++i) {
    // The register's present value is the default, so an empty argument writes back what was
    // there. With base 2020 the ten values go to registers 2020 to 2029; the sum is 64-bit so a
    // base near the int32 limit does not overflow.
    int32_t v = GetGlobalRegister(int64_t{base} + i);
    p = CalcExpression(p, &v);
    SetGlobalRegister(int64_t{base} + i, v);
  }
  return p;
}

}  // namespace

void CmdConnect(const char* args) {
  char file[kFileSize] = "";
  ParseStringArg(args, file, sizeof file);
  int slot = LoadScript(ScriptFileName(file).c_str());
  if (slot < 0) return;
  const ScriptSlot& s = ScriptSlotTable[slot];
  if (CurrentContextId == kMainContextId) {
    CopyCString(CurrentScriptName, sizeof CurrentScriptName, file);
    CurrentScriptSlot = slot;
    NextPc = s.text;
    FollowCurrentSlot();
    VmStatus |= StatusJump;
    return;
  }
  // Run from another context, the command rewrites the main object's saved record and raises no
  // StatusJump, so the caller carries on and the main context gets the new file's start as its
  // resume position.
  SpriteObject* main = MainContextObject();
  if (!main) return;
  main->context.pc = s.text;
  std::memset(main->context.scriptName, 0, kScriptNameSize);
  CopyCString(main->context.scriptName, kScriptNameSize, s.baseName);
  main->context.slot = slot;
  main->context.messageMode = 0;
}

void CmdJump(const char* args) {
  char label[kLabelSize] = "";
  ParseLabelArg(args, label, sizeof label);
  JumpToLabel(label);
}

void CmdExtJump(const char* args) {
  char file[kFileSize] = "", label[kLabelSize] = "";
  const char* p = ParseStringArg(args, file, sizeof file);
  ParseLabelArg(p, label, sizeof label);
  const char* at = StartContextAt(CurrentContextId, file, label);
  if (!at) {
    StopAfterFailedRestart();
    return;
  }
  VmStatus |= StatusJump;
}

// Sub-command 0 raises the entry's mask bits in ForcedJumpTriggers, 1 fills the entry for the main
// context, and any other value clears it. An entry number outside the table is ignored.
void CmdForceJump(const char* args) {
  int32_t sub = 0, n = 0;
  const char* p = Number(args, &sub, 0);
  p = Number(p, &n, 0);
  if (n < 0 || n >= kForcedJumpCount) return;
  ForcedJump& e = ForcedJumpTable[n];
  if (sub == 0) {
    ForcedJumpTriggers |= e.mask;
    return;
  }
  if (sub == 1) {
    int32_t context = 0, mask = 0;
    char file[kFileSize] = "", label[kLabelSize] = "";
    p = Number(p, &context, 0);
    p = ParseStringArg(p, file, sizeof file);
    p = ParseLabelArg(p, label, sizeof label);
    p = Number(p, &mask, 0);
    int32_t params[9] = {};
    for (int32_t& v : params) p = CalcExpression(p, &v);
    e.contextId = kMainContextId;
    e.mask = static_cast<uint32_t>(mask);
    std::memcpy(e.params, params, sizeof params);
    std::memset(e.file, 0, sizeof e.file);
    CopyCString(e.file, sizeof e.file, file);
    std::memset(e.label, 0, sizeof e.label);
    CopyCString(e.label, sizeof e.label, label);
    return;
  }
  std::memset(&e, 0, sizeof e);
}

void CmdCall(const char* args) {
  char label[kLabelSize] = "";
  ParseLabelArg(args, label, sizeof label);
  DoCall(label);
}

void CmdExtCall(const char* args) {
  char file[kFileSize] = "", label[kLabelSize] = "";
  const char* p = ParseStringArg(args, file, sizeof file);
  ParseLabelArg(p, label, sizeof label);
  DoExtCall(file, label);
}

void CmdReturn(const char*) { ReturnToTopFrame(); }

// Empties the stacks of all contexts, not just that of the one running the command.
void CmdClrRet(const char*) {
  std::memset(CallStacks, 0, sizeof CallStacks);
  std::memset(CallStackDepths, 0, sizeof CallStackDepths);
}

// A negative register number means the result is not wanted. A found label gives the script's path
// and the label's byte offset in its text, the pair CmdCallPush takes; a missing one gives offset
// -1 and leaves the name register alone.
void CmdGetLabel(const char* args) {
  char label[kLabelSize] = "";
  int32_t nameReg = -1, offsetReg = -1;
  const char* p = ParseLabelArg(args, label, sizeof label);
  p = Number(p, &nameReg, -1);
  Number(p, &offsetReg, -1);
  const char* at = nullptr;
  FindLabel(label, &at, 0);
  const ScriptSlot& s = ScriptSlotTable[CurrentScriptSlot];
  if (at) {
    if (nameReg >= 0) WriteRegisterString(nameReg, s.requestedPath, std::strlen(s.requestedPath));
    if (offsetReg >= 0) SetGlobalRegister(offsetReg, static_cast<int32_t>(at - s.text));
  } else if (offsetReg >= 0) {
    SetGlobalRegister(offsetReg, -1);
  }
}

void CmdGetExtLabel(const char* args) {
  char file[kFileSize] = "", label[kLabelSize] = "";
  int32_t offsetReg = -1;
  const char* p = ParseStringArg(args, file, sizeof file);
  p = ParseLabelArg(p, label, sizeof label);
  Number(p, &offsetReg, -1);
  const char* at = nullptr;
  int slot = LoadScript(file);
  if (slot >= 0) FindExtLabel(label, file, &at, 0);
  if (offsetReg < 0) return;
  SetGlobalRegister(offsetReg, at ? static_cast<int32_t>(at - ScriptSlotTable[slot].text) : -1);
}

void CmdCallSub(const char* args) {
  char label[kLabelSize] = "";
  int32_t base = 2020;
  const char* p = ParseLabelArg(args, label, sizeof label);
  p = Number(p, &base, 2020);
  // The values are stored before the stack is checked, so the registers change even when the call
  // is refused or its label is missing.
  StoreSubValues(p, base);
  if (StackFull()) {
    ScriptReportError(1, 16, "CallSub stack overflow in [%s].", CurrentScriptName);
    return;
  }
  PushReturnFrame();
  if (!JumpToLabel(label)) PopFrame();
}

void CmdExtCallSub(const char* args) {
  char file[kFileSize] = "", label[kLabelSize] = "";
  int32_t base = 2020;
  const char* p = ParseStringArg(args, file, sizeof file);
  p = ParseLabelArg(p, label, sizeof label);
  p = Number(p, &base, 2020);
  StoreSubValues(p, base);
  if (StackFull()) {
    ScriptReportError(1, 16, "ExtCallSub stack overflow in [%s].", CurrentScriptName);
    return;
  }
  PushReturnFrame();
  if (!JumpIntoFile(file, label)) PopFrame();
}

// A positive n drops frames, 0 only tells the depth, and a negative n looks at a frame without
// dropping it. At depth 5, n = 2 leaves depth 3 and reports frame 3, the deepest one dropped,
// whose contents are still in the array; n = -1 reports frame 4, the top, and keeps depth 5.
void CmdCallPop(const char* args) {
  int32_t n = 1, depthReg = -1, nameReg = -1, offsetReg = -1;
  const char* p = Number(args, &n, 1);
  p = Number(p, &depthReg, -1);
  p = Number(p, &nameReg, -1);
  Number(p, &offsetReg, -1);
  int stack = CallStackIndex();
  int32_t& depth = CallStackDepths[stack];
  int32_t d = depth;
  auto report = [&](int index, int32_t depthValue) {
    if (depthReg >= 0) SetGlobalRegister(depthReg, depthValue);
    const CallFrame& f = CallStacks[stack][index];
    char path[kScriptNameSize];
    std::memcpy(path, f.scriptPath, sizeof path);
    path[kScriptNameSize - 1] = 0;
    if (nameReg >= 0) WriteRegisterString(nameReg, path, std::strlen(path));
    if (offsetReg >= 0) SetGlobalRegister(offsetReg, f.offset);
  };
  if (n > 0) {
    int32_t nd = d > n ? d - n : 0;
    depth = nd;
    report(std::min(nd, kCallStackDepth - 1), nd);
  } else if (n == 0) {
    if (depthReg >= 0) SetGlobalRegister(depthReg, d);
  } else {
    int64_t index = std::max<int64_t>(int64_t{d} + n, 0);
    report(static_cast<int>(std::min<int64_t>(index, kCallStackDepth - 1)), d);
  }
}

void CmdCallPush(const char* args) {
  char file[kFileSize] = "";
  int32_t offset = 0;
  const char* p = ParseStringArg(args, file, sizeof file);
  Number(p, &offset, 0);
  int slot = LoadScript(ScriptFileName(file).c_str());
  if (slot < 0) return;
  // A full stack takes no more frames.
  PushCallFrame(CallStackIndex(), ScriptSlotTable[slot].requestedPath, offset);
}

void CmdReserveJump(const char* args) {
  int32_t kind = -1, id = -1;
  char file[kFileSize] = "", label[kLabelSize] = "";
  const char* p = Number(args, &kind, -1);
  p = Number(p, &id, -1);
  p = ParseStringArg(p, file, sizeof file);
  ParseLabelArg(p, label, sizeof label);
  if (id == -1) id = kMainContextId;
  if (kind == 1 || kind == 2) {
    ReservedJump* e = nullptr;
    // A context's own entry is looked for through the whole table before a free one is taken, so a
    // new reservation replaces the old one. With neither found, the request is dropped.
    for (ReservedJump& r : ReservedJumpTable)
      if (r.kind != 0 && r.contextId == id) { e = &r; break; }
    if (!e)
      for (ReservedJump& r : ReservedJumpTable)
        if (r.kind == 0) { e = &r; break; }
    if (!e) return;
    e->kind = kind;
    e->contextId = id;
    std::memset(e->file, 0, sizeof e->file);
    // An empty file name means the script running now; its name is stored at once because another
    // script may be current when CmdWaitR takes the jump.
    CopyCString(e->file, sizeof e->file, file[0] ? file : CurrentScriptName);
    std::memset(e->label, 0, sizeof e->label);
    CopyCString(e->label, sizeof e->label, label);
  } else if (kind == 0) {
    if (id == -2) {
      std::memset(ReservedJumpTable, 0, sizeof ReservedJumpTable);
      return;
    }
    for (ReservedJump& r : ReservedJumpTable)
      if (r.kind != 0 && r.contextId == id) {
        std::memset(&r, 0, sizeof r);
        return;
      }
  }
}

// Counts the visits to a wait: the first loads n, later ones count down and ignore n, and
// StatusWait is raised while the counter is not 0. With n = 3 the counter goes 3, 2, 1, 0, so
// three visits wait and the fourth passes. A negative n clears a wait under way.
static void WaitFrames(int32_t n) {
  if (!CurrentContext) return;
  int32_t& counter = CurrentContext->context.waitCounter;
  if (n < 0) counter = 0;
  else counter = counter ? counter - 1 : n;
  if (counter) VmStatus |= StatusWait;
}

void CmdWait(const char* args) {
  int32_t n = 0;
  Number(args, &n, 0);
  if (InReplay()) return;
  WaitFrames(n);
}

// Sets the position but not StatusJump, which the caller must raise when the running context was
// the target.
const char* CallInContext(int id, const char* file, const char* label) {
  if (id < 0 || id >= kSpriteObjectCount || !SpriteObjectTable[id]) return nullptr;
  bool running = id == CurrentContextId;
  // The running context is its own record and stack (a synchronous run's,
  // when the run is the one that asks).
  SpriteObject* obj = running && CurrentContext ? CurrentContext : SpriteObjectTable[id];
  int list = ActiveContextIndex(id);
  int stack = running ? CallStackIndex() : list < 0 ? kMainCallStack : list;
  if (CallStackDepths[stack] >= kCallStackDepth) return nullptr;
  int fromSlot = running ? CurrentScriptSlot : obj->context.slot;
  if (fromSlot < 0 || fromSlot >= kScriptSlotCount) return nullptr;
  const ScriptSlot& from = ScriptSlotTable[fromSlot];
  const char* resume = running ? NextPc : obj->context.pc;
  // The resume position becomes an offset into the text it lies in: 40 bytes past the start gives
  // 40. A position outside the text gives 0, the script's start.
  int32_t offset = (from.text && resume >= from.text && resume < from.text + from.length)
                       ? static_cast<int32_t>(resume - from.text) : 0;
  const std::string name = ScriptFileName(file);
  PushCallFrame(stack, from.requestedPath, offset);
  if (running) CopyCString(CurrentScriptName, sizeof CurrentScriptName, name.c_str());
  const char* at = nullptr;
  FindExtLabel(label, name.c_str(), &at, 1);
  if (!at) {
    --CallStackDepths[stack];
    return nullptr;
  }
  int slot = ScriptMruList[0];
  std::memset(obj->context.scriptName, 0, kScriptNameSize);
  CopyCString(obj->context.scriptName, kScriptNameSize, ScriptSlotTable[slot].baseName);
  obj->context.slot = slot;
  if (running) {
    CurrentScriptSlot = slot;
    NextPc = at;
  } else {
    obj->context.pc = at;
  }
  return at;
}

void CmdWaitR(const char* args) {
  int32_t n = 0;
  Number(args, &n, 0);
  if (InReplay()) return;
  for (ReservedJump& r : ReservedJumpTable) {
    if (r.kind == 0 || r.contextId != CurrentContextId) continue;
    // The entry is copied and freed before the jump, so it is taken once even when the jump fails
    // or the script comes to another WaitR.
    ReservedJump taken = r;
    r.kind = 0;
    const char* at = taken.kind == 1 ? StartContextAt(CurrentContextId, taken.file, taken.label)
                                     : CallInContext(CurrentContextId, taken.file, taken.label);
    if (!at) {
      // A failed restart has to stop the context, while a failed call changed no position and the
      // script goes on with the next command.
      if (taken.kind == 1) StopAfterFailedRestart();
      return;
    }
    VmStatus |= StatusJump;
    return;
  }
  WaitFrames(n);
}

void CmdIf(const char* args) {
  int32_t value = 0;
  char label[kLabelSize] = "";
  const char* p = Number(args, &value, 0);
  ParseLabelArg(p, label, sizeof label);
  if (value != 0) JumpToLabel(label);
}

// Labels are numbered from 0: value 1 with labels A, B, C jumps to B. A negative value, or one
// past the last label, falls through to the next command.
void CmdOn(const char* args) {
  int32_t value = -1;
  const char* p = Number(args, &value, -1);
  if (value < 0) return;
  for (int32_t k = 0;; ++k) {
    p = SkipBlanks(p);
    if (!*p || *p == ';' || (p[0] == '/' && p[1] == '/')) return;
    char label[kLabelSize] = "";
    const char* q = ParseLabelArg(p, label, sizeof label);
    if (k == value) {
      JumpToLabel(label);
      return;
    }
    // A label that consumes no text would otherwise repeat this loop forever.
    if (q == p) return;
    p = q;
  }
}

static void ContinueAfterLine(const char* line) {
  NextPc = line ? SkipBlanks(SkipToNextLine(line)) : TextEnd(CurrentScriptSlot);
  if (NextPc) VmStatus |= StatusJump;
}

// A true condition runs on into the block until CmdElse skips the other branch. A false one goes
// on after the nearest else or endif line, or at the text's end without one.
void CmdIf2(const char* args) {
  int32_t value = 0;
  Number(args, &value, 0);
  if (value != 0) return;
  ContinueAfterLine(FindEitherKeywordLine(NextPc, "else", "endif"));
}

void CmdElse(const char*) { ContinueAfterLine(FindKeywordLine(NextPc, "endif")); }

void CmdSwitch(const char* args) {
  int32_t value = 0;
  Number(args, &value, 0);
  for (const char* line = NextPc; *line; line = SkipToNextLine(line)) {
    const char* q = SkipBlanks(line);
    if (LineStartsWith(q, "endswitch")) {
      NextPc = q;
      VmStatus |= StatusJump;
      return;
    }
    if (LineStartsWith(q, "case")) {
      // The default differs from value, so a case with no expression does not match: for value 3
      // it is 4. The unsigned sum lets the largest int32 wrap without signed overflow.
      int32_t v = static_cast<int32_t>(static_cast<uint32_t>(value) + 1u);
      CalcExpression(q + 4, &v);
      if (ScriptFatalError()) return;
      if (v == value) {
        ContinueAfterLine(q);
        return;
      }
    }
  }
  ContinueAfterLine(nullptr);
}

// Reached when the body of the matched case runs into the next case line, so bodies do not fall
// through into one another.
void CmdCase(const char*) { ContinueAfterLine(FindKeywordLine(NextPc, "endswitch")); }

void CmdLoop(const char* args) {
  int32_t count = 0;
  char label[kLabelSize] = "";
  const char* p = Number(args, &count, 0);
  ParseLabelArg(p, label, sizeof label);
  if (!CurrentContext) return;
  ScriptContext& c = CurrentContext->context;
  // A negative count zeroes the counter but keeps the key, so the loop under way ends at its own
  // Loop line.
  if (count < 0) {
    c.loopCounter = 0;
    return;
  }
  const char* at = nullptr;
  FindLabel(label, &at, 1);
  if (!at) return;
  // The distance from this line to the label identifies the loop: a label at 100 and a line at 160
  // give -60. A different key starts a new count.
  int32_t key = static_cast<int32_t>(at - CurrentLineStart);
  if (key != c.loopKey) {
    c.loopKey = key;
    c.loopCounter = count;
  }
  // With count 3 the counter goes to 2 and 1, jumping back both times, then to 0 and falls
  // through, so a body above this line runs three times. Clearing the key lets the next arrival
  // load the count afresh.
  if (c.loopCounter > 0) --c.loopCounter;
  if (c.loopCounter > 0) {
    NextPc = at;
    FollowCurrentSlot();
    VmStatus |= StatusJump;
  } else {
    c.loopKey = 0;
  }
}

void CmdSkipReset(const char*) {}
