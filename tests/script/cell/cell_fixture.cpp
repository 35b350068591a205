#include "cell_fixture.h"

void CellWorld::Start() {
  world = ScriptTestWorld{};
  ResetScriptEngine(&world);
  ResetCellCommands();
  ResetClipRectTable();
  FrameDrawnLatch = 0;
  direct3d = d3d::Direct3DCreate9(d3d::kSdkVersion);
  if (!direct3d) return;
  d3d::PresentParameters pp;
  pp.backBufferWidth = 800;
  pp.backBufferHeight = 600;
  pp.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
  pp.windowed = 1;
  d3d::Device* dev = nullptr;
  direct3d->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr, d3d::D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
  GraphicsDevice = dev;
  BackBufferFormat = FormatA8R8G8B8;
}

void CellWorld::Stop() {
  TearDownScriptEngine();
  for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
  ResetCellCommands();
  PurgeEffectParamSlots();
  if (GraphicsDevice) GraphicsDevice->Release();
  GraphicsDevice = nullptr;
  if (direct3d) direct3d->Release();
  direct3d = nullptr;
}

bool CellWorld::Load(const std::string& lines) {
  // A script of the same name is loaded afresh, not taken from the cache.
  StopCellScripts(-1);
  ResetScriptCache();
  world.files["Script\\_system.qvs"] = ":S\r\n" + lines + kIdle;
  return StartWith("_system.qvs");
}

bool CellWorld::MakeSlot(int32_t number, int32_t w, int32_t h) {
  if (!CreateSurfaceSlot(number, w, h, 0)) return false;
  auto* p = reinterpret_cast<uint32_t*>(LockSurfaceSlot(number, 1));
  if (!p) return false;
  const int32_t pw = SurfaceSlotTable[number]->pitch / 4;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p[y * pw + x] = 0xFF000000u | static_cast<uint32_t>(x + 256 * y + 0x10000);
  return true;
}
