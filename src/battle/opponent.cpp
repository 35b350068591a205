// The computer opponent: the worker thread and its hand-shake, and the
// search over reachable cells, usable skills and aimed cells.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "battle/battle.h"
#include "battle/battle_internal.h"
#include "shell/core/core.h"

using namespace slg;

namespace slg {
void FootprintOf(const SlgUnit& u, int* x0, int* y0, int* x1, int* y1);
}

// Stops any earlier worker first, because assigning to a thread that is still joinable ends the
// program. Each of up to ten attempts gives the new worker about 100 ms to report through
// aiStarted; it then idles until PollAiThread raises aiGo. Returns 1 once a worker has reported, 0
// when none did.
int SlgSystem::StartAiThread() {
  StopAiThread();
  aiStarted.store(0);
  // The worker draws from its own generator, seeded here on the main thread.
  Random(0);
  aiRandomSeed = RandomState;
  for (int attempt = 0; attempt < 10; ++attempt) {
    aiStop.store(0);
    aiGo.store(0);
    aiDone.store(0);
    aiRunning.store(1, std::memory_order_release);
    aiThread = std::thread([this] {
      uint32_t state = aiRandomSeed;
      UsePrivateDraws(&state);
      aiStarted.store(1);
      while (!aiGo.load() && !aiStop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      RunAiSearch();
      // The state variable lives on this lambda's stack, so the pointer to it is withdrawn before
      // it goes out of scope.
      UsePrivateDraws(nullptr);
      aiDone.store(1);
      aiRunning.store(0, std::memory_order_release);
    });
    for (int i = 0; i < 100 && !aiStarted.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (aiStarted.load()) return 1;
    StopAiThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

// The first call lets the waiting worker go; later ones only ask. Returns 1 while it runs and 0
// after joining it, or when there was no worker.
int SlgSystem::PollAiThread() {
  aiGo.store(1);
  if (aiRunning.load(std::memory_order_acquire)) return 1;
  JoinAiThread();
  return 0;
}

void SlgSystem::JoinAiThread() {
  if (aiThread.joinable()) aiThread.join();
}

int SlgSystem::StopAiThread() {
  // A cooperative stop: the search ends at its next candidate and still puts
  // the units and maps back before the thread is joined.
  if (aiThread.joinable()) {
    aiStop.store(1);
    aiGo.store(1);
    aiThread.join();
  }
  aiRunning.store(0);
  aiStop.store(0);
  return 1;
}

// Puts the unit on each reachable cell in turn, pairs its usable skills with the aims in their
// range, and scores one action record per combination. aiCopy keeps the untouched units, which the
// position and profile scoring also read.
void SlgSystem::RunAiSearch() {
  std::memcpy(aiCopy, units, sizeof(units));
  const int u = currentUnit();
  if (u < 0 || u > 127) return;
  // The candidates are only scored, never carried out: neither is the
  // experience their effects would earn.
  const int32_t expPool = battleExpPool;
  SlgUnitWork& work = unitWork[u];
  work.w[0] = u;
  work.w[kWorkCandidateCount] = 0;
  SlgUnit& U = units[u];
  U.words[kUnitSkill] = 0;
  RebuildMaps();
  static thread_local SlgReachMap reached;
  std::memcpy(&reached, &reach, sizeof(reached));
  int32_t& count = work.w[kWorkCandidateCount];

  for (int y = 0; y < 64 && !aiStop.load(); ++y)
    for (int x = 0; x < 64 && !aiStop.load(); ++x) {
      if (!reached.cell[y][x][0]) continue;
      const int layer = recordLayers[reached.cell[y][x][1] & (kSlgMapRecordsMax - 1)] & 3;
      U.words[kUnitCellX] = x;
      U.words[kUnitCellY] = y;
      U.words[kUnitHeight] = cellHeight[y][x][layer];
      // Room for both lists in full plus the fixed 301: 16 + 1 + 32 = 49. Each list ends at its
      // first value below 1.
      int32_t tries[16 + 1 + 32];
      int nt = 0;
      for (int i = 0; i < 16 && U.words[kUnitActions + 2 * i] >= 1; ++i) tries[nt++] = U.words[kUnitActions + 2 * i];
      tries[nt++] = 301;
      for (int i = 0; i < 32 && U.words[kUnitGaugeSkills + i] >= 1; ++i) tries[nt++] = U.words[kUnitGaugeSkills + i];
      for (int t = 0; t < nt && !aiStop.load(); ++t) {
        const int skill = tries[t];
        const SlgSkillDef* K = Skill(skill);
        if (!K || (K->w[1] & 0x4) || K->w[95] > B4(U)[kStatPool2]) continue;
        if ((K->w[1] & 0x8) && B4(U)[kStatGauge] != 10000) continue;
        U.words[kUnitSkill] = skill;
        BuildTargetRangeMap(&range);
        // At 256 candidates nothing more is recorded. aiStop is not tested in this scan, so a stop
        // takes effect at the next skill.
        for (int ay = 0; ay < 64 && count < 256; ++ay)
          for (int ax = 0; ax < 64 && count < 256; ++ax) {
            if (!(static_cast<uint32_t>(range.cell[ay][ax][0]) & 0x80000000u)) continue;
            // This flag allows only aims in line with the acting cell: from (5, 5), (5, 9) passes
            // and (6, 9) does not.
            if ((K->w[90] & 0x2000000) && ax != x && ay != y) continue;
            const int al = recordLayers[range.cell[ay][ax][1] & (kSlgMapRecordsMax - 1)] & 3;
            aimCell[0] = ax;
            aimCell[1] = ay;
            aimCell[2] = cellHeight[ay][ax][al];
            BuildAreaForCurrentTarget(&range, &area);
            ComputeEffectiveStats(u, 2, 4, 0);
            const int slot = AllocActionSlot();
            work.w[kWorkCandidates + count] = slot;
            SlgActionRecord& rec = actions[slot];
            std::memset(&rec, 0, sizeof(rec));
            rec.w[kActActor] = u;
            rec.w[kActFrom] = x;
            rec.w[kActFrom + 1] = y;
            rec.w[kActFrom + 2] = U.words[kUnitHeight];
            rec.w[kActSkill] = skill;
            std::memcpy(&rec.w[kActAim], aimCell, 12);
            // Targets: present units whose footprint covers a target cell.
            // Unit 0 would end the list at once, so it is never listed.
            int nTargets = 0;
            for (int v = 1; v < 128 && nTargets < 128; ++v) {
              if (!Present(units[v])) continue;
              int x0, y0, x1, y1;
              FootprintOf(units[v], &x0, &y0, &x1, &y1);
              bool hit = false;
              for (int cy = std::max(0, y0); cy <= std::min(63, y1) && !hit; ++cy)
                for (int cx = std::max(0, x0); cx <= std::min(63, x1) && !hit; ++cx)
                  hit = static_cast<uint32_t>(area.cell[cy][cx][0]) & 0x80000000u;
              if (hit) rec.w[kActTargets + nTargets++] = v;
            }
            if (K->w[124] >= 0) InvokeEffect(slot);
            // ScoreAiCandidate adds to whatever score it finds, so it must start from 0 after the
            // effect has run.
            rec.w[kActScore] = 0;
            ScoreAiCandidate(work, rec);
            ++count;
            // With any of these bits one aim is enough: ay = 64 also ends the outer loop, leaving
            // one candidate per acting cell and skill.
            if (K->w[85] & 0x780) {
              ay = 64;
              break;
            }
          }
      }
    }
  if (!aiStop.load()) {
    ScoreAiPositions(work);
    AdjustAiScoresByProfile(work);
  }
  // The units go back before RebuildMaps, so the maps follow the real positions and not the last
  // cell tried.
  std::memcpy(units, aiCopy, sizeof(units));
  battleExpPool = expPool;
  RebuildMaps();
  int32_t* slots = &work.w[kWorkCandidates];
  // Best score first, equal scores by lower slot: slots 4, 5, 3 with scores 500, 700, 500 become
  // 5, 3, 4.
  std::stable_sort(slots, slots + count, [this](int32_t a, int32_t b) {
    const int32_t sa = actions[a].w[kActScore], sb = actions[b].w[kActScore];
    return sa != sb ? sa > sb : a < b;
  });
}
