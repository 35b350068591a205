/*
 * Replaces the graphics, script, input, sound, movie and battle layers with stubs, so the
 * application shell can be tested by the calls it makes. Many stubs append their name, some with
 * arguments, to CallLog, and a test reads the order of events from it. Results that steer the
 * shell come from variables in the fakes namespace, which a test sets after Reset and before it
 * runs the shell. Stubs that do not log either do nothing, return a fixed value or keep their
 * effect in a fakes variable.
 */
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "fake_display.h"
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
// Above zero, RunSoftwarePass reports a drawn frame; at zero or below it reports that nothing was
// drawn.
int SoftwarePassCells = 0;
int LoadStartScriptResult = 1;
// -1 means that SetMouseCursorPos has not been called since Reset.
int SetMouseX = -1, SetMouseY = -1;
uint32_t DrawColour = 0;
// The surfaces are borrowed: clearing or erasing a slot drops the pointer and releases nothing.
std::map<int, d3d::Surface*> Slots;
// One bit per flag, 32 words of 32 bits, which gives the range 0..1023 that the flag functions
// check.
uint32_t Flags[32];
int32_t Values[1280];

// Puts the fakes variables, the script registers and the display back to their defaults. Globals
// such as FrameSurfaceIndex, FrameDrawnLatch and SlgSystemInstance are not touched, so their
// values carry over from one test to the next.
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
  Slots.clear();
  std::memset(Flags, 0, sizeof Flags);
  std::memset(Values, 0, sizeof Values);
  std::memset(GlobalRegisters, 0, sizeof GlobalRegisters);
  // Static, because Display keeps pointing at it after Reset returns. Assigning a fresh
  // FakeDisplay clears its state while the address stays the same.
  static FakeDisplay display;
  display = FakeDisplay{};
  display.adapters = {FakeDisplay::StandardAdapter()};
  Display = &display;
  NoDisplay = false;
}

// Returns a copy in call order without the named entries; CallLog itself is unchanged. Names must
// match whole entries, arguments included: "CloseMovie" does not remove "CloseMovie 2".
std::vector<std::string> LogWithout(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& c : CallLog)
    if (std::find(names.begin(), names.end(), c) == names.end()) out.push_back(c);
  return out;
}

// Gives the position of the first matching entry, or -1 if there is none. When two positions are
// compared to prove an order, check for -1 first, since a missing call would seem to come before
// everything else.
int IndexOf(const std::string& name) {
  auto it = std::find(CallLog.begin(), CallLog.end(), name);
  return it == CallLog.end() ? -1 : static_cast<int>(it - CallLog.begin());
}
}  // namespace fakes

using fakes::CallLog;
// Takes a string literal or a built std::string, and relies on the using-declaration above to find
// CallLog.
#define LOG(name) CallLog.push_back(name)

// ---- graphics ----
d3d::Device* GraphicsDevice = nullptr;
uint32_t BackBufferFormat = 0;
int32_t FrameSurfaceIndex = 0;
int32_t FrameDrawnLatch = 0;
int32_t FullRedrawFlag = 0;
int32_t ResetSurfaceSlots() {
  LOG("ResetSurfaceSlots");
  return 1;
}
int32_t ReleaseSurfaceSlots() {
  LOG("ReleaseSurfaceSlots");
  return 1;
}
void SaveAllSurfaceSlotPixels() { LOG("SaveAllSurfaceSlotPixels"); }
void RestoreAllSurfaceSlotPixels() { LOG("RestoreAllSurfaceSlotPixels"); }
// A null surface is still stored, though the result is false. The slot then exists, so a later
// FreeSurfaceSlot for that number returns true.
bool RegisterSurfaceSlot(int32_t number, d3d::Surface* surface) {
  fakes::Slots[number] = surface;
  return surface != nullptr;
}
bool FreeSurfaceSlot(int32_t number) { return fakes::Slots.erase(number) > 0; }
bool ProbeTextureCreation() {
  LOG("ProbeTextureCreation");
  return fakes::ProbeTextureResult != 0;
}
void BuildRenderList() { LOG("BuildRenderList"); }
void SortRenderList() { LOG("SortRenderList"); }
bool RunSoftwarePass() {
  LOG("RunSoftwarePass");
  if (fakes::SoftwarePassCells <= 0) return false;
  // Switches between surfaces 0 and 1 and raises the latch, so the shell sees the state changes of
  // a drawn frame and not just the return value.
  FrameSurfaceIndex ^= 1;
  FrameDrawnLatch = 1;
  return true;
}
bool PresentWorkFrame() {
  LOG("PresentWorkFrame");
  return true;
}
int32_t DrawRenderPass(int32_t pass) {
  // Any pass other than 0 is logged as pass 1.
  LOG(pass == 0 ? "DrawRenderPass0" : "DrawRenderPass1");
  return 1;
}
void ClearCellChangedFlags() { LOG("ClearCellChangedFlags"); }
int32_t StartRasterOps() {
  LOG("StartRasterOps");
  return 1;
}
int32_t UpdateChips() {
  LOG("UpdateChips");
  return 0;
}
void CreateCursorSystem() { LOG("CreateCursorSystem"); }
void DeleteCursorSystem() {}
// Any pass other than 1 is logged as pass 2.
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
int32_t GlobalRegisters[4050] = {};
int32_t ScriptsRunning = 0;
int FlushGlobalSave() { return 0; }
void WireSubsystems() {}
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
// Not logged: a test controls it through PopupMenuStatus alone.
uint32_t OperatePopupMenus(int, int, int) { return fakes::PopupMenuStatus; }
// Events go to their own list, in order and with duplicates kept, and leave no entry in CallLog.
void QueuePopupEvent(uint32_t e) { fakes::PopupEvents.push_back(e); }
// Flag 37, for example, is bit 5 of word 1. A number outside 0..1023 reads as 0.
int IsGlobalFlagSet(int f) { return f >= 0 && f < 1024 ? (fakes::Flags[f >> 5] >> (f & 31)) & 1 : 0; }
// The call is logged before the range check, so an out-of-range flag shows in the log but changes
// no bit.
void SetGlobalFlag(int f) {
  LOG("SetGlobalFlag " + std::to_string(f));
  if (f >= 0 && f < 1024) fakes::Flags[f >> 5] |= 1u << (f & 31);
}
void ClearGlobalFlag(int f) {
  LOG("ClearGlobalFlag " + std::to_string(f));
  if (f >= 0 && f < 1024) fakes::Flags[f >> 5] &= ~(1u << (f & 31));
}
int GetGlobalValue(int i) { return i >= 0 && i < 1280 ? fakes::Values[i] : 0; }
// Writes outside 0..1279 are dropped, and no write is logged; tests look at Values instead.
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
void SetMouseCursorPos(int x, int y) {
  // The entry is "SetMousePos", not the function's name, so searches of the log must use that
  // text.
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
void DropHeldAndBufferedKeys() { LOG("DropHeldAndBufferedKeys"); }
void UpdateInput() { LOG("UpdateInput"); }
void AcquireInputDevices(int a) { LOG("AcquireInputDevices " + std::to_string(a)); }
void ReleaseInput() { LOG("ReleaseInput"); }
int ImeChangedFlag = 0;
void ImeAttach(void*) { LOG("ImeAttach"); }
void ImeDetach() { LOG("ImeDetach"); }
void ResetImeWishes(int) {}
int SyncImeState() {
  LOG("SyncImeState");
  return 1;
}
// Handles (with result 7) the IME character message only.
int FilterImeMessage(void*, uint32_t message, uint64_t, int64_t*, int64_t* result) {
  // The number is logged in decimal: message 0x0286 appears as "FilterImeMessage 646".
  LOG("FilterImeMessage " + std::to_string(message));
  // Other messages are logged too, but return 0 and leave *result as the caller set it.
  if (message != 0x0286) return 0;
  *result = 7;
  return 1;
}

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
  // Name and channel are joined by spaces, as in "LoadSoundFile click 3", and tests must search
  // for that exact text.
  LOG(std::string("LoadSoundFile ") + name + " " + std::to_string(channel));
  return 1;
}
int PlaySysVoice(int channel, int character, int entry) {
  LOG("PlaySysVoice " + std::to_string(channel) + " " + std::to_string(character) + " " + std::to_string(entry));
  return 1;
}
// The same answer holds for every channel.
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
