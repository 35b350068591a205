/*
 * Attaches tables of source rectangles to surfaces and copies single entries into cells. A table
 * is either copied and owned by the surface or borrowed from the caller, and the owned flag
 * decides whether a reset frees it. Setting a table stores its entry count, which later bounds the
 * entry numbers a cell may ask for.
 */
#include <cstdlib>
#include <cstring>

#include "graphics/surface_internal.h"

namespace {

// Entries up to and including the terminator; 0 when none is found within
// the longest table a surface can have.
int32_t CountCellTable(const CellRect* t) {
  constexpr int32_t Longest = 1 << 16;
  // A zero width or height ends the table; two pictures and a terminator count as 3.
  for (int32_t i = 0; i < Longest; ++i)
    if (t[i].width == 0 || t[i].height == 0) return i + 1;
  return 0;
}

}  // namespace

bool ResetCellTable(int32_t number) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s) return false;
  if (s->cellTableFlags & CellTableOwned) std::free(s->cellTable);
  s->cellTableFlags &= ~CellTableOwned;
  s->cellTable = nullptr;
  s->cellTableCount = 0;
  return true;
}

bool SetCellTable(int32_t number, const CellRect* table, bool owned) {
  SurfaceSlot* s = GetSurfaceSlot(number);
  if (!s || !table) return false;
  const int32_t n = CountCellTable(table);
  if (n == 0) return false;
  if (owned) {
    // The copy is made before the reset, so a failed allocation leaves the old table in place.
    CellRect* copy = static_cast<CellRect*>(std::calloc(static_cast<size_t>(n), sizeof(CellRect)));
    if (!copy) return false;
    std::memcpy(copy, table, sizeof(CellRect) * static_cast<size_t>(n));
    ResetCellTable(number);
    s->cellTableFlags |= CellTableOwned;
    s->cellTable = copy;
  } else {
    ResetCellTable(number);
    // A borrowed table must outlive its use by the surface.
    s->cellTable = const_cast<CellRect*>(table);
  }
  // Borrowed tables are counted too, so that entry numbers can be checked.
  s->cellTableCount = n;
  return true;
}

bool SetCellFromCellTable(int32_t cellId, int32_t n, int32_t surface) {
  CellDrawParams* cell = LookupCell(cellId);
  if (!cell) return false;
  // Surface -1 stands for the cell's current source.
  const SurfaceSlot* s = GetSurfaceSlot(surface == -1 ? cell->srcSurface : surface);
  if (!s || !s->cellTable || n < 0 || n >= s->cellTableCount) return false;
  const CellRect& e = s->cellTable[n];
  cell->srcX = e.srcX;
  cell->srcY = e.srcY;
  cell->width = e.width;
  cell->height = e.height;
  cell->originX = e.originX;
  cell->originY = e.originY;
  if (cell->visibleCount > 0) cell->changed = 1;
  return true;
}
