// The host module: what the engine needs of the operating system besides the
// window, the device, input, sound and fonts.  Process-wide: the single
// instance lock, the game folder, clocks, CP932 text at the boundary, the
// confined path resolver, atomic whole-file writes and message boxes.
//
// Everything here is plain functions; no engine header is included.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// ---------------------------------------------------------------------------
// Test-harness settings (ZORVELT_*), read once from the environment.  Only the
// platform layer reads them; the engine itself never looks at the environment.

enum class BackendKind { Sdl, Headless };

struct HarnessSettings {
  BackendKind backend = BackendKind::Sdl;
  bool backendForced = false;     // ZORVELT_BACKEND was given
  long long steps = -1;           // ZORVELT_STEPS, -1 = run until closed
  std::string inputTape;          // ZORVELT_INPUT
  std::string captureFolder;      // ZORVELT_CAPTURE
  std::vector<long long> captureSteps;  // ZORVELT_CAPTURE_STEPS as a list
  long long captureEvery = 0;     // ZORVELT_CAPTURE_STEPS=every:N
  std::string msgboxAnswer;       // ZORVELT_MSGBOX (ok, cancel, yes, no)
  std::string tracePath;          // ZORVELT_TRACE
  std::string gameFolder;         // ZORVELT_GAME
  std::string statsPath;          // ZORVELT_STATS: frames shown and their span, peak memory, threads
                                  // and mapped libraries, written at close
};

const HarnessSettings& Settings();
// Tests replace the settings wholesale; the next Settings() call sees them.
void OverrideSettings(const HarnessSettings& s);
// The backend actually in use; the window module switches it to Headless when
// no display can be opened.
BackendKind ActiveBackend();
void SetActiveBackend(BackendKind kind);
// True when the frame at update step `step` is to be captured.
bool IsCaptureStep(long long step);

// ---------------------------------------------------------------------------
// Process

// Takes the named single-instance lock for the life of the process.  Returns
// false when another process holds it (the caller then exits with status 0).
bool AcquireSingleInstance(const char* name);
void ReleaseSingleInstance();

// The game folder: ZORVELT_GAME when set, else the folder of the executable.
// Absolute, without a trailing '/'.
const std::string& GameFolder();
// Tests point the engine at a fixture folder.
void SetGameFolder(const std::string& folder);
// Folder of the running executable (absolute, no trailing '/').
std::string ExecutableFolder();

// ---------------------------------------------------------------------------
// Termination requests.  SIGTERM and SIGINT only set a flag (the handler does
// nothing else, so it is safe whatever the process was doing); the main loop
// turns it into a close and a long script turn yields on it, so the program
// ends in its normal shutdown order.  The flag stays set once raised.  A second
// signal, after the first was taken, ends the process at once.

void InstallTerminationHandler();
bool TerminationRequested();
// The same request from inside the process (tests), and taking it back.
void RequestTermination();
void ClearTerminationRequest();

// ---------------------------------------------------------------------------
// Clocks.  In virtual mode (the headless backend) time moves only when the
// loop advances it, so a run repeats bit for bit.

double NowSeconds();            // monotonic seconds since an arbitrary start
uint32_t TickMilliseconds();    // the millisecond counter (wraps)
void SleepSeconds(double seconds);  // precise; returns at once in virtual mode
bool IsVirtualClock();
void SetVirtualClock(bool on);
void AdvanceVirtualClock(double seconds);
// Called after every advance of the virtual clock with the new virtual time in
// nanoseconds (the headless audio mix follows the clock this way); null clears.
void SetVirtualClockListener(void (*listener)(long long virtualNs));
// One headless loop pass: the virtual clock advances 1/60 s.
constexpr double kVirtualPassSeconds = 1.0 / 60.0;

struct SystemTimeFields {
  int year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
// UTC calendar time; in virtual mode a fixed date plus the virtual time.
SystemTimeFields SystemTimeUtc();
// Local calendar time (the time zone of the process); in virtual mode the
// same as SystemTimeUtc so runs repeat anywhere.
SystemTimeFields SystemTimeLocal();
// A calendar time as eight 16-bit fields, the record schedule entries and
// save files keep (16 bytes, day of week 0 = Sunday).
struct SystemTime16 {
  uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
static_assert(sizeof(SystemTime16) == 16);
// SystemTimeLocal in that record.
SystemTime16 SystemTime16Local();

// ---------------------------------------------------------------------------
// Text.  Inside the engine text is CP932 bytes; these convert at the edges.
// Bytes that do not convert become '?'.

std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
// CP932 lead byte (0x81..0x9F, 0xE0..0xFC).
inline bool IsCp932Lead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// ---------------------------------------------------------------------------
// Paths.  A game path is CP932 text as scripts and archives write it, with
// '\\' or '/' separators.  It resolves only inside the root folder given:
// absolute paths, drive letters, UNC names, ':' and ".." that would leave the
// root are refused.  Each component is matched without regard to ASCII case
// against the names on disk (listings are cached per folder).

enum class ResolveResult { Found, Missing, Refused };

// Resolves an existing file or folder.  `out` receives the real path.
ResolveResult ResolveExisting(const std::string& root, std::string_view gamePath, std::string* out);
// Resolves a path to be written: the folders must exist, the last component
// keeps the existing file's spelling when one matches, else the given name.
ResolveResult ResolveForWrite(const std::string& root, std::string_view gamePath, std::string* out);
// Creates each missing folder of a game path below the root (confined like the
// resolver).  True when the whole folder path exists afterwards.
bool CreateFolders(const std::string& root, std::string_view gameFolderPath);
// Drops every cached folder listing (after the engine created or removed files
// behind the cache's back it is refreshed anyway, by folder modification time).
void ClearPathCache();

// Reads a whole disk file by real path.  False when it cannot be opened or read.
bool ReadWholeFile(const std::string& realPath, std::vector<uint8_t>* out);
// Writes a whole file atomically: a temporary file in the same folder, flushed,
// then renamed over the old one.  On failure the old file is untouched and
// `*errorCode` (optional) is 48 (create failed) or 49 (write failed).
bool WriteFileAtomic(const std::string& realPath, const void* data, size_t size, int* errorCode = nullptr);
// Test switch: the next atomic write fails after writing `bytes` bytes of its
// temporary file (-1 = off).
void FailNextWriteAfter(long long bytes);

// ---------------------------------------------------------------------------
// Message boxes.  `type` uses the usual box codes (0 OK, 1 OK/Cancel,
// 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No, 5 Retry/Cancel; 0x10 error,
// 0x20 question, 0x30 warning, 0x40 information icon).  Returns the button id.

enum MessageBoxButton : int {
  kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7
};

// Texts are CP932.  The headless form prints the box to standard error and
// answers from ZORVELT_MSGBOX (else the box's first button).
int ShowMessageBox(std::string_view textCp932, std::string_view captionCp932, unsigned type);

using MessageBoxHandler = int (*)(const std::string& textUtf8, const std::string& captionUtf8, unsigned type);
// The window module installs the real box when a display is open.
void SetMessageBoxHandler(MessageBoxHandler handler);
// The answer the headless box gives for `type`.
int HeadlessMessageBoxAnswer(unsigned type);

struct RecordedMessageBox {
  std::string textUtf8, captionUtf8;
  unsigned type;
  int answer;
};
// Every box shown so far (for tests).
const std::vector<RecordedMessageBox>& RecordedMessageBoxes();
void ClearRecordedMessageBoxes();

}  // namespace host
