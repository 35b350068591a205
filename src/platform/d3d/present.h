// Inside the device: where Present delivers the back buffer.
#pragma once

#include <cstdint>

namespace d3d {

void HandOverFrame(const uint8_t* bgra, int width, int height, int pitchBytes);

// Holds a Present back until the display's next refresh is due: at most one
// frame a refresh (or every 2, 3, 4 refreshes for those intervals).
void WaitForRefresh(uint32_t interval);

}  // namespace d3d
