// Services of the graphics core: numbered surface slots, the drawing part of
// every sprite (CellDrawParams), the shared clip rectangles, the two raster-op
// tables with their call interface, the plain software blits, the 16.16
// stepper, the effect-parameter slots and the sprite renderer's passes.
//
// Numbers handed in from scripts and data (surface numbers, cell ids, slot
// numbers, table indexes) are range-checked here: out of range is "none".
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/d3d/d3d.h"

// ---------------------------------------------------------------------------
// Rectangles: {left, top, right, bottom}, right and bottom exclusive.

struct RECT {
  int32_t left, top, right, bottom;
};
static_assert(sizeof(RECT) == 16);

// Clips `clipped` to `bounds` (null: the visible area of slot 1001), moving
// each edge of `paired` by the amount the same edge of `clipped` moved.  True
// when `clipped` is not empty afterwards.
bool ClipRectPair(RECT* paired, RECT* clipped, const RECT* bounds);

// ---------------------------------------------------------------------------
// The device the slots and the Direct3D ops use: set by the framework when it
// has created the device, null while there is none.

extern d3d::Device* GraphicsDevice;

// IDirect3DDevice9::SetRenderState and SetSamplerState on that device, for the
// Direct3D ops; D3DERR_INVALIDCALL without a device.
d3d::HResult DeviceSetRenderState(uint32_t state, uint32_t value);
d3d::HResult DeviceSetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);

constexpr uint32_t FormatR8G8B8 = d3d::D3DFMT_R8G8B8;
constexpr uint32_t FormatA8R8G8B8 = d3d::D3DFMT_A8R8G8B8;
constexpr uint32_t FormatX8R8G8B8 = d3d::D3DFMT_X8R8G8B8;
constexpr uint32_t FormatR5G6B5 = d3d::D3DFMT_R5G6B5;
constexpr uint32_t FormatX1R5G5B5 = d3d::D3DFMT_X1R5G5B5;
constexpr uint32_t FormatA1R5G5B5 = d3d::D3DFMT_A1R5G5B5;
constexpr uint32_t FormatA4R4G4B4 = d3d::D3DFMT_A4R4G4B4;
constexpr uint32_t FormatA32B32G32R32F = d3d::D3DFMT_A32B32G32R32F;
constexpr uint32_t PoolDefault = d3d::D3DPOOL_DEFAULT;
constexpr uint32_t PoolManaged = d3d::D3DPOOL_MANAGED;
constexpr uint32_t PoolSystemMem = d3d::D3DPOOL_SYSTEMMEM;
constexpr uint32_t UsageRenderTarget = d3d::D3DUSAGE_RENDERTARGET;

// The work format the framework chose when it created the device (A8R8G8B8,
// A4R4G4B4 when the desktop format is ignored, X8R8G8B8 or R5G6B5 after a
// failed texture test); the start-up texture test is made in it.  Written by
// the framework (A8R8G8B8 until then).
extern uint32_t BackBufferFormat;
// The format every surface slot and picture is made in, whatever the work
// format: the software blits, the pixel effects and the present conversion
// all read 0xAARRGGBB pixels, and the Direct3D pass samples their alpha.  So
// each work format draws the same picture; only the back buffer and the
// glyph sheets are made in formats of their own.
constexpr uint32_t SlotPixelFormat = FormatA8R8G8B8;

// Bits per pixel of the formats slots are made in; 0 for any other format.
int32_t SurfaceFormatBits(uint32_t format);

// ---------------------------------------------------------------------------
// Surface slots.

constexpr int32_t SurfaceSlotCount = 1032;
constexpr int32_t GeneralSlotCount = 1000;   // 0..999
constexpr int32_t ReservedSlot = 1000;
constexpr int32_t BackBufferSlot = 1001;
constexpr int32_t StagingSlot = 1003;
constexpr int32_t SoftwareFrameSlots = 1004;  // 1004 and 1005
constexpr int32_t MovieFrameSlotBase = 1006;  // + channel 0..7

// SurfaceCreateFlags
constexpr uint32_t SurfaceSystemMem = 0x1;
constexpr uint32_t SurfaceRenderTarget = 0x10;
constexpr uint32_t SurfacePlain = 0x20;
constexpr uint32_t SurfacePow2 = 0x100;
constexpr uint32_t SurfaceSquare = 0x200;
constexpr uint32_t SurfaceAddedPicture = 0x800;
constexpr uint32_t SurfaceFloatFormat = 0x80000000u;

struct CellRect {
  int32_t srcX, srcY, width, height, originX, originY;
};
static_assert(sizeof(CellRect) == 24);

struct SurfaceSlot {
  d3d::Texture* texture;    // null for a plain-surface slot
  d3d::Surface* surface;    // plain surface (or the back buffer), null for a texture
  d3d::SurfaceDesc desc;
  uint32_t createFlags;
  uint32_t modeWord;        // SMode's word; the engine does not interpret it
  int32_t width, height;    // visible size
  int32_t allocWidth, allocHeight;
  int32_t bitsPerPixel, bytesPerPixel;
  int32_t pitch;            // bytesPerPixel * allocWidth: rows are packed
  int32_t byteSize;         // pitch * height
  uint32_t cellTableFlags;  // bit 31: the table is an owned copy
  CellRect* cellTable;
  int32_t cellTableCount;   // entries incl. the terminator (also counted for borrowed tables)
  uint8_t* lockedPixels;    // first pixel while locked
  uint8_t* pixelCopy;       // visible rows, packed, while the device objects are deleted
};

extern SurfaceSlot* SurfaceSlotTable[SurfaceSlotCount];

// The slot of a number, null for a free or out-of-range number.
SurfaceSlot* GetSurfaceSlot(int32_t number);

bool NewSurfaceSlot(int32_t number);
// The framework's and the movie layer's own objects as slots: a new record
// holding a reference of its own, its size the object's (a texture's visible
// size may be smaller).
bool RegisterSurfaceSlot(int32_t number, d3d::Surface* surface);
bool RegisterTextureSlot(int32_t number, d3d::Texture* texture, int32_t visibleWidth, int32_t visibleHeight);
bool CreateSurfaceSlot(int32_t number, int32_t width, int32_t height, uint32_t flags);
bool FreeSurfaceSlot(int32_t number);
int32_t ReleaseSurfaceSlots();
int32_t ResetSurfaceSlots();
bool RecreateSurfaceSlot(int32_t number);
// A slot's allocated size, bits and bytes per pixel, pitch and byte size
// from the description of the object it holds: rows packed at the allocated
// width in the slot's own format.
void SetSlotLayout(SurfaceSlot* s);
bool SaveSurfaceSlotPixels(int32_t number);
bool RestoreSurfaceSlotPixels(int32_t number);
// The framework's delete and create steps: every slot 0..1031 with a record.
void SaveAllSurfaceSlotPixels();
void RestoreAllSurfaceSlotPixels();
// lock = 1: lock (lazily; a locked slot returns its pointer); 0: unlock, null.
uint8_t* LockSurfaceSlot(int32_t number, int32_t lock);
bool FillSurfaceRect(int32_t number, const RECT* rect, uint32_t colour);
bool CopySurfaceRect(int32_t dst, const RECT* dstRect, int32_t src, const RECT* srcRect);
int32_t BlitSurfaceRect(int32_t src, const RECT* srcRect, int32_t dst, const RECT* dstRect, uint32_t colourKey);
bool SetCellTable(int32_t number, const CellRect* table, bool owned);
bool ResetCellTable(int32_t number);
bool SetCellFromCellTable(int32_t cellId, int32_t n, int32_t surface);
uint32_t GetAvailableTextureMemory();
bool ProbeTextureCreation();

// Registration of slots for page snapshots: the snapshot layer keeps the
// list and installs these (its RecordSurfaceCreated and RecordSurfaceFreed).
// Created: an empty slot was made with this size and these create flags.
// Freed: the slot was freed, its recorded images are gone.
extern void (*SurfaceCreatedHook)(int32_t number, int32_t width, int32_t height, uint32_t flags);
extern void (*SurfaceFreedHook)(int32_t number);

// ---------------------------------------------------------------------------
// Sprite drawing parameters: the first 156 bytes of every SpriteObject.

constexpr uint32_t CellFlagFourTriangles = 0x1;
constexpr uint32_t CellFlagConstAlpha = 0x2;
constexpr uint32_t CellFlag3D = 0x4;
constexpr uint32_t CellFlagNoPass = 0x8;
constexpr uint32_t CellFlagScreenPlacement = 0x10000;
constexpr uint32_t CellFlagNoDepthOrder = 0x20000;
constexpr uint32_t CellFlagPrioritySign = 0x8000000;

struct CellDrawParams {
  int32_t destSurface;      // 1001
  uint32_t groupMask1;      // all bits
  uint32_t groupMask2;      // all bits
  int32_t srcSurface;
  uint32_t flags;           // 0x10001
  int32_t parent;
  int32_t x, y, z;
  int32_t orderKey;
  float positionScale;      // 1.0
  int32_t srcX, srcY, width, height;
  int32_t originX, originY;
  float scaleX, scaleY, scaleZ;  // 1.0
  int32_t rotationX, rotationY, rotationZ;
  int32_t visibleCount;
  int32_t changed;
  int32_t effect;           // EffectKind + 1, 0 = none
  int32_t effectSlot;       // EffectParamSlot number, 0 = none
  int32_t clipIndex;        // ClipRectTable entry, -1 = none
  int32_t toneStrength;     // 255 = untoned
  int32_t blendAmount;      // 255
  int32_t blendMode;        // 1 alpha, 2 add, 3 subtract, else none
  uint32_t toneColour;
  uint32_t colourKey;       // 0x00FFFFFF = none
  int32_t work[4];
  uint32_t stencilWord;
  uint32_t stencilMaskWord; // stored complemented
};
static_assert(sizeof(CellDrawParams) == 156);
static_assert(offsetof(CellDrawParams, srcSurface) == 12);
static_assert(offsetof(CellDrawParams, positionScale) == 40);
static_assert(offsetof(CellDrawParams, scaleX) == 68);
static_assert(offsetof(CellDrawParams, visibleCount) == 92);
static_assert(offsetof(CellDrawParams, effect) == 100);
static_assert(offsetof(CellDrawParams, toneStrength) == 112);
static_assert(offsetof(CellDrawParams, colourKey) == 128);
static_assert(offsetof(CellDrawParams, work) == 132);
static_assert(offsetof(CellDrawParams, stencilMaskWord) == 152);

// Zeroes the record and sets the drawing defaults of a new cell.
void SetCellDrawDefaults(CellDrawParams* cell);

constexpr int32_t CellCount = 1500;  // drawable ids 0..1499 (1500 is the main context)

// The sprite table belongs to the script engine, which installs this lookup:
// the drawing part of cell `id`, or null when the cell does not exist.
using CellLookupFn = CellDrawParams* (*)(int32_t id);
extern CellLookupFn CellLookupHook;
CellDrawParams* LookupCell(int32_t id);

// The movie layer installs these: the channel whose frame surface is
// `surface` (-1 = none), and its frame lock.
extern int32_t (*FindMovieBySurfaceHook)(int32_t surface);
extern void (*MovieFrameLockHook)(int32_t channel, bool lock);

// ---------------------------------------------------------------------------
// Clip rectangles shared by all cells.

constexpr int32_t ClipRectCount = 16;
extern RECT ClipRectTable[ClipRectCount];
void ResetClipRectTable();

// ---------------------------------------------------------------------------
// The raster-op interface.

using RasterOp = int32_t (*)(int32_t dstSurface, const RECT* dstRect, const RECT* clip,
                             const int32_t* dstWeights, int32_t srcSurface, const RECT* srcRect,
                             const RECT* srcBounds, const int32_t* srcWeights, int32_t extra,
                             int32_t zero10, int32_t zero11, const int32_t* params,
                             const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey);

constexpr int32_t RasterOpCount = 80;
constexpr int32_t EffectOpBase = 32;
constexpr int32_t EffectKindCount = 48;
constexpr int32_t RasterOpKeyed = 0x1;
constexpr int32_t RasterOpBlended = 0x2;
constexpr int32_t RasterOpToned = 0x4;
constexpr int32_t RasterOpScaled = 0x8;

extern RasterOp SoftwareRasterOpTable[RasterOpCount];
extern RasterOp Direct3DRasterOpTable[RasterOpCount];
extern RasterOp* RasterOpTablePointers[2];
extern int32_t RasterPassSelector;        // 0 software pass, 1 Direct3D pass
extern CellDrawParams* CurrentDrawCell;   // set only during a raster-op call

// The effect routines install themselves into the software table here (entry
// EffectOpBase + kind); until then the entry holds BlitSoftware.
void InstallSoftwareEffect(int32_t kind, RasterOp op);
// The Direct3D ops install theirs the same way (entry 0..79).
void InstallDirect3DOp(int32_t entry, RasterOp op);
bool CpuHasMmx();
void SelectRasterOpTables();
int32_t StartRasterOps();

int32_t BlitSoftware(int32_t dstSurface, const RECT* dstRect, const RECT* clip, const int32_t* dstWeights,
                     int32_t srcSurface, const RECT* srcRect, const RECT* srcBounds,
                     const int32_t* srcWeights, int32_t extra, int32_t zero10, int32_t zero11,
                     const int32_t* params, const int32_t* toneOffsets, int32_t zero14, uint32_t colourKey);
int32_t BlitSoftwareScaled(int32_t dstSurface, const RECT* dstRect, const RECT* clip,
                           const int32_t* dstWeights, int32_t srcSurface, const RECT* srcRect,
                           const RECT* srcBounds, const int32_t* srcWeights, int32_t extra, int32_t zero10,
                           int32_t zero11, const int32_t* params, const int32_t* toneOffsets, int32_t zero14,
                           uint32_t colourKey);

// Draws one cell now through the table RasterPassSelector names.
void DrawCell(int32_t dstSurface, int32_t cellId, const RECT* clip);
// The same for a drawing record that is no cell of the sprite table (a
// scratch record a caller fills and draws at once).
void DrawCellRecord(int32_t dstSurface, CellDrawParams* cell, const RECT* clip);

// ---------------------------------------------------------------------------
// 16.16 stepping.

struct FixedStepRecord {
  int32_t sign, whole, fraction, accumulator;
};
void FixedStep(FixedStepRecord* out, int32_t num, int32_t den);
inline void AdvanceFixedStep(int32_t* value, FixedStepRecord* r) {
  *value += r->whole;
  r->accumulator += r->fraction;
  if (r->accumulator >= 65536) {
    *value += r->sign;
    r->accumulator -= 65536;
  }
}

// ---------------------------------------------------------------------------
// Effect-parameter slots (numbered 1..1501; 0 = none).

constexpr int32_t EffectParamSlotCount = 1501;
constexpr int32_t EffectParamCount = 18;
struct EffectParamSlot {
  int32_t owner;  // cell id, 0 = free
  int32_t extra;
  int32_t params[EffectParamCount];
};
static_assert(sizeof(EffectParamSlot) == 80);
extern EffectParamSlot EffectParamSlotTable[EffectParamSlotCount + 1];  // entry 0 unused

// The slot of a number, null for 0 or out of range.
EffectParamSlot* GetEffectParamSlot(int32_t slot);
int32_t AllocEffectParamSlot(int32_t cellId);
int32_t FreeEffectParamSlot(int32_t slot);
void PurgeEffectParamSlots();
int32_t OperateEffectParam(int32_t slot, int32_t index, int32_t operand, int32_t code);

// ---------------------------------------------------------------------------
// The sprite renderer: called once per frame by the game application, in
// this order: BuildRenderList, SortRenderList, RunSoftwarePass (which is
// CountRenderPass (0), the copy of the shown work frame and DrawRenderPass
// (0)), PresentWorkFrame, DrawRenderPass (1) inside the device's scene, the
// cursor effects, ClearCellChangedFlags.

constexpr int32_t RenderListCapacity = 1500;

struct RenderListTable {
  int32_t count;
  int32_t order[RenderListCapacity];        // drawing order, first = underneath
  int32_t cellId[RenderListCapacity];
  int32_t priorityKey[RenderListCapacity];  // -2p, or +2p with the priority sign flag
  float depth[RenderListCapacity];          // 2D: -z; 3D: z / w of the origin in clip space
  int32_t tieKey[RenderListCapacity];       // the order key
  float world[RenderListCapacity][16];
  float view[RenderListCapacity][16];
  float projection[RenderListCapacity][16];
};
extern RenderListTable RenderList;

// Row-major 4 x 4 matrices for row vectors (v' = v M).
struct DrawMatrices {
  float world[16], view[16], projection[16];
};
extern DrawMatrices CurrentDrawMatrices;

// The placement of 3D cells installs this; without it a 3D cell gets
// identity matrices.
using CellMatricesFn = void (*)(int32_t cellId, float world[16], float view[16], float projection[16]);
extern CellMatricesFn CellMatricesHook;

extern int32_t FrameSurfaceIndex;  // which work frame (1004 + index) was shown last
extern int32_t FrameDrawnLatch;    // set when a software pass has drawn a frame
extern int32_t FullRedrawFlag;     // list every existing cell in the next frame
extern int32_t NoDrawValue;        // non-zero: no 2D cell is listed and no changed flag cleared

void BuildRenderList();
void SortRenderList();
// True when entry u is drawn before (underneath) entry v.
bool RenderEntryBefore(int32_t u, int32_t v);
int32_t CountRenderPass(int32_t pass);
int32_t DrawRenderPass(int32_t pass);
void DrawRenderPassCells(int32_t pass);
void ClearCellChangedFlags();

// The software pass: when pass 0 has cells, the shown work frame is copied
// into the other one, the cells are drawn into it and it becomes the shown
// one.  True when a frame was drawn.
bool RunSoftwarePass();
// The shown work frame into the back buffer: copied when the formats agree,
// else converted through the staging slot.  False without the slots.
bool PresentWorkFrame();
// One row of n 32-bit work-frame pixels into `format` (R8G8B8: the three low
// bytes; A8R8G8B8 and X8R8G8B8: the whole pixel; R5G6B5; X1R5G5B5 and
// A1R5G5B5 with the top bit set).  Other formats write nothing.
void ConvertWorkFrameRow(const uint32_t* src, uint8_t* dst, int32_t n, uint32_t format);
