// Effects 31 and 33, which draw from the tactical battle: the whole battle
// field at the place of its host cell, and a cell composited over the picture
// of one of the battle's map objects inside that object's frame.  The battle
// lies above this layer and installs the two hooks at start-up; until then
// (and with no battle object) both effects draw nothing and answer 0.
#pragma once

#include <cstdint>

#include "raster/effectframe/effectframe.h"

// The field renderer: draws the battle's field into the frame; 0 when there
// is no battle object.
extern int32_t (*BattleFieldRenderHook)();

// Where a map object's picture lies: the background surface (the engine
// surface of its map surface entry), its frame in that surface, its origin
// and its position on the screen.
struct BattleRegion {
  int32_t surface;
  int32_t u, v, width, height;
  int32_t originX, originY;
  int32_t x, y;
};
// False when there is no battle, or the object or its surface entry is out of range.
extern bool (*BattleRegionHook)(int32_t object, BattleRegion* out);

int32_t DrawSlgScene(RASTER_OP_ARGS);
int32_t DrawSlgRegion(RASTER_OP_ARGS);
void InstallBattleFieldEffectOps();
