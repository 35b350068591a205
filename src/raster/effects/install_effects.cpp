/*
 * Runs the four group installers in turn; a new group needs its own call here.
 */
#include "raster/effects/effects.h"
#include "raster/battlefx/battlefx.h"
#include "raster/geometry/geometry.h"
#include "raster/pixelfx/pixelfx.h"
#include "raster/shapes/shapes.h"

void InstallRasterEffects() {
  InstallPixelEffects();
  InstallGeometryEffects();
  InstallShapeEffects();
  InstallBattleFieldEffectOps();
}
