// The computer opponent's scores: the outcome of each candidate, the
// positions relative to friends and foes, and the profile behaviours.
#include <algorithm>
#include <cstring>

#include "battle/battle.h"
#include "battle/rules/rules.h"

using namespace slg;

namespace {

int64_t D(int64_t a, int64_t b) { return b == 0 ? 0 : a / b; }

// Runs in a straight line from vlo to vhi, reaching them one step outside lo and hi. With lo 3, hi
// 5, vlo 0 and vhi 100, distances 2 to 6 give 0, 25, 50, 75 and 100.
int64_t Band(int64_t d, int64_t lo, int64_t hi, int64_t vlo, int64_t vhi) {
  if (d < lo - 1) return vlo;
  if (d < hi + 1) return D((hi - d + 1) * vlo + (d - lo + 1) * vhi, hi - lo + 2);
  return vhi;
}

// Turns a map cell's value into a distance, ignoring its sign. A cell of 250 or -250 gives 7, a
// cell of 0 gives 257, and a place off the field 1000.
int32_t Distance(const SlgReachMap& m, int x, int y) {
  if (!OnField(x, y)) return 1000;
  int64_t v = m.cell[y][x][0];
  if (v < 0) v = -v;
  if (v >= 1000) return 1000;
  return static_cast<int32_t>(257 - v);
}

}  // namespace

// Adds the weighted result entries to the score already in the record, then corrects once per
// touched unit for passives 241 and 246.
int32_t SlgSystem::ScoreAiCandidate(SlgUnitWork& work, SlgActionRecord& rec) {
  const int32_t* W = work.w;
  int64_t score = rec.w[kActScore];
  bool touched[128] = {};
  const SlgResultEntry* e = ActionEntries(rec);
  static const int32_t kStates[5][2] = {{0x10000, 1000}, {0x20000, 2000}, {0x40000, 2000}, {0x400000, 2000}, {0x800000, 4000}};
  for (int i = 0; i < kResultEntries; ++i) {
    const SlgResultEntry& r = e[i];
    if (r.unit <= 0 || r.unit > 127) continue;
    const int32_t* B = B4(units[r.unit]);
    const int op = r.kind & 0xff;
    const int64_t v = r.value;
    if (r.code == 3 && (op == 1 || op == 2)) {
      for (const auto& st : kStates) {
        if (!(r.value & st[0])) continue;
        const bool has = (B[kStatFlagsA] & st[0]) != 0;
        if ((op == 1 && !has) || (op == 2 && has)) score += st[1];
      }
      touched[r.unit] = true;
    } else if (r.code == 6 && op == 16) {
      // W[71] weighs the value against B[5], W[72] the part of B[5] that B[6] lacks. With B[5]
      // 200, B[6] 50, value 40, W[71] 10 and W[72] 2 this adds 200 and then 150.
      score += D(int64_t(W[71]) * v * 100, B[5]);
      score += int64_t(W[72]) * 100 - D(int64_t(B[6]) * W[72] * 100, B[5]);
      if (v < 1) {
        if (W[71] > 0) score -= int64_t(W[71]) * 100 / 4;
        if (W[72] > 0) score -= int64_t(W[72]) * 100 / 4;
      }
      touched[r.unit] = true;
    } else if (r.code == 6 && op == 17) {
      // A value that brings B[6] to 0 or below earns an extra half weight. With B[5] 200, B[6] 40,
      // value 50, W[67] 10 and W[68] 4 the parts are 50 + 250, 500 and 420, together 1220.
      if (v >= 1) {
        score += int64_t(W[67]) * 100 / 20 + D(v * W[67] * 100, B[5]);
        if (B[6] - v <= 0) score += int64_t(W[67]) * 100 / 2;
        score += int64_t(W[68]) * 100 - D((B[6] - v) * W[68] * 100, B[5]);
      } else {
        score += D(v * W[67] * 100, B[5]);
        if (W[67] > 0) score -= int64_t(W[67]) * 100 / 4;
        score += int64_t(W[68]) * 100 - D((B[6] - v) * W[68] * 100, B[5]);
        if (W[68] > 0) score -= int64_t(W[68]) * 100 / 4;
      }
      touched[r.unit] = true;
    } else if (r.code == 8 && op == 16) {
      // The mirror of op 17 below: with B[7] 50, W[74] 3 and value 10, this takes 60 and op 17
      // gives 60. Neither marks the unit as touched.
      score += D(v * W[74] * -5 * 20, B[7]);
    } else if (r.code == 8 && op == 17) {
      score += D(v * W[74] * 5 * 20, B[7]);
    } else if (r.code == 9 && op == 17) {
      score += v * W[75] / 10000;
    }
    // Keep the sum inside what later additions can take.
    if (score > INT32_MAX) score = INT32_MAX;
    if (score < INT32_MIN) score = INT32_MIN;
  }
  for (int t = 1; t < 128; ++t) {
    if (!touched[t] || !Present(units[t])) continue;
    const int32_t* p = &units[t].words[kUnitPassives];
    for (int i = 0; i < 32 && p[i] >= 0; ++i) {
      if (p[i] == 241) {
        // The floor makes the order of passives matter: from 500, 241 then 246 gives 1000 and
        // 3000, while 246 then 241 gives 2500 and 1000.
        score -= 2000;
        if (score < 1000) score = 1000;
      } else if (p[i] == 246) {
        score += 2000;
      }
    }
  }
  rec.w[kActScore] = Sat(score);
  return rec.w[kActScore];
}

namespace {

// Adds `gain` to every candidate whose acting cell is (x, y).
void GainAt(SlgSystem& sys, SlgUnitWork& work, int x, int y, int64_t gain) {
  const int n = work.w[kWorkCandidateCount];
  for (int i = 0; i < n && i < 256; ++i) {
    SlgActionRecord& r = sys.actions[work.w[kWorkCandidates + i] & (kActionSlots - 1)];
    if (r.w[kActFrom] == x && r.w[kActFrom + 1] == y) r.w[kActScore] = SatAdd(r.w[kActScore], gain);
  }
}

// The distance map of a unit: a 256-point wave that ignores no-stop marks
// and the other units.
void DistanceMapOf(SlgSystem& sys, int unit) {
  // The map is built for the selected unit, so the selection is switched for the call and then put
  // back.
  const int32_t saved = sys.selectedUnit();
  sys.selectedUnit() = unit;
  sys.BuildReachMap(&sys.distanceMap, 256, 0x130);
  sys.selectedUnit() = saved;
}

}  // namespace

void SlgSystem::ScoreAiPositions(SlgUnitWork& work) {
  const int u = work.w[0];
  if (u < 0 || u > 127) return;
  const int32_t* W = work.w;
  const SlgUnit moved = units[u];
  // The search left the unit on the last cell it tried; distances must start from its real
  // position. The moved state returns at the end.
  units[u] = aiCopy[u];
  const int32_t turn = turnWord & 0xFFFFF;
  // The turn picks which percentage of the move points sets T2. With W[53] 3 and W[55] 6, turn 4
  // uses W[56]; at 200 percent and 5 move points T2 is 11.
  int i = 3;
  if (turn < W[53]) i = 0;
  else if (turn < W[55]) i = 1;
  else if (turn < W[57]) i = 2;
  const int64_t T2 = int64_t(W[54 + 2 * i]) * B4(units[u])[kStatMovePoints] / 100 + 1;
  const int64_t T1 = W[49];
  const int n = work.w[kWorkCandidateCount];
  auto candidateDistance = [&](int k) {
    const SlgActionRecord& r = actions[work.w[kWorkCandidates + k] & (kActionSlots - 1)];
    return Distance(distanceMap, r.w[kActFrom], r.w[kActFrom + 1]);
  };
  auto gainEach = [&](auto gainOf) {
    for (int k = 0; k < n && k < 256; ++k) {
      SlgActionRecord& r = actions[work.w[kWorkCandidates + k] & (kActionSlots - 1)];
      r.w[kActScore] = SatAdd(r.w[kActScore], gainOf(candidateDistance(k)));
    }
  };
  DistanceMapOf(*this, u);
  gainEach([](int32_t d) -> int64_t { return d != 0 ? -1 : 0; });
  static thread_local SlgReachMap own;
  // distanceMap is overwritten for each friend and foe below, so the unit's own distances are kept
  // apart.
  std::memcpy(&own, &distanceMap, sizeof(own));
  for (int f = 0; f < 128 && !aiStop.load(); ++f) {
    if (f == u || !Present(units[f]) || !Friends(units[u], units[f])) continue;
    DistanceMapOf(*this, f);
    gainEach([&](int32_t d) { return Band(d, W[37], W[38], W[39], W[40]) + Band(d, W[41], W[42], W[43], W[44]); });
  }
  bool anyNear = false;
  for (int e = 0; e < 128; ++e)
    if (e != u && Present(units[e]) && !Friends(units[u], units[e]) &&
        Distance(own, units[e].words[kUnitCellX], units[e].words[kUnitCellY]) <= T2)
      anyNear = true;
  // One foe within T2 brings all present foes into the scoring, distant ones included; with none
  // that near, foes add nothing.
  if (anyNear)
    for (int e = 0; e < 128 && !aiStop.load(); ++e) {
      if (e == u || !Present(units[e]) || Friends(units[u], units[e])) continue;
      DistanceMapOf(*this, e);
      const int64_t mp = B4(units[e])[kStatMovePoints];
      gainEach([&](int32_t d) {
        int64_t a;
        // Two straight pieces: W[50] at distance 0 to W[51] at T1 - 1, then W[51] at T1 to W[52]
        // at T2 - 1. With T1 5, T2 11 and weights 0, 80, 20, distance 2 gives 40 and distance 8
        // gives 44.
        if (d < T1)
          a = D((T1 - d - 1) * W[50] + int64_t(W[51]) * d, T1 - 1);
        else if (d < T2)
          a = D((T2 - d - 1) * W[51] + (d - T1) * W[52], T2 - T1 - 1);
        else
          a = W[52];
        return a + Band(d, W[45], W[46] + mp, W[47], W[48]);
      });
    }
  units[u] = moved;
}

// Traces the path from the unit's starting cell to (gx, gy) and raises the candidates that act
// from a cell on it. The 256-point wave lets the goal lie far beyond one move. Units, selection
// and maps are put back afterwards.
void SlgSystem::SimulateAiMove(SlgUnitWork& work, int gx, int gy, int32_t base, int32_t lengthWeight, int32_t extra,
                               int32_t remainingWeight) {
  const int u = work.w[0];
  if (u < 0 || u > 127) return;
  std::memcpy(aiSaved, units, sizeof(units));
  std::memcpy(units, aiCopy, sizeof(units));
  const int32_t saved = selectedUnit();
  selectedUnit() = u;
  BuildReachMap(&reach, 256, 0x130);
  BuildTargetRangeMap(&range);
  BuildAreaForCurrentTarget(&range, &area);
  std::memset(steps, 0, sizeof(steps));
  stepCount = 0;
  int32_t codes[256];
  const int n = ReachPathCodes(reach, gx, gy, codes, 256);
  int x, y;
  // The path codes come goal end first; reading them backwards gives steps that lead away from the
  // unit.
  for (int k = n - 1; k >= 0; --k) steps[stepCount++] = {u, 0, codes[k], 0, 0, 0};
  x = units[u].words[kUnitCellX];
  y = units[u].words[kUnitCellY];
  for (int k = 0; k < stepCount; ++k) {
    const int c = steps[k].code;
    x += c == 0 ? 1 : c == 2 ? -1 : 0;
    y += c == 1 ? -1 : c == 3 ? 1 : 0;
    // The position advances before the gain, so the first step's cell is the first rewarded. With
    // n 4, lengthWeight -10, base 100, remainingWeight -5 and extra 0, it gets 40 and the goal 55.
    GainAt(*this, work, x, y,
           int64_t(n) * lengthWeight + base + int64_t(n - k) * remainingWeight + extra);
  }
  std::memcpy(units, aiSaved, sizeof(units));
  selectedUnit() = saved;
  RebuildMaps();
}

// W[1] selects the behaviour; values outside 1 to 5 leave the scores alone. Positions come from
// aiCopy because units still holds the last cell tried.
void SlgSystem::AdjustAiScoresByProfile(SlgUnitWork& work) {
  const int32_t* W = work.w;
  const int u = W[0];
  if (u < 0 || u > 127) return;
  const int x = aiCopy[u].words[kUnitCellX], y = aiCopy[u].words[kUnitCellY];
  const int n = work.w[kWorkCandidateCount];
  auto each = [&](auto fn) {
    for (int k = 0; k < n && k < 256; ++k) fn(actions[work.w[kWorkCandidates + k] & (kActionSlots - 1)]);
  };
  auto presentInCopy = [&](int32_t id) { return id >= 0 && id < 128 && Present(aiCopy[id]); };
  auto abs64 = [](int64_t v) { return v < 0 ? -v : v; };
  switch (W[1]) {
    case 1:
      each([&](SlgActionRecord& r) {
        const int cx = r.w[kActFrom], cy = r.w[kActFrom + 1];
        int64_t gain = 0;
        // A circuit along x = 1, y = 14, x = 14 and back, rewarding progress on the current side
        // or arrival at the next. From (1, 5) with W[3] 10, acting at (1, 8) gains 30 and at (3,
        // 14) gains 110.
        if (x == 1 && y < 14) {
          if ((cx == 1 && cy > y) || cy == 14) gain = int64_t(W[3]) * (abs64(cx - 1) + abs64(cy - y));
        } else if (y == 14 && x < 14) {
          if ((cy == 14 && cx > x) || cx == 14) gain = int64_t(W[3]) * (abs64(cx - x) + abs64(cy - 14));
        } else if (x == 14 && y > 1) {
          if ((cx == 14 && cy < y) || cy == 1) gain = int64_t(W[3]) * (abs64(cx - 14) + abs64(cy - y));
        } else if ((cy == y && cx < x) || cx == 1) {
          gain = int64_t(W[3]) * (abs64(x - cx) + abs64(cy - y));
        }
        r.w[kActScore] = SatAdd(r.w[kActScore], gain);
      });
      break;
    case 2: SimulateAiMove(work, W[5], W[6], 0, 0, W[3], W[4]); break;
    case 3: {
      int last = 0;
      while (last < 10 && W[7 + last] >= 0) ++last;
      // k counts only present units, from the list's end, so the first entry gets the largest
      // multiple: with three present and W[5] 20, the extras are 60, 40 and 20 in list order.
      int k = 0;
      for (int i = last - 1; i >= 0 && !aiStop.load(); --i) {
        const int32_t id = W[7 + i];
        if (!presentInCopy(id)) continue;
        ++k;
        SimulateAiMove(work, aiCopy[id].words[kUnitCellX], aiCopy[id].words[kUnitCellY], W[3], W[4],
                       Sat(int64_t(k) * W[5]), W[6]);
      }
      break;
    }
    case 4:
      for (int i = 0; i < 10 && W[7 + i] >= 0; ++i) {
        if (!presentInCopy(W[7 + i])) continue;
        // Here the score is replaced, not raised: earlier scoring is lost except for skill 301.
        // Each present listed unit sets it anew, so the last one decides.
        each([&](SlgActionRecord& r) {
          if (r.w[kActSkill] != 301)
            r.w[kActScore] = SatAdd(W[4] > 0 ? static_cast<int32_t>(Draw(static_cast<uint32_t>(W[4]))) : 0, W[3]);
        });
      }
      break;
    case 5: {
      const int32_t* b = B4(aiCopy[u]);
      auto favour = [&](int32_t skill) {
        each([&](SlgActionRecord& r) {
          const bool yes = r.w[kActSkill] == skill && r.w[kActFrom] == x && r.w[kActFrom + 1] == y;
          r.w[kActScore] = SatAdd(r.w[kActScore], yes ? 10000 : -10000);
        });
      };
      if (b[kStatPool1] >= W[7] && b[kStatPool1] <= W[8]) {
        favour(W[9]);
      } else if (b[kStatPool2] >= W[10] && b[kStatPool2] <= W[11]) {
        favour(W[12]);
      } else {
        int k = 0;
        // Ids run downwards from the capped end of the range: W[13] 40 and W[14] 3 visit 42, 41,
        // 40, and the lowest present id gets the largest k.
        const int64_t hi = std::min<int64_t>(int64_t(W[13]) + W[14] - 1, 127);
        for (int64_t id = hi; id >= W[13] && id >= 0 && !aiStop.load(); --id) {
          if (id > 127 || !presentInCopy(static_cast<int32_t>(id))) continue;
          ++k;
          SimulateAiMove(work, aiCopy[id].words[kUnitCellX], aiCopy[id].words[kUnitCellY], W[3], W[4],
                         Sat(int64_t(k) * W[5]), W[6]);
        }
      }
      break;
    }
  }
}
