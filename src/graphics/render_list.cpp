// The per-frame render list: which cells are drawn and in what order.
#include "graphics/graphics.h"

// Collects the cells to draw this frame, sorts them and draws them in two passes, one for 3D cells
// and one for 2D cells. BuildRenderList fills parallel arrays by entry number, SortRenderList then
// permutes just the order array, and DrawRenderPass walks that array and hands the cells to
// DrawCell. ClearCellChangedFlags belongs after the drawing, since the changed marks it resets
// decide whether 2D cells enter the list.
RenderListTable RenderList;
DrawMatrices CurrentDrawMatrices;
CellMatricesFn CellMatricesHook = nullptr;
int32_t FrameDrawnLatch = 0;
int32_t FullRedrawFlag = 0;
int32_t NoDrawValue = 0;

namespace {

void Identity(float m[16]) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Row 3 of a (the image of the origin) through b.
void RowTimes(const float row[4], const float b[16], float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = row[0] * b[c] + row[1] * b[4 + c] + row[2] * b[8 + c] + row[3] * b[12 + c];
}

// Takes the cell's origin through view and projection and divides by w. With identity matrices, z
// 300 and a positionScale of 1, a CellFlagNoDepthOrder cell gets 0 - 0.5 = -0.5.
float OriginDepth(const CellDrawParams& cell, int32_t n) {
  float row[4] = {RenderList.world[n][12], RenderList.world[n][13], RenderList.world[n][14],
                  RenderList.world[n][15]};
  if (cell.flags & CellFlagNoDepthOrder) row[2] -= static_cast<float>(cell.z) * cell.positionScale / 600.0f;
  float v[4], p[4];
  RowTimes(row, RenderList.view[n], v);
  RowTimes(v, RenderList.projection[n], p);
  return p[2] / p[3];
}

}  // namespace

void BuildRenderList() {
  RenderList.count = 0;
  bool anyChanged = false, anyExisting = false;
  for (int32_t id = 0; id < CellCount; ++id) {
    if (const CellDrawParams* c = LookupCell(id)) {
      anyExisting = true;
      if (c->changed) anyChanged = true;
    }
  }
  // One changed cell is enough to list the unchanged visible 2D cells too; they are redrawn
  // together.
  const bool want2D = NoDrawValue == 0 && (anyChanged || (FullRedrawFlag && anyExisting));
  for (int32_t id = 0; id < CellCount; ++id) {
    const CellDrawParams* c = LookupCell(id);
    if (!c || !(FullRedrawFlag || c->visibleCount > 0)) continue;
    const bool placed3D = (c->flags & CellFlag3D) != 0;
    if (!placed3D && !want2D) continue;
    const int32_t n = RenderList.count;
    RenderList.order[n] = n;
    RenderList.cellId[n] = id;
    const int32_t p = static_cast<int32_t>((c->flags >> 24) & 7);
    // Bits 24 to 26 give p from 0 to 7, the sign flag its direction: p = 3 becomes 6 with the flag
    // and is drawn early, -6 without it and is drawn late.
    RenderList.priorityKey[n] = (c->flags & CellFlagPrioritySign) ? 2 * p : -2 * p;
    RenderList.tieKey[n] = c->orderKey;
    if (placed3D) {
      if (CellMatricesHook) {
        CellMatricesHook(id, RenderList.world[n], RenderList.view[n], RenderList.projection[n]);
      } else {
        Identity(RenderList.world[n]);
        Identity(RenderList.view[n]);
        Identity(RenderList.projection[n]);
      }
      RenderList.depth[n] = OriginDepth(*c, n);
    } else {
      // Larger depths are drawn first, so negating z paints a cell with z 10 over one with z 5.
      RenderList.depth[n] = -static_cast<float>(c->z);
    }
    RenderList.count = n + 1;
  }
}

bool RenderEntryBefore(int32_t u, int32_t v) {
  if (RenderList.priorityKey[u] != RenderList.priorityKey[v])
    return RenderList.priorityKey[u] > RenderList.priorityKey[v];
  // A depth that is not a number (w = 0) counts as equal to every depth.
  if (RenderList.depth[u] > RenderList.depth[v]) return true;
  if (RenderList.depth[u] < RenderList.depth[v]) return false;
  if (RenderList.tieKey[u] != RenderList.tieKey[v]) return RenderList.tieKey[u] < RenderList.tieKey[v];
  return RenderList.cellId[u] <= RenderList.cellId[v];
}

void SortRenderList() {
  const int32_t count = RenderList.count;
  int32_t gap = 1;
  if (count / 3 > 1) {
    // Shell sort gaps run 1, 4, 13, 40: a count of 100 starts at 40, since 13 is below 33, and
    // dividing by 3 leads back through 13 and 4 to 1.
    gap = 4;
    while (gap < count / 3) gap = 3 * gap + 1;
  }
  int32_t* order = RenderList.order;
  for (; gap >= 1; gap /= 3) {
    for (int32_t i = gap; i < count; ++i) {
      const int32_t t = order[i];
      int32_t j = i;
      while (j >= gap && RenderEntryBefore(t, order[j - gap])) {
        order[j] = order[j - gap];
        j -= gap;
      }
      order[j] = t;
    }
  }
}

// Repeats the flag tests of DrawRenderPassCells; the two must agree, or RunSoftwarePass would skip
// or start a pass wrongly.
int32_t CountRenderPass(int32_t pass) {
  int32_t n = 0;
  for (int32_t i = 0; i < RenderList.count; ++i) {
    const CellDrawParams* c = LookupCell(RenderList.cellId[i]);
    if (!c) continue;
    if (pass == 1 ? (c->flags & CellFlag3D) != 0 : (c->flags & (CellFlag3D | CellFlagNoPass)) == 0) ++n;
  }
  return n;
}

void DrawRenderPassCells(int32_t pass) {
  if (pass == 1) {
    RasterPassSelector = 1;
    for (int32_t i = 0; i < RenderList.count; ++i) {
      const int32_t n = RenderList.order[i];
      const CellDrawParams* c = LookupCell(RenderList.cellId[n]);
      if (!c || !(c->flags & CellFlag3D)) continue;
      // DrawCell gets no matrices as arguments, so they have to be in CurrentDrawMatrices before
      // the call.
      for (int k = 0; k < 16; ++k) {
        CurrentDrawMatrices.world[k] = RenderList.world[n][k];
        CurrentDrawMatrices.view[k] = RenderList.view[n][k];
        CurrentDrawMatrices.projection[k] = RenderList.projection[n][k];
      }
      DrawCell(c->destSurface, RenderList.cellId[n], nullptr);
    }
    RasterPassSelector = 0;
    return;
  }
  RasterPassSelector = 0;
  for (int32_t i = 0; i < RenderList.count; ++i) {
    const int32_t n = RenderList.order[i];
    const CellDrawParams* c = LookupCell(RenderList.cellId[n]);
    if (!c || (c->flags & (CellFlag3D | CellFlagNoPass))) continue;
    DrawCell(c->destSurface, RenderList.cellId[n], nullptr);
  }
}

int32_t DrawRenderPass(int32_t pass) {
  if (RenderList.count == 0) return 0;
  DrawRenderPassCells(pass);
  return 1;
}

void ClearCellChangedFlags() {
  // Changes made while drawing is off stay marked, so the 2D cells are listed once NoDrawValue
  // returns to 0.
  if (NoDrawValue != 0) return;
  for (int32_t id = 0; id < CellCount; ++id)
    if (CellDrawParams* c = LookupCell(id)) c->changed = 0;
  FullRedrawFlag = 0;
}
