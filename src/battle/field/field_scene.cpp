// The field scene of one script tick: map objects moved and listed, the
// highlight overlays, the units' frame animation, the sprite cells placed in
// the field, the pick list and the cell and unit under the pointer.
#include <cstring>

#include "battle/field/field.h"
#include "battle/rules/rules.h"
#include "core/core.h"

using namespace slg;

namespace {

constexpr int32_t kScreenWidth = 800, kScreenHeight = 600;

// FNV-1a over a run of bytes, continued from h.
uint64_t Mix(uint64_t h, const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  return h;
}

// Floor of a / b for a positive b, in 64 bits.
int64_t FloorMod(int64_t a, int64_t b) {
  const int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// One axis of a scrolling picture: the accumulator kept in [0, L × 256)
// and the source coordinate it gives.
void Scroll(int32_t* acc, int32_t* src, int32_t speed, int32_t length, int ticks) {
  if (speed == 0 || length <= 0) return;
  const int64_t period = int64_t(length) * 256;
  const int64_t a = FloorMod(int64_t(*acc) + int64_t(speed) * ticks, period);
  *acc = static_cast<int32_t>(a);
  *src = static_cast<int32_t>(a / 256);
}

}  // namespace

bool SlgDrawEntryBefore(const SlgDrawEntry& a, const SlgDrawEntry& b) {
  if (a.layer != b.layer) return a.layer < b.layer;
  const int64_t da = int64_t(a.x) + a.y, db = int64_t(b.x) + b.y;
  if (da != db) return da < db;
  if (a.x != b.x) return a.x < b.x;
  if (a.sortA != b.sortA) return a.sortA < b.sortA;
  if (a.h != b.h) return a.h < b.h;
  return a.sortB < b.sortB;
}

void SlgSystem::UpdateScene(int t) {
  if (!mapFileName[0]) return;
  fieldClock = WrapAdd(fieldClock, t);
  drawCount = 0;

  // Scenery.
  for (int i = 1; i < 1024; ++i) {
    int32_t* f = mapObjects[i].f;
    if (f[2] <= 0) continue;
    const int32_t kind = f[24];
    if (kind == 1 || kind == 2 || kind == 3) {
      int32_t p[5];
      if (kind == 3)
        ProjectToScreen(p, WrapMul(f[19], 48), WrapMul(f[20], 48), WrapMul(f[21], 16));
      else
        ProjectToScreen(p, f[15], f[16], f[17]);
      f[25] = p[0];
      f[26] = p[1];
      f[27] = f[28] = 0;
      const float one = 1.0f;
      std::memcpy(&f[29], &one, 4);
    } else if (kind == 16) {
      Scroll(&f[34], &f[3], f[30], f[32], t);
      Scroll(&f[35], &f[4], f[31], f[33], t);
    }
    SlgDrawEntry e{};
    e.layer = f[18];
    e.x = WrapMul(f[19], 48);
    e.y = WrapMul(f[20], 48);
    e.h = WrapMul(f[21], 16);
    e.sortA = f[22];
    e.sortB = f[23];
    e.type = f[0];
    e.drawX = f[15];
    e.drawY = f[16];
    e.drawH = f[17];
    e.subject = i;
    e.partner = f[1];
    AppendDrawEntry(e);
  }

  // The field's sprite cells (the units among them) and the cursor always
  // get their entries: the overlays may fill only what they leave.
  int32_t fieldCells = 0;
  for (int id = 0; id < CellCount; ++id)
    if (SpriteObjectTable[id] && (SpriteObjectTable[id]->draw.flags & 0x8)) ++fieldCells;
  drawReserve = fieldCells + 1;
  AddReachOverlay(&reach);
  AddAreaOverlay(&area, &range);
  AddTargetRangeOverlay(&range);
  drawReserve = 0;

  // Frame animation: at most one step per call.
  for (SlgUnit& u : units) {
    int32_t* w = u.words;
    const uint32_t flags = static_cast<uint32_t>(w[kUnitFlags]);
    if (!(flags & 1) || (flags & 0x80000000u) || AnimationHeld(u)) continue;
    if (B4(u)[kStatPool1] <= 0 || !LookupCell(w[kUnitBodyCell])) continue;
    const int slot = BoundSetSlot(u);
    if (slot < 0 || slot >= kSpriteSetSlots || !SpriteSetSlot(*this, slot)) continue;
    const SlgSpriteSet& s = *SpriteSetSlot(*this, slot);
    w[kUnitAnimTicks] = WrapAdd(w[kUnitAnimTicks], t);
    w[kUnitFrameTicks] = WrapAdd(w[kUnitFrameTicks], t);
    const SlgFrameEntry& fr = s.frames[w[kUnitViewFacing] & 3][w[kUnitFrame] & 31];
    if (w[kUnitFrameTicks] >= fr.duration) {
      if (fr.next < 0) w[kUnitLoops] = WrapAdd(w[kUnitLoops], 1);
      w[kUnitFrameTicks] = 0;
      // Frame links come from the scripts: the frame stays inside the table.
      w[kUnitFrame] = static_cast<int32_t>((int64_t(w[kUnitFrame] & 31) + fr.next + 1) & 31);
    }
  }

  // Sprite cells placed in the field.  A change of anything the field shows
  // since it was last drawn asks for a redraw, and the cells that host the
  // field are marked changed so that the next frame draws them.
  uint64_t hash = Mix(0xcbf29ce484222325ull, &view, sizeof(view));
  for (int id = 0; id < CellCount; ++id) {
    SpriteObject* o = SpriteObjectTable[id];
    if (!o) continue;
    const CellDrawParams& c = o->draw;
    if (!(c.flags & 0x8)) continue;
    const int32_t p = static_cast<int32_t>((c.flags >> 24) & 7);
    SlgDrawEntry e{};
    e.layer = (c.flags & 0x8000000) ? -p : p;
    e.x = e.drawX = c.x / 10;
    e.y = e.drawY = -(c.z / 10);
    e.h = e.drawH = c.y / 10;
    e.sortA = WrapAdd(CellFieldLayer(*o), 1);
    e.sortB = WrapAdd(CellFieldSubOrder(*o), 8);
    e.type = 20;
    e.subject = id;
    AppendDrawEntry(e);
    hash = Mix(hash, &c, offsetof(CellDrawParams, changed));
    hash = Mix(hash, &c.effect, sizeof(c) - offsetof(CellDrawParams, effect));
  }

  // The pick list, front to back.
  pickEntryCount = 0;
  for (int i = drawOrderCount - 1; i >= 0 && pickEntryCount < 4096; --i) {
    const int x = drawOrder[i][0], y = drawOrder[i][1];
    if (x < iso.minX || x >= iso.minX + iso.width || y < iso.minY || y >= iso.minY + iso.height) continue;
    if (!OnField(x, y)) continue;
    const int n = layerCount[y][x] > 4 ? 4 : layerCount[y][x];
    int l = n > 0 ? n - 1 : 0;
    for (int k = 0; k < n - 1; ++k)
      if (cellHeight[y][x][k] <= 0) {
        l = k;
        break;
      }
    int32_t* e = pickEntries[pickEntryCount++];
    e[0] = x;
    e[1] = y;
    e[2] = n > 0 ? cellHeight[y][x][l] : 0;
    e[3] = l;
  }
  PickCursorCell();
  AddCursorOverlay();

  hash = Mix(hash, drawList, sizeof(SlgDrawEntry) * size_t(drawCount));
  for (int i = 1; i < 1024; ++i)
    if (mapObjects[i].f[2] > 0) hash = Mix(hash, mapObjects[i].f, sizeof(mapObjects[i].f));
  if (hash != fieldDrawnHash) fieldRedraw = 1;
  if (fieldRedraw)
    for (int id = 0; id < CellCount; ++id)
      if (SpriteObject* o = SpriteObjectTable[id]; o && o->draw.effect == 31 + 1) o->draw.changed = 1;
  fieldDrawnHash = hash;
}

int SlgSystem::IsPointInCell(const int32_t* p, const int32_t* c) const {
  int32_t centre[5];
  ProjectToScreen(centre, WrapMul(c[0], 48), WrapMul(c[1], 48), WrapMul(c[2], 16));
  const int64_t cx = centre[0], cy = centre[1];
  const int64_t hw = iso.tileWidth / 2, hh = iso.tileHeight / 2;
  const int64_t px = p[0], py = p[1];
  if (hh <= 0 || py < cy - hh || py >= cy + hh) return 0;
  int64_t left, right;
  if (py < cy) {
    left = cx - hw + (cy - py) * hw / hh;
    right = cx + (py - cy + hh + 1) * hw / hh;
  } else {
    left = cx - hw + (py - cy + 1) * hw / hh;
    right = cx + (cy - py + hh) * hw / hh;
  }
  return left <= px && px < right;
}

int SlgSystem::PickCursorCell() {
  pickedCount = 0;
  // The pointer in game-screen coordinates, which the projection uses too.
  const int32_t p[2] = {MousePosition.x, MousePosition.y};
  if (pickEntryCount <= 0 || p[0] < 0 || p[0] >= kScreenWidth || p[1] < 0 || p[1] >= kScreenHeight) return 0;
  for (int i = 0; i < pickEntryCount && pickedCount < 16; ++i)
    if (IsPointInCell(p, pickEntries[i])) pickedList[pickedCount++] = i;
  pickedEntry = -1;
  cursorCell[0] = cursorCell[1] = cursorCell[2] = -1;
  cursorUnit = -1;
  for (int k = 0; k < pickedCount; ++k) {
    const int32_t* e = pickEntries[pickedList[k]];
    const int x = e[0], y = e[1], l = e[3];
    if (l >= layerCount[y][x] || (workAttr[y][x][l & 3] & 0x400)) continue;
    pickedEntry = pickedList[k];
    cursorCell[0] = x;
    cursorCell[1] = y;
    cursorCell[2] = e[2];
    for (int u = 0; u < kSlgBattleUnits; ++u) {
      const SlgUnit& unit = units[u];
      if (!Present(unit)) continue;
      const int32_t* b = B4(unit);
      const int64_t dx = int64_t(x) - unit.words[kUnitCellX], dy = int64_t(y) - unit.words[kUnitCellY];
      const bool covers = b[kStatMovePoints] != 0 ? dx == 0 && dy == 0
                                                  : (dx < 0 ? -dx : dx) <= b[kStatLowStep] &&
                                                        (dy < 0 ? -dy : dy) <= b[kStatHighStep];
      if (covers) cursorUnit = u;
    }
    break;
  }
  return 0;
}
