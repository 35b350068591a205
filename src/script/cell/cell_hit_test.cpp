// The pixel of a cell's picture under the mouse, for hover tests.
#include <cstring>

#include "script/cell/cell_support.h"

using namespace cell;

// The result is the raw pixel minus the cell's colour key in unsigned arithmetic. A pixel equal to
// the key therefore gives 0, the same answer as a miss, and any other pixel gives a non-zero
// value.
uint32_t GetCellPixelUnderMouse(int32_t cellId) {
  const CellDrawParams* d = Draw(cellId);
  if (!d) return 0;
  SurfaceSlot* slot = GetSurfaceSlot(d->srcSurface);
  if (!slot || !TheScriptOutside.mouseX || !TheScriptOutside.mouseY) return 0;
  const int64_t mx = TheScriptOutside.mouseX(), my = TheScriptOutside.mouseY();
  if (mx < 0 || mx >= 800 || my < 0 || my >= 600) return 0;

  // The origin is the point of the picture that lands on x, y. With x 100, originX 10, width 50
  // and scaleX 2, left is 100 - 20 = 80 and right is 100 + 80 = 180, which is itself outside.
  const int64_t left = int64_t{d->x} - TruncSat(static_cast<float>(d->originX) * d->scaleX);
  const int64_t right =
      int64_t{d->x} - TruncSat(static_cast<float>(int64_t{d->originX} - d->width) * d->scaleX);
  const int64_t top = int64_t{d->y} - TruncSat(static_cast<float>(d->originY) * d->scaleY);
  const int64_t bottom =
      int64_t{d->y} - TruncSat(static_cast<float>(int64_t{d->originY} - d->height) * d->scaleY);
  // A mirrored cell (negative scale) has left above right and is never hit.
  if (mx < left || mx >= right || my < top || my >= bottom) return 0;

  // Undoes the scale: mouse x 90 in that example gives 10 / 2 = 5 pixels into the source
  // rectangle. A zero scale never gets here, because it makes left equal right.
  const int64_t u = int64_t{TruncSat(static_cast<float>(mx - left) / d->scaleX)} + d->srcX;
  const int64_t v = int64_t{TruncSat(static_cast<float>(my - top) / d->scaleY)} + d->srcY;
  // The source rectangle may reach past the picture; nothing outside it is read.
  if (u < 0 || v < 0 || u >= slot->width || v >= slot->height) return 0;
  const int32_t bits = slot->bitsPerPixel;
  const int32_t need = bits == 16 ? 2 : bits == 24 ? 3 : 4;
  // The whole pixel must lie inside its row, which also turns away a negative pitch.
  if (slot->bytesPerPixel < need || int64_t{slot->pitch} < (u + 1) * slot->bytesPerPixel) return 0;

  const uint8_t* pixels = LockSurfaceSlot(d->srcSurface, 1);
  if (!pixels) return 0;
  const uint8_t* at = pixels + v * slot->pitch + u * slot->bytesPerPixel;
  uint32_t value;
  if (bits == 16) {
    uint16_t w;
    std::memcpy(&w, at, 2);
    value = w;
  } else if (bits == 24) {
    value = at[0] + at[1] * 256u + at[2] * 65536u;
  } else {
    std::memcpy(&value, at, 4);
  }
  return value - d->colourKey;
}

void CmdMChkChr(const char* args) {
  int32_t reg, id;
  const char* p = Num(args, &reg, -1);
  Num(p, &id, -1);
  if (InReplay()) return;
  SetGlobalRegister(reg, static_cast<int32_t>(GetCellPixelUnderMouse(id)));
}
