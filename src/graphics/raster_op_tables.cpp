// The two tables of 80 raster ops and their selection.
#include "graphics/graphics.h"

namespace {

int32_t DrawNothing(int32_t, const RECT*, const RECT*, const int32_t*, int32_t, const RECT*, const RECT*,
                    const int32_t*, int32_t, int32_t, int32_t, const int32_t*, const int32_t*, int32_t, uint32_t) {
  return 1;
}

}  // namespace

#define ZV_B &BlitSoftware
#define ZV_S &BlitSoftwareScaled
#define ZV_B8 ZV_B, ZV_B, ZV_B, ZV_B, ZV_B, ZV_B, ZV_B, ZV_B
#define ZV_S8 ZV_S, ZV_S, ZV_S, ZV_S, ZV_S, ZV_S, ZV_S, ZV_S
#define ZV_N &DrawNothing
#define ZV_N8 ZV_N, ZV_N, ZV_N, ZV_N, ZV_N, ZV_N, ZV_N, ZV_N

// Entries 0..7 copy 1:1 and 8..15 scale or mirror.  The effect entries 32..79
// hold the plain blit until piece by piece the software effects install their
// routines (InstallSoftwareEffect); a kind without a routine of its own keeps
// the plain blit for good.  Constant-initialised, so an effect may install
// itself at any point of start-up.
RasterOp SoftwareRasterOpTable[RasterOpCount] = {ZV_B8, ZV_S8, ZV_B8, ZV_B8, ZV_B8,
                                                 ZV_B8, ZV_B8, ZV_B8, ZV_B8, ZV_B8};
// The Direct3D ops install themselves from their own folder; until they do,
// that pass draws nothing.
RasterOp Direct3DRasterOpTable[RasterOpCount] = {ZV_N8, ZV_N8, ZV_N8, ZV_N8, ZV_N8,
                                                 ZV_N8, ZV_N8, ZV_N8, ZV_N8, ZV_N8};
RasterOp* RasterOpTablePointers[2] = {SoftwareRasterOpTable, Direct3DRasterOpTable};
int32_t RasterPassSelector = 0;
CellDrawParams* CurrentDrawCell = nullptr;

void InstallSoftwareEffect(int32_t kind, RasterOp op) {
  if (kind < 0 || kind >= EffectKindCount) return;
  SoftwareRasterOpTable[EffectOpBase + kind] = op ? op : &BlitSoftware;
}

void InstallDirect3DOp(int32_t entry, RasterOp op) {
  if (entry < 0 || entry >= RasterOpCount) return;
  Direct3DRasterOpTable[entry] = op ? op : &DrawNothing;
}

bool CpuHasMmx() {
  // Every x86-64 processor has MMX and SSE2.
  return true;
}

void SelectRasterOpTables() {
  // Both pointers hold their tables from the start; the selection at device
  // restore only confirms them.
  RasterOpTablePointers[0] = SoftwareRasterOpTable;
  RasterOpTablePointers[1] = Direct3DRasterOpTable;
}

int32_t StartRasterOps() {
  SelectRasterOpTables();
  return 1;
}
