/*
 * Holds the shared clip rectangles and a reset that puts back their starting values.
 */
#include "graphics/graphics.h"

RECT ClipRectTable[ClipRectCount] = {{0, 0, 800, 600}, {0, 0, 800, 480}};

void ResetClipRectTable() {
  for (RECT& r : ClipRectTable) r = RECT{0, 0, 0, 0};
  ClipRectTable[0] = RECT{0, 0, 800, 600};
  ClipRectTable[1] = RECT{0, 0, 800, 480};
}
