// The software effects that work pixel by pixel on the cell's rectangle:
// colour fill, the three mask blends, half-size reduction, colour remap,
// mosaic, blur and the displacement map.  Each is a RasterOp of the software
// table, installed by InstallPixelEffects.
#pragma once

#include "raster/effectframe/effectframe.h"

int32_t FillColourRect(RASTER_OP_ARGS);      // kind 0
int32_t DrawMaskBlend(RASTER_OP_ARGS);       // kind 2
int32_t DrawMaskThreshold(RASTER_OP_ARGS);   // kind 34
int32_t DrawMaskModulate(RASTER_OP_ARGS);    // kind 35
int32_t DrawHalfSize(RASTER_OP_ARGS);        // kind 17
int32_t DrawDisplacement(RASTER_OP_ARGS);    // kind 18
int32_t DrawColourRemap(RASTER_OP_ARGS);     // kind 19
int32_t DrawMosaic(RASTER_OP_ARGS);          // kind 20
int32_t DrawBlur(RASTER_OP_ARGS);            // kind 23

void InstallPixelEffects();

// The fill's row loops, scalar and SSE2 (same bits): n pixels of dst become
// the blend of the prepared colour lanes cs (already scaled by a) with the
// destination weighted by wd = (256 - a) >> 1 (opaque and alpha), or added
// or subtracted.
void FillRowScalar(uint32_t* dst, int32_t n, const PixelLanes& cs, int32_t wd, int32_t mode);
void FillRowSse2(uint32_t* dst, int32_t n, const PixelLanes& cs, int32_t wd, int32_t mode);

// Rows with one weight a (0..255) per pixel: dst[k] becomes colour src[k]
// blended at alpha[k] in mode (opaque and alpha by the alpha formula), all
// four lanes; scalar and SSE2 give the same bits.
void BlendAlphaRowScalar(uint32_t* dst, const uint32_t* src, const uint8_t* alpha, int32_t n, int32_t mode);
void BlendAlphaRowSse2(uint32_t* dst, const uint32_t* src, const uint8_t* alpha, int32_t n, int32_t mode);

// Rows of colours drawn by the weights rule (per lane ((c * ws) >> 7) +
// ((d * wd) >> 7) + off, saturated), skip[k] set keeping the destination;
// the SSE2 form is for weights in -128..128 and gives the scalar's bits.
void WeightRowScalar(uint32_t* dst, const uint32_t* colour, const uint8_t* skip, int32_t n, const int32_t ws[4],
                     const int32_t wd[4], const int32_t off[4]);
void WeightRowSse2(uint32_t* dst, const uint32_t* colour, const uint8_t* skip, int32_t n, const int32_t ws[4],
                   const int32_t wd[4], const int32_t off[4]);

// The mask value of a mask pixel under the weights p0..p3.
int32_t MaskValue(uint32_t maskPixel, const int32_t* p);

// The retention table of the two-sided blur (built on first use).
const int32_t* BlurWeightTable();
