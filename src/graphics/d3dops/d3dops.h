// The Direct3D pass's raster ops: every sprite without an effect routine of
// its own is one textured quad drawn by DrawSpriteQuad.
#pragma once

#include <cstdint>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"

// The pixel state captured for a sprite with flag 0x8000; null between draws.
extern d3d::StateBlock* PixelStateBlock;

constexpr uint32_t CellFlagDepthAlways = 0x100;
constexpr uint32_t CellFlagNoDepthWrite = 0x200;
constexpr uint32_t CellFlagInsetRightTexel = 0x400;
constexpr uint32_t CellFlagInsetBottomTexel = 0x800;
constexpr uint32_t CellFlagPointMinify = 0x1000;
constexpr uint32_t CellFlagPointMagnify = 0x2000;
constexpr uint32_t CellFlagLighting = 0x4000;
constexpr uint32_t CellFlagKeepPixelState = 0x8000;
constexpr uint32_t CellFlagTexelPerPixel = 0x200000;
constexpr uint32_t CellFlagDepthGreater = 0x400000;

// Vertices of the two placements (FVF 0x1C4 and 0x1C2).
struct ScreenQuadVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(ScreenQuadVertex) == 32);
struct WorldQuadVertex {
  float x, y, z;
  uint32_t diffuse, specular;
  float u, v;
};
static_assert(sizeof(WorldQuadVertex) == 28);
constexpr uint32_t ScreenQuadFvf = d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_SPECULAR | d3d::D3DFVF_TEX1;
constexpr uint32_t WorldQuadFvf = d3d::D3DFVF_XYZ | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_SPECULAR | d3d::D3DFVF_TEX1;
static_assert(ScreenQuadFvf == 0x1C4 && WorldQuadFvf == 0x1C2);

int32_t DrawSpriteQuad(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                       int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds, const int32_t* srcWeights,
                       int32_t extra, int32_t zero10, int32_t zero11, const int32_t* params,
                       const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey);

// The pixel states of a cell's quad: lighting, alpha test and blend, filters,
// stencil, addressing and depth as its flags and blend mode ask.  The effect
// ops that draw quads of their own share it.
void SetSpritePixelStates(d3d::Device* dev, const CellDrawParams& c);

// Screen pixels per world unit at the depth of the drawn cell's origin (from
// CurrentDrawMatrices): quads that show one source pixel per screen pixel
// scale by its reciprocal.
float SpriteTexelPerPixelSpan();
// The scale of a quad with the texel-per-pixel flag: the span's reciprocal,
// or 1 (no scaling) when the span is 0, as under a projection that flattens x.
float SpriteTexelPerPixelFactor();

// The device's state between ops: what every op leaves behind.
void ResetSpriteDeviceState(d3d::Device* dev);

// Around one op's draw: a sprite with flag 0x8000 has its pixel state
// captured first and put back (the block applied and released) at the end;
// any other sprite leaves the default state.
void BeginSpritePixelState(d3d::Device* dev, const CellDrawParams& c);
void EndSpritePixelState(d3d::Device* dev);

// Fills the Direct3D raster-op table with DrawSpriteQuad, except the entries
// of the effect ops (32, 61, 62, 74).
void InstallSpriteQuadOps();
