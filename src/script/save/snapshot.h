// The page snapshot: the restorable state of the game at the start of a page,
// in its saved layout of 53517 little-endian words.  Capture writes it from
// the engine's tables; restore checks the whole snapshot first and only then
// rebuilds the state.  Blocks whose owners live in other families reach them
// through hooks; an empty hook captures zeros, accepts and restores nothing.
#pragma once

#include <cstdint>
#include <string>

#include "script/save/save.h"

// Word offsets of the blocks.
enum SnapshotWord : uint32_t {
  SnapMusic = 0,                 // 7: catalogue key, kind, channel, loop start/end, volumes
  SnapSurfaceList = 7,           // 64: slot + 1
  SnapSurfaceCounts = 71,        // 64
  SnapSurfaceKeys = 135,         // 64 × 2
  SnapSurfaceRecords = 263,      // 64 × 2 × 6
  SnapSpriteList = 1031,         // 64: cell + 1
  SnapSprites = 1095,            // 64 × (62 sprite words + 20 effect words)
  SnapChip = 6343,               // 102
  SnapHistory = 6445,            // 12000
  SnapHistoryChoices = 18445,    // 3000
  SnapHistoryCount = 21445,
  SnapPageTextOffset = 21446,
  SnapPageHistoryTag = 21447,
  SnapCurrentPage = 21448,
  SnapTextWindows = 21449,       // 4384
  SnapMessageCells = 25833,      // 64
  SnapMessageHide = 25897,       // 5
  SnapSpeakerLayouts = 25902,    // 12
  SnapMenu = 25914,              // 133
  SnapCursorName = 26047,        // 8
  SnapCursorMode = 26055,
  SnapCursorForceVisible = 26056,
  SnapMessageWord = 26057,
  SnapCallStacks = 26058,        // 51 × 32 × 9
  SnapCallDepths = 40746,        // 51
  SnapRegisters = 40797,         // 4050
  SnapUnits = 44847,             // 17 × 23
  SnapFormation = 45238,         // 32
  SnapEvtIndex = 45270,          // 80
  SnapEvtCounts = 45350,         // 5
  SnapEvtOccupancy = 45355,      // 320
  SnapEvtSteps = 45675,          // 80
  SnapMarkers = 45755,           // 704
  SnapMarkerCount = 46459,
  SnapThumbnailSource = 46460,
  SnapThumbnail = 46461,         // 7056
  SnapEnd = 53517,
};
static_assert(SnapEnd == kPageSnapshotWords);
constexpr uint32_t kSnapSpriteWords = 62;
constexpr uint32_t kSnapSpriteEntryWords = kSnapSpriteWords + 20;
constexpr uint32_t kSnapFrameWords = 9;

// Blocks kept by other families.
enum SnapshotBlock {
  SnapBlockMusic,       // words 0..6; release = StopBgm, restore plays it again
  SnapBlockChip,        // words 6343..6444; release frees every chip
  SnapBlockHistory,     // words 6445..21448 (history, page text offset, tag, current page)
  SnapBlockTextWindows, // 21449..25832
  SnapBlockMessage,     // 25833..25913 and 26057
  SnapBlockMenu,        // 25914..26046
  SnapBlockCursor,      // 26047..26056
  SnapBlockBattle,      // 44847..45269; release ends an active battle
  SnapBlockCalendar,    // 45270..46459
  SnapBlockThumbnail,   // 46460..53516
  kSnapshotBlockCount,
};

struct SnapshotBlockHook {
  void (*capture)(uint32_t* snapshot);         // writes the block's words
  bool (*validate)(const uint32_t* snapshot);  // false rejects the whole load
  void (*release)();                           // drops the current state before a restore
  void (*restore)(const uint32_t* snapshot);   // applies the block
};
extern SnapshotBlockHook SnapshotBlockHooks[kSnapshotBlockCount];

// What a restore needs of the surface loaders and of the pages.
struct SnapshotServices {
  bool (*loadSurface)(int32_t slot, const char* file, uint32_t flags);
  bool (*loadSurfaceAdd)(int32_t slot, int32_t x, int32_t y, const char* file, uint32_t flags);
  void (*colourFilter)(int32_t slot, int32_t level, int32_t mode, const uint8_t values[12]);
  void (*clearRecordedNames)(int32_t slot);
  void (*recordName)(int32_t slot, int32_t index, const char* name);
  const char* (*recordedName)(int32_t slot, int32_t index);
  // Text position of a page's IPageStart in the current script, or null; and
  // the page's attribute word.  Without them the page re-enters at the saved
  // offset of its IPageStart line.
  const char* (*locatePageText)(int32_t page);
  uint32_t (*pageAttribute)(int32_t page);
  // Plays the looping sound recorded in the registers again.
  void (*replayRecordedSound)();
  // Copies a snapshot's thumbnail into the preview picture (ILoadReg).
  void (*previewThumbnail)(const uint32_t* snapshot);
};
extern SnapshotServices TheSnapshotServices;

// Offset of the page's IPageStart line in its script text, kept for the
// snapshot (the page commands set it).
extern int32_t PageTextOffset;
// Script and label of ILoadCall (empty: none).
extern char PendingLoadScript[256];
extern char PendingLoadLabel[256];

// Captures the current state into CurrentPageSnapshot.  attr = the page's
// attribute with the global page mode; attr & 0x10001 keeps all but the
// history, attr & 0x10000 keeps the history too.
void CapturePageSnapshot(uint32_t attr);
// Checks every field that the restore uses as an index, a count or a name.
bool ValidatePageSnapshot(const uint32_t* snapshot);

// What a load of a save would do, asked before anything changes.
enum SaveVerdict {
  SaveLoads,          // it loads
  SaveMissing,        // no such save (a file that is not there, a ring entry out of range)
  SaveDamaged,        // the file fails its checks (size, scrambler, checksum, magic)
  SaveIncompatible,   // the file is whole but its contents fail the restore's checks
  SaveScriptMissing,  // a script it would run again is not in the game any more
};
// The snapshot's checks and whether each script it starts can be found; the
// name of a missing one goes to *missingScript when given.
SaveVerdict CheckSnapshotLoads(const uint32_t* snapshot, std::string* missingScript);
// Reads slot `slot` (or ring entry slot & 0xFFFF with bit 0x800000) and
// checks it as a load would.  *time receives a slot file's stored time; on
// SaveLoads *snapshot (when given) points at the snapshot read, valid until
// the next call.
SaveVerdict CheckSaveLoads(int32_t slot, SaveTime* time, const uint32_t** snapshot, std::string* missingScript);
// Rebuilds the state; 0 (and nothing changed) when the snapshot fails its
// checks, 0 after a partial rebuild when the re-entry script cannot load, 1.
int RestoreSnapshot(const uint32_t* snapshot);
// Carries out the load queued in ForcedJumpTriggers.
int ExecutePendingLoad();

void CmdILoad(const char* args);
void CmdILoadCall(const char* args);
void CmdILoadReg(const char* args);
