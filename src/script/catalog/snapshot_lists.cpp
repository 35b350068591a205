// Registration of surfaces and sprites for page snapshots, and the image
// records that say how to build a registered surface again.
#include <cstdio>
#include <cstring>

#include "script/catalog/catalog.h"
#include "script/vm/vm.h"

int32_t SnapshotSurfaceList[kSnapshotListSize];
int32_t SnapshotSurfaceCount = 0;
int32_t SnapshotSurfaceRecordCounts[kSnapshotListSize];
int32_t SnapshotSurfaceKeys[kSnapshotListSize][2];
SurfaceImageRecord6 SnapshotSurfaceRecords[kSnapshotListSize][2];
int32_t SnapshotSpriteList[kSnapshotListSize];
int32_t SnapshotSpriteCount = 0;
int SurfaceRecordingSuspended = 0;

namespace {

constexpr int32_t kNoColourKey = 0x00FFFFFF;

void ClearEntryRecords(int k) {
  SnapshotSurfaceRecordCounts[k] = 0;
  SnapshotSurfaceKeys[k][0] = 0;
  SnapshotSurfaceRecords[k][0] = SurfaceImageRecord6{0, 0, 0, kNoColourKey, 0, 0};
}

// Calls fn(k) for every list entry registering `slot`.
template <typename Fn>
void ForEachEntryOf(int32_t slot, Fn fn) {
  if (SurfaceRecordingSuspended) return;
  for (int k = 0; k < kSnapshotListSize; ++k)
    if (SnapshotSurfaceList[k] != 0 && int64_t{SnapshotSurfaceList[k]} == int64_t{slot} + 1) fn(k);
}

// Appends a record; a third one has no room and is dropped.
void Append(int k, int32_t key, const SurfaceImageRecord6& r) {
  int n = SnapshotSurfaceRecordCounts[k];
  if (n >= 2) return;
  SnapshotSurfaceKeys[k][n] = key;
  SnapshotSurfaceRecords[k][n] = r;
  SnapshotSurfaceRecordCounts[k] = n + 1;
}

const char* Num(const char* p, int32_t* v) { return CalcExpression(p, v); }

void Register(int32_t* list, int32_t* count, int32_t id) {
  for (int k = 0; k < kSnapshotListSize; ++k)
    if (list[k] == 0) {
      list[k] = id + 1;
      ++*count;
      return;
    }
}

}  // namespace

namespace {

// Every list entry of the slot starts again from an empty surface of the
// size: record 0, counted when `counted`.
void StartRecords(int32_t slot, int32_t width, int32_t height, uint32_t flags, bool counted) {
  ForEachEntryOf(slot, [&](int k) {
    SnapshotSurfaceRecordCounts[k] = counted ? 1 : 0;
    SnapshotSurfaceKeys[k][0] = 0;
    SnapshotSurfaceRecords[k][0] =
        SurfaceImageRecord6{width & 0xFFFF, height & 0xFFFF, static_cast<int32_t>(flags), kNoColourKey, 0, 0};
  });
}

// A registered slot took a picture the catalogue does not list, so a load
// cannot build it again: the trace says so, for the author.
void NoteUncatalogued(int32_t slot, const char* fileName) {
  bool registered = false;
  ForEachEntryOf(slot, [&](int) { registered = true; });
  if (!registered || !ScriptTraceOpen()) return;
  char text[400];
  std::snprintf(text, sizeof text,
                "surface %d: \"%s\" has no catalogue entry (IFileSet takes the name with its folder), so a load "
                "does not rebuild it",
                static_cast<int>(slot), fileName ? fileName : "");
  TraceAuthorNote(text);
}

}  // namespace

// The created surface is a record a restore replays, so it counts: a picture
// pasted on it afterwards goes behind it instead of over it.
void RecordSurfaceCreated(int32_t slot, int32_t width, int32_t height, uint32_t flags) {
  StartRecords(slot, width, height, flags, true);
}

void RecordPictureLoaded(int32_t slot, const char* fileName, int32_t width, int32_t height, uint32_t flags) {
  // The picture itself takes record 0.
  StartRecords(slot, width, height, flags, false);
  int32_t key = FindCatalogKeyForFile(fileName);
  if (key == 0) {
    // Not catalogued: nothing a restore could load again.
    ForEachEntryOf(slot, [&](int k) { SnapshotSurfaceRecords[k][0] = SurfaceImageRecord6{}; });
    NoteUncatalogued(slot, fileName);
    return;
  }
  ForEachEntryOf(slot, [&](int k) {
    Append(k, key, SurfaceImageRecord6{width & 0xFFFF, height & 0xFFFF, static_cast<int32_t>(flags), kNoColourKey, 0, 0});
  });
}

void RecordPicturePasted(int32_t slot, const char* fileName, int32_t pictureWidth, int32_t pictureHeight, int32_t x,
                         int32_t y, uint32_t flags) {
  int32_t key = FindCatalogKeyForFile(fileName);
  if (key == 0) NoteUncatalogued(slot, fileName);
  ForEachEntryOf(slot, [&](int k) {
    if (key == 0) {
      int n = SnapshotSurfaceRecordCounts[k];
      if (n < 2) {
        SnapshotSurfaceKeys[k][n] = 0;
        SnapshotSurfaceRecords[k][n] = SurfaceImageRecord6{};
      }
      return;
    }
    Append(k, key,
           SurfaceImageRecord6{static_cast<int32_t>(static_cast<uint32_t>(pictureWidth) << 16 | (x & 0xFFFF)),
                               static_cast<int32_t>(static_cast<uint32_t>(pictureHeight) << 16 | (y & 0xFFFF)),
                               static_cast<int32_t>(flags), kNoColourKey, 0, 0});
  });
}

void RecordColourFilter(int32_t slot, int32_t level, int32_t mode, const uint8_t values[12]) {
  int32_t p[3];
  for (int w = 0; w < 3; ++w)
    p[w] = static_cast<int32_t>(uint32_t(values[4 * w]) | uint32_t(values[4 * w + 1]) << 8 |
                                uint32_t(values[4 * w + 2]) << 16 | uint32_t(values[4 * w + 3]) << 24);
  ForEachEntryOf(slot, [&](int k) {
    Append(k, -1, SurfaceImageRecord6{0, 0, (mode & 0xFF) << 8 | (level & 0xFF), p[0], p[1], p[2]});
  });
}

void RecordSurfaceFreed(int32_t slot) { ForEachEntryOf(slot, ClearEntryRecords); }

// Only numbers that name a surface or a cell are registered: a snapshot can
// rebuild nothing else, and the list keeps number + 1.
void CmdISurfSet(const char* args) {
  int32_t slot = -1;
  Num(args, &slot);
  if (InReplay() || slot < 0 || slot >= SurfaceSlotCount) return;
  Register(SnapshotSurfaceList, &SnapshotSurfaceCount, slot);
}

void CmdISurfReset(const char* args) {
  int32_t slot = -1;
  Num(args, &slot);
  if (InReplay()) return;
  for (int k = 0; k < kSnapshotListSize; ++k) {
    if (SnapshotSurfaceList[k] == 0 || (slot != -1 && int64_t{SnapshotSurfaceList[k]} != int64_t{slot} + 1)) continue;
    SnapshotSurfaceList[k] = 0;
    --SnapshotSurfaceCount;
    ClearEntryRecords(k);
  }
}

void CmdIChrSet(const char* args) {
  int32_t cell = -1;
  Num(args, &cell);
  if (InReplay() || cell < 0 || cell >= kMainContextId) return;
  Register(SnapshotSpriteList, &SnapshotSpriteCount, cell);
}

void CmdIChrReset(const char* args) {
  int32_t cell = -1;
  Num(args, &cell);
  if (InReplay()) return;
  for (int k = 0; k < kSnapshotListSize; ++k) {
    if (SnapshotSpriteList[k] == 0 || (cell != -1 && int64_t{SnapshotSpriteList[k]} != int64_t{cell} + 1)) continue;
    SnapshotSpriteList[k] = 0;
    --SnapshotSpriteCount;
  }
}
