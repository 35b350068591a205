// The range map (where the current skill can be aimed) and the area map
// (which cells and units it hits when aimed at one cell).
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"

using namespace slg;

namespace {

// For every cell, the first present unit (by index) other than `skip` whose
// footprint covers it, or -1.
void CoverGrid(const SlgUnit* units, int skip, int16_t (*grid)[64]) {
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) grid[y][x] = -1;
  // Counts down so that the lowest index is written last and wins where footprints overlap.
  for (int i = 127; i >= 0; --i) {
    if (i == skip || !Present(units[i])) continue;
    int x0, y0, x1, y1;
    FootprintOf(units[i], &x0, &y0, &x1, &y1);
    for (int y = std::max(0, y0); y <= std::min(63, y1); ++y)
      for (int x = std::max(0, x0); x <= std::min(63, x1); ++x) grid[y][x] = static_cast<int16_t>(i);
  }
}

// Adds the opposite sector to each one present: 4 becomes 5 and 8 becomes 0xa, turning a direction
// into a two-way axis.
int Spread(int s) { return (s | s << 2 | s >> 2) & 0xf; }

int Abs(int v) { return v < 0 ? -v : v; }

// The cells within range distance `far` of (cx, cy) lie within this many
// straight steps of it: a distance d needs |dx| + |dy| <= (d + 2) / 2.
struct Box {
  int x0, y0, x1, y1;
};
// A far of 5 gives 3 steps to each side. A negative far gives r = -1, which puts the low bound
// above the high one, so loops over the box do not run. The outer clamp limits, 64 and -1, keep a
// box wholly off the field empty too.
Box Around(int cx, int cy, int32_t far) {
  const int64_t r = far < 0 ? -1 : (int64_t(far) + 2) / 2;
  auto lo = [&](int c) { return static_cast<int>(std::clamp<int64_t>(c - r, 0, 64)); };
  auto hi = [&](int c) { return static_cast<int>(std::clamp<int64_t>(c + r, -1, 63)); };
  return {lo(cx), lo(cy), hi(cx), hi(cy)};
}

// Summed in 64 bits so that extreme limits from a skill cannot wrap.
bool HeightWithin(int32_t h, int32_t base, int32_t lo, int32_t hi) {
  return int64_t(h) >= int64_t(base) + lo && int64_t(h) <= int64_t(base) + hi;
}

}  // namespace

// Marks the cells in range by shape, distance and height, cuts straight lines behind obstacles,
// then tries the area from each remaining cell. Cells where the area hits something get the top
// bit, and their number is returned. The member area serves as scratch space and is overwritten,
// and the working attributes must already hold the unit marks from BuildReachMap.
int SlgSystem::BuildTargetRangeMap(SlgRangeMap* R) {
  std::memset(R, 0, sizeof(*R));
  const int si = selectedUnit();
  if (si < 0 || si > 127) return 0;
  const SlgUnit& S = units[si];
  const int skill = S.words[kUnitSkill];
  const SlgSkillDef* K = Skill(skill);
  if (!Present(S) || !K || K->w[0] != skill || (K->w[1] & 0x80) || !(K->w[85] & 0x7ff) || !IsSkillUsable(S, skill))
    return 0;
  const int sx = S.words[kUnitCellX], sy = S.words[kUnitCellY], sh = S.words[kUnitHeight];
  if (LayerAtHeight(sx, sy, sh) < 0) return 0;
  const int32_t k85 = K->w[85];
  const Box box = Around(sx, sy, K->w[87]);
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      const int dx = x - sx, dy = y - sy;
      const int d = RangeDistance(dx, dy);
      if (d < K->w[86] || d > K->w[87]) continue;
      for (int l = 0; l < layerCount[y][x] && l < 4; ++l) {
        if (workAttr[y][x][l] & 0x100) continue;
        if (!HeightWithin(cellHeight[y][x][l], sh, K->w[88], K->w[89])) continue;
        int32_t bits = 0;
        // Bits 0x1 and 0x4 both mean the straight lines through the user; 0x2 and 0x8 widen them
        // to three and five cells.
        if ((k85 & 0x5) && (dx == 0 || dy == 0)) bits |= 0x1;
        if ((k85 & 0x2) && (Abs(dx) < 2 || Abs(dy) < 2)) bits |= 0x2;
        if ((k85 & 0x8) && (Abs(dx) < 3 || Abs(dy) < 3)) bits |= 0x8;
        bits |= k85 & 0xf0;
        // Shape bits gather over the layers, but word 1 keeps the record of the last layer that
        // passed. Later height and attribute lookups go through that record.
        R->cell[y][x][0] |= bits;
        R->cell[y][x][1] = cellRecordGrid[y][x][l];
      }
    }
  // Walks outward in the four directions when a straight shape has blocking rules.
  if ((k85 & 0x5) && (k85 & 0x3f000000)) {
    static thread_local int16_t cover[64][64];
    CoverGrid(units, si, cover);
    const uint32_t attrMask = (static_cast<uint32_t>(k85) >> 24) & 0xf;
    const int steps = static_cast<int>(std::clamp<int64_t>((int64_t(K->w[87]) + 1) / 2, 0, 64));
    static const int kDx[4] = {1, 0, -1, 0}, kDy[4] = {0, -1, 0, 1};
    for (int d = 0; d < 4; ++d) {
      bool blocked = false;
      for (int k = 1; k <= 64; ++k) {
        const int x = sx + kDx[d] * k, y = sy + kDy[d] * k;
        if (!OnField(x, y)) break;
        if (blocked) {
          // The blocking cell itself can still be aimed at; the cells behind it are cleared out to
          // the field's edge, whatever shape marked them.
          R->cell[y][x][0] = 0;
          continue;
        }
        // Unmarked cells are stepped over without being tested, so an obstacle nearer than the
        // minimum range does not block.
        if (k > steps || !R->cell[y][x][0]) continue;
        const int l = recordLayers[R->cell[y][x][1] & (kSlgMapRecordsMax - 1)] & 3;
        const uint32_t w = static_cast<uint32_t>(workAttr[y][x][l]);
        // The low byte comes from the terrain copy and the top byte holds the unit marks, so
        // either can stop the line.
        if (((w & 0xff) | (w >> 24)) & attrMask) blocked = true;
        if (!blocked && (k85 & 0x30000000) && cover[y][x] >= 0) {
          const bool friendUnit = Friends(S, units[cover[y][x]]);
          // With 0x10000000 friends block the line, otherwise those who are not friends do. The
          // user is left out of the cover grid and cannot block itself.
          blocked = (k85 & 0x10000000) ? friendUnit : !friendUnit;
        }
      }
    }
  }
  int count = 0;
  // The area is tried once, from the user's own cell. If it hits, the whole range is marked
  // usable, and the result is the number of target cells hit rather than of aimable cells.
  if (k85 & 0x80) {
    const int n = BuildAreaMap(R, &area, sx, sy, sh, 0, si, skill);
    if (n > 0) {
      for (auto& row : R->cell)
        for (auto& c : row)
          if (c[0]) c[0] |= static_cast<int32_t>(0x80000000u);
      count = n;
    }
    return count;
  }
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      int32_t* c = R->cell[y][x];
      if (!c[0]) continue;
      const int l = recordLayers[c[1] & (kSlgMapRecordsMax - 1)] & 3;
      if (BuildAreaMap(R, &area, x, y, cellHeight[y][x][l], 0, si, skill) > 0) {
        c[0] |= static_cast<int32_t>(0x80000000u);
        ++count;
      }
    }
  return count;
}

// Marks the cells hit when (ax, ay) is aimed at and returns how many hold a target. The aimed cell
// must be marked in R; only a call with require 0 and skill bit 0x80 in word 90 is excused. Target
// cells get 0x80000000, and once there is at least one, every cell of the area gets 0x40000000.
int SlgSystem::BuildAreaMap(const SlgRangeMap* R, SlgRangeMap* A, int ax, int ay, int ah, int require, int si,
                            int skill) {
  std::memset(A, 0, sizeof(*A));
  if (!OnField(ax, ay)) return 0;
  const SlgSkillDef* K = Skill(skill);
  if (R->cell[ay][ax][0] == 0 && !(require == 0 && K && (K->w[90] & 0x80))) return 0;
  if (si < 0 || si > 127 || !Present(units[si])) return 0;
  const SlgUnit& S = units[si];
  if (!K || K->w[0] == 0 || (K->w[1] & 0x80) || !(K->w[90] & 0x7ff) || !IsSkillUsable(S, skill)) return 0;
  const int sx = S.words[kUnitCellX], sy = S.words[kUnitCellY], sh = S.words[kUnitHeight];
  if (LayerAtHeight(sx, sy, sh) < 0) return 0;
  const int32_t k90 = K->w[90];
  // The direction from user to aim. Aiming at the user's own cell gives all four bits, so
  // direction tests then pass for every sector.
  const int Z = Sector(ax - sx, ay - sy);
  // These bits centre the area on the user's cell and height instead of the aim; the aim then only
  // supplies the direction.
  const int cx = (k90 & 0x4000000) ? sx : ax, cy = (k90 & 0x4000000) ? sy : ay;
  const int ch = (k90 & 0x8000000) ? sh : ah;
  const int OZ = Spread(Z);
  // Rotates the axis by a quarter turn: 5 becomes 0xa, the two sides across the line of aim.
  const int beside = ((OZ << 1) | (OZ >> 1) | (OZ >> 3) | (OZ << 3)) & 0xf;
  static thread_local int16_t cover[64][64];
  CoverGrid(units, si, cover);
  int count = 0;
  const Box box = Around(cx, cy, K->w[92]);
  for (int y = box.y0; y <= box.y1; ++y)
    for (int x = box.x0; x <= box.x1; ++x) {
      const int dx = x - cx, dy = y - cy;
      const int d = RangeDistance(dx, dy);
      if (d < K->w[91] || d > K->w[92]) continue;
      const int C = (k90 & 0x1f) ? Sector(dx, dy) : 0;
      // With 0x2000000 only the side towards the aim counts, otherwise both ends of the axis. The
      // centre cell has every sector bit and passes in both cases.
      const bool along = (k90 & 0x2000000) ? (Z & C) != 0 : (OZ & Spread(C)) != 0;
      int32_t* cell = A->cell[y][x];
      for (int l = 0; l < layerCount[y][x] && l < 4; ++l) {
        if (workAttr[y][x][l] & 0x200) continue;
        if (!HeightWithin(cellHeight[y][x][l], ch, K->w[93], K->w[94])) continue;
        int32_t bits = 0;
        if (along) {
          if ((k90 & 0x1) && (dx == 0 || dy == 0)) bits |= 0x1;
          if ((k90 & 0x2) && (Abs(dx) < 2 || Abs(dy) < 2)) bits |= 0x2;
          if ((k90 & 0x8) && (Abs(dx) < 3 || Abs(dy) < 3)) bits |= 0x2;
        }
        if ((k90 & 0x4) && (dx == 0 || dy == 0) && (C & beside)) bits |= 0x4;
        if ((k90 & 0x10) && (Z & C)) bits |= 0x10;
        if (k90 & 0x20) {
          if ((Z == 1 && y <= ay) || (Z == 2 && ax <= x) || (Z == 3 && ay <= y)) bits |= 0x20;
        }
        bits |= k90 & 0xc0;
        // Takes the exact diagonals out again, after the shapes have been gathered.
        if ((k90 & 0x10000000) && Abs(dx) == Abs(dy) && dx != 0) bits = 0;
        if (k90 & 0x20000000) {
          if ((Z == 1 && x == ax) || (Z == 2 && ay <= y) || (Z == 3 && ax <= x)) bits = 0;
        }
        if (!bits) continue;
        cell[0] |= bits;
        cell[1] = cellRecordGrid[y][x][l];
      }
      if (!cell[0]) continue;
      // Bit 0x10000 makes every cell of the area a target, occupied or not.
      bool target = (k90 & 0x10000) != 0;
      const bool own = x == sx && y == sy;
      // The cover grid leaves the user out, so its own cell counts only through 0x80000 or
      // 0x10000, not as a friend's.
      if (!target && (k90 & 0x80000) && own) target = true;
      if (!target && !own && cover[y][x] >= 0) {
        const SlgUnit& U = units[cover[y][x]];
        // Four bits choose among friend or not, with unit flag 0x4 or without, so a skill can
        // accept any mix of the four groups.
        const bool fr = Friends(S, U), cls = (U.words[kUnitFlags] & 0x4) != 0;
        target = (fr && !cls && (k90 & 0x100000)) || (fr && cls && (k90 & 0x200000)) ||
                 (!fr && !cls && (k90 & 0x400000)) || (!fr && cls && (k90 & 0x800000));
      }
      if (target) {
        cell[0] |= static_cast<int32_t>(0x80000000u);
        ++count;
      }
    }
  if (count > 0)
    for (auto& row : A->cell)
      for (auto& c : row)
        if (c[0]) c[0] |= 0x40000000;
  return count;
}

// Builds the area for the stored aim with require set to 1, so an aim outside the range map leaves
// A empty even for skills with bit 0x80. The return value is always 0; the result is in A.
int SlgSystem::BuildAreaForCurrentTarget(const SlgRangeMap* R, SlgRangeMap* A) {
  std::memset(A, 0, sizeof(*A));
  const int si = selectedUnit();
  if (si < 0 || si > 127) return 0;
  const SlgUnit& S = units[si];
  const int skill = S.words[kUnitSkill];
  const SlgSkillDef* K = Skill(skill);
  if (!K || K->w[0] != skill || (K->w[1] & 0x80) || !(K->w[90] & 0x7ff)) return 0;
  if (LayerAtHeight(S.words[kUnitCellX], S.words[kUnitCellY], S.words[kUnitHeight]) < 0) return 0;
  BuildAreaMap(R, A, aimCell[0], aimCell[1], aimCell[2], 1, si, skill);
  return 0;
}
