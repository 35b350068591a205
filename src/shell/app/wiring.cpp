// The hooks between the subsystems, installed once at start-up by the
// composition root: what the lower layers call upward.
#include "battle/battle.h"
#include "script/message/message.h"
#include "script/table/table.h"
#include "shell/app/app.h"
#include "shell/app/interim_seams.h"
#include "shell/core/core.h"

namespace {

void CreateScriptSubsystems() {
  if (!SlgSystemInstance) SlgSystemInstance = new SlgSystem();
}
void UpdateBattleScene() {
  if (SlgSystemInstance) SlgSystemInstance->UpdateScene(1);
}
int IsAppFullscreen() { return TheAppFrame && !TheAppFrame->windowed_; }
void AppViewportSize(int* width, int* height) {
  *width = TheApp.ViewportSize[0] > 0 ? TheApp.ViewportSize[0] : kGameScreenWidth;
  *height = TheApp.ViewportSize[1] > 0 ? TheApp.ViewportSize[1] : kGameScreenHeight;
}
int32_t InputMouseX() { return MousePosition.x; }
int32_t InputMouseY() { return MousePosition.y; }
uint32_t InputButtonsHeld() { return ButtonsHeld; }

}  // namespace

void WireSubsystems() {
  InstallScriptCommandTable();
  InstallMessageText();
  InstallDefaultScriptOutside();
  TheScriptOutside.mouseX = InputMouseX;
  TheScriptOutside.mouseY = InputMouseY;
  TheScriptOutside.buttonsHeld = InputButtonsHeld;
  TheScriptTickHooks.createScriptSubsystems = CreateScriptSubsystems;
  TheScriptTickHooks.updateBattleScene = UpdateBattleScene;
  InputHooks.updatePopupMenus = UpdatePopupMenus;
  InputHooks.isFullscreen = IsAppFullscreen;
  InputHooks.viewportSize = AppViewportSize;
  InputHooks.wheelAccumulator = &TheApp.wheelAccumulator_;
}
