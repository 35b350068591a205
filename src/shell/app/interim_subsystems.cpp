// Stand-ins for what the game application calls in subsystems that are not
// built yet.  Each group is deleted when its subsystem lands.
#include "script/vm/vm.h"
#include "shell/app/interim_seams.h"

// ---- Replaced by the graphics core's cursor, glyphs and chips -----------------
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

// ---- Replaced by the script engine's pop-up menus, message layer and app info ------
uint32_t UpdatePopupMenus(int) { return 0; }
uint32_t OperatePopupMenus(int, int, int) { return 0; }
// Without the pop-up menus there is no menu 1 to confirm the close with: the
// request to open it quits at once, so the window can still be closed.
void QueuePopupEvent(uint32_t event) {
  if (event == 0x101) GlobalRegisters[kQuitRequestRegister] = 1;
}
void SetMessageStartSettings(int, int) {}
void SetAppInfoDefaults(const char*, const char*, const char*) {}

