/*
 * Puts a script engine, a graphics device and surface slots under a cell test and takes them down
 * again, freeing the slots before the device is closed.
 */
#include "cell_fixture.h"

void CellWorld::Start() {
  world = ScriptTestWorld{};
  ResetScriptEngine(&world);
  ResetCellCommands();
  ResetClipRectTable();
  FrameDrawnLatch = 0;
  testsupport::OpenGraphicsDevice(&device);
  BackBufferFormat = FormatA8R8G8B8;
}

void CellWorld::Stop() {
  TearDownScriptEngine();
  for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
  ResetCellCommands();
  PurgeEffectParamSlots();
  testsupport::CloseTestDevice(&device);
  GraphicsDevice = nullptr;
}

bool CellWorld::Load(const std::string& lines) {
  // A script of the same name is loaded afresh, not taken from the cache.
  StopCellScripts(-1);
  ResetScriptCache();
  world.files["Script\\_system.qvs"] = ":S\r\n" + lines + kIdle;
  return StartWith("_system.qvs");
}

bool CellWorld::MakeSlot(int32_t number, int32_t w, int32_t h) {
  return testsupport::MakeSlot(number, w, h, 0, [](int32_t x, int32_t y) {
    // Pixel (2, 1) becomes 0xFF010102, so a colour read back tells which source pixel it came
    // from.
    return 0xFF000000u | static_cast<uint32_t>(x + 256 * y + 0x10000);
  });
}
