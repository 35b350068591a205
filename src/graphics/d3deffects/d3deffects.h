// The effect ops of the Direct3D pass: colour quads, numbers drawn one digit
// cell at a time, the text window bound to a sprite, and balloons
// (balloon.h).  They sit in the
// Direct3D raster-op table, entry EffectOpBase + effect kind.
#pragma once

#include <cstdint>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"

constexpr int32_t kEffectColourQuad = 0;
constexpr int32_t kEffectNumber = 29;
constexpr int32_t kEffectTextWindow = 30;

// ---- Colour quads ----------------------------------------------------------

// Untextured vertices of the two placements (the balloon's too).
struct ScreenColourVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
};
static_assert(sizeof(ScreenColourVertex) == 24);
struct WorldColourVertex {
  float x, y, z;
  uint32_t diffuse, specular;
};
static_assert(sizeof(WorldColourVertex) == 20);
constexpr uint32_t ScreenColourFvf = d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_SPECULAR;
constexpr uint32_t WorldColourFvf = d3d::D3DFVF_XYZ | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_SPECULAR;

// The diffuse colours of the four corners (top-left, top-right, bottom-left,
// bottom-right) from p0..p4 and the sprite's blend amount.
void ColourQuadDiffuse(const int32_t* params, int32_t blendAmount, uint32_t out[4]);

// The texture stages of an untextured quad: the diffuse colour alone, or
// its complement for the subtract blend.  The balloon shares them.
void SetColourQuadStages(d3d::Device* dev, const CellDrawParams& c);

int32_t DrawColourQuad(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                       int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                       int32_t extra, int32_t zero10, int32_t zero11, const int32_t* params,
                       const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey);

// ---- Numbers ---------------------------------------------------------------

constexpr int kNumberCellMax = 16;
constexpr int32_t kNumberMinusCell = 10;
constexpr int32_t kNumberPlusCell = 11;

struct NumberLayout {
  int count;
  int32_t cells[kNumberCellMax];  // cell 0 = rightmost (least significant)
  float startX;                   // offset of the leftmost cell
};
// Digits, sign and fill of p0..p6; a field wider than the cell list is cut to it.
NumberLayout LayoutNumber(const int32_t* params);

// The sprite quad every digit cell is drawn with (the Direct3D sprite op);
// until one is set numbers draw nothing.
extern RasterOp NumberCellQuadOp;

int32_t DrawNumberQuads(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                        int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                        int32_t extra, int32_t zero10, int32_t zero11, const int32_t* params,
                        const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey);
int32_t DrawBoundTextWindow(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                            int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds,
                            const int32_t* srcWeights, int32_t extra, int32_t zero10, int32_t zero11,
                            const int32_t* params, const int32_t* toneOffsets, int32_t zero14,
                            uint32_t colourKey);

// Puts the ops into the Direct3D raster-op table.
void InstallDirect3DEffectOps();
