// Effect scripts: a unit's character script is called at the label of an
// effect number in the unit's body cell, once for each target of an action.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "battle/turn/turn.h"
#include "script/cell/cell.h"
#include "script/vm/vm.h"

using namespace slg;

namespace {

// Calls `label` of script slot `slot` in the context of cell `cell`: the
// cell's place is pushed on its call stack and its pc moved to the label.
bool CallIntoCell(int cell, int slot, const char* scriptFile, const char* labelPos) {
  SpriteObject* obj = SpriteObjectTable[cell];
  const int position = ActiveContextIndex(cell);
  if (!obj || position < 0) return false;
  ScriptContext& ctx = obj->context;
  const bool running = CurrentContext == obj;
  if (running) ctx.pc = NextPc;
  // A full call stack takes no further call: the call is refused.
  if (CallStackDepths[position] >= kCallStackDepth) return false;
  const ScriptSlot* cur = ctx.slot >= 0 && ctx.slot < kScriptSlotCount ? &ScriptSlotTable[ctx.slot] : nullptr;
  int32_t offset = 0;
  if (cur && cur->text && ctx.pc >= cur->text && ctx.pc < cur->text + cur->length)
    offset = static_cast<int32_t>(ctx.pc - cur->text);
  if (!PushCallFrame(position, cur ? cur->requestedPath : "", offset)) return false;
  CopyCString(ctx.scriptName, sizeof(ctx.scriptName), scriptFile);
  ctx.slot = slot;
  ctx.pc = labelPos;
  if (running) {
    CurrentScriptSlot = slot;
    NextPc = labelPos;
    VmStatus |= StatusJump;
  }
  return true;
}

// Whether a character script can be had, without the load error a missing
// script would raise: a missing effect script only skips its target.
bool ScriptAvailable(const char* file) {
  if (FindScriptSlot(file) >= 0) return true;
  std::vector<char> bytes;
  std::string tried = file;
  return TheScriptOutside.readFile && TheScriptOutside.readFile(file, "Script", &bytes, &tried);
}

// The script file and label of a unit's effect: "SlgChr%02d" with the whole
// character number and "CH_EFC_%03x" with the whole effect number (both
// fit the 32-byte buffers at any value).
void EffectScriptNames(int32_t character, int32_t effect, char* file, char* label) {
  std::snprintf(file, 32, "SlgChr%02d", static_cast<int>(character));
  std::snprintf(label, 32, "CH_EFC_%03x", static_cast<unsigned>(effect));
}

}  // namespace

int32_t SlgSystem::CallEffectScripts(const int32_t* a) {
  const int actor = a[0];
  if (actor < 0 || actor > 127 || !InUse(units[actor])) return 0;
  const int slot = a[2];
  const SlgActionRecord* rec = slot >= 0 && slot < kActionSlots ? &actions[slot] : nullptr;
  const int mode = a[4], which = a[5];
  for (int k = 0;; ++k) {
    int t = 0;
    int32_t extra = 0;
    if (mode == 1 || mode == 2) {
      if (which >= 0 && k > 0) break;
      const int e = which >= 0 ? which : k;
      const int size = mode == 1 ? 8 : 128;
      if (!rec || e < 0 || e >= size) break;
      t = rec->w[(mode == 1 ? 1 : kActTargets) + e];
      extra = which >= 0 ? 0 : k;
    } else {
      if (k > 0) break;
      if (mode == 3) {
        t = rec ? rec->w[kActActor] : 0;
        extra = GlobalRegisters[486];
      } else {
        t = which;
      }
    }
    if (t <= 0) break;
    if (t > 127) continue;
    const SlgUnit& T = units[t];
    const uint32_t f = static_cast<uint32_t>(T.words[kUnitFlags]);
    if (!(f & 1) || (f & 0x80000000u) || (f & 0x10)) continue;
    char file[32], label[32];
    EffectScriptNames(T.words[kUnitClass], a[6], file, label);
    if (!ScriptAvailable(file) || LoadScript(file) < 0) continue;
    const std::string scriptFile = ScriptFileName(file);
    const char* labelPos = nullptr;
    FindExtLabel(label, scriptFile.c_str(), &labelPos, 0);
    if (!labelPos) continue;
    const int cell = T.words[kUnitBodyCell];
    if (cell < 0 || cell >= kMainContextId || !SpriteObjectTable[cell]) continue;
    if (ActiveContextIndex(cell) < 0) StartCellScript(cell, file, "CH_EFC_START", 0);
    int32_t* L = &LocalRegisters[cell * kLocalRegisterCount];
    const int actorCell = units[actor].words[kUnitBodyCell];
    L[0] = cell;
    L[1] = t;
    L[2] = T.words[kUnitClass];
    L[3] = a[6];
    L[4] = actorCell;
    L[5] = actor;
    L[6] = units[actor].words[kUnitClass];
    L[7] = a[3];
    L[8] = a[1];
    L[9] = a[2];
    L[31] = extra;
    // The label's slot may have moved when the cell's own start loaded more.
    const int finalSlot = LoadScript(file);
    if (finalSlot < 0) continue;
    FindExtLabel(label, scriptFile.c_str(), &labelPos, 0);
    if (labelPos) CallIntoCell(cell, finalSlot, scriptFile.c_str(), labelPos);
  }
  return 0;
}

namespace slg {

bool CallUnitEffectScript(SlgSystem& sys, int unit, int effect, const int32_t* locals10) {
  if (unit < 0 || unit > 127) return false;
  const SlgUnit& U = sys.units[unit];
  char file[32], label[32];
  EffectScriptNames(U.words[kUnitClass], effect, file, label);
  if (!ScriptAvailable(file) || LoadScript(file) < 0) return false;
  const std::string scriptFile = ScriptFileName(file);
  const char* labelPos = nullptr;
  FindExtLabel(label, scriptFile.c_str(), &labelPos, 0);
  if (!labelPos) return false;
  const int cell = U.words[kUnitBodyCell];
  if (cell < 0 || cell >= kMainContextId || !SpriteObjectTable[cell]) return false;
  if (ActiveContextIndex(cell) < 0) StartCellScript(cell, file, "CH_EFC_START", 0);
  int32_t* L = &LocalRegisters[cell * kLocalRegisterCount];
  for (int k = 0; k < 10; ++k) L[k] = locals10[k];
  const int finalSlot = LoadScript(file);
  if (finalSlot < 0) return false;
  FindExtLabel(label, scriptFile.c_str(), &labelPos, 0);
  return labelPos && CallIntoCell(cell, finalSlot, scriptFile.c_str(), labelPos);
}

}  // namespace slg
