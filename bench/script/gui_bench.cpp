// One GUI update with every window and control live: 64 windows of 64
// controls, each over the pointer, with looks to animate and 32 bindings to
// test (one of which fires every tick).
#include <benchmark/benchmark.h>

#include "script/gui/gui.h"
#include "script/table/table.h"
#include "script/vm/vm.h"

namespace {

void BM_UpdateGuiWindows(benchmark::State& state) {
  InstallDefaultScriptOutside();
  TheScriptOutside.reportError = [](int, unsigned, const char*) {};
  TheScriptOutside.messageBox = [](const char*) {};
  ResetGuiWindows();
  for (int id = 1; id <= 64; ++id) AllocSpriteObject(id);
  const int32_t shown = static_cast<int32_t>(kGuiEnabled | kGuiShown);
  for (int w = 0; w < kGuiWindowCount; ++w) {
    CallGuiCommand(w, 0, 0, shown, 0);
    for (int c = 0; c < kGuiControlCount; ++c) {
      CallGuiCommandTyped(w, c, 4096, 2, shown | static_cast<int32_t>(kGcfAlwaysOver), 1 + c);
      for (int f = 0; f < 8; ++f) CallGuiCommandTyped(w, c, 4113, kGcLooks + (24 + f) * 4, 4, -103, 0, 2, 0);
      for (int r = 0; r < 32; ++r)
        CallGuiCommandTyped(w, c, 4112, kGcBindings + 4 * r, static_cast<int32_t>(0x1010000 | (r == 4 ? 17 : 15)), 0);
    }
  }
  ButtonsPressed = 1u << 4;
  for (auto _ : state) UpdateGuiWindows();
  state.SetItemsProcessed(state.iterations() * kGuiWindowCount * kGuiControlCount);
  for (int id = 1; id <= 64; ++id) FreeSpriteObject(id, 1);
}
BENCHMARK(BM_UpdateGuiWindows);

}  // namespace
BENCHMARK_MAIN();
