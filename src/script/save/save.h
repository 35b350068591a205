// Persistent data: the global save (settings, progress, read marks, choices)
// and the save-file names.  Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/host.h"

// ---- In-memory blocks of the global save -------------------------------------
constexpr int kGlobalFlagCount = 1024;
constexpr int kGlobalValueCount = 1280;
constexpr int kPageReadMarkCount = 32000;
constexpr int kGlobalChoiceEntries = 256;

struct GlobalChoiceEntry {
  uint32_t page;     // page number
  uint32_t choices;  // bit set of the choice values ever taken on that page
};
static_assert(sizeof(GlobalChoiceEntry) == 8);

extern uint32_t PageReadMarks[kPageReadMarkCount / 32];
extern uint32_t GlobalFlags[kGlobalFlagCount / 32];
extern int32_t GlobalValues[kGlobalValueCount];
extern GlobalChoiceEntry GlobalChoiceTable[kGlobalChoiceEntries];
// While 0, SaveGlobalData writes nothing.
extern int GlobalSaveEnabled;

// The calendar time of a save as the save files store it (16 bytes).
using SaveTime = host::SystemTime16;
// Last known time of each save slot (slot & 0xFF); wMonth 0 = empty or invalid.
extern SaveTime SlotSaveTimes[256];
SaveTime CurrentLocalSaveTime();

// ---- Save-file names ----------------------------------------------------------
struct SaveFileNameRecord {
  char folder[260];
  char baseName[260];
  char extension[4];
  uint8_t magic[8];
};
// 0 global save, 1 slot saves, 2 quick-save ring file.
extern SaveFileNameRecord SaveFileNameSettings[3];
void ResetSaveFileNameSettings();
// Replaces record `kind` (0..2); other kinds do nothing.  The names must be
// relative names below the game folder (the folder may have several
// components, the base name and extension none); a name that could leave the
// game folder makes the call do nothing and return 0.
int SetSaveFileNames(int kind, const char* folder, const char* baseName, const char* extension,
                     const char* magic);

// kind -1 = global save, 0..0xFFFF = slot, above = quick-save ring file.
// The path is relative to the game folder (CP932, '\\' separators).  With
// createFolders the folders of the path are made.  Returns 1.
int BuildSaveFilePath(char* outPath, uint8_t* outMagic, int kind, int createFolders);

// Reads a save file (a path BuildSaveFilePath made) from disk below the game
// folder.  False when it is missing or unreadable.
bool ReadSaveFile(const char* path, std::vector<uint8_t>* out);
// Deletes such a file; false when it is missing or cannot be removed.
bool DeleteSaveFile(const char* path);

// ---- Accessors ------------------------------------------------------------------
// Numbers outside 0..1023 (flags), 0..1279 (values), 0..31999 (pages) read as 0
// and are never written.
int IsGlobalFlagSet(int flag);
void SetGlobalFlag(int flag);
void ClearGlobalFlag(int flag);
int GetGlobalValue(int index);
void SetGlobalValue(int index, int value);
int IsPageRead(int page);
void MarkPageRead(int page);

// A change through the accessors marks the global save for writing; the file
// is written at most once per update step, by FlushGlobalSave (the step's end
// and the shutdown call it).  Returns 1 when a file was written.
int FlushGlobalSave();
// Marks the global save changed (for the choice table's writers).
void NoteGlobalSaveChanged();
// Writes the file now: 0 when saving is off or a step fails, 1 when written.
int SaveGlobalData();
// 1 when the file was read and valid and the four blocks were replaced, 0
// otherwise (nothing changed).  A file that exists but fails its checks is
// moved aside whole (its name with ".bad", or ".bad2" ... when that is taken)
// and the player is told once, so saving goes on normally with the blocks as
// they are.
int LoadGlobalData();
// The checks of a global save file's bytes; when they pass, the four blocks
// are replaced and 1 is returned, else nothing changes.
int AcceptGlobalSave(const uint8_t* data, size_t size, const uint8_t magic[8]);
// 1 while a rejected file could not be moved aside: loading the global data
// again then does not turn saving on, so the defaults never overwrite a file
// that could still be recovered; an explicit save does.
extern int GlobalSaveRejected;
// ILoadGbl and ISaveGbl without their script parsing.
void LoadGlobalDataAndEnable();
void SaveGlobalDataAndEnable();

// ---- Slot saves ----------------------------------------------------------------
constexpr uint32_t kPageSnapshotWords = 53517;
constexpr uint32_t kSlotSaveFileSize = 214100;
// The state captured at the start of the current page, in its saved layout.
extern uint32_t CurrentPageSnapshot[kPageSnapshotWords];
// 0 until a page start captured it: a save before that would hold nothing
// that a load could restore, so it is refused.
extern int CurrentPageSnapshotValid;
bool IsSlotNumber(int slot);
// Writes the current snapshot into the slot's file (0..0xFFFF).  1 when the
// file was written; on failure the old file stays.
int WriteSlotSave(int slot);
// Reads and checks a slot file (size, scrambler, checksum, magic).  On success
// gives its time (with the day of the week of SlotSaveTimes) and snapshot
// (either may be null) and returns 1; else 0 and nothing is written.
int ReadSlotSave(int slot, SaveTime* outTime, uint32_t* outSnapshot);
// The same; *found tells a file that is not there from one that failed.
int ReadSlotSave(int slot, SaveTime* outTime, uint32_t* outSnapshot, bool* found);
// The checks of a slot file's bytes as read (which it may change); on
// success the stored time goes into *time (its day of the week untouched)
// and the snapshot into outSnapshot, either may be null.
int DecodeSlotSave(std::vector<uint8_t>& file, const uint8_t magic[8], SaveTime* time, uint32_t* outSnapshot);

// The quick-save ring keeps its own entries; until it is in the engine these
// hooks are empty and ring requests do nothing.
struct SaveRingHooks {
  // Stores the current snapshot as ring entry n (ISave with bit 0x800000).
  void (*store)(int n);
  // Time of ring entry n counted from the newest; false when out of range.
  bool (*entryTime)(int n, SaveTime* out);
  // Snapshot of ring entry n counted from the newest, or null.
  const uint32_t* (*snapshotOf)(int n);
  // After entry n was loaded (the ring's position moves behind it).
  void (*loaded)(int n);
  // After a slot file was loaded the ring is emptied.
  void (*empty)();
};
extern SaveRingHooks TheSaveRingHooks;

// ---- Script commands ------------------------------------------------------------
void CmdIFNameSet(const char* args);
void CmdIFileChk(const char* args);
void CmdISaveGbl(const char* args);
void CmdILoadGbl(const char* args);
void CmdIGblFlgGet(const char* args);
void CmdIGblFlgSet(const char* args);
void CmdIGblFlgMsk(const char* args);
void CmdIGblValGet(const char* args);
void CmdIGblValSet(const char* args);
void CmdISave(const char* args);

// Start-of-process state (tests): blocks zero, saving off, names as at start.
void ResetGlobalSaveState();

// The global save: the scrambled header (time, magic), the four blocks stored
// plain, then a checksum word over the blocks.  Files of the earlier layout,
// without the checksum, are still read.
constexpr uint32_t kGlobalSaveFileSize = 11328;
constexpr uint32_t kGlobalSaveFileSizeWithoutChecksum = 11324;

// The wrapping sum of `words` little-endian 32-bit words: the checksum of the
// save files.
uint32_t SaveWordSum(const uint8_t* bytes, size_t words);
