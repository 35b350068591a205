// Small services around the save data and the picture: the save and preview
// thumbnails (a surface shrunk into 112 x 84 pixels and drawn back), the
// colour filter over a surface rectangle, and the application strings and
// values the scripts read and change.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/graphics.h"

constexpr int kThumbnailWidth = 112;
constexpr int kThumbnailHeight = 84;
constexpr int kThumbnailBytes = kThumbnailWidth * kThumbnailHeight * 3;  // 28224

// Rows top to bottom, three bytes a pixel in the surface's own byte order
// (blue, green, red for 32-bit surfaces).
extern uint8_t SaveThumbnail[kThumbnailBytes];
extern uint8_t PreviewThumbnail[kThumbnailBytes];
// The surface every captured page start shrinks into the save thumbnail.
extern int32_t ThumbnailSourceSurface;

// Box filter of the screen-sized area (800 x 600 from the top-left corner)
// into w x h pixels of sx x sy samples each.  0 for unusable arguments, and
// for a missing surface (the buffer is then black).  Samples that fall
// outside a smaller surface count as black.
int ScaleSurfaceToRgb24(uint8_t* buffer, int32_t surface, int32_t w, int32_t h, int32_t sx, int32_t sy);
// Draws a 3-byte picture into the surface at (x, y), clipped to it.
int DrawRgb24ToSurface(int32_t surface, int32_t x, int32_t y, const uint8_t* buffer, int32_t w, int32_t h);
// The shown frame into the save thumbnail and the current snapshot; 0 before
// the first page start.
int CaptureSaveThumbnail();

// Three curves of {knee, y0, y1, y2} (blue, green, red for mode 0).
extern int32_t ColorFilterParams[12];
// Maps the colours of a rectangle (null: the whole surface) of `src` into
// `dst`.  1 when done, 0 when a slot is missing or not a 32-bit surface.
int ApplyColorFilter(int32_t dst, const RECT* dstRect, int32_t src, const RECT* srcRect, int32_t level,
                     int32_t mode, const int32_t params[12]);
// One curve at x (0..255).
int32_t ColorCurve(const int32_t curve[4], int32_t x);

// ---- Application info ---------------------------------------------------------
constexpr int kAppInfoStringSize = 256;
// The string of a code, or null when the code holds an int or nothing.
const char* GetAppInfoString(int32_t code);
// 1 with *out set for an int code, else 0.
int GetAppInfoValue(int32_t code, int32_t* out);
// 1 when the code holds a string (cut at 255 bytes, at a character
// boundary) or an int; 0 for a code that addresses nothing.
int SetAppInfoString(int32_t code, const char* text);
int SetAppInfoValue(int32_t code, int32_t value);
// The start values: title, version format, notices.
void SetAppInfoDefaults(const char* title, const char* copyright, const char* webAddress);
// Installed by the application: shows a new caption on the main window and
// on later error boxes (code 0).
extern void (*AppCaptionChanged)(const char* caption);

// Snapshot block (ThumbnailSourceSurface and the thumbnail) and the
// restore's colour filter and preview services.
void InstallThumbnails();
void ResetThumbnails();  // start-of-process state (tests)

void CmdScrSnap(const char* args);
void CmdColFilter(const char* args);
void CmdGetAppInfo(const char* args);
void CmdSetAppInfo(const char* args);
