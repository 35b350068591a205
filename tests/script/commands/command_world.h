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
#include <vector>

namespace cmdfuzz {

// Creates the game folder and the application and runs the start script to
// its idle loop.  False when the engine could not start.
bool StartWorld();
// Puts the prepared state back (registers, cells, surfaces, tables, the main
// context) so that every input starts from the same place.
void ResetWorld();

struct Cost {
  double cpu, wall;  // thread CPU seconds, wall seconds
};
// The most a script line (or one step of message text) may take: 50 ms of
// thread CPU time in an optimised build, sixteen times that under the
// sanitizers; a frame draws every prepared cell and may take four times that.
double LineBudget();
double FrameBudget();

// Writes and loads the input's script: command lines and message blocks
// ("{...}"), in order.  Run them by number, frames between them as wanted.
void LoadInput(const std::vector<std::string>& entries);
// Runs command line i in the main context, as the driver would.
Cost RunLine(size_t i);
// Runs message block i through the interpreter one call at a time; *worst
// receives the dearest call.
Cost RunMessage(size_t i, Cost* worst);
// One update step and one rendered frame of the application.
Cost RunFrame();
Cost TimeReset();

// Cells, surfaces, tables and labels the prepared state holds, for the
// decoder to aim at.
extern const int32_t kPreparedCells[];
extern const int kPreparedCellCount;
extern const int32_t kPreparedSurfaces[];
extern const int kPreparedSurfaceCount;

}  // namespace cmdfuzz
