// Every software effect with parameters, rectangles, cell fields and data
// tables taken from the input: nothing may be read or written outside the
// surfaces, the tables or the effects' own buffers, nothing may hang, and
// the scalar rows and the vector ones must draw the same bits.  The two
// battle-field effects draw through the battle's hooks, which here answer
// with a map object's region taken from the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "raster/battlefx/battlefx.h"
#include "raster/effectframe/effectframe.h"
#include "raster/effects/effects.h"
#include "core/core.h"
#include "support/test_device.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint32_t U32() {
    uint32_t v = 0;
    const size_t k = n < 4 ? n : 4;
    std::memcpy(&v, p, k);
    p += k, n -= k;
    return v;
  }
  uint8_t U8() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  // Mostly small values, sometimes an extreme one or any 32 bits.
  int32_t Small() {
    static const int32_t kExtremes[] = {0,         1,         -1,        INT32_MIN, INT32_MAX,  INT32_MAX / 2,
                                        INT32_MIN / 2, 65535, 65536,     -65536,    0x7F800000, 0x7FC00000,
                                        INT32_MAX - 1, INT32_MIN + 1, 1 << 30, -(1 << 30)};
    const uint8_t sel = U8();
    if ((sel & 7) == 1) return kExtremes[U8() % (sizeof kExtremes / sizeof kExtremes[0])];
    const int32_t v = static_cast<int32_t>(U32());
    return (sel & 7) == 0 ? v : v % 80;
  }
};

std::vector<uint8_t> Table;
CellDrawParams Cell;
CellDrawParams* LookupOnlyCell(int32_t id) { return id == 0 ? &Cell : nullptr; }
DataTableView TableView(int32_t n) {
  if (n != 3 || Table.empty()) return DataTableView{0, nullptr};
  return DataTableView{static_cast<int32_t>(Table.size()), Table.data()};
}
int32_t Smooth = 0;
int32_t SmoothingOff() { return Smooth; }

// The battle's side of effects 31 and 33.
BattleRegion Region;
bool HaveRegion = false;
int32_t FieldRendered = 0;
int32_t RenderField() { return FieldRendered; }
bool RegionOf(int32_t object, BattleRegion* out) {
  if (!HaveRegion || object < 0) return false;
  *out = Region;
  return true;
}

bool Start() {
  static testsupport::TestDevice device;
  testsupport::OpenGraphicsDevice(&device, testsupport::TestPresentParameters(64, 64));
  BackBufferFormat = FormatA8R8G8B8;
  CreateSurfaceSlot(1, 24, 20, 0);
  CreateSurfaceSlot(2, 40, 30, 0);
  CreateSurfaceSlot(3, 9, 7, 0);
  for (int32_t s : {1, 2, 3}) {
    uint32_t* px = reinterpret_cast<uint32_t*>(LockSurfaceSlot(s, 1));
    const int32_t n = SurfaceSlotTable[s]->pitch / 4 * SurfaceSlotTable[s]->height;
    for (int32_t i = 0; i < n; ++i) px[i] = 0x9E3779B9u * static_cast<uint32_t>(i + s);
  }
  CellLookupHook = LookupOnlyCell;
  DataTableLookupHook = TableView;
  TextSmoothingOffHook = SmoothingOff;
  InstallRasterEffects();
  BattleFieldRenderHook = RenderField;
  BattleRegionHook = RegionOf;
  return true;
}

const int32_t kKinds[] = {0, 1, 2, 3, 6, 7, 15, 17, 18, 19, 20, 21, 22, 23, 29, 31, 32, 33, 34, 35};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = Start();
  (void)started;
  Reader r{data, size};
  const int32_t kind = kKinds[r.U8() % (sizeof kKinds / sizeof kKinds[0])];
  SetCellDrawDefaults(&Cell);
  Cell.flags = r.U32();
  Cell.blendMode = r.U8() % 5;
  Cell.blendAmount = r.U8() + (r.U8() & 1);
  Cell.toneStrength = r.U8();
  Cell.toneColour = r.U32();
  Cell.colourKey = (r.U8() & 1) ? r.U32() : ColourKeyNone;
  Cell.x = r.Small(), Cell.y = r.Small();
  Cell.srcX = r.Small(), Cell.srcY = r.Small(), Cell.width = r.Small(), Cell.height = r.Small();
  Cell.originX = r.Small(), Cell.originY = r.Small();
  const float scales[] = {1.0f, 2.0f, 0.5f, -1.0f, 0.0f, 1e30f};
  Cell.scaleX = scales[r.U8() % 6], Cell.scaleY = scales[r.U8() % 6];
  Smooth = r.U8() & 1;
  int32_t params[EffectParamCount];
  for (int32_t& v : params) v = r.Small();
  if (kind == 7 || kind == 15 || kind == 19 || kind == 18 || kind == 21 || kind == 22) params[0] = 3;
  const int32_t surfaces[] = {1, 2, 3, 9, -1};
  const int32_t dst = surfaces[r.U8() % 5], src = surfaces[r.U8() % 5], extra = surfaces[r.U8() % 5];
  RECT d{r.Small(), r.Small(), r.Small(), r.Small()}, s{r.Small(), r.Small(), r.Small(), r.Small()};
  RECT clip{r.Small(), r.Small(), r.Small(), r.Small()}, bounds{0, 0, 24, 20};
  int32_t dstW[4], srcW[4], tone[4];
  for (int i = 0; i < 4; ++i) dstW[i] = r.Small(), srcW[i] = r.Small(), tone[i] = r.Small() & 0xFF;
  const int32_t regionSurfaces[] = {1, 2, 3, 9, -1, 1001};
  Region = BattleRegion{regionSurfaces[r.U8() % 6], r.Small(), r.Small(), r.Small(), r.Small(),
                        r.Small(),                  r.Small(), r.Small(), r.Small()};
  HaveRegion = r.U8() & 1;
  FieldRendered = r.U8() & 1;
  Cell.work[0] = r.Small();
  const size_t tableBytes = r.U8() * 4u;
  Table.assign(r.p, r.p + (tableBytes < r.n ? tableBytes : r.n));
  const bool withClip = r.U8() & 3, withBounds = r.U8() & 3;
  if (r.U8() & 1) {
    // Surfaces painted afresh from the input, with the colours effects
    // compare against (the key, the mosaic's skipped colour, 0) among
    // noise, and the generator where the input says: pictures left by
    // earlier inputs rarely hold those colours.
    uint32_t z = r.U32();
    RandomState = r.U32();
    for (int32_t slot : {1, 2, 3}) {
      uint32_t* px = reinterpret_cast<uint32_t*>(LockSurfaceSlot(slot, 1));
      const int32_t n = SurfaceSlotTable[slot]->pitch / 4 * SurfaceSlotTable[slot]->height;
      for (int32_t i = 0; i < n; ++i) {
        z = z * 1103515245u + 12345u;
        const uint32_t pick = z >> 29;
        px[i] = pick == 0   ? static_cast<uint32_t>(params[5])
                : pick == 1 ? Cell.colourKey
                : pick == 2 ? 0u
                            : z * 0x9E3779B9u;
      }
    }
  }
  // The same call with the scalar rows and with the fastest ones, from the
  // same pixels and the same random sequence: the bits must agree.
  std::vector<uint32_t> start[3], scalar[3];
  auto pixels = [](int32_t slot) {
    const uint32_t* px = reinterpret_cast<const uint32_t*>(LockSurfaceSlot(slot, 1));
    return std::vector<uint32_t>(px, px + SurfaceSlotTable[slot]->pitch / 4 * SurfaceSlotTable[slot]->height);
  };
  auto restore = [](int32_t slot, const std::vector<uint32_t>& v) {
    std::memcpy(LockSurfaceSlot(slot, 1), v.data(), v.size() * 4);
  };
  for (int32_t k = 0; k < 3; ++k) start[k] = pixels(k + 1);
  const uint32_t seed = RandomState;
  const CellDrawParams cell = Cell;
  auto draw = [&] {
    Cell = cell;
    RandomState = seed;
    CurrentDrawCell = &Cell;
    SoftwareRasterOpTable[EffectOpBase + kind](dst, &d, withClip ? &clip : nullptr, dstW, src, &s,
                                               withBounds ? &bounds : nullptr, srcW, extra, 0, 0, params, tone, 0,
                                               Cell.colourKey);
    CurrentDrawCell = nullptr;
  };
  SetEffectLaneImpl(LaneImpl::Scalar);
  draw();
  const uint32_t scalarState = RandomState;
  for (int32_t k = 0; k < 3; ++k) scalar[k] = pixels(k + 1), restore(k + 1, start[k]);
  ResetEffectLaneImpl();
  draw();
  // The random sequence too: the next draw's picture depends on it.
  if (RandomState != scalarState) __builtin_trap();
  for (int32_t k = 0; k < 3; ++k)
    if (pixels(k + 1) != scalar[k]) __builtin_trap();
  return 0;
}
