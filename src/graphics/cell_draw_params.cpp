/*
 * Fills a cell's drawing parameters with their starting values and turns cell numbers into records
 * through CellLookupHook; until that hook is set, each lookup gives null.
 */
#include <cstring>

#include "graphics/graphics.h"

CellLookupFn CellLookupHook = nullptr;
int32_t (*FindMovieBySurfaceHook)(int32_t surface) = nullptr;
void (*MovieFrameLockHook)(int32_t channel, bool lock) = nullptr;

void SetCellDrawDefaults(CellDrawParams* cell) {
  // Clearing must come first, as fields not assigned below stay zero.
  std::memset(cell, 0, sizeof *cell);
  cell->destSurface = BackBufferSlot;
  cell->groupMask1 = 0xFFFFFFFFu;
  cell->groupMask2 = 0xFFFFFFFFu;
  cell->flags = 0x10001;
  cell->positionScale = 1.0f;
  cell->scaleX = cell->scaleY = cell->scaleZ = 1.0f;
  cell->toneStrength = 255;
  cell->blendAmount = 255;
  cell->colourKey = 0x00FFFFFF;
}

CellDrawParams* LookupCell(int32_t id) {
  if (id < 0 || id > CellCount || !CellLookupHook) return nullptr;
  return CellLookupHook(id);
}
