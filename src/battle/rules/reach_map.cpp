// The reach map: where the selected unit can go, with the marks of the other
// units and their zones of control in the working attributes.
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"

using namespace slg;

namespace {

// Spreads movement outward from the selected unit over a 64 by 64 field of up to four layers.
// BuildReachMap first copies the terrain attributes, adds marks for other units and their zones,
// floods outward from the highest remaining points to the lowest, and finally clears cells where
// the unit may not stop. The marked attributes stay in shared state, and the range map reads them
// afterwards. RebuildMaps therefore runs reach, range and area in that order.
struct Rect {
  int x0, y0, x1, y1;
};

// The cells a unit covers: its own cell, or x ± w19, y ± w20 when its
// movement points are 0 or below.
Rect Footprint(const SlgUnit& u) {
  const int x = u.words[kUnitCellX], y = u.words[kUnitCellY];
  const int32_t* b = B4(u);
  if (b[kStatMovePoints] > 0) return {x, y, x, y};
  const int64_t w = b[kStatLowStep], h = b[kStatHighStep];
  auto clampi = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -1000, 1000)); };
  // Clamped so the later int sums cannot overflow; 1000 is far outside the field.
  return {clampi(x - w), clampi(y - h), clampi(x + w), clampi(y + h)};
}

}  // namespace

namespace slg {
void FootprintOf(const SlgUnit& u, int* x0, int* y0, int* x1, int* y1) {
  Rect r = Footprint(u);
  *x0 = r.x0;
  *y0 = r.y0;
  *x1 = r.x1;
  *y1 = r.y1;
}
}  // namespace slg

// Needs an exact height match. The map builders take -1 to mean that the unit stands on no layer
// and leave their maps empty.
int SlgSystem::LayerAtHeight(int x, int y, int h) const {
  if (!OnField(x, y)) return -1;
  for (int l = 0; l < layerCount[y][x] && l < 4; ++l)
    if (cellHeight[y][x][l] == h) return l;
  return -1;
}

// Word 0 of a cell is the points left plus one, negative inside a zone and 0 when out of reach;
// word 1 is the record of the layer stood on; word 2 has a bit for each neighbour it can be
// entered from. Passing -1 for points uses the unit's own movement points, and the flag bits lift
// single rules.
int SlgSystem::BuildReachMap(SlgReachMap* map, int points, int flags) {
  // Done before the early returns, so marks from an earlier selection do not linger.
  std::memcpy(workAttr, cellAttr, sizeof(workAttr));
  std::memset(map, 0, sizeof(*map));
  const int si = selectedUnit();
  if (si < 0 || si > 127) return 1;
  const SlgUnit& S = units[si];
  const int32_t* sb = B4(S);
  const int32_t sFlags = sb[kStatFlagsA];

  for (int ui = 0; ui < 128; ++ui) {
    const SlgUnit& U = units[ui];
    if (ui == si || !Present(U)) continue;
    const Rect F = Footprint(U);
    const bool hostile = !Friends(S, U);
    for (int y = std::max(0, F.y0); y <= std::min(63, F.y1); ++y)
      for (int x = std::max(0, F.x0); x <= std::min(63, F.x1); ++x)
        for (int l = 0; l < 4; ++l) {
          int32_t& w = workAttr[y][x][l];
          // Only the no-stopping bits are set, so the cell can be crossed but not ended on. The
          // other branch sets the whole top byte, which also stops passage.
          if (!hostile || (sFlags & 0x200))
            w |= static_cast<int32_t>(0xf0000000u);
          else
            w = static_cast<int32_t>((static_cast<uint32_t>(w) & 0x00ffffffu) | 0xff000000u);
        }
    if (!hostile || (sFlags & 0x100)) continue;
    const int32_t zone = B4(U)[kStatFlagsA];
    if (!(zone & 0xf000)) continue;
    // The zone reaches only layers within the other unit's own step limits, measured from its
    // height.
    const int64_t hLo = int64_t(U.words[kUnitHeight]) + B4(U)[kStatLowStep];
    const int64_t hHi = int64_t(U.words[kUnitHeight]) + B4(U)[kStatHighStep];
    auto mark = [&](int x, int y) {
      if (!OnField(x, y)) return;
      for (int l = 0; l < layerCount[y][x] && l < 4; ++l)
        if (cellHeight[y][x][l] >= hLo && cellHeight[y][x][l] <= hHi) workAttr[y][x][l] |= 0x1000;
    };
    // The cells d beyond each side of the footprint, corners left out.
    auto sides = [&](int d) {
      for (int y = F.y0; y <= F.y1; ++y) {
        mark(F.x0 - d, y);
        mark(F.x1 + d, y);
      }
      for (int x = F.x0; x <= F.x1; ++x) {
        mark(x, F.y0 - d);
        mark(x, F.y1 + d);
      }
    };
    // Each higher zone bit includes the lower ones. Around a one-cell unit the four bits mark 4,
    // 8, 12 and 20 cells.
    if (zone & 0xf000) sides(1);
    if (zone & 0xe000) {
      mark(F.x0 - 1, F.y0 - 1);
      mark(F.x1 + 1, F.y0 - 1);
      mark(F.x0 - 1, F.y1 + 1);
      mark(F.x1 + 1, F.y1 + 1);
    }
    if (zone & 0xc000) sides(2);
    if (zone & 0x8000) {
      mark(F.x0 - 1, F.y0 - 2);
      mark(F.x0 - 2, F.y0 - 1);
      mark(F.x1 + 1, F.y0 - 2);
      mark(F.x1 + 2, F.y0 - 1);
      mark(F.x0 - 1, F.y1 + 2);
      mark(F.x0 - 2, F.y1 + 1);
      mark(F.x1 + 1, F.y1 + 2);
      mark(F.x1 + 2, F.y1 + 1);
    }
  }

  const int sx = S.words[kUnitCellX], sy = S.words[kUnitCellY];
  const int startLayer = LayerAtHeight(sx, sy, S.words[kUnitHeight]);
  if (startLayer < 0) return 1;
  const int type = sb[kStatMoveType] & 3;
  const int32_t low = sb[kStatLowStep], high = sb[kStatHighStep];
  const int32_t movePoints = sb[kStatMovePoints];
  const int64_t P = points == -1 ? movePoints : points;
  const uint32_t blockType = flags & 0x2 ? 0 : 0x1u << type;
  const uint32_t blockUnit = flags & 0x20 ? 0 : 0x1000000u << type;
  const bool zones = !(flags & 0x100);
  int32_t (*m)[64][3] = map->cell;
  int64_t done = 0;
  bool first = true;
  // Each wave covers at most the unit's movement points: with 5 points and a total of 12 the steps
  // are 5, 5 and 2.
  for (;;) {
    int64_t step = std::min<int64_t>(movePoints, P - done);
    if (step < 0) step = 0;
    // Either of these flag bits holds the unit in place, leaving only its own cell.
    if (sFlags & 0x810000) step = 0;
    if (step > 1000) step = 1000;  // a wave never needs more than the field's size
    const int top = static_cast<int>(step) + 1;
    if (first) {
      m[sy][sx][0] = top;
      m[sy][sx][1] = cellRecordGrid[sy][sx][startLayer];
      first = false;
    } else {
      // Cells reached with nothing left hold 1, so raising them by step brings them to top and the
      // next wave spreads from there. Negative zone cells are not raised, so a zone still ends the
      // move.
      for (auto& row : map->cell)
        for (auto& c : row)
          if (c[0] > 0) c[0] += static_cast<int32_t>(step);
    }
    for (int v = top; v >= 2; --v) {
      // Only cells next to one holding v can take anything at this level, and
      // no value v changes within the level, so the others are skipped; the
      // rest are visited in row order as before.
      static thread_local uint8_t touched[64][64];
      std::memset(touched, 0, sizeof(touched));
      bool any = false;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          if (m[y][x][0] == v) {
            any = true;
            if (x > 0) touched[y][x - 1] = 1;
            if (x < 63) touched[y][x + 1] = 1;
            if (y > 0) touched[y - 1][x] = 1;
            if (y < 63) touched[y + 1][x] = 1;
          }
      if (!any) continue;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
          for (int l = 0; touched[y][x] && l < layerCount[y][x] && l < 4; ++l) {
            const uint32_t wb = static_cast<uint32_t>(workAttr[y][x][l]);
            if ((wb & blockType) || (wb & blockUnit)) continue;
            const int32_t h = cellHeight[y][x][l];
            for (int d = 0; d < 4; ++d) {
              const int nx = x + (d == 0 ? -1 : d == 2 ? 1 : 0);
              const int ny = y + (d == 1 ? -1 : d == 3 ? 1 : 0);
              if (!OnField(nx, ny) || m[ny][nx][0] != v) continue;
              const int32_t hN = cellHeight[ny][nx][recordLayers[m[ny][nx][1] & (kSlgMapRecordsMax - 1)] & 3];
              // With low -2 and high 1, a neighbour at height 3 allows entry to heights 1 to 4.
              if (int64_t(hN) + low > h || h > int64_t(hN) + high) continue;
              int32_t n = v - 1;
              if (n <= 0) continue;
              // A negative value can never equal v, so the unit may enter a zone cell but not go
              // on from it.
              if (zones && (wb & 0x1000)) n = -n;
              int32_t* cell = m[y][x];
              const int32_t c = cell[0];
              // Layers of one cell compete for the single entry. More points win, a tie adds
              // another way in, and a free arrival with at least 2 displaces a zone arrival: -3
              // gives way to 4.
              bool replace = false, add = false;
              if (n < 0) {
                if (c < 0 && -n > -c) replace = true;
                else if (c == n) add = true;
                else if (c == 1) add = true;
                else if (c == 0) replace = true;
              } else {
                if (c < 0 && n >= 2) replace = true;
                else if (c < 0 && n == 1) add = true;
                else if (c >= 0 && c < n) replace = true;
                else if (c == n) add = true;
              }
              if (replace) {
                cell[0] = n;
                cell[2] = 1 << d;
              } else if (add) {
                cell[2] |= 1 << d;
              }
              // Later steps read their starting height through this record, so it must follow the
              // layer just accepted.
              if (replace || add) cell[1] = cellRecordGrid[y][x][l];
            }
          }
    }
    done += step;
    // The test for a zero step ends the loop for a unit that cannot move, where done would not
    // grow.
    if (step == 0 || done >= P) break;
  }
  // Applied only after the spread, because cells that forbid stopping may still be passed through.
  // Words 1 and 2 stay filled when word 0 is cleared.
  const uint32_t noStopType = flags & 0x1 ? 0 : 0x10u << type;
  const uint32_t noStopUnit = flags & 0x10 ? 0 : 0x10000000u << type;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      int32_t* cell = m[y][x];
      if (!cell[0]) continue;
      const int l = recordLayers[cell[1] & (kSlgMapRecordsMax - 1)] & 3;
      const uint32_t wb = static_cast<uint32_t>(workAttr[y][x][l]);
      if ((wb & noStopType) || (wb & noStopUnit)) cell[0] = 0;
    }
  return 1;
}

// The order matters: the range map needs the attributes marked by the reach map, and it uses area
// as scratch, so the real area is built last.
void SlgSystem::RebuildMaps() {
  BuildReachMap(&reach, -1, 0);
  BuildTargetRangeMap(&range);
  BuildAreaForCurrentTarget(&range, &area);
}
