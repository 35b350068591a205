// Effect 42 in the Direct3D pass: a filled, outlined balloon around the
// sprite's rectangle, shaped by two tables of a data table and blended by a
// weight, with an optional tail towards a point or another sprite.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/graphics.h"

constexpr int32_t kEffectBalloon = 42;
// More outline points than this are not drawn: the buffers are made per draw
// and a script's count must not size them without bound.
constexpr int32_t kBalloonMaxPoints = 4096;

// The data tables belong to the script engine, which installs this: the
// bytes of table `number`, or {0, null}.
struct EffectTableView {
  int32_t size;
  const uint8_t* data;
};
using EffectTableFn = EffectTableView (*)(int32_t number);
extern EffectTableFn EffectTableHook;

struct BalloonPoint {
  float x, y, z, w;
};

// The balloon's points in the placement's space (screen pixels for the
// screen placement, the sprite's own plane for the world placement):
// outline points 0..count+1 (the tail spliced in, or the last point
// repeated), then the centre and the apex.
struct BalloonGeometry {
  int32_t count = 0;
  bool tail = false;
  std::vector<BalloonPoint> points;
};

// Outline point count of p1: rounded towards zero to a multiple of 4,
// bounded by kBalloonMaxPoints; 0 or less draws nothing.
int32_t BalloonPointCount(int32_t p1);

// Builds the geometry of the sprite c with effect parameters p from the
// current draw matrices and the camera aspect.  False when nothing is drawn.
bool BuildBalloonGeometry(const CellDrawParams& c, const int32_t* p, BalloonGeometry* out);

// Splices a tail into `outline` (count points plus two spare slots): hits h1
// on edge f and h2 on edge g, from point i to point i + 1 (mod count).  The
// outline then runs ... -> point f -> h1 -> apex ... apex -> h2 -> point g + 1
// -> ...; with both hits on one edge point f itself gives way to h1.
void SpliceBalloonTail(BalloonPoint* outline, int32_t count, int32_t f, BalloonPoint h1, int32_t g, BalloonPoint h2,
                       BalloonPoint apex);

int32_t DrawPolygonFan(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                       int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                       int32_t extra, int32_t zero10, int32_t zero11, const int32_t* params,
                       const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey);
