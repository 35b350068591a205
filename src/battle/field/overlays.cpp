// The highlight overlays of the reach, range and area maps and the cursor
// marker, as entries of the field's draw list.
#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "core/core.h"

using namespace slg;

namespace {

// The pulse between 0.75 and 1.0 over 102.4 ticks.
double Pulse(int32_t clock) {
  // The cosine term plus 65536 runs from 0 to 131072, which the factor turns into 0 to 0.25. At
  // 640 angle units a tick, a turn of 65536 units takes the 102.4 ticks.
  return 0.75 + (double(CosFixed(WrapMul(clock, 640))) + 65536.0) * (1.0 / 524288.0);
}
uint32_t Part(int k, double b) { return static_cast<uint32_t>(FloatToInt(k * b)) & 0xff; }
// Packs alpha into the top byte, then red, green and blue: (0x80, 255, 0, 0) gives 0x80FF0000. The
// parts must fit a byte each, or they would spill into their neighbour; Part masks its result for
// that.
int32_t Colour(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<int32_t>(a << 24 | r << 16 | g << 8 | b);
}

}  // namespace

bool SlgSystem::AppendDrawEntry(const SlgDrawEntry& e) {
  // Overlays, objects and cells together may ask for more than the list
  // holds: the rest is left out rather than written past it.
  if (drawCount < 0 || drawCount >= kDrawListMax) return false;
  drawList[drawCount++] = e;
  return true;
}

// Stops drawReserve entries short of the end, so that a large highlight cannot use up the room
// kept for entries added through AppendDrawEntry.
bool SlgSystem::AppendOverlayEntry(const SlgDrawEntry& e) {
  if (drawCount >= kDrawListMax - drawReserve) return false;
  return AppendDrawEntry(e);
}

namespace {

// Cells become world units of 48 and height steps units of 16, the same scale PutAtWorld divides
// by: cell 10 at height 3 lies at 480 and 48.
SlgDrawEntry Diamond(int type, int x, int y, int32_t height, int32_t colour) {
  SlgDrawEntry e{};
  e.type = type;
  e.x = e.drawX = x * 48;
  e.y = e.drawY = y * 48;
  e.h = e.drawH = WrapMul(height, 16);
  e.subject = colour;
  return e;
}

}  // namespace

// The overlays of the selected unit show only while it and the acting unit
// exist and the selected one is present.
static bool UnitsShown(const SlgSystem& s) {
  const int cur = s.turnState[0], sel = s.turnState[4];
  return cur >= 0 && cur <= 127 && sel >= 0 && sel <= 127 && Present(s.units[sel]);
}

int SlgSystem::AddReachOverlay(const SlgReachMap* map) {
  const double b = Pulse(fieldClock);
  // The red cells marked 0x2000 come before the test of the flag and the units, so they show
  // without a selected unit. Their mark and height are read from layer 0.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (layerCount[y][x] > 0 && (workAttr[y][x][0] & 0x2000))
        AppendOverlayEntry(Diamond(48, x, y, cellHeight[y][x][0], Colour(0x80, Part(255, b), 0, 0)));
  if ((stateFlags & 0x10000000) || !UnitsShown(*this)) return 1;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int32_t* c = map->cell[y][x];
      if (!c[0]) continue;
      // The reach map stores the record number in its second word; recordLayers gives the layer
      // whose height the diamond takes. The two masks keep both indices inside their arrays.
      const int l = recordLayers[c[1] & (kSlgMapRecordsMax - 1)] & 3;
      const bool zone = workAttr[y][x][l] & 0x1000;
      const int32_t colour = zone ? Colour(0x80, Part(255, b), Part(32, b), Part(255, b))
                                  : Colour(0x80, Part(48, b), Part(48, b), Part(255, b));
      AppendOverlayEntry(Diamond(48, x, y, cellHeight[y][x][l], colour));
    }
  return 1;
}

int SlgSystem::AddAreaOverlay(const SlgRangeMap* a, const SlgRangeMap* other) {
  if ((stateFlags & 0x20000000) || !UnitsShown(*this)) return 1;
  const double b = Pulse(fieldClock);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int32_t* c = a->cell[y][x];
      // Cells that the other map also holds are left to that map's overlay, so they are not tinted
      // twice. Without another map, every nonzero cell is drawn.
      if (!c[0] || (other && other->cell[y][x][0])) continue;
      const int l = recordLayers[c[1] & (kSlgMapRecordsMax - 1)] & 3;
      // The top bit of the cell word picks the bright green; the other cells get a dark one.
      const bool target = static_cast<uint32_t>(c[0]) & 0x80000000u;
      const int32_t colour = target ? Colour(0x80, Part(32, b), Part(224, b), Part(32, b)) : Colour(0x80, 0, Part(80, b), 0);
      AppendOverlayEntry(Diamond(48, x, y, cellHeight[y][x][l], colour));
    }
  return 1;
}

int SlgSystem::AddTargetRangeOverlay(const SlgRangeMap* m) {
  if ((stateFlags & 0x40000000) || !UnitsShown(*this)) return 1;
  const double b = Pulse(fieldClock);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const int32_t* c = m->cell[y][x];
      if (!c[0]) continue;
      const int l = recordLayers[c[1] & (kSlgMapRecordsMax - 1)] & 3;
      // Bit 0x40000000 picks full red, and the rest of the range gets a quarter of it.
      const int32_t colour = (c[0] & 0x40000000) ? Colour(0x80, Part(255, b), 0, 0) : Colour(0x80, Part(64, b), 0, 0);
      AppendOverlayEntry(Diamond(48, x, y, cellHeight[y][x][l], colour));
    }
  return 1;
}

int SlgSystem::AddCursorOverlay() {
  if ((stateFlags & 0x200000) || cursorCell[0] < 0 || cursorCell[1] < 0) return 1;
  const double b = Pulse(fieldClock);
  // Goes past AppendOverlayEntry on purpose of order: the marker may still take a reserved entry
  // when the highlights have filled their share.
  AppendDrawEntry(Diamond(64, cursorCell[0], cursorCell[1], cursorCell[2], Colour(0, 0, 0, Part(255, b))));
  return 1;
}
