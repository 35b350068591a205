// Word numbers of a chip slot and the fixed-point helpers the chip files share.
#pragma once

#include <cstdint>

#include "graphics/chips/chips.h"
#include "shell/core/checked.h"

enum ChipWord : int {
  kChipIndex = 0,
  kChipGroup = 1,
  kChipSpawnKind = 2,
  kChipInterval = 3,
  kChipCounter = 4,
  kChipPerSpawn = 5,
  kChipWarmUp = 6,
  kChipInitKind = 7,
  kChipEmitterUpdate = 8,
  kChipParticleUpdate = 9,
  kChipCell = 10,
  kChipFirstCell = 11,
  kChipCellStep = 12,
  kChipEndCell = 13,
  kChipOrderKey0 = 15,
  kChipOrderKeyFar = 18,
  kChipOrderKeyNear = 21,
  kChipScreenRect = 22,  // x min, x max, y min, y max
  kChipBounds = 26,      // x min, x max, y min, y max, z min, z max
  kChipShape = 32,
  kChipSpawnMin = 33,
  kChipSpawnMax = 36,
  kChipProjected = 39,
  kChipDir1 = 42,
  kChipPosition = 43,
  kChipAngles1 = 46,
  kChipMagnitude1 = 49,
  kChipProjectedOffset = 50,
  kChipDir2 = 55,
  kChipVelocity = 56,
  kChipAngles2 = 59,
  kChipMagnitude2 = 62,
  kChipJitterPosition = 63,
  kChipJitterAngles1 = 66,
  kChipJitterMagnitude1 = 69,
  kChipPositionBias = 70,
  kChipDir3 = 75,
  kChipAcceleration = 76,
  kChipAngles3 = 79,
  kChipMagnitude3 = 82,
  kChipJitterVelocity = 83,
  kChipJitterAngles2 = 86,
  kChipJitterMagnitude2 = 89,
  kChipVelocityBias = 90,
  kChipSurface = 95,
  kChipCellRect = 96,
  kChipTwinkle = 100,
  kChipSizeFactor = 101,
};

// Script arithmetic wraps instead of trapping.
using checked::WrapAdd;
// A 16.16 product with a 64-bit intermediate and an arithmetic shift.
inline int32_t Mul16(int64_t a, int64_t b) { return static_cast<int32_t>((a * b) >> 16); }
// Random as the chips use it: the generator's draw, read as a signed word.
int32_t ChipRandom(int32_t n);

int32_t InitSpriteChip(int32_t slot);
int32_t InitPolygonChip(int32_t slot);
int32_t InitTwinkleChip(int32_t slot);
int32_t UpdateSpriteChip(int32_t slot);
int32_t UpdatePolygonChip(int32_t slot);
int32_t UpdateTwinkleChip(int32_t slot);
void IntegrateChipMotion(ChipSlot& p, const ChipSlot& e);
// Hides the cell or sets its blend amount from the depth (16.16).
void ApplyDepthFade(int32_t cellId, int32_t depth);
void PushHideWhenModeSet(int32_t cellId);
