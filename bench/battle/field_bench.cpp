// One whole battle field frame: the scene rebuilt (1024 scenery objects on a
// 32 x 32 map, 60 units with their sprites, a pulsing reach overlay) and drawn
// into an 800 x 600 work frame through the software effects.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "battle/battle.h"
#include "battle/rules/rules.h"
#include "battle/field/field.h"
#include "platform/d3d/d3d.h"
#include "raster/effects/effects.h"
#include "script/vm/vm.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

namespace {

// Builds an image with an 8-byte head, whose first four bytes hold the record count, and one
// 124-byte record per cell in row order. With n = 32, record 33 is column 1, row 1 and gets the
// coordinates (3, 3). Bytes not written stay zero.
std::vector<uint8_t> SquareMap(int n) {
  const int count = n * n;
  std::vector<uint8_t> out(8 + 124 * size_t(count), 0);
  std::memcpy(&out[0], &count, 4);
  for (int i = 0; i < count; ++i) {
    uint8_t* r = &out[8 + 124 * size_t(i)];
    const int16_t px = static_cast<int16_t>((i % n) * 3), py = static_cast<int16_t>((i / n) * 3);
    std::memcpy(r, &px, 2);
    std::memcpy(r + 2, &py, 2);
  }
  return out;
}

void FillSlot(int32_t n, uint32_t colour) { testsupport::FillWholeSlot(n, colour); }

struct FieldFrame {
  testsupport::TestDevice device;
  std::unique_ptr<SlgSystem> sys = std::make_unique<SlgSystem>();
  std::vector<uint8_t> image = SquareMap(32);

  // The graphics device is opened before the surface slots are made. The system is published in
  // SlgSystemInstance before the map and units are set up, and the destructor clears that pointer
  // again.
  FieldFrame() {
    testsupport::OpenGraphicsDevice(&device);
    BackBufferFormat = FormatA8R8G8B8;
    CellLookupHook = LookupSpriteCell;
    InstallRasterEffects();
    SlgSystemInstance = sys.get();
    InstallBattleFieldEffects();
    CreateSurfaceSlot(BackBufferSlot, 800, 600, SurfacePlain | SurfaceSystemMem);
    for (int i = 0; i < 2; ++i) CreateSurfaceSlot(SoftwareFrameSlots + i, 800, 600, SurfacePlain | SurfaceSystemMem);
    SlgMapParse p{};
    const char* why = nullptr;
    ParseSlgMapFile(image.data(), image.size(), &p, &why);
    sys->InstallMap(p);
    std::strcpy(sys->mapFileName, "bench.map");
    sys->device = GraphicsDevice;
    sys->view.targetX = 0.48f, sys->view.targetY = 0.0f, sys->view.targetZ = -0.48f;
    // The scenery: one 72 x 60 tile picture per cell, every fourth one blended.
    CreateSurfaceSlot(300, 128, 64, 0);
    FillSlot(300, 0xFF406080u);
    sys->mapSurfaces[1] = {300, "tiles"};
    // Index 0 is left out, so entries 1 to 1023 are filled. Entry 33 goes to column 1, row 1 (33 %
    // 32 and 33 / 32). Indices divisible by 4 get 160 and 1 in f[10] and f[11], the others 255 and
    // 0.
    for (int i = 1; i < 1024; ++i) {
      int32_t* f = sys->mapObjects[i].f;
      f[0] = 32, f[2] = 1, f[5] = 72, f[6] = 60, f[7] = 36, f[8] = 18, f[10] = i % 4 ? 255 : 160, f[11] = i % 4 ? 0 : 1;
      f[12] = 255, f[14] = 0x00FFFFFF, f[19] = i % 32, f[20] = i / 32, f[24] = 3;
    }
    // 60 units, their sets' pictures already in the cache band.
    const CellRect frame[2] = {{0, 0, 48, 64, 24, 60}, {0, 0, 0, 0, 0, 0}};  // the table ends at an empty entry
    // Sets 1 to 4 are tied by hand to the picture slots 600 to 603, which are created and filled
    // here, so no picture file is needed.
    for (int k = 0; k < 4; ++k) {
      SlgSpriteSet* s = NewSpriteSet(1, k + 1, "unit", frame, 1, 0, 0, 1.0f, 60);
      CreateSurfaceSlot(600 + k, 64, 64, 0);
      FillSlot(600 + k, 0xFFC08040u);
      SetCellTable(600 + k, frame, true);
      s->texture = 600 + k;
      sys->StoreSpriteSet(s);
    }
    for (int u = 0; u < 60; ++u) {
      // Each unit owns four cells in a row: unit 0 has 300 to 303 and unit 59 has 536 to 539, so
      // no two units share one.
      SlgUnit& unit = sys->units[u];
      const int cell = 300 + 4 * u;
      for (int c = cell; c < cell + 4; ++c) {
        AllocSpriteObject(c);
        // Registers lie 64 to a cell, so register 10 of cell 300 is at index 300 * 64 + 10 =
        // 19210.
        for (int r = 10; r <= 13; ++r) LocalRegisters[c * 64 + r] = 1;
        LocalRegisters[c * 64 + 14] = 255;
      }
      unit.words[kUnitFlags] = 1 | (u % 2 ? 0x100 : 0x200);
      unit.words[kUnitBodyCell] = cell;
      // 7 and 11 are odd, so the pair of coordinates repeats after 32 units: units 0 and 32 stand
      // on the same cell, and the 60 units cover 32 cells.
      unit.words[kUnitCellX] = (u * 7) % 32;
      unit.words[kUnitCellY] = (u * 11) % 32;
      unit.words[kUnitWorldX] = unit.words[kUnitCellX] * 48;
      unit.words[kUnitWorldY] = unit.words[kUnitCellY] * 48;
      slg::B4(unit)[kStatPool1] = 10;
      slg::B4(unit)[kStatMovePoints] = 5;
      // 1 + u % 4 runs from 1 to 4, the same range as the numbers the sets were made with above.
      sys->SetUnitAnimation(u, 1, 1 + u % 4, u % 4);
    }
    sys->turnState[0] = sys->turnState[4] = 0;
    // Marks a 9 x 9 block, rows and columns 2 to 10, as the area for the overlay.
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x) sys->reach.cell[y + 2][x + 2][0] = 1;
  }
  // Cleanup runs while the system and the device still exist; sprite objects and surface slots go
  // before the device is closed. The global pointer is cleared before the member sys is destroyed,
  // so it never dangles.
  ~FieldFrame() {
    sys->FinalCleanup();
    for (int i = 0; i < kSpriteObjectCount; ++i) FreeSpriteObject(i, 1);
    for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    SlgSystemInstance = nullptr;
    testsupport::CloseTestDevice(&device);
  }
};

void BM_FieldFrame(benchmark::State& state) {
  FieldFrame f;
  int drawn = 0;
  for (auto _ : state) {
    f.sys->PlaceUnitSprites();
    f.sys->UpdateScene(1);
    // Raised again on every pass, so each timed RenderField call starts with the redraw flag set.
    f.sys->fieldRedraw = 1;
    drawn = f.sys->RenderField();
    benchmark::ClobberMemory();
  }
  state.counters["entries"] = drawn;
}
BENCHMARK(BM_FieldFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
