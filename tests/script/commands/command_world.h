// The engine as the command fuzzer drives it: the real application created
// headless in this process on a small generated game folder, whose start
// script prepares surfaces, cells with cell tables and effects, a text window,
// data tables, a FreeDB table, particle chips and choice-menu items; then one
// script line at a time through the executor, frames through the
// application's own update and render, and message text through the
// interpreter the driver runs.
#pragma once

#include <cstdint>
#include <string>

namespace cmdfuzz {

// Creates the game folder and the application and runs the start script to
// its idle loop.  False when the engine could not start.
bool StartWorld();
// Puts the prepared state back (registers, cells, surfaces, tables, the main
// context) so that every input starts from the same place.
void ResetWorld();
// ResetWorld, timed.
struct Cost;

// Runs one script line (command name and arguments) in the main context as
// the driver would; returns the thread CPU seconds and the wall seconds it took.
struct Cost {
  double cpu, wall;
};
Cost RunLine(const std::string& line);
Cost TimeReset();
// One update step and one rendered frame of the application.
Cost RunFrame();
// Runs message text (the part inside "{...}") through the interpreter one
// call at a time; *worst receives the dearest call.
Cost RunMessage(const std::string& text, Cost* worst);

// Cells, surfaces, tables and labels the prepared state holds, for the
// decoder to aim at.
extern const int32_t kPreparedCells[];
extern const int kPreparedCellCount;
extern const int32_t kPreparedSurfaces[];
extern const int kPreparedSurfaceCount;

}  // namespace cmdfuzz
