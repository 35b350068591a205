// Start-up wiring of the pages into the snapshot, the save ring and the
// input layer.
#include "script/page/page.h"
#include "script/page/page_internal.h"
#include "script/save/snapshot.h"
#include "script/vm/vm.h"
#include "core/core.h"

void InstallPages() {
  SnapshotBlockHooks[SnapBlockHistory] = {CaptureHistoryBlock, ValidateHistoryBlock, nullptr, RestoreHistoryBlock};
  // The music block belongs to the sound manager, which installs it.
  // A page is found again only in the script the index names for it; else
  // (no index, another script) the restore keeps the saved line offset.
  TheSnapshotServices.locatePageText = [](int32_t page) -> const char* {
    if (page < 0 || page >= kPageCount || PageIndexKeys[page] == 0 || CurrentScriptSlot < 0 ||
        CurrentScriptSlot >= kScriptSlotCount ||
        PageIndexKeys[page] != FindScriptCatalogKey(ScriptSlotTable[CurrentScriptSlot].baseName))
      return nullptr;
    return LocatePageText(page, nullptr);
  };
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
