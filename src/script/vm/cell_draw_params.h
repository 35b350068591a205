// The drawing half of a sprite record.  The graphics core owns this record;
// until its services header is in the tree the script engine keeps this copy
// of the layout so the sprite table can be built and tested.  Field order and
// sizes are those the renderer reads (39 words).
#pragma once

#include <cstdint>

struct CellDrawParams {
  int32_t destSurface;      // surface drawn into (1001 = back buffer slot)
  uint32_t groupMask1;
  uint32_t groupMask2;
  int32_t srcSurface;
  uint32_t flags;
  int32_t parent;
  int32_t x, y, z;
  int32_t orderKey;
  float positionScale;
  int32_t srcX, srcY, width, height;
  int32_t originX, originY;
  float scaleX, scaleY, scaleZ;
  int32_t rotationX, rotationY, rotationZ;
  int32_t visibleCount;
  int32_t changed;
  int32_t effect;
  int32_t effectSlot;
  int32_t clipIndex;
  int32_t toneStrength;
  int32_t blendAmount;
  int32_t blendMode;
  uint32_t toneColour;
  uint32_t colourKey;
  int32_t work[4];
  uint32_t stencilWord;
  uint32_t stencilMaskWord;
};
static_assert(sizeof(CellDrawParams) == 156, "CellDrawParams is 39 words");
