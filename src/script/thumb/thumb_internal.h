// What the files of the thumbnail folder share among themselves.
#pragma once

#include <cstdint>

// 1001 (the screen) means the shown software frame when there is one.
int32_t ShownFrameOr(int32_t surface);
