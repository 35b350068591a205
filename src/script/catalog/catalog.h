// The file catalogue (files the scripts declare, known by a compact key) and
// the lists of surfaces and sprites whose state a page snapshot keeps.
#pragma once

#include <cstdint>

constexpr int kFileCatalogSize = 8192;

struct FileCatalogEntry {
  int32_t key;  // script id + 1; 0 = free
  char name[32];
  int32_t attributes[8];
  char strings[4][256];
};

extern FileCatalogEntry FileCatalog[kFileCatalogSize];
extern int32_t FileCatalogCount;

// Name of the first used entry with the key, or null.
const char* GetCatalogFileName(int32_t key);
// Key of the first used entry whose name begins with `fileName` without its
// extension and dot (case-insensitive), or 0.
int32_t FindCatalogKeyForFile(const char* fileName);
// Key of the first entry whose name has the extension BMP or FBX and whose
// name without folder, up to and including the dot, begins `recordedName`.
int32_t FindCatalogKeyForRecordedName(const char* recordedName);

// ---- Snapshot registration ---------------------------------------------------
constexpr int kSnapshotListSize = 64;

struct SurfaceImageRecord6 {
  int32_t a, b, flags, p0, p1, p2;
};

extern int32_t SnapshotSurfaceList[kSnapshotListSize];  // slot + 1, 0 = free
extern int32_t SnapshotSurfaceCount;
extern int32_t SnapshotSurfaceRecordCounts[kSnapshotListSize];
extern int32_t SnapshotSurfaceKeys[kSnapshotListSize][2];
extern SurfaceImageRecord6 SnapshotSurfaceRecords[kSnapshotListSize][2];
extern int32_t SnapshotSpriteList[kSnapshotListSize];  // cell id + 1, 0 = free
extern int32_t SnapshotSpriteCount;

// While slots are being rebuilt after a device re-creation nothing is recorded.
extern int SurfaceRecordingSuspended;

// What the surface loaders report about a slot; each affects every list entry
// that registers the slot.
void RecordSurfaceCreated(int32_t slot, int32_t width, int32_t height, uint32_t flags);
void RecordPictureLoaded(int32_t slot, const char* fileName, int32_t width, int32_t height, uint32_t flags);
void RecordPicturePasted(int32_t slot, const char* fileName, int32_t pictureWidth, int32_t pictureHeight, int32_t x,
                         int32_t y, uint32_t flags);
void RecordColourFilter(int32_t slot, int32_t level, int32_t mode, const uint8_t values[12]);
void RecordSurfaceFreed(int32_t slot);

void ResetFileCatalog();  // start-of-process state (tests)

// ---- Script commands -------------------------------------------------------------
void CmdIFileSet(const char* args);
void CmdIFileNum(const char* args);
void CmdIFileVal(const char* args);
void CmdIFileStr(const char* args);
void CmdIFileReset(const char* args);
void CmdISurfSet(const char* args);
void CmdISurfReset(const char* args);
void CmdIChrSet(const char* args);
void CmdIChrReset(const char* args);
