// The sprite-object table, its deferred freeing, and the list of running
// sprite contexts.
#include <cstdlib>
#include <cstring>

#include "script/vm/vm.h"

// Owns the heap records of the cells and the main context, indexed by id, and the list of cells
// whose scripts run. AllocSpriteObject fills a table entry; FreeSpriteObject empties it at once or
// only sets a mark that FreeMarkedSpriteObjects collects later. A list position is also a call
// stack number, so AttachCellScript and StopCellScripts keep list and stacks in step.
SpriteObject* SpriteObjectTable[kSpriteObjectCount];
int32_t ActiveContextList[kActiveContextMax];
int32_t ActiveContextCount;

SpriteObject* MainContextObject() { return SpriteObjectTable[kMainContextId]; }

CellDrawParams* LookupSpriteCell(int32_t id) {
  if (id < 0 || id >= kMainContextId || !SpriteObjectTable[id]) return nullptr;
  return &SpriteObjectTable[id]->draw;
}

SpriteObject* AllocSpriteObject(int id) {
  if (id < 0 || id >= kSpriteObjectCount) return nullptr;
  FreeSpriteObject(id, 1);
  auto* obj = static_cast<SpriteObject*>(std::calloc(1, sizeof(SpriteObject)));
  if (!obj) return nullptr;
  SetCellDrawDefaults(&obj->draw);
  SpriteObjectTable[id] = obj;
  return obj;
}

SpriteObject* FreeSpriteObject(int id, int now) {
  if (id < 0 || id >= kSpriteObjectCount) return nullptr;
  SpriteObject* obj = SpriteObjectTable[id];
  if (!obj) return nullptr;
  if (!now) {
    // Marking alone leaves the record in the table and its script in the list until the sweep.
    obj->context.deleteMark = 1;
    return obj;
  }
  // Must come before the free, since it writes to the record and takes the id off the list.
  if (id < kMainContextId) StopCellScripts(id);
  // The running context must never be left pointing at freed memory: the
  // driver still stores its pc after the turn.
  if (CurrentContext == obj) CurrentContext = nullptr;
  if (ReplayContext == obj) ReplayContext = nullptr;
  SpriteObjectTable[id] = nullptr;
  std::free(obj);
  return nullptr;
}

void FreeMarkedSpriteObjects() {
  for (int id = 0; id < kMainContextId; ++id) {
    SpriteObject* obj = SpriteObjectTable[id];
    if (obj && obj->context.deleteMark) FreeSpriteObject(id, 1);
  }
}

int ActiveContextIndex(int id) {
  for (int i = 0; i < ActiveContextCount; ++i)
    if (ActiveContextList[i] == id) return i;
  return -1;
}

void AttachCellScript(int id, const char* scriptName, const char* pc) {
  if (id < 0 || id >= kMainContextId) return;
  SpriteObject* obj = SpriteObjectTable[id];
  if (!obj) return;
  // A listed cell restarts in its own position, even when the list is full. With 7, 3, 9 listed,
  // attaching 3 gives p = 1 and the count stays 3; attaching 5 gives p = 3 and the count becomes
  // 4.
  int p = ActiveContextIndex(id);
  if (p < 0) {
    if (ActiveContextCount >= kActiveContextMax) return;
    p = ActiveContextCount;
  }
  std::memset(obj->context.scriptName, 0, sizeof obj->context.scriptName);
  if (scriptName) CopyCString(obj->context.scriptName, kScriptNameSize, scriptName);
  obj->context.slot = CurrentScriptSlot;
  obj->context.pc = pc;
  ClearCallStack(p);
  ActiveContextList[p] = id;
  if (p == ActiveContextCount) ++ActiveContextCount;
}

static void StopOne(int id) {
  SpriteObject* obj = SpriteObjectTable[id];
  if (obj) {
    std::memset(obj->context.scriptName, 0, sizeof obj->context.scriptName);
    obj->context.slot = 0;
    obj->context.pc = nullptr;
  }
  int j = ActiveContextIndex(id);
  if (j < 0) return;
  // Depths and frames must move with the ids, or a later cell would return through another's
  // stack. Stopping position 1 of 4 moves 2 and 3 down to 1 and 2.
  for (int k = j; k + 1 < ActiveContextCount; ++k) {
    ActiveContextList[k] = ActiveContextList[k + 1];
    CallStackDepths[k] = CallStackDepths[k + 1];
    std::memcpy(CallStacks[k], CallStacks[k + 1], sizeof CallStacks[k]);
  }
  --ActiveContextCount;
}

void StopCellScripts(int id) {
  if (id == -1) {
    for (int i = 0; i < kMainContextId; ++i) StopOne(i);
    return;
  }
  if (id < 0 || id >= kMainContextId) return;
  StopOne(id);
}
