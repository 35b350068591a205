// Call stacks of the contexts, reserved jumps and forced jumps: the flow
// state that the driver, the flow commands and the page snapshot share.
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
