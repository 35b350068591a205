// The drawing half of a sprite record is the graphics core's CellDrawParams.
#pragma once

#include "graphics/graphics.h"
