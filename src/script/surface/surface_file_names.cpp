// The names of the pictures put into each general surface.
#include <cstring>

#include "files/files.h"
#include "script/surface/surface.h"

char SurfaceFileNames[kSurfaceNameSurfaces][kSurfaceNameAreaBytes];

void ClearSurfaceFileNames(int32_t surface) {
  if (surface == -1) {
    std::memset(SurfaceFileNames, 0, sizeof SurfaceFileNames);
    return;
  }
  if (surface < 0 || surface >= kSurfaceNameSurfaces) return;
  std::memset(SurfaceFileNames[surface], 0, kSurfaceNameAreaBytes);
}

void RecordSurfaceFileName(int32_t surface, int32_t k, const char* name) {
  if (surface < 0 || surface >= kSurfaceNameSurfaces || k < 0 || k >= kSurfaceNameAreaBytes / kSurfaceNameStride)
    return;
  const char* part = name ? GetPathFileName(name) : "";
  char* area = SurfaceFileNames[surface];
  const size_t at = static_cast<size_t>(k) * kSurfaceNameStride;
  const size_t room = kSurfaceNameAreaBytes - at;
  // A name that would reach the end of the area is cut one byte short of it,
  // so every name read from the area ends inside it.
  size_t n = std::strlen(part);
  if (n >= room) n = room - 1;
  std::memcpy(area + at, part, n);
  area[at + n] = 0;
}

const char* RecordedSurfaceFileName(int32_t surface, int32_t k) {
  if (surface < 0 || surface >= kSurfaceNameSurfaces || k < 0 || k >= kSurfaceNameAreaBytes / kSurfaceNameStride)
    return nullptr;
  return SurfaceFileNames[surface] + static_cast<size_t>(k) * kSurfaceNameStride;
}
