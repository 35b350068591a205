// The global save file: a 28-byte scrambled header (time and magic) followed
// by the read marks, flags, values and choice table stored plain, and a
// checksum word over those four blocks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/files.h"
#include "platform/host/host.h"
#include "script/save/save.h"
#include "script/save/save_stamp.h"
#include "script/vm/vm.h"

uint32_t PageReadMarks[kPageReadMarkCount / 32];
uint32_t GlobalFlags[kGlobalFlagCount / 32];
int32_t GlobalValues[kGlobalValueCount];
GlobalChoiceEntry GlobalChoiceTable[kGlobalChoiceEntries];
int GlobalSaveEnabled = 0;
int GlobalSaveRejected = 0;
SaveTime SlotSaveTimes[256];

namespace {

constexpr uint32_t kHeaderPlain = 20;
constexpr uint32_t kHeaderStored = 28;
constexpr uint32_t kReadMarksAt = 28;
constexpr uint32_t kFlagsAt = kReadMarksAt + sizeof(PageReadMarks);
constexpr uint32_t kValuesAt = kFlagsAt + sizeof(GlobalFlags);
constexpr uint32_t kChoicesAt = kValuesAt + sizeof(GlobalValues);
constexpr uint32_t kChecksumAt = kChoicesAt + sizeof(GlobalChoiceTable);
constexpr uint32_t kBlockWords = (kChecksumAt - kReadMarksAt) / 4;
static_assert(kFlagsAt == 4028 && kValuesAt == 4156 && kChoicesAt == 9276);
static_assert(kChecksumAt == kGlobalSaveFileSizeWithoutChecksum && kChecksumAt + 4 == kGlobalSaveFileSize);

int g_dirty = 0;
int g_playerToldOfDamage = 0;

}  // namespace

SaveTime CurrentLocalSaveTime() { return host::SystemTime16Local(); }

void NoteGlobalSaveChanged() {
  if (GlobalSaveEnabled) g_dirty = 1;
}

int IsGlobalFlagSet(int flag) {
  if (flag < 0 || flag >= kGlobalFlagCount) return 0;
  return (GlobalFlags[flag >> 5] >> (flag & 31)) & 1u;
}

void SetGlobalFlag(int flag) {
  if (flag < 0 || flag >= kGlobalFlagCount || IsGlobalFlagSet(flag)) return;
  GlobalFlags[flag >> 5] |= 1u << (flag & 31);
  NoteGlobalSaveChanged();
}

void ClearGlobalFlag(int flag) {
  if (flag < 0 || flag >= kGlobalFlagCount || !IsGlobalFlagSet(flag)) return;
  GlobalFlags[flag >> 5] &= ~(1u << (flag & 31));
  NoteGlobalSaveChanged();
}

int GetGlobalValue(int index) {
  if (index < 0 || index >= kGlobalValueCount) return 0;
  return GlobalValues[index];
}

void SetGlobalValue(int index, int value) {
  if (index < 0 || index >= kGlobalValueCount || GlobalValues[index] == value) return;
  GlobalValues[index] = value;
  NoteGlobalSaveChanged();
}

int IsPageRead(int page) {
  if (page < 0 || page >= kPageReadMarkCount) return 0;
  return (PageReadMarks[page >> 5] >> (page & 31)) & 1u;
}

void MarkPageRead(int page) {
  if (page < 0 || page >= kPageReadMarkCount || IsPageRead(page)) return;
  PageReadMarks[page >> 5] |= 1u << (page & 31);
  NoteGlobalSaveChanged();
}

int SaveGlobalData() {
  if (!GlobalSaveEnabled) return 0;
  uint8_t* block = static_cast<uint8_t*>(AllocHeapBlock(kGlobalSaveFileSize));
  if (!block) return 0;
  char path[260];
  uint8_t magic[8];
  BuildSaveFilePath(path, magic, -1, 1);
  SaveTime t = CurrentLocalSaveTime();
  StoreSaveStamp(block, t);
  std::memcpy(block + 12, magic, 8);
  uint32_t size = kHeaderPlain;
  if (!ScrambleBuffer(block, &size, 0) || size != kHeaderStored) {
    FreeFile(block);
    return 0;
  }
  std::memcpy(block + kReadMarksAt, PageReadMarks, sizeof(PageReadMarks));
  std::memcpy(block + kFlagsAt, GlobalFlags, sizeof(GlobalFlags));
  std::memcpy(block + kValuesAt, GlobalValues, sizeof(GlobalValues));
  std::memcpy(block + kChoicesAt, GlobalChoiceTable, sizeof(GlobalChoiceTable));
  const uint32_t sum = SaveWordSum(block + kReadMarksAt, kBlockWords);
  for (int i = 0; i < 4; ++i) block[kChecksumAt + i] = static_cast<uint8_t>(sum >> (8 * i));
  int ok = WriteWholeFile(path, block, kGlobalSaveFileSize);
  FreeFile(block);
  if (ok) g_dirty = 0;
  // A failed write keeps the change pending, so the next step tries again.
  return ok ? 1 : 0;
}

int FlushGlobalSave() {
  if (!g_dirty || !GlobalSaveEnabled) return 0;
  return SaveGlobalData();
}

namespace {

uint32_t LoadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ValidGlobalSave(const uint8_t* data, size_t size, const uint8_t magic[8]) {
  if (!data || (size != kGlobalSaveFileSize && size != kGlobalSaveFileSizeWithoutChecksum)) return false;
  // The header is unscrambled in a copy, so a rejected file's bytes stay as
  // they were read.
  uint8_t header[kHeaderStored + 16] = {};
  std::memcpy(header, data, kHeaderStored);
  uint32_t headerSize = kHeaderStored;
  if (!UnscrambleBuffer(header, &headerSize) || headerSize != kHeaderPlain || std::memcmp(header + 12, magic, 8) != 0)
    return false;
  return size == kGlobalSaveFileSizeWithoutChecksum ||
         SaveWordSum(data + kReadMarksAt, kBlockWords) == LoadU32(data + kChecksumAt);
}

// Renames a rejected file to its name with ".bad" (".bad2" ... when taken),
// so nothing of it is lost when the next save writes the name anew.  The
// name it got, or "" when it could not be moved.
std::string MoveAside(const char* path) {
  std::string from;
  if (host::ResolveExisting(host::GameFolder(), path, &from) != host::ResolveResult::Found) return "";
  for (int n = 1; n <= 99; ++n) {
    std::string name = std::string(path) + ".bad" + (n > 1 ? std::to_string(n) : "");
    std::string to;
    if (host::ResolveExisting(host::GameFolder(), name, &to) == host::ResolveResult::Found) continue;  // an earlier one
    if (host::ResolveForWrite(host::GameFolder(), name, &to) != host::ResolveResult::Found) return "";
    bool moved = std::rename(from.c_str(), to.c_str()) == 0;
    host::ClearPathCache();
    return moved ? name : "";
  }
  return "";
}

}  // namespace

int AcceptGlobalSave(const uint8_t* data, size_t size, const uint8_t magic[8]) {
  if (!ValidGlobalSave(data, size, magic)) return 0;
  std::memcpy(PageReadMarks, data + kReadMarksAt, sizeof(PageReadMarks));
  std::memcpy(GlobalFlags, data + kFlagsAt, sizeof(GlobalFlags));
  std::memcpy(GlobalValues, data + kValuesAt, sizeof(GlobalValues));
  std::memcpy(GlobalChoiceTable, data + kChoicesAt, sizeof(GlobalChoiceTable));
  return 1;
}

int LoadGlobalData() {
  char path[260];
  uint8_t magic[8];
  BuildSaveFilePath(path, magic, -1, 0);
  // Saves are read from the folder they are written to, never from an archive
  // or the alternate folder, so what is read is what the next write replaces.
  std::vector<uint8_t> file;
  if (!ReadSaveFile(path, &file)) return 0;  // missing: nothing to protect
  if (AcceptGlobalSave(file.data(), file.size(), magic)) {
    GlobalSaveRejected = 0;
    return 1;
  }
  // Damaged: the file is kept under another name and progress is saved anew;
  // only when it cannot be moved does saving wait for an explicit save.
  const std::string kept = MoveAside(path);
  GlobalSaveRejected = kept.empty() ? 1 : 0;
  if (!g_playerToldOfDamage) {
    g_playerToldOfDamage = 1;
    std::string text = std::string("Save Data Error:[") + path + "]\nThe saved progress could not be read.\n";
    text += kept.empty() ? "It was left as it is; progress is not saved until the game is saved.\n"
                         : "It was kept as " + kept + "; progress is saved anew from now on.\n";
    ScriptReportError(0, kReportData, "%s", text.c_str());
  }
  return 0;
}

void LoadGlobalDataAndEnable() {
  LoadGlobalData();
  if (!GlobalSaveRejected) GlobalSaveEnabled = 1;
}

void SaveGlobalDataAndEnable() {
  // An explicit save: from here on the in-memory state is what counts, even
  // over a file that was rejected.
  SaveGlobalData();
  GlobalSaveEnabled = 1;
  GlobalSaveRejected = 0;
}

void ResetGlobalSaveState() {
  std::memset(PageReadMarks, 0, sizeof(PageReadMarks));
  std::memset(GlobalFlags, 0, sizeof(GlobalFlags));
  std::memset(GlobalValues, 0, sizeof(GlobalValues));
  std::memset(GlobalChoiceTable, 0, sizeof(GlobalChoiceTable));
  std::memset(SlotSaveTimes, 0, sizeof(SlotSaveTimes));
  std::memset(CurrentPageSnapshot, 0, sizeof(CurrentPageSnapshot));
  CurrentPageSnapshotValid = 0;
  GlobalSaveEnabled = 0;
  GlobalSaveRejected = 0;
  g_dirty = 0;
  g_playerToldOfDamage = 0;
  ResetSaveFileNameSettings();
}
