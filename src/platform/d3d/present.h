// Inside the device: where Present delivers the back buffer.
#pragma once

#include <cstdint>

namespace d3d {

void HandOverFrame(const uint8_t* bgra, int width, int height, int pitchBytes);

}  // namespace d3d
