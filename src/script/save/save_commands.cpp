// The save commands of the scripts: file names, slot checks and saves, and
// the global flags and values.
#include <cstdio>
#include <cstring>

#include "files/files.h"
#include "script/save/save.h"
#include "script/save/snapshot.h"
#include "script/vm/vm.h"

SaveRingHooks TheSaveRingHooks;

namespace {

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

// Counts from scripts: negative copies nothing, and no run may pass the
// register file, so a huge count cannot hang a step.
int32_t BoundedCount(int32_t n) { return n < 0 ? 0 : n > kGlobalRegisterCount ? kGlobalRegisterCount : n; }

void WriteTime(int32_t r, const SaveTime& t) {
  SetGlobalRegister(int64_t(r) + 0, t.wYear);
  SetGlobalRegister(int64_t(r) + 1, t.wMonth);
  SetGlobalRegister(int64_t(r) + 2, t.wDay);
  SetGlobalRegister(int64_t(r) + 3, t.wHour);
  SetGlobalRegister(int64_t(r) + 4, t.wMinute);
  SetGlobalRegister(int64_t(r) + 5, t.wSecond);
}

}  // namespace

void CmdIFNameSet(const char* args) {
  int32_t kind = -1;
  char folder[260] = "", base[260] = "", ext[260] = "", magic[260] = "";
  const char* p = Num(args, &kind);
  p = ParseStringArg(p, folder, sizeof(folder));
  p = ParseStringArg(p, base, sizeof(base));
  p = ParseStringArg(p, ext, sizeof(ext));
  ParseStringArg(p, magic, sizeof(magic));
  if (InReplay()) return;
  SetSaveFileNames(kind, folder, base, ext, magic);
}

void CmdIFileChk(const char* args) {
  int32_t slot = 0, r = -1;
  Num(Num(args, &slot), &r);
  if (InReplay()) return;
  // The answer is "will this load?": the load's own checks, the contents and
  // the scripts they name included, so a slot shown as valid never fails.
  SaveTime t{};
  const bool ring = slot >= 0 && (slot & 0x800000);
  if (CheckSaveLoads(slot, &t, nullptr, nullptr) == SaveLoads) {
    if (!ring) SlotSaveTimes[slot & 0xFF] = t;
    WriteTime(r, t);
  } else {
    SetGlobalRegister(int64_t(r) + 1, 0);
    if (!ring && slot >= 0) SlotSaveTimes[slot & 0xFF].wMonth = 0;
  }
}

void CmdISaveGbl(const char*) {
  if (InReplay()) return;
  SaveGlobalDataAndEnable();
}

void CmdILoadGbl(const char*) {
  if (InReplay()) return;
  LoadGlobalDataAndEnable();
}

void CmdIGblFlgGet(const char* args) {
  int32_t r = -1, flag = 0;
  Num(Num(args, &r), &flag);
  if (InReplay()) return;
  if (r >= 0) SetGlobalRegister(r, IsGlobalFlagSet(flag));
}

void CmdIGblFlgSet(const char* args) {
  int32_t flag = -1, value = 1;
  Num(Num(args, &flag), &value);
  if (InReplay()) return;
  if (value)
    SetGlobalFlag(flag);
  else
    ClearGlobalFlag(flag);
}

void CmdIGblFlgMsk(const char* args) {
  int32_t flag = -1;
  Num(args, &flag);
  if (InReplay()) return;
  ClearGlobalFlag(flag);
}

void CmdIGblValGet(const char* args) {
  int32_t r = -1, v = 0, n = 0;
  Num(Num(Num(args, &r), &v), &n);
  if (InReplay() || r < 0) return;
  n = BoundedCount(n);
  for (int32_t i = 0; i < n; ++i) SetGlobalRegister(int64_t(r) + i, GetGlobalValue(static_cast<int>(int64_t(v) + i)));
}

void CmdIGblValSet(const char* args) {
  int32_t v = 0, r = 0, n = 0;
  Num(Num(Num(args, &v), &r), &n);
  if (InReplay()) return;
  n = BoundedCount(n);
  for (int32_t i = 0; i < n; ++i) {
    int64_t index = int64_t(v) + i;
    if (index < 0 || index >= kGlobalValueCount) continue;
    SetGlobalValue(static_cast<int>(index), GetGlobalRegister(int64_t(r) + i));
  }
}

void CmdISave(const char* args) {
  int32_t slot = -1;
  Num(args, &slot);
  if (InReplay()) return;
  // Negative numbers name no slot (they would reach the ring's bit or the
  // global save's name), so they save nothing.
  if (slot < 0) return;
  if (slot & 0x800000) {
    if (TheSaveRingHooks.store) TheSaveRingHooks.store(slot & 0xFFFF);
    return;
  }
  // The player must learn that the save did not happen; the old file stays.
  // A number past the slots names no file, so the message gives the number.
  if (!WriteSlotSave(slot)) {
    char name[260];
    if (IsSlotNumber(slot))
      BuildSaveFilePath(name, nullptr, slot, 0);
    else
      std::snprintf(name, sizeof name, "slot %d", static_cast<int>(slot));
    ScriptReportError(0, kReportData, "Save Error:[%s]\n", name);
  }
}
