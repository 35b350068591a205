// The software effects that draw shapes given by numbers: the antialiased
// thick line and the polyline built on it, stamp lists, the number display
// from a digit strip and the diamond fill.  Each is a RasterOp of the software
// table, installed by InstallShapeEffects.
#pragma once

#include "raster/effectframe/effectframe.h"

int32_t DrawThickLine(RASTER_OP_ARGS);  // kind 6
int32_t DrawPolyline(RASTER_OP_ARGS);   // kind 7
int32_t DrawStampList(RASTER_OP_ARGS);  // kind 15
int32_t DrawNumber(RASTER_OP_ARGS);     // kind 29
int32_t FillDiamond(RASTER_OP_ARGS);    // kind 32

void InstallShapeEffects();

// The cells DrawNumber lays out for its parameters, least significant first;
// returns their count (at most 16).
int32_t LayOutNumberCells(const int32_t* p, int32_t cells[16]);
