// Inside the input module: what the state needs of the system backend.
#pragma once

namespace input {

// Forgets every device state; `focus` is the window's focus to start with.
void ResetState(bool focus);
// The system pointer in game coordinates (the last known position when the
// backend cannot ask the system).
void QuerySystemPointer(int* x, int* y);
void WarpSystemPointer(int x, int y);

}  // namespace input
