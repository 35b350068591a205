#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "fakes.h"
#include "files/files.h"
#include "movie/movie.h"
#include "shell/app/app.h"
#include "shell/app/subsystems.h"
#include "sound/sound.h"

namespace fakes {
std::vector<std::string> CallLog;
std::vector<uint32_t> PopupEvents;
int RunScriptsFrameResult = 0;
uint32_t PopupMenuStatus = 0;
uint32_t UpdatePopupResult = 0;
int SysVoicePlaying = 0;
int ProbeTextureResult = 1;
int MovieSupportResult = 1;
int SoftwarePassCells = 0;
int LoadStartScriptResult = 1;
int SetMouseX = -1, SetMouseY = -1;
uint32_t DrawColour = 0;
uint32_t Flags[32];
int32_t Values[1280];

void Reset() {
  CallLog.clear();
  PopupEvents.clear();
  RunScriptsFrameResult = 0;
  PopupMenuStatus = 0;
  UpdatePopupResult = 0;
  SysVoicePlaying = 0;
  ProbeTextureResult = 1;
  MovieSupportResult = 1;
  SoftwarePassCells = 0;
  LoadStartScriptResult = 1;
  SetMouseX = SetMouseY = -1;
  DrawColour = 0;
  std::memset(Flags, 0, sizeof Flags);
  std::memset(Values, 0, sizeof Values);
  std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
}

std::vector<std::string> LogWithout(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& c : CallLog)
    if (std::find(names.begin(), names.end(), c) == names.end()) out.push_back(c);
  return out;
}

int IndexOf(const std::string& name) {
  auto it = std::find(CallLog.begin(), CallLog.end(), name);
  return it == CallLog.end() ? -1 : static_cast<int>(it - CallLog.begin());
}
}  // namespace fakes

using fakes::CallLog;
#define LOG(name) CallLog.push_back(name)

// ---- graphics ----
int FrameDrawnLatch = 0;
void ResetSurfaceSlots() { LOG("ResetSurfaceSlots"); }
void ReleaseSurfaceSlots() { LOG("ReleaseSurfaceSlots"); }
void SaveAllSurfaceSlotPixels() { LOG("SaveAllSurfaceSlotPixels"); }
void RestoreAllSurfaceSlotPixels() { LOG("RestoreAllSurfaceSlotPixels"); }
int ProbeTextureCreation() {
  LOG("ProbeTextureCreation");
  return fakes::ProbeTextureResult;
}
void BuildRenderList() { LOG("BuildRenderList"); }
void SortRenderList() { LOG("SortRenderList"); }
int CountRenderPass(int pass) { return pass == 0 ? fakes::SoftwarePassCells : 0; }
void DrawRenderPass(int pass) {
  LOG(pass == 0 ? "DrawRenderPass0" : "DrawRenderPass1");
  // The software pass draws into the frame that is not shown.
  if (pass == 0) {
    GameApp* app = static_cast<GameApp*>(TheAppFrame);
    FrameSurface& f = app->softwareFrames_[app->FrameSurfaceIndex ^ 1];
    for (size_t i = 0; i + 4 <= f.pixels.size(); i += 4) std::memcpy(&f.pixels[i], &fakes::DrawColour, 4);
  }
}
void ClearCellChangedFlags() { LOG("ClearCellChangedFlags"); }
void StartRasterOps() { LOG("StartRasterOps"); }
void UpdateChips() { LOG("UpdateChips"); }
void CreateCursorSystem() { LOG("CreateCursorSystem"); }
void DeleteCursorSystem() {}
void CursorUpdatePass(int pass) { LOG(pass == 1 ? "CursorUpdatePass1" : "CursorUpdatePass2"); }
void CursorUpdateCursor(int) { LOG("CursorUpdateCursor"); }
void CursorDrawEffects() { LOG("CursorDrawEffects"); }
void CursorRestoreDevice() { LOG("CursorRestoreDevice"); }
void CursorCreateDeviceResources() { LOG("CursorCreateDeviceResources"); }
void CursorReleaseDeviceResources() { LOG("CursorReleaseDeviceResources"); }
void CursorInvalidateDevice() { LOG("CursorInvalidateDevice"); }
void DeleteGlyphTextRenderer() {}
void GlyphRestoreDeviceResources() { LOG("GlyphRestoreDeviceResources"); }
void GlyphCreateDrawResources() { LOG("GlyphCreateDrawResources"); }
void GlyphInvalidateDeviceResources() { LOG("GlyphInvalidateDeviceResources"); }
void GlyphDeleteDeviceResources() { LOG("GlyphDeleteDeviceResources"); }
void SetDefaultCamera(int, int) { LOG("SetDefaultCamera"); }

// ---- script ----
int32_t GlobalRegisters[kGlobalRegisterCount] = {};
void InitScriptSystem() { LOG("InitScriptSystem"); }
int LoadStartScript(const char* name) {
  LOG(std::string("LoadStartScript ") + name);
  return fakes::LoadStartScriptResult;
}
void ShutdownScriptSystem() { LOG("ShutdownScriptSystem"); }
int RunScriptsFrame() {
  LOG("RunScriptsFrame");
  return fakes::RunScriptsFrameResult;
}
void FreeMarkedSpriteObjects() { LOG("FreeMarkedSpriteObjects"); }
uint32_t UpdatePopupMenus(int) {
  LOG("UpdatePopupMenus");
  return fakes::UpdatePopupResult;
}
uint32_t OperatePopupMenus(int, int, int) { return fakes::PopupMenuStatus; }
void QueuePopupEvent(uint32_t e) { fakes::PopupEvents.push_back(e); }
int IsGlobalFlagSet(int f) { return f >= 0 && f < 1024 ? (fakes::Flags[f >> 5] >> (f & 31)) & 1 : 0; }
void SetGlobalFlag(int f) {
  LOG("SetGlobalFlag " + std::to_string(f));
  if (f >= 0 && f < 1024) fakes::Flags[f >> 5] |= 1u << (f & 31);
}
void ClearGlobalFlag(int f) {
  LOG("ClearGlobalFlag " + std::to_string(f));
  if (f >= 0 && f < 1024) fakes::Flags[f >> 5] &= ~(1u << (f & 31));
}
int GetGlobalValue(int i) { return i >= 0 && i < 1280 ? fakes::Values[i] : 0; }
void SetGlobalValue(int i, int v) {
  if (i >= 0 && i < 1280) fakes::Values[i] = v;
}
int LoadGlobalData() {
  LOG("LoadGlobalData");
  return 0;
}
void SetMessageStartSettings(int, int) {}
void SetAppInfoDefaults(const char*, const char*, const char*) { LOG("SetAppInfoDefaults"); }
void ResetInputState(int, int, int, int) { LOG("ResetInputState"); }
void SetMousePos(int x, int y) {
  LOG("SetMousePos");
  fakes::SetMouseX = x;
  fakes::SetMouseY = y;
}

// ---- input, IME ----
void SetInputDeviceUse(int, int, int) {}
int InitInput(void*) {
  LOG("InitInput");
  return 1;
}
void FlushAsyncKeyStates() { LOG("FlushAsyncKeyStates"); }
void UpdateInput() { LOG("UpdateInput"); }
void AcquireInputDevices(int a) { LOG("AcquireInputDevices " + std::to_string(a)); }
void ReleaseInput() { LOG("ReleaseInput"); }
int ImeChangedFlag = 0;
void ImeAttach(void*) { LOG("ImeAttach"); }
void ImeDetach() { LOG("ImeDetach"); }
void ResetImeWishes(int) {}
void SyncImeState() { LOG("SyncImeState"); }

// ---- files ----
int SetKeySeedMode(int m) {
  LOG("SetKeySeedMode");
  return m;
}
int SetSaltSeedMode(int m) {
  LOG("SetSaltSeedMode");
  return m;
}
uint32_t MakeKeySeed(uint32_t v, const char*) { return v; }
uint32_t MakeSaltSeed(uint32_t v, const char*) { return v; }
int OpenStartupArchives() {
  LOG("OpenStartupArchives");
  return 0;
}
void FreeAllArchives() { LOG("FreeAllArchives"); }
void SetReportErrorHooks(PauseHook, PostCloseHook, CaptionHook) {}

// ---- sound ----
int SoundFormatLevels[3];
BgmStateRecord BgmState;
VoiceCharacter VoiceCharacterTable[kVoiceCharacterCount];
int32_t VoiceInitSettings[4];
int DSLcreate(void*, uint32_t) {
  LOG("DSLcreate");
  return 1;
}
void DSLrelease() { LOG("DSLrelease"); }
void InitStreamAudio() { LOG("InitStreamAudio"); }
void ShutdownStreamAudio() { LOG("ShutdownStreamAudio"); }
int LoadSoundFile(const char* name, int channel) {
  LOG(std::string("LoadSoundFile ") + name + " " + std::to_string(channel));
  return 1;
}
int PlaySysVoice(int channel, int character, int entry) {
  LOG("PlaySysVoice " + std::to_string(channel) + " " + std::to_string(character) + " " + std::to_string(entry));
  return 1;
}
int IsSysVoicePlaying(int) { return fakes::SysVoicePlaying; }

// ---- movie ----
int MovieClosingFlag = 0;
void InitMovieSystem() { LOG("InitMovieSystem"); }
void ExitMovieSystem() { LOG("ExitMovieSystem"); }
int TestMovieSupport() {
  LOG("TestMovieSupport");
  return fakes::MovieSupportResult;
}
void CloseMovie(int c) { LOG("CloseMovie " + std::to_string(c)); }
void CloseAllMovies() { LOG("CloseAllMovies"); }
int MovieDeviceHook() { return 1; }
void SuspendMovies() { LOG("SuspendMovies"); }
void ResumeMovies() { LOG("ResumeMovies"); }
int PollMovies() { return 0; }
void SetMovieRenderHook(MovieRenderHook) {}
int RenderFrameLocked() { return 1; }

// ---- battle ----
SlgSystem* SlgSystemInstance = nullptr;
SlgSystem::SlgSystem() = default;
void SlgSystem::FinalCleanup() {}
int SlgSystem::RestoreDeviceObjects(void*) { return 0; }
int SlgSystem::DeleteDeviceObjects() { return 0; }
int SlgSystem::InvalidateDeviceObjects() { return 0; }
int SlgSystem::ReplayCommandQueue() {
  LOG("ReplayCommandQueue");
  return 0;
}
