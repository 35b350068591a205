// The computer opponent: the worker thread and its hand-shake, and the
// search over reachable cells, usable skills and aimed cells.  The search
// runs on a private copy of the battle (its own SlgSystem) taken when the
// worker starts; the live battle goes on meanwhile, and the candidates are
// carried over on the main thread once the worker has ended.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "platform/host/host.h"
#include "core/core.h"

using namespace slg;

namespace {

template <class T, size_t N>
void CopyArray(T (&to)[N], const T (&from)[N]) {
  std::memcpy(to, from, sizeof(to));
}

}  // namespace

void SlgSystem::TakeSearchCopy() {
  if (!aiWorld) aiWorld = std::make_unique<SlgSystem>();
  SlgSystem& w = *aiWorld;
  // Everything the search reads or writes: the units, the definitions, the
  // field's grids and the turn words the map builders follow.
  CopyArray(w.units, units);
  CopyArray(w.skills, skills);
  CopyArray(w.items, items);
  CopyArray(w.cellRecordGrid, cellRecordGrid);
  CopyArray(w.layerCount, layerCount);
  CopyArray(w.cellAttr, cellAttr);
  CopyArray(w.cellHeight, cellHeight);
  CopyArray(w.recordLayers, recordLayers);
  CopyArray(w.turnState, turnState);
  CopyArray(w.aimCell, aimCell);
  w.turnWord = turnWord;
  w.stateFlags = stateFlags;
  w.battleExpPool = battleExpPool;
  w.actionRing = actionRing;
  // The ring hands out only slots whose actor word is free; the search
  // clears every record it takes, so the actor words are all it needs.
  for (int i = 0; i < kActionSlots; ++i) w.actions[i].w[kActActor] = actions[i].w[kActActor];
  const int u = currentUnit();
  if (u >= 0 && u < kSlgBattleUnits) w.unitWork[u] = unitWork[u];
  w.aiStop.store(0);
}

void SlgSystem::PublishSearch() {
  const SlgSystem& w = *aiWorld;
  const int u = w.currentUnit();
  // A turn that moved on meanwhile (a script ended it) takes nothing.
  if (u < 0 || u >= kSlgBattleUnits || u != currentUnit()) return;
  const SlgUnitWork& from = w.unitWork[u];
  SlgUnitWork& to = unitWork[u];
  int32_t n = from.w[kWorkCandidateCount];
  if (n < 0 || n > kWorkCandidateCount - kWorkCandidates) n = 0;
  int kept = 0;
  for (int k = 0; k < n; ++k) {
    const int32_t slot = from.w[kWorkCandidates + k];
    if (slot < 0 || slot >= kActionSlots) continue;
    // A slot the battle took for itself since the copy stays its own.
    if (slot > 0 && actions[slot].w[kActActor] >= 1) continue;
    actions[slot] = w.actions[slot];
    to.w[kWorkCandidates + kept++] = slot;
  }
  to.w[0] = from.w[0];
  to.w[kWorkCandidateCount] = kept;
  actionRing = w.actionRing;
  std::memcpy(aimCell, w.aimCell, sizeof(aimCell));
  // The maps of the field as it stands now, which the move choice walks.
  RebuildMaps();
}

int SlgSystem::StartAiThread() {
  StopAiThread();
  aiStarted.store(0);
  // The worker draws from its own generator, seeded here on the main thread.
  Random(0);
  aiRandomSeed = RandomState;
  TakeSearchCopy();
  SlgSystem* world = aiWorld.get();
  const uint32_t seed = aiRandomSeed;
  for (int attempt = 0; attempt < 10; ++attempt) {
    world->aiStop.store(0);
    aiGo.store(0);
    aiDone.store(0);
    aiRunning.store(1, std::memory_order_release);
    aiThread = std::thread([this, world, seed] {
      uint32_t state = seed;
      UsePrivateDraws(&state);
      aiStarted.store(1);
      aiGo.wait(0);
      if (!world->aiStop.load()) world->RunAiSearch();
      UsePrivateDraws(nullptr);
      aiDone.store(1);
      aiRunning.store(0, std::memory_order_release);
    });
    // A thread starts within microseconds: yield a little before the
    // millisecond waits.
    for (int i = 0; i < 1000 && !aiStarted.load(); ++i) std::this_thread::yield();
    for (int i = 0; i < 100 && !aiStarted.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (aiStarted.load()) return 1;
    StopAiThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

int SlgSystem::PollAiThread() {
  aiGo.store(1);
  aiGo.notify_all();
  if (!aiThread.joinable()) return 0;
  // On the virtual clock the search ends within the poll that lets it go,
  // so a headless run takes the same frames every time.
  if (!host::IsVirtualClock() && aiRunning.load(std::memory_order_acquire)) return 1;
  aiThread.join();
  PublishSearch();
  return 0;
}

int SlgSystem::StopAiThread() {
  // A cooperative stop: the search ends at its next candidate or map, and
  // what it found is dropped.
  if (aiThread.joinable()) {
    aiWorld->aiStop.store(1);
    aiGo.store(1);
    aiGo.notify_all();
    aiThread.join();
  }
  aiRunning.store(0);
  return 1;
}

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
        for (int ay = 0; ay < 64 && count < 256; ++ay)
          for (int ax = 0; ax < 64 && count < 256; ++ax) {
            if (!(static_cast<uint32_t>(range.cell[ay][ax][0]) & 0x80000000u)) continue;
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
            rec.w[kActScore] = 0;
            ScoreAiCandidate(work, rec);
            ++count;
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
  std::memcpy(units, aiCopy, sizeof(units));
  battleExpPool = expPool;
  RebuildMaps();
  int32_t* slots = &work.w[kWorkCandidates];
  std::stable_sort(slots, slots + count, [this](int32_t a, int32_t b) {
    const int32_t sa = actions[a].w[kActScore], sb = actions[b].w[kActScore];
    return sa != sb ? sa > sb : a < b;
  });
}
