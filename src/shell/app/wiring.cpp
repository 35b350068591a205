// The hooks between the subsystems, installed once at start-up by the
// composition root: what the lower layers call upward.
#include <sys/resource.h>

#include "battle/battle.h"
#include "calendar/calendar.h"
#include "graphics/cursor/cursor.h"
#include "graphics/d3deffects/balloon.h"
#include "graphics/d3deffects/d3deffects.h"
#include "graphics/d3dops/d3dops.h"
#include "graphics/placement/placement.h"
#include "movie/movie.h"
#include "platform/window/window.h"
#include "raster/effects/effects.h"
#include "script/chip/chip.h"
#include "script/datatable/datatable.h"
#include "script/display/display.h"
#include "script/freedb/freedb.h"
#include "script/gui/gui.h"
#include "script/menu/menu.h"
#include "script/message/message.h"
#include "script/page/page.h"
#include "script/popup/popup.h"
#include "script/save/snapshot.h"
#include "script/surface/surface.h"
#include "script/system/system.h"
#include "script/table/table.h"
#include "script/textwin/textwin.h"
#include "script/thumb/thumb.h"
#include "shell/app/app.h"
#include "shell/app/outside_calls.h"
#include "core/core.h"
#include "sound/sound.h"

void CreateGlyphTextRenderer();  // glyph_wiring.cpp
void WireCursorSystem();         // cursor_wiring.cpp
void RunGlyphCharEffects();

namespace {

void CreateScriptSubsystems() {
  CreateGlyphTextRenderer();
  if (!SlgSystemInstance) SlgSystemInstance = new SlgSystem();
}
bool BattleFieldView(TextWindowFieldView* out) {
  if (!SlgSystemInstance) return false;
  const SlgSystem& s = *SlgSystemInstance;
  *out = {s.view.targetX, s.view.targetY, s.view.targetZ, s.iso.tileWidth, s.iso.tileHeight, s.iso.originX, s.iso.originY};
  return true;
}
void UpdateBattleScene() {
  if (SlgSystemInstance) SlgSystemInstance->UpdateScene(1);
}
// A long picture load or copy inside one step takes its time off the frame
// clock, so the loop runs no catch-up steps for it.
void CorrectFrameClock(double seconds) {
  if (TheAppFrame) TheAppFrame->FrameAccumulator -= seconds;
}
int IsAppFullscreen() { return TheAppFrame && !TheAppFrame->windowed_; }
void AppViewportSize(int* width, int* height) {
  *width = TheApp.ViewportSize[0] > 0 ? TheApp.ViewportSize[0] : kGameScreenWidth;
  *height = TheApp.ViewportSize[1] > 0 ? TheApp.ViewportSize[1] : kGameScreenHeight;
}
// The raised priority needs rights a player rarely has: asked for, never required.
void SetFrameTiming(float step, float singleStep, float cap, int high) {
  if (TheAppFrame) {
    TheAppFrame->UpdateRates[0] = step;
    TheAppFrame->UpdateRates[1] = singleStep;
    TheAppFrame->UpdateRates[2] = cap;
  }
  setpriority(PRIO_PROCESS, 0, high ? -10 : 0);
}
int32_t InputMouseX() { return MousePosition.x; }
int32_t InputMouseY() { return MousePosition.y; }
uint32_t InputButtonsHeld() { return ButtonsHeld; }
// The movie poll refreshes the cursor after draining the channels' events.
void RefreshCursorForMovies() { CursorUpdateCursor(1); }

// The caption of the window and of the error boxes.
void SetWindowCaption(const char* caption) {
  CopyCString(WindowCaption, sizeof WindowCaption, caption);
  window::SetCaption(WindowCaption);
}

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
  InstallBattleFieldEffects();
  // GUI windows: the tick's update, KeyReset's fresh input copy and the battle's panel calls.
  TheScriptTickHooks.updateGuiWindows = UpdateGuiWindows;
  RetakeGuiInputHook = RetakeGuiInputCopy;
  GuiCommandHook = RunGuiCommandFromParams;
  // The battle panels read the GUI's input copy and the portrait placements
  // of FreeDb table 29 (four ints an element).
  slg::GuiInputCopyHook = [](slg::GuiInputView* v) {
    const GuiInputState& c = GuiInputCopy;
    *v = {c.keyHeld, c.mousePos.x, c.mousePos.y, c.buttonsHeld, c.buttonsPressed, c.buttonsRepeatA};
  };
  slg::GetFreeDbElementHook = [](int32_t table, const int32_t* index) -> const int32_t* {
    FreeDbHeader h;
    if (!ReadFreeDbHeader(table, &h) || h.dimensions != 1 || h.elementSize < 16) return nullptr;
    return reinterpret_cast<const int32_t*>(GetFreeDbElement(table, index, 1));
  };
  TheScriptTickHooks.runCharEffects = RunGlyphCharEffects;
  TextWindowFieldViewSource = BattleFieldView;
  FrameClockCorrectionHook = CorrectFrameClock;
  InputHooks.updatePopupMenus = UpdatePopupMenus;
  InputHooks.isFullscreen = IsAppFullscreen;
  InputHooks.viewportSize = AppViewportSize;
  InputHooks.wheelAccumulator = &TheApp.wheelAccumulator_;
  InstallCellPlacement();
  InstallSpriteQuadOps();
  InstallDirect3DEffectOps();
  NumberCellQuadOp = DrawSpriteQuad;
  // Pages, history and the quick-save ring (the skip and auto keys drive their flags); the auto
  // mode times pages by the measured frame rate; thumbnails and the caption of the app info.
  InstallPages();
  InputHooks.getMessageKeyState = [](MessageKeyState* out) {
    out->vmFlags = static_cast<uint32_t>(VmFlags);
    out->msgKeyFlags = MsgKeyFlags;
    out->register280 = GlobalRegisters[280];
    out->cursorHideSetting = static_cast<uint32_t>(CursorHideSetting);
    out->msgHidden = MsgHidden;
    for (int i = 0; i < 6; ++i) out->msgKeyMasks[i] = MsgKeyMasks[i];
    return true;
  };
  PageFrameRateSource = [] { return TheAppFrame ? TheAppFrame->frameRate_ : 0.0f; };
  InstallThumbnails();
  PopupHooks.captureSaveThumbnail = [] { CaptureSaveThumbnail(); };
  SystemHooks.setQuickSaveSetting = [](int32_t v) { QuickSaveSetting = v; };
  AppCaptionChanged = SetWindowCaption;
  // Pop-up menus (the exit voice is the application's), choice menu and cursor snapshot blocks.
  PopupHooks.setExitVoice = [](int32_t v) { ExitVoiceSetting = v; };
  InstallChoiceMenuSnapshot();
  InstallCursorSnapshot();
  SystemHooks.gameTitle = [] { return static_cast<const char*>(WindowCaption); };
  SystemHooks.isFullscreen = IsAppFullscreen;
  SystemHooks.toggleFullscreen = [] {
    if (TheAppFrame) TheAppFrame->ToggleFullscreen(-1);
  };
  SystemHooks.setFullscreenSetting = [](int on) { FullscreenSetting = on; };
  SystemHooks.setFrameTiming = SetFrameTiming;
  // Particle chips: their sprites and their snapshot block.
  InstallChips();
  // Event calendar: the snapshot's lists and map markers.
  InstallCalendarSnapshot();
  // The cursor system and the cursor commands.
  WireCursorSystem();
  // Sound: the snapshot's music block, the key wait on voices, SndInit's neighbours.
  SnapshotBlockHooks[SnapBlockMusic] = {CaptureMusicBlock, ValidateMusicBlock, ReleaseMusicBlock, RestoreMusicBlock};
  VoiceKeyWaitAllowedHook = [] { return (KeyWaitVoiceFlags >> (CurrentPageRead ? 1 : 0)) & 1; };
  TheSnapshotServices.replayRecordedSound = ReplayRecordedSound;
  TheSoundRestartHooks = {[]() -> void* { return MainWindow; }, ExitMovieSystem, InitMovieSystem, GameTitle,
                          SetWindowCaption};
  // Movies: their cursor refresh and the master volumes they play at; the
  // back-log window's voices on the key-wait voice channels.
  MovieCursorRefreshHook = RefreshCursorForMovies;
  MovieMasterVolumeHook = GetMasterVolume;
  // A closed movie gives the focus back to the game's window.
  MovieWindowActiveHook = [] { return window::HasFocus() ? 1 : 0; };
  MovieRaiseWindowHook = window::Raise;
  KeyWaitVoiceChannelOf = [](int32_t index) { return index >= 0 && index < 4 ? KeyWaitVoiceChannels[index] : -1; };
  // The spectrum commands write their polylines into data tables.
  SpectrumLineTableHook = [](int32_t table, uint32_t* byteSize) -> void* {
    DataTable* t = GetDataTable(table);
    if (!t || !t->data || t->size <= 0) return nullptr;
    *byteSize = static_cast<uint32_t>(t->size);
    return t->data;
  };
  // The battle keeps its roster extracts and formation list in the page snapshot.
  SnapshotBlockHooks[SnapBlockBattle] = {CaptureBattleSnapshotBlock, nullptr, ReleaseBattleForSnapshot,
                                         RestoreBattleSnapshotBlock};
  // The software raster effects and what they read of the script engine.
  InstallRasterEffects();
  InstallDataTableHooks();
  // The balloon of the Direct3D pass reads its shapes from a data table.
  EffectTableHook = [](int32_t table) {
    const DataTable* t = GetDataTable(table);
    return t && t->data ? EffectTableView{t->size, t->data} : EffectTableView{0, nullptr};
  };
  TextSmoothingOffHook = []() -> int32_t { return SmoothingOff; };
  // The message window's hide state and cursor-hide setting decide the cursor too;
  // the key-wait icon kind and the face's smoothing come from the running page.
  MessageCursorVisibilityHook = UpdateCursorVisibility;
  CurrentPageAttributeSource = [] {
    return CurrentPage < 0 ? 0 : PageAttributeOf(CurrentPage & 0x0FFFFFFF) | GlobalPageMode;
  };
}
