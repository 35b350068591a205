// The field scene and renderer on map objects, field cells, units and frame
// tables whose words come from the input, as a map definition or a script
// could set them: the scene is rebuilt, the unit sprites placed and the
// field drawn into real work frames.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "battle/battle.h"
#include "battle/field/field.h"
#include "battle/rules/rules.h"
#include "platform/d3d/d3d.h"
#include "raster/effects/effects.h"
#include "script/support/script_fixture.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

namespace {

// Deals out the fuzz input as numbers. It never runs dry with an error: once the bytes are used up
// it goes on returning zeros, so short inputs still complete the whole scene.
struct Reader {
  const uint8_t* p;
  size_t n;
  // Takes four bytes, high byte first, and shifts in zeros for missing ones: a last 01 02 gives
  // 0x01020000.
  int32_t Next() {
    int32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | (n ? (--n, *p++) : 0);
    return v;
  }
  // Mostly small values, sometimes any.
  int32_t Word() {
    // A raw word passes unchanged when its low two bits are clear. Otherwise the result lies in
    // -399 to 399: 4001 becomes 1000, then 200.
    const int32_t v = Next();
    return (v & 0x3) ? (v >> 2) % 400 : v;
  }
};

void Fill(int32_t n, uint32_t c) { testsupport::FillWholeSlot(n, c); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScriptTestWorld world;
  static SlgSystem* sys = nullptr;
  // Built once and kept for later inputs, so whatever an input changes below must be overwritten
  // by the next or cleared at the end.
  if (!sys) {
    ResetScriptEngine(&world);
    static testsupport::TestDevice device;
    testsupport::OpenGraphicsDevice(&device);
    BackBufferFormat = FormatA8R8G8B8;
    InstallRasterEffects();
    sys = new SlgSystem();
    SlgSystemInstance = sys;
    InstallBattleFieldEffects();
    CreateSurfaceSlot(BackBufferSlot, 800, 600, SurfacePlain | SurfaceSystemMem);
    for (int i = 0; i < 2; ++i) CreateSurfaceSlot(SoftwareFrameSlots + i, 800, 600, SurfacePlain | SurfaceSystemMem);
    CreateSurfaceSlot(300, 64, 32, 0);
    Fill(300, 0x80FF0000u);
    CreateSurfaceSlot(780, 64, 64, 0);
    // The table is passed without a count, and its all-zero last entry ends it.
    const CellRect sheet[3] = {{0, 0, 8, 8, 4, 4}, {8, 8, 8, 8, 0, 0}, {0, 0, 0, 0, 0, 0}};
    SetCellTable(780, sheet, true);
    // An 8-byte header and 16 records of 124 bytes. Record 7 gets x 9, y 3 and height 1. The
    // second header word stays zero, so no pool follows the records.
    std::vector<uint8_t> image(8 + 124 * 16, 0);
    const int32_t n = 16;
    std::memcpy(&image[0], &n, 4);
    for (int i = 0; i < 16; ++i) {
      const int16_t x = int16_t((i % 4) * 3), y = int16_t((i / 4) * 3), h = int16_t(i % 3);
      std::memcpy(&image[8 + 124 * size_t(i)], &x, 2);
      std::memcpy(&image[8 + 124 * size_t(i) + 2], &y, 2);
      std::memcpy(&image[8 + 124 * size_t(i) + 6], &h, 2);
    }
    SlgMapParse p{};
    const char* why = nullptr;
    ParseSlgMapFile(image.data(), image.size(), &p, &why);
    sys->InstallMap(p);
    std::strcpy(sys->mapFileName, "fuzz.map");
    sys->device = GraphicsDevice;
    sys->mapSurfaces[1] = {300, "p"};
    sys->mapSurfaces[2] = {780, "q"};
  }
  Reader in{data, size};
  // Scenery objects.
  for (int i = 0; i < 8; ++i) {
    SlgMapObject& o = sys->mapObjects[1 + (in.Next() & 1023) % 1023];
    for (int32_t& f : o.f) f = in.Word();
    // Keeps the word at 1 or 2, the two entries filled in mapSurfaces.
    o.f[2] = 1 + (o.f[2] & 1);
    if (in.Next() & 1) o.f[0] = 32 + (in.Next() & 1);
  }
  // A sprite set with frames from the input, bound to two units.
  const CellRect cells[2] = {{0, 0, 8, 8, 4, 4}, {8, 0, 8, 8, 0, 0}};
  SlgSpriteSet* s = NewSpriteSet(1, 1, "none", cells, 2, 0, 0, float(in.Word()), in.Word());
  for (int k = 0; k < 12; ++k) {
    // Writes the frame as eleven consecutive int32 words from spare0 on, so it depends on the
    // frame's layout.
    int32_t* f = &s->frames[in.Next() & 3][in.Next() & 31].spare0;
    for (int w = 0; w < 11; ++w) f[w] = in.Word();
  }
  const int slot = sys->StoreSpriteSet(s);
  for (int u = 0; u < 2; ++u) {
    SlgUnit& unit = sys->units[u];
    for (int w = 0; w < 24; ++w) unit.words[w] = in.Word();
    unit.words[kUnitFlags] |= 1;
    // The unit's word is the slot plus one. One time in eight it is an input word instead, which
    // may name no set.
    unit.words[kUnitSpriteSet] = (in.Next() & 7) ? slot + 1 : in.Word();
    slg::B4(unit)[kStatPool1] = in.Word();
    const int32_t cell = unit.words[kUnitBodyCell];
    // Only cells inside the table are prepared, yet the unit keeps its word, so the scene also
    // meets units whose cells are partly or wholly out of range.
    for (int c = cell; c >= 0 && c < cell + 4 && c < CellCount; ++c) {
      if (!SpriteObjectTable[c]) AllocSpriteObject(c);
      for (int r = 10; r <= 14; ++r) LocalRegisters[c * 64 + r] = in.Word();
      SpriteObjectTable[c]->draw.srcSurface = 780;
    }
  }
  // Cells placed in the field, one of them maybe hosting the field.
  for (int k = 0; k < 4; ++k) {
    // Dropping the sign bit keeps the remainder a valid index.
    const int id = (in.Next() & 0x7FFFFFFF) % CellCount;
    SpriteObject* o = SpriteObjectTable[id] ? SpriteObjectTable[id] : AllocSpriteObject(id);
    CellDrawParams& c = o->draw;
    c.flags = static_cast<uint32_t>(in.Next()) | 0x8;
    c.x = in.Word(), c.y = in.Word(), c.z = in.Word();
    c.srcSurface = (in.Next() & 1) ? 300 : 780;
    c.width = in.Word(), c.height = in.Word();
    c.effect = (in.Next() & 1) ? 32 : in.Word() % 50;
    c.work[0] = in.Word();
    c.visibleCount = 1;
  }
  sys->view.yaw = float(in.Word()) / 64.0f;
  sys->turnState[0] = in.Word() % 130;
  sys->stateFlags = in.Next();
  sys->UpdateScene(in.Word() & 0xFF);
  sys->PlaceUnitSprites();
  sys->SetUnitAnimation(in.Word() % 130, 1, in.Word() & 1, in.Word());
  sys->fieldRedraw = 1;
  sys->RenderField();
  // The battle object outlives the call, so sprites, sprite sets, units and scenery are dropped
  // here to keep them out of the next input.
  for (int i = 0; i < CellCount; ++i) FreeSpriteObject(i, 1);
  sys->ResetSpriteSetCache();
  std::memset(sys->units, 0, sizeof(sys->units));
  std::memset(sys->mapObjects, 0, sizeof(sys->mapObjects));
  return 0;
}
