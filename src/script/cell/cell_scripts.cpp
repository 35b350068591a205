// A cell's own script context: started from a label of the running script
// or of another file, stopped, and asked about.
#include <string>

#include "script/cell/cell_support.h"

using namespace cell;

namespace {
constexpr size_t kLabelSize = 256;
constexpr size_t kFileSize = 260;
}  // namespace

const char* StartCellScript(int32_t cellId, const char* fileName, const char* label, int32_t report) {
  const int32_t savedSlot = CurrentScriptSlot;
  const std::string name = ScriptFileName(fileName);
  const char* at = nullptr;
  FindExtLabel(label, name.c_str(), &at, report);
  if (at) {
    CurrentScriptSlot = ScriptMruList[0];
    AttachCellScript(cellId, name.c_str(), at);
  }
  CurrentScriptSlot = savedSlot;
  return at;
}

void CmdCAnime(const char* args) {
  int32_t id;
  char label[kLabelSize] = "";
  const char* p = Num(args, &id, -1);
  ParseLabelArg(p, label, sizeof label);
  if (InReplay()) return;
  const char* at = nullptr;
  FindLabel(label, &at, 1);
  if (!at || CurrentScriptSlot < 0 || CurrentScriptSlot >= kScriptSlotCount) return;
  AttachCellScript(id, ScriptSlotTable[CurrentScriptSlot].baseName, at);
}

void CmdCExtAnime(const char* args) {
  int32_t id;
  char file[kFileSize] = "", label[kLabelSize] = "";
  const char* p = Num(args, &id, -1);
  p = ParseStringArg(p, file, sizeof file);
  ParseLabelArg(p, label, sizeof label);
  if (InReplay()) return;
  StartCellScript(id, file, label, 0);
}

void CmdCAStop(const char* args) {
  int32_t id, self;
  const char* p = Num(args, &id, -1);
  Num(p, &self, -1);
  if (InReplay()) return;
  StopCellScripts(id);
  // The turn ends only when the running cell really left the list: a
  // negative id other than -1 stops nothing, and the driver would run the
  // same cell again at once, for ever.
  if (self == 1 && CurrentContextId < kMainContextId && (id < 0 || id == CurrentContextId) &&
      ActiveContextIndex(CurrentContextId) < 0)
    VmStatus |= StatusContextStopped;
}

void CmdCAChk(const char* args) {
  int32_t reg, id;
  const char* p = Num(args, &reg, -1);
  Num(p, &id, -1);
  if (InReplay() || reg < 0) return;
  const bool on = id >= 0 && id <= kMainContextId && SpriteObjectTable[id] && ActiveContextIndex(id) >= 0;
  SetGlobalRegister(reg, on ? 1 : 0);
}
