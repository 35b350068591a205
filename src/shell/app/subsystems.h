// What the game application calls in the graphics core, the script engine,
// input and IME before those are linked in.  Each group names the subsystem
// that replaces it; interim_subsystems.cpp holds the do-nothing stand-ins,
// which are deleted group by group as the real libraries land.
#pragma once

#include <cstdint>

// ---- Graphics core: surface slots, renderer, cursor, glyphs, camera, chips ----
void ResetSurfaceSlots();
void ReleaseSurfaceSlots();
// Every slot that has a record keeps a memory copy of its pixels before the
// device goes / gets its pixels back after it was created again.
void SaveAllSurfaceSlotPixels();
void RestoreAllSurfaceSlotPixels();
// 1 when a texture can be made in the work format.
int ProbeTextureCreation();
void BuildRenderList();
void SortRenderList();
int CountRenderPass(int pass);       // 0 software pass, 1 device pass
void DrawRenderPass(int pass);
void ClearCellChangedFlags();
extern int FrameDrawnLatch;
void StartRasterOps();
void UpdateChips();
// The cursor system (constructed with (-1, none, none)).
void CreateCursorSystem();
void DeleteCursorSystem();
void CursorUpdatePass(int pass);     // 1 first, 2 second pass of the step
void CursorUpdateCursor(int mode);
void CursorDrawEffects();
void CursorRestoreDevice();
void CursorCreateDeviceResources();
void CursorReleaseDeviceResources();
void CursorInvalidateDevice();
// The glyph renderer (created by the script system's start-up).
void DeleteGlyphTextRenderer();
void GlyphRestoreDeviceResources();
void GlyphCreateDrawResources();
void GlyphInvalidateDeviceResources();
void GlyphDeleteDeviceResources();
// The default projection and view for a back buffer of this size.
void SetDefaultCamera(int backBufferWidth, int backBufferHeight);

// ---- Script engine: system, registers, global save, menus, message layer ----
void InitScriptSystem();
int LoadStartScript(const char* name);
void ShutdownScriptSystem();
// Non-zero when the tick failed (the program closes).
int RunScriptsFrame();
void FreeMarkedSpriteObjects();
// Bit 0 of the result: a pausing pop-up menu holds the input.
uint32_t UpdatePopupMenus(int handleInput);
uint32_t OperatePopupMenus(int operation, int menu, int value);
void QueuePopupEvent(uint32_t event);
constexpr int kGlobalRegisterCount = 4050;
extern int32_t GlobalRegisters[kGlobalRegisterCount];
constexpr int QuitRequest = 10;           // register: a quit was asked for
constexpr int kRegDisplaySwitched = 33;   // register: the user switched the display mode
int IsGlobalFlagSet(int flag);
void SetGlobalFlag(int flag);
void ClearGlobalFlag(int flag);
int GetGlobalValue(int index);
void SetGlobalValue(int index, int value);
int LoadGlobalData();
// The message layer's start values: no smoothing (value 9 is 0) and its copy
// of value 8.
void SetMessageStartSettings(int value8, int value9);
// The application info strings' start values (title, version 1.00, notices).
void SetAppInfoDefaults(const char* title, const char* copyright, const char* webAddress);
// Clears the button masks: current, raw, previous, previous raw.
void ResetInputState(int current, int raw, int previous, int previousRaw);
// Moves the pointer to a game position.
void SetMousePos(int x, int y);

// ---- Input (shell core) ---------------------------------------------------------
void SetInputDeviceUse(int keyboard, int mouse, int joystick);
int InitInput(void* window);
// Reads every key once so that "pressed since last asked" starts clear.
void FlushAsyncKeyStates();
void UpdateInput();
void AcquireInputDevices(int active);
void ReleaseInput();

// ---- IME control (shell core) ---------------------------------------------------
void ImeAttach(void* window);
void ImeDetach();
// Wishes all 0, conversion and sentence modes 0, composition limit.
void ResetImeWishes(int compositionLimit);
void SyncImeState();
extern int ImeChangedFlag;
