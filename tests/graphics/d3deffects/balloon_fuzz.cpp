// Balloons with arbitrary effect parameters, sprite fields and shape-table
// bytes (scripts and data files make both), drawn onto a small back buffer
// in either placement, aimed at sprites of either placement.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/d3deffects/balloon.h"
#include "graphics/placement/placement.h"
#include "platform/d3d/d3d.h"
#include "support/fuzz_reader.h"
#include "support/test_device.h"

namespace {

CellDrawParams cells[3];
// Only ids 1 and 2 resolve. Cell 0 is the sprite being drawn, so a balloon can't find itself as
// its own target.
CellDrawParams* Lookup(int32_t id) { return id >= 1 && id <= 2 ? &cells[id] : nullptr; }
std::vector<uint8_t> table;
// The view points straight into the vector's storage, so it holds only until the next input
// reassigns the table.
EffectTableView Table(int32_t n) {
  return n == 3 ? EffectTableView{static_cast<int32_t>(table.size()), table.data()} : EffectTableView{0, nullptr};
}

void Setup() {
  static testsupport::TestDevice device;
  testsupport::OpenGraphicsDevice(&device, testsupport::DepthPresentParameters(64, 48));
  CellLookupHook = &Lookup;
  EffectTableHook = &Table;
}

using Reader = testsupport::FuzzReader;

// A 16-bit value over 64 gives about -512 to 512 in steps of 1/64, with zero and negative scales
// included.
float SmallFloat(Reader& r) {
  const float f = static_cast<float>(r.Get<int16_t>()) / 64.0f;
  return std::isfinite(f) ? f : 1.0f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Setup();
    ready = true;
  }
  Reader r{data, size};
  int32_t p[EffectParamCount] = {};
  for (int i = 0; i < 15; ++i) p[i] = r.Get<int16_t>();
  p[0] = 3;
  // The range is -8 to 71, which takes in counts too small for a balloon as well as usable ones.
  p[1] = r.Get<uint8_t>() % 80 - 8;
  // Bits 0 to 8 keep their arbitrary values, while the tail style from bit 16 up is held to 0..5,
  // so styles past the last drawn one, 3, also occur.
  p[8] = (p[8] & 0x1FF) | (r.Get<uint8_t>() % 6) << 16;
  for (CellDrawParams& c : cells) {
    SetCellDrawDefaults(&c);
    c.flags = (r.Get<uint8_t>() & 1 ? CellFlagScreenPlacement : 0) | 0x100 | (r.Get<uint8_t>() & 1);
    c.x = r.Get<int8_t>();
    c.y = r.Get<int8_t>();
    c.width = r.Get<uint8_t>() % 70;
    c.height = r.Get<uint8_t>() % 70;
    c.originX = r.Get<int8_t>();
    c.originY = r.Get<int8_t>();
    c.scaleX = SmallFloat(r);
    c.scaleY = SmallFloat(r);
    c.rotationZ = r.Get<int16_t>();
  }
  // Targets 1 and 2 exist, 0 and 3 do not, so both outcomes of the lookup are reached.
  p[9] = r.Get<uint8_t>() % 4;
  // Whatever the fields above left unread becomes the shape table, at most 4096 bytes and possibly
  // none.
  const size_t rest = r.n < 4096 ? r.n : 4096;
  table.assign(r.p, r.p + rest);

  GraphicsDevice->BeginScene();
  CurrentDrawCell = &cells[0];
  DrawPolygonFan(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, p, nullptr, 0, 0);
  CurrentDrawCell = nullptr;
  GraphicsDevice->EndScene();
  return 0;
}
