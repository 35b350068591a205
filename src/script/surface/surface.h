// The surface commands: create, load, paste, size, erase, fill and copy the
// general surface slots 0..999, test for files, read a surface's size and
// flag word, and the per-surface record of the picture names put into it
// (which the page snapshot reads and writes back).
#pragma once

#include <cstdint>

constexpr int32_t kSurfaceNameSurfaces = 1000;
constexpr int32_t kSurfaceNameAreaBytes = 128;
constexpr int32_t kSurfaceNameStride = 16;

// Per surface 0..999 up to 8 names at 16-byte steps; a long name runs on
// into the next ones and is cut at the end of its surface's area.
extern char SurfaceFileNames[kSurfaceNameSurfaces][kSurfaceNameAreaBytes];
// Clears one surface's area (-1: every area); numbers outside 0..999 do nothing.
void ClearSurfaceFileNames(int32_t surface);
// Writes name k (0..7) of a surface: the file part of `name`, after the last
// '\\' or ':'.  The area's last byte always stays 0.
void RecordSurfaceFileName(int32_t surface, int32_t k, const char* name);
// Name k of a surface (it may run on into the names after it), or null.
const char* RecordedSurfaceFileName(int32_t surface, int32_t k);

// The create flags of SMake and LoadPic: 0, 1 and 2 become 0x21, anything
// else gets 0x20; then the bits of mask are removed.
uint32_t ApplyLoadFlagsRule(int32_t flags, int32_t mask);

// The main loop's frame accumulator is the application's: it installs this
// to have the time a load or copy took (seconds) taken off it.
using FrameClockCorrectionFn = void (*)(double seconds);
extern FrameClockCorrectionFn FrameClockCorrectionHook;

// Routes what the graphics core and the picture loaders report about slots
// into the snapshot registration lists.  Called once at start-up.
void InstallSurfaceRecording();

void CmdFileExist(const char* args);
void CmdShaderInfo(const char* args);
void CmdSInit(const char* args);
void CmdSChk(const char* args);
void CmdSMake(const char* args);
void CmdLoadPic(const char* args);
void CmdSSize(const char* args);
void CmdLoadPicAdd(const char* args);
void CmdSMode(const char* args);
void CmdSErase(const char* args);
void CmdSFillR(const char* args);
void CmdSCopy(const char* args);
void CmdSCopyR(const char* args);
