// The software effects that move pixels: sine-wave rows, per-row shifts from
// a raster table, rotation about a pivot and the inverse mesh warp.  Each is
// a RasterOp of the software table, installed by InstallGeometryEffects.
#pragma once

#include "raster/effectframe/effectframe.h"

int32_t DrawWaveDistortion(RASTER_OP_ARGS);  // kind 1
int32_t DrawRotated(RASTER_OP_ARGS);         // kind 3
int32_t DrawMeshWarp(RASTER_OP_ARGS);        // kind 21
int32_t DrawRowShift(RASTER_OP_ARGS);        // kind 22

void InstallGeometryEffects();
