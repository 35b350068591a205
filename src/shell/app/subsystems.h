// What the game application calls in the other subsystems: through their own
// services headers, and the few calls declared in outside_calls.h and here.
#pragma once

#include <cstdint>

#include "graphics/chips/chips.h"
#include "graphics/cursor/cursor.h"
#include "graphics/graphics.h"
#include "script/save/save.h"
#include "script/popup/popup.h"
#include "shell/app/outside_calls.h"
#include "shell/app/results.h"
#include "core/core.h"

// ---- Script engine: what the application calls of its driver ------------------------
// (Declared here as the driver declares them: its header and the graphics
// core's cannot share one file yet.)
extern int32_t GlobalRegisters[4050];
constexpr int kQuitRequestRegister = 10;
extern int32_t ScriptsRunning;
void InitScriptSystem();
void ShutdownScriptSystem();
int LoadStartScript(const char* fileName);
int RunScriptsFrame();
void FreeMarkedSpriteObjects();

// ---- Display device: the Direct3D object ------------------------------------------
class DisplayQueries;
struct PresentParams;
namespace d3d {
class Device;
class Surface;
}  // namespace d3d
// Null when no display device can be had.
DisplayQueries* CreateDisplayQueries();
void ReleaseDisplayQueries(DisplayQueries* q);
// Creates the device; negative on failure.
HResult CreateDisplayDeviceObject(DisplayQueries* q, int adapter, int deviceType, uint32_t behaviorFlags,
                                  const PresentParams& pp, d3d::Device** out);

// ---- The hooks between the subsystems ------------------------------------------------
// Installs what the lower subsystems call upward (the script tick's battle and
// subsystem start-up, the command table, what input and scripts read of the
// application).  GameApp::Create calls it first.
void WireSubsystems();

