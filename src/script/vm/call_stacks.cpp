// Call stacks of the contexts, reserved jumps and forced jumps: the flow
// state that the driver, the flow commands and the page snapshot share.
#include <algorithm>
#include <cstring>

#include "script/vm/vm_internal.h"

CallFrame CallStacks[kCallStackCount][kCallStackDepth];
int32_t CallStackDepths[kCallStackCount];
ReservedJump ReservedJumpTable[kReservedJumpCount];
ForcedJump ForcedJumpTable[kForcedJumpCount];
uint32_t ForcedJumpTriggers;

int CallStackIndex() {
  // A synchronous run keeps its frames in the main stack's row, which it has
  // to itself while it runs (the row never moves with the context list).
  if (SyncRunNesting) return kMainCallStack;
  int i = ActiveContextIndex(CurrentContextId);
  return i < 0 ? kMainCallStack : i;
}

bool PushCallFrame(int stack, const char* path, int32_t offset) {
  if (stack < 0 || stack >= kCallStackCount) return false;
  int32_t& depth = CallStackDepths[stack];
  if (depth < 0 || depth >= kCallStackDepth) return false;
  CallFrame& f = CallStacks[stack][depth];
  std::memset(f.scriptPath, 0, sizeof f.scriptPath);
  if (path) CopyCString(f.scriptPath, kScriptNameSize, path);
  f.offset = offset;
  ++depth;
  return true;
}

void ClearCallStack(int stack) {
  if (stack < 0 || stack >= kCallStackCount) return;
  std::memset(CallStacks[stack], 0, sizeof CallStacks[stack]);
  CallStackDepths[stack] = 0;
}

void FollowCurrentSlot() {
  if (!CurrentContext || CurrentScriptSlot < 0 || CurrentScriptSlot >= kScriptSlotCount) return;
  std::memset(CurrentContext->context.scriptName, 0, kScriptNameSize);
  CopyCString(CurrentContext->context.scriptName, kScriptNameSize, ScriptSlotTable[CurrentScriptSlot].baseName);
  CurrentContext->context.slot = CurrentScriptSlot;
}

bool PushReturnFrame() {
  if (CurrentScriptSlot < 0 || CurrentScriptSlot >= kScriptSlotCount) return false;
  const ScriptSlot& s = ScriptSlotTable[CurrentScriptSlot];
  int32_t offset = 0;
  if (s.text && NextPc >= s.text && NextPc < s.text + s.length) offset = static_cast<int32_t>(NextPc - s.text);
  return PushCallFrame(CallStackIndex(), s.requestedPath, offset);
}

int ReturnToTopFrame() {
  const int stack = CallStackIndex();
  int32_t& depth = CallStackDepths[stack];
  if (depth <= 0) {
    ScriptMessageBox("Call stack under");
    VmStatus |= StatusHalt;
    return -1;
  }
  // Depths come from saves too: never read past the stack.
  if (depth > kCallStackDepth) depth = kCallStackDepth;
  --depth;
  char path[kScriptNameSize];
  std::memcpy(path, CallStacks[stack][depth].scriptPath, sizeof path);
  path[kScriptNameSize - 1] = 0;
  const int32_t offset = CallStacks[stack][depth].offset;
  const int slot = LoadScript(path);
  if (slot < 0) return -1;
  std::memset(CurrentScriptName, 0, sizeof CurrentScriptName);
  CopyCString(CurrentScriptName, sizeof CurrentScriptName, path);
  CurrentScriptSlot = slot;
  const ScriptSlot& s = ScriptSlotTable[slot];
  // Frames come from scripts (CallPush) and saves: keep them inside the text.
  NextPc = s.text + std::clamp<int32_t>(offset, 0, s.length > 0 ? s.length - 1 : 0);
  FollowCurrentSlot();
  VmStatus |= StatusJump;
  return slot;
}
