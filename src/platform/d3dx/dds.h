// Inside the loader: the DDS reader (uncompressed mask formats, DXT1/3/5).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3dx/d3dx.h"

namespace d3dx {

bool IsDds(const uint8_t* data, size_t size);
// Header only: size and format.  False (with `*why`) for a broken header.
bool ReadDdsInfo(const uint8_t* data, size_t size, ImageInfo* info, const char** why);
// The first surface as 0xAARRGGBB pixels.
bool DecodeDds(const uint8_t* data, size_t size, DecodedImage* out, const char** why);

}  // namespace d3dx
