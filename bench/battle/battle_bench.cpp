// The reach grid on the largest field a map file holds (4096 records: all
// 64 x 64 cells) and one decision of the computer opponent among 16 units.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "platform/host/host.h"
#include "core/core.h"

namespace {

// Every cell once, with steps of one height and a scattering of walls.
std::vector<uint8_t> LargestMap() {
  const int n = 64 * 64;
  std::vector<uint8_t> out(8 + 124 * size_t(n), 0);
  std::memcpy(&out[0], &n, 4);
  int i = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int l = 0; l < 1; ++l, ++i) {
        uint8_t* r = &out[8 + 124 * size_t(i)];
        const int16_t px = static_cast<int16_t>(x * 3), py = static_cast<int16_t>(y * 3);
        const int16_t h = static_cast<int16_t>((x + y) % 3 == 0);
        const int32_t attr = (l == 0 && (x * 7 + y * 13) % 29 == 0) ? 0x1 : 0;
        std::memcpy(r, &px, 2);
        std::memcpy(r + 2, &py, 2);
        std::memcpy(r + 6, &h, 2);
        std::memcpy(r + 8, &attr, 4);
      }
  return out;
}

struct Field {
  std::unique_ptr<SlgSystem> sys = std::make_unique<SlgSystem>();
  std::vector<uint8_t> image = LargestMap();
  Field() {
    SlgMapParse p{};
    const char* why = nullptr;
    ParseSlgMapFile(image.data(), image.size(), &p, &why);
    sys->InstallMap(p);
  }
  void Place(int i, int x, int y, int side, int move) {
    SlgUnit& u = sys->units[i];
    u.words[kUnitFlags] = 1 | side;
    u.words[kUnitCellX] = x;
    u.words[kUnitCellY] = y;
    int32_t* b0 = slg::Block(u, 0);
    b0[kStatLevel] = 5;
    b0[kStatPool1Max] = 100;
    b0[kStatPool2Max] = 50;
    for (int k = 12; k <= 16; ++k) b0[k] = 100;
    for (int k = 23; k <= 30; ++k) b0[k] = 100;
    b0[kStatMovePoints] = move;
    b0[kStatLowStep] = -1;
    b0[kStatHighStep] = 1;
    b0[kStatFlagsA] = 0x1000;  // a zone of control
    b0[33] = 30;
    b0[34] = 31;
    b0[35] = 32;
    slg::B4(u)[kStatPool1] = 100;
    slg::B4(u)[kStatPool2] = 50;
    sys->ComputeEffectiveStats(i, 2, 3, 0);
  }
  void Skill(int id, int32_t range, int32_t far, int32_t area, int32_t areaFar, int32_t handler) {
    SlgSkillDef& k = sys->skills[id];
    k.w[0] = id;
    k.w[1] = 0x1;
    for (int w = 104; w <= 122; ++w) k.w[w] = w >= 109 && w <= 112 ? 0 : 100;
    k.w[85] = range;
    k.w[86] = 1;
    k.w[87] = far;
    k.w[88] = -2;
    k.w[89] = 2;
    k.w[90] = area;
    k.w[92] = areaFar;
    k.w[93] = -2;
    k.w[94] = 2;
    k.w[124] = handler;
    k.w[125] = 10;
  }
};

void BM_ReachLargestField(benchmark::State& state) {
  Field f;
  f.Place(1, 32, 32, 0x100, static_cast<int>(state.range(0)));
  for (int i = 2; i < 16; ++i) f.Place(i, (i * 11) % 64, (i * 23) % 64, i % 2 ? 0x100 : 0x200, 4);
  f.sys->selectedUnit() = 1;
  const int points = static_cast<int>(state.range(1));
  for (auto _ : state) {
    f.sys->BuildReachMap(&f.sys->reach, points, points == 256 ? 0x130 : 0);
    benchmark::DoNotOptimize(f.sys->reach.cell[32][32][0]);
  }
}
BENCHMARK(BM_ReachLargestField)->Args({8, -1})->Args({20, -1})->Args({8, 256})->Unit(benchmark::kMillisecond);

void BM_OpponentDecision16Units(benchmark::State& state) {
  Field f;
  f.Skill(30, 0x1, 1, 0x40 | 0x400000, 0, 1);          // a blow
  f.Skill(31, 0x1 | 0x2, 9, 0x40 | 0x400000, 0, 1);    // a shot
  f.Skill(32, 0x40, 7, 0x40 | 0x400000, 3, 4);         // a blast
  for (int i = 1; i <= 16; ++i) f.Place(i, 20 + (i % 4) * 3, 20 + (i / 4) * 3, i <= 8 ? 0x100 : 0x200, 5);
  SlgUnitWork& w = f.sys->unitWork[1];
  w.w[1] = 3;  // approach listed units
  w.w[3] = 100;
  w.w[4] = 5;
  w.w[7] = 9;
  w.w[8] = 12;
  w.w[9] = -1;
  w.w[37] = 2, w.w[38] = 6, w.w[39] = 100, w.w[40] = 0;
  w.w[45] = 1, w.w[46] = 4, w.w[47] = 300, w.w[48] = 0;
  w.w[49] = 3, w.w[50] = 50, w.w[51] = 200, w.w[52] = 0, w.w[60] = 200;
  w.w[67] = 10, w.w[68] = 5;
  f.sys->currentUnit() = 1;
  f.sys->selectedUnit() = 1;
  for (auto _ : state) {
    std::memset(f.sys->actions, 0, sizeof(f.sys->actions));
    RandomState = 0x1234;
    f.sys->RunAiSearch();
    benchmark::DoNotOptimize(w.w[kWorkCandidateCount]);
  }
  state.counters["candidates"] = w.w[kWorkCandidateCount];
}
BENCHMARK(BM_OpponentDecision16Units)->Unit(benchmark::kMillisecond);

// One decision among `units` units spread over the whole 64 x 64 field, the
// acting unit at the centre, in four forms: 0 the search alone on the battle
// itself; 1 as the battle runs it, the copy into the opponent's own world,
// the worker, the search and the hand-over (the worker joined at its first
// poll as on the virtual clock); 2 the copy and the hand-over alone; 3 the
// copy, the search on the copy on this thread, and the hand-over.
void OpponentField(Field& f, int units) {
  f.Skill(30, 0x1, 1, 0x40 | 0x400000, 0, 1);
  f.Skill(31, 0x1 | 0x2, 9, 0x40 | 0x400000, 0, 1);
  f.Skill(32, 0x40, 7, 0x40 | 0x400000, 3, 4);
  f.Skill(301, 0x80, 0, 0x40 | 0x80000, 0, 0);
  f.Place(1, 32, 32, 0x100, 5);
  f.sys->units[1].words[kUnitFlags] |= 0x4;
  for (int i = 2; i <= units; ++i) {
    // 37 is prime to 4096: every unit on a cell of its own.
    const int k = (i * 37 + 32 * 64 + 32) % 4096;
    f.Place(i, k % 64, k / 64, i % 2 ? 0x100 : 0x200, 5);
  }
  SlgUnitWork& w = f.sys->unitWork[1];
  w.w[37] = 2, w.w[38] = 6, w.w[39] = 100, w.w[40] = 0;
  w.w[45] = 1, w.w[46] = 4, w.w[47] = 300, w.w[48] = 0;
  w.w[49] = 3, w.w[50] = 50, w.w[51] = 200, w.w[52] = 0, w.w[60] = 400;
  w.w[67] = 10, w.w[68] = 5;
  f.sys->currentUnit() = 1;
  f.sys->selectedUnit() = 1;
}

// Frees the candidates' slots for the next decision.
void FreeCandidates(SlgSystem& sys) {
  SlgUnitWork& w = sys.unitWork[1];
  for (int k = 0; k < w.w[kWorkCandidateCount]; ++k) sys.actions[w.w[kWorkCandidates + k]].w[kActActor] = 0;
  w.w[kWorkCandidateCount] = 0;
  sys.actionRing = 1;
}

void BM_OpponentDecision(benchmark::State& state) {
  Field f;
  OpponentField(f, static_cast<int>(state.range(0)));
  const int form = static_cast<int>(state.range(1));
  host::SetVirtualClock(true);
  // The world is made once, at the first computer turn of a battle.
  f.sys->TakeSearchCopy();
  f.sys->aiWorld->RunAiSearch();
  f.sys->PublishSearch();
  FreeCandidates(*f.sys);
  const SlgUnitWork found = f.sys->aiWorld->unitWork[1];
  int32_t candidates = 0;
  for (auto _ : state) {
    RandomState = 0x1234;
    if (form == 0) {
      f.sys->RunAiSearch();
    } else if (form == 1) {
      f.sys->StartAiThread();
      f.sys->PollAiThread();
    } else {
      f.sys->TakeSearchCopy();
      if (form == 3)
        f.sys->aiWorld->RunAiSearch();
      else
        f.sys->aiWorld->unitWork[1] = found;  // the hand-over carries a whole set of candidates
      f.sys->PublishSearch();
    }
    candidates = f.sys->unitWork[1].w[kWorkCandidateCount];
    FreeCandidates(*f.sys);
  }
  host::SetVirtualClock(false);
  state.counters["candidates"] = candidates;
  static const char* kForms[] = {"in_place", "worker", "copy_only", "copy_and_search_here"};
  state.SetLabel(kForms[form]);
}
BENCHMARK(BM_OpponentDecision)
    ->ArgNames({"units", "form"})
    ->ArgsProduct({{40, 127}, {0, 1, 2, 3}})
    ->UseRealTime()
    // The machine is shared: the quickest of the repetitions is the figure.
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
    ->Unit(benchmark::kMillisecond);

// One whole computer turn through the battle update, frame by frame: the
// turn start, the worker's search, the pauses, the walk and the blow.
void BM_ComputerTurnThroughUpdate(benchmark::State& state) {
  Field f;
  f.Skill(30, 0x1, 1, 0x40 | 0x400000, 0, 1);
  f.Skill(31, 0x1 | 0x2, 9, 0x40 | 0x400000, 0, 1);
  f.Skill(32, 0x40, 7, 0x40 | 0x400000, 3, 4);
  f.Skill(301, 0x80, 0, 0x40 | 0x80000, 0, 0);
  for (int i = 1; i <= 16; ++i) f.Place(i, 20 + (i % 4) * 3, 20 + (i / 4) * 3, i <= 8 ? 0x100 : 0x200, 5);
  f.sys->unitWork[1].w[67] = 10;
  int64_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 1; i <= 16; ++i) {
      SlgUnit& u = f.sys->units[i];
      u.words[kUnitFlags] |= i == 1 ? 0x4 : 0;
      u.words[kUnitState] = 0x100;
      u.words[kUnitCellX] = 20 + (i % 4) * 3;
      u.words[kUnitCellY] = 20 + (i / 4) * 3;
      u.words[kUnitWorldX] = u.words[kUnitCellX] * 48;
      u.words[kUnitWorldY] = u.words[kUnitCellY] * 48;
      slg::B4(u)[kStatPool1] = 100;
    }
    f.sys->turnOrder[0] = 1;
    f.sys->turnOrderCount = 1;
    RandomState = 0x1234;
    state.ResumeTiming();
    int32_t none[16] = {};
    bool started = false;
    for (int n = 0; n < 5000; ++n, ++frames) {
      f.sys->ExecuteCommand(0x2300, none, nullptr, nullptr);
      f.sys->AdvanceCameraMove();
      if (f.sys->currentUnit() == 1) started = true;
      if (started && f.sys->currentUnit() < 0) break;
      // The search runs on the worker while the frames go on.
      if (f.sys->aiRunning.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  f.sys->StopAiThread();
  state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ComputerTurnThroughUpdate)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
