// Stand-ins for what the game application calls in subsystems that are not
// linked in yet.  Each group is deleted when its subsystem lands.
#include "battle/battle.h"
#include "files/files.h"
#include "shell/app/subsystems.h"

// ---- Replaced by the graphics core ----------------------------------------------
int FrameDrawnLatch = 0;
void ResetSurfaceSlots() {}
void ReleaseSurfaceSlots() {}
void SaveAllSurfaceSlotPixels() {}
void RestoreAllSurfaceSlotPixels() {}
int ProbeTextureCreation() { return 1; }
void BuildRenderList() {}
void SortRenderList() {}
int CountRenderPass(int) { return 0; }
void DrawRenderPass(int) {}
void ClearCellChangedFlags() {}
void StartRasterOps() {}
void UpdateChips() {}
void CreateCursorSystem() {}
void DeleteCursorSystem() {}
void CursorUpdatePass(int) {}
void CursorUpdateCursor(int) {}
void CursorDrawEffects() {}
void CursorRestoreDevice() {}
void CursorCreateDeviceResources() {}
void CursorReleaseDeviceResources() {}
void CursorInvalidateDevice() {}
void DeleteGlyphTextRenderer() {}
void GlyphRestoreDeviceResources() {}
void GlyphCreateDrawResources() {}
void GlyphInvalidateDeviceResources() {}
void GlyphDeleteDeviceResources() {}
void SetDefaultCamera(int, int) {}

// ---- Replaced by the script engine -------------------------------------------------
// Without scripts there is no start script: the tick simply does nothing, so
// the window stays open until it is closed.
int32_t GlobalRegisters[kGlobalRegisterCount] = {};
namespace {
uint32_t g_flags[1024 / 32];
int32_t g_values[1280];
}  // namespace
void InitScriptSystem() {
  if (!SlgSystemInstance) SlgSystemInstance = new SlgSystem();
}
int LoadStartScript(const char*) { return 1; }
void ShutdownScriptSystem() {}
int RunScriptsFrame() { return 0; }
void FreeMarkedSpriteObjects() {}
uint32_t UpdatePopupMenus(int) { return 0; }
uint32_t OperatePopupMenus(int, int, int) { return 0; }
// Without the pop-up menus there is no menu 1 to confirm the close with: the
// request to open it quits at once, so the window can still be closed.
void QueuePopupEvent(uint32_t event) {
  if (event == 0x101) GlobalRegisters[QuitRequest] = 1;
}
int IsGlobalFlagSet(int flag) {
  if (flag < 0 || flag >= 1024) return 0;
  return (g_flags[flag >> 5] >> (flag & 31)) & 1;
}
void SetGlobalFlag(int flag) {
  if (flag >= 0 && flag < 1024) g_flags[flag >> 5] |= 1u << (flag & 31);
}
void ClearGlobalFlag(int flag) {
  if (flag >= 0 && flag < 1024) g_flags[flag >> 5] &= ~(1u << (flag & 31));
}
int GetGlobalValue(int index) { return index >= 0 && index < 1280 ? g_values[index] : 0; }
void SetGlobalValue(int index, int value) {
  if (index >= 0 && index < 1280) g_values[index] = value;
}
int LoadGlobalData() { return 0; }
void SetMessageStartSettings(int, int) {}
void SetAppInfoDefaults(const char*, const char*, const char*) {}
void SetMousePos(int, int) {}

// ---- Replaced by IME control (shell core) -----------------------------------------
int ImeChangedFlag = 0;
void ImeAttach(void*) {}
void ImeDetach() {}
void ResetImeWishes(int) {}
void SyncImeState() {}

// ---- Replaced by the file layer ----------------------------------------------------
int SetKeySeedMode(int mode) { return mode; }
int SetSaltSeedMode(int mode) { return mode; }
uint32_t MakeKeySeed(uint32_t value, const char*) { return value; }
uint32_t MakeSaltSeed(uint32_t value, const char*) { return value; }
int OpenStartupArchives() { return 0; }
void FreeAllArchives() {}
void SetReportErrorHooks(PauseHook, PostCloseHook, CaptionHook) {}
