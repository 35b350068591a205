// The headless backend: deterministic runs for tests and tools.  Presented
// frames are kept in memory and written out at the capture steps of
// ZORVELT_CAPTURE; the input tape of ZORVELT_INPUT is parsed here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace headless {

// The update step that has just run (the loop tells us, so a capture can be
// named after it).
void NoteStep(long long step);
long long CurrentStep();

// Keeps a copy of the presented frame; at a capture step also writes it as
// ZORVELT_CAPTURE/frame-STEP.png (RGB).
void PresentFrame(const uint8_t* bgra, int width, int height, int pitchBytes);

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;  // packed rows, 4 bytes a pixel
};
const Frame& LastFrame();
int PresentedFrameCount();

// Writes packed BGRA pixels as an RGB PNG.  False when the file cannot be written.
bool WritePng(const std::string& path, const uint8_t* bgra, int width, int height, int pitchBytes);

// ---- Input tape -------------------------------------------------------------
enum class TapeKind { KeyDown, KeyUp, Mouse, ButtonDown, ButtonUp, Wheel, Text, Compose, Close };
struct TapeEvent {
  long long step;  // applied before update step `step` runs
  TapeKind kind;
  int a = 0, b = 0;  // key code / button / wheel delta; mouse x, y; composition caret, selection
  std::string text;  // UTF-8 for Text and Compose (an empty composition ends it)
};
// Parses a tape; malformed lines are reported in `errors` (line numbers) and skipped.
std::vector<TapeEvent> ParseTape(const std::string& text, std::vector<int>* errorLines = nullptr);
// The tape of ZORVELT_INPUT, loaded on first use (empty without one).
const std::vector<TapeEvent>& Tape();

}  // namespace headless

namespace headless {

// The name of the single-instance lock.  Headless runs (the test harness) are
// kept apart per game folder, so test runs on several fixture folders do not
// take each other for a second copy; other runs use the name as given.
std::string InstanceLockName(const char* name);

}  // namespace headless
