// The calls of the game application into subsystems that are not built yet;
// interim_subsystems.cpp holds their do-nothing stand-ins, each group deleted
// when its subsystem lands.
#pragma once

#include <cstdint>

// ---- Graphics core, still to come: cursor, glyphs, camera, chips ----------------------
// The glyph renderer (created by the script system's start-up).
void DeleteGlyphTextRenderer();
void GlyphRestoreDeviceResources();
void GlyphCreateDrawResources();
void GlyphInvalidateDeviceResources();
void GlyphDeleteDeviceResources();
// The default projection and view for a back buffer of this size.
void SetDefaultCamera(int backBufferWidth, int backBufferHeight);

// ---- Script engine, still to come: message layer, app info -----------
constexpr int kRegDisplaySwitched = 33;   // register: the user switched the display mode
// The message layer's start values: no smoothing (value 9 is 0) and its copy
// of value 8.
void SetMessageStartSettings(int value8, int value9);
// The application info strings' start values (title, version 1.00, notices).
void SetAppInfoDefaults(const char* title, const char* copyright, const char* webAddress);

