// The software raster effects as a whole: the composition root calls
// InstallRasterEffects once at start-up to put every effect routine into the
// software raster-op table, and installs the lookups the effects need of the
// script engine (effectframe.h: DataTableLookupHook, TextSmoothingOffHook).
#pragma once

#include "raster/effectframe/effectframe.h"

void InstallRasterEffects();
