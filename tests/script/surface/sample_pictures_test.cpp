// The sample game's picture scene, run the way the application runs it: the
// game folder the build made, the start-up step and one tick per update
// step, then one frame through the renderer with one cell showing the
// background surface (standing in for the cell commands), captured from the
// back buffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "script/table/table.h"
#include "script/vm/vm.h"
#include "support/test_device.h"

namespace {

// 0xAARRGGBB of the back buffer at (x, y).
uint32_t BackPixel(d3d::Surface* back, int x, int y) {
  const auto* row = back->Bits() + static_cast<size_t>(y) * back->Pitch();
  return reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFF;
}

void WriteCapture(d3d::Surface* back, const std::string& path) {
  const std::string raw = path + ".bgra";
  {
    std::ofstream f(raw, std::ios::binary);
    for (uint32_t y = 0; y < back->Height(); ++y)
      f.write(reinterpret_cast<const char*>(back->Bits() + static_cast<size_t>(y) * back->Pitch()),
              back->Width() * 4);
  }
  const std::string cmd = "convert -size 800x600 -depth 8 'bgra:" + raw + "' -alpha off 'PNG24:" + path + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::remove(raw.c_str());
}

TEST(SamplePictures, BackgroundAndPastedPicturesReachTheFrame) {
  host::SetGameFolder(ZV_GAME_DIR);
  d3d::PresentParameters pp = testsupport::TestPresentParameters();
  pp.backBufferFormat = d3d::D3DFMT_A8R8G8B8;
  testsupport::TestDevice device;
  ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device, pp));
  BackBufferFormat = FormatA8R8G8B8;
  d3d::Surface* back = nullptr;
  ASSERT_EQ(GraphicsDevice->GetBackBuffer(0, 0, d3d::D3DBACKBUFFER_TYPE_MONO, &back), d3d::D3D_OK);
  ASSERT_TRUE(RegisterSurfaceSlot(BackBufferSlot, back));
  ASSERT_TRUE(CreateSurfaceSlot(SoftwareFrameSlots, 800, 600, 0x21));
  ASSERT_TRUE(CreateSurfaceSlot(SoftwareFrameSlots + 1, 800, 600, 0x21));
  FrameSurfaceIndex = 0;

  InstallDefaultScriptOutside();
  InstallScriptCommandTable();
  InitScriptSystem();
  CellLookupHook = LookupSpriteCell;
  ASSERT_EQ(StartScripts(), 1);
  for (int step = 0; step < 35; ++step) {
    ASSERT_EQ(RunScriptsFrame(), 0) << "step " << step + 1;
    FreeMarkedSpriteObjects();
  }
  EXPECT_FALSE(ScriptFatalError());
  EXPECT_EQ(GlobalRegisters[3005], 800);
  EXPECT_EQ(GlobalRegisters[3006], 600);
  EXPECT_EQ(GlobalRegisters[3007], 1);
  ASSERT_NE(GetSurfaceSlot(0), nullptr);

  // One cell shows the whole background surface.
  SpriteObject* cell = AllocSpriteObject(0);
  ASSERT_NE(cell, nullptr);
  cell->draw.srcSurface = 0;
  cell->draw.width = 800;
  cell->draw.height = 600;
  cell->draw.visibleCount = 1;
  cell->draw.changed = 1;
  // The other scenes' cells (message window, title sprites) stay out of it.
  for (int id = 1; id < kMainContextId; ++id)
    if (CellDrawParams* other = LookupSpriteCell(id)) other->visibleCount = 0;
  BuildRenderList();
  SortRenderList();
  ASSERT_TRUE(RunSoftwarePass());
  ASSERT_TRUE(PresentWorkFrame());
  WriteCapture(back, std::string(ZV_BINARY_DIR) + "/sample-pictures-frame.png");

  struct {
    int x, y;
    uint32_t rgb;
    const char* what;
  } spots[] = {
      {400, 0, 0x1E3C78, "sky at the top"},
      {400, 500, 0x3C8C3C, "field"},
      {560 + 48, 300 + 48, 0xE03030, "disc pasted on the background"},
      {600 + 30, 360 + 30, 0xFFD700, "opaque centre of the square"},
      {40 + 1, 420 + 1, 0xFFFFFF, "panel border, copied from surface 1"},
      {40 + 128, 420 + 100, 0x283C50, "panel ground"},
      {40 + 16 + 48, 420 + 16 + 48, 0xE03030, "disc pasted on the panel"},
  };
  for (auto& s : spots) EXPECT_EQ(BackPixel(back, s.x, s.y), s.rgb) << s.what << std::hex;
  // The disc's clear corner leaves the sky; where the square is half
  // transparent, the field shows through it.
  EXPECT_EQ(BackPixel(back, 560 + 2, 300 + 2), BackPixel(back, 400, 300 + 2));
  const uint32_t mixed = BackPixel(back, 600 + 2, 360 + 62);
  EXPECT_NE(mixed, 0xFFD700u);
  EXPECT_NE(mixed, 0x3C8C3Cu);

  ShutdownScriptSystem();
  for (int i = 0; i < kSpriteObjectCount; ++i) FreeSpriteObject(i, 1);
  CellLookupHook = nullptr;
  for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
  back->Release();
  EXPECT_EQ(testsupport::CloseTestDevice(&device), 0u);
}

}  // namespace

namespace {

// The engine executable loads the same pictures: its trace ends with the
// registers the picture scene wrote.
TEST(SamplePictures, EngineExecutableLoadsThePictures) {
  const std::string trace = std::string(ZV_BINARY_DIR) + "/sample_pictures_engine_trace.txt";
  std::remove(trace.c_str());
  const std::string cmd = "env -u ZORVELT_INPUT -u ZORVELT_CAPTURE -u ZORVELT_CAPTURE_STEPS ZORVELT_BACKEND=headless "
                          "ZORVELT_STEPS=40 ZORVELT_MSGBOX=ok ZORVELT_GAME=" + std::string(ZV_GAME_DIR) +
                          " ZORVELT_TRACE=" + trace + " " + std::string(ZV_GAME_DIR) + "/zorvelt 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(trace);
  bool width = false, height = false, found = false;
  for (std::string line; std::getline(f, line);) {
    width = width || line == "reg 3005 800";
    height = height || line == "reg 3006 600";
    found = found || line == "reg 3007 1";
  }
  EXPECT_TRUE(width && height && found);
  std::remove(trace.c_str());
}

}  // namespace
