// The register text store shared by RegSetStr, RegSetNum and RegPrintf.
#pragma once

#include <cstdint>
#include <string>

// Fills the area (reg, count) with the text, cut to 4 * count - 1 bytes and
// never through a double-byte character; the rest of the area becomes 0.  The
// part of the area outside the register file is left out.
void StoreTextInArea(int32_t reg, int32_t count, const std::string& text);
// The string held from register n, bounded by the register file.
std::string RegisterString(int64_t n);
