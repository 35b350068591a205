// Start-up wiring of the pages into the snapshot, the save ring and the
// input layer.
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/save/snapshot.h"
#include "shell/core/core.h"

void InstallPages() {
  SnapshotBlockHooks[SnapBlockHistory] = {CaptureHistoryBlock, ValidateHistoryBlock, nullptr, RestoreHistoryBlock};
  SnapshotBlockHooks[SnapBlockMusic] = {CaptureMusicBlock, nullptr, ReleaseMusicBlock, RestoreMusicBlock};
  TheSnapshotServices.locatePageText = [](int32_t page) { return LocatePageText(page, nullptr); };
  TheSnapshotServices.pageAttribute = [](int32_t page) { return static_cast<uint32_t>(PageAttributeOf(page)); };
  InstallQuickSaveRing();
  InputHooks.updateSkipFlags = [](uint32_t flag, int set) { UpdateSkipFlags(flag, set ? 1 : 2); };
}

void ResetPageState() {
  ClearPageIndex();
  ResetPageHistoryState();
  ResetMusicRecord();
  ResetQuickSaveRing();
  ResetHistoryWindow();
}
