// A small world for the graphics tests: a cell table the lookup hook reads,
// and helpers to make 32-bit slots with known pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

struct GraphicsWorld : ::testing::Test {
  static inline CellDrawParams cells[CellCount + 1];
  static inline bool exists[CellCount + 1];

  static CellDrawParams* Lookup(int32_t id) { return exists[id] ? &cells[id] : nullptr; }

  static inline testsupport::TestDevice device;

  // A device as the framework makes it, for the slots to install.
  static d3d::Device* MakeDevice() {
    EXPECT_TRUE(testsupport::OpenTestDevice(&device));
    return device.device;
  }
  // Releases the device, which must hold no object any more.
  static void DropDevice() {
    if (device.device) {
      EXPECT_EQ(testsupport::CloseTestDevice(&device), 0u) << "device objects left behind";
    }
    GraphicsDevice = nullptr;
  }

  void SetUp() override {
    GraphicsDevice = MakeDevice();
    ASSERT_NE(GraphicsDevice, nullptr);
    for (int i = 0; i <= CellCount; ++i) exists[i] = false;
    CellLookupHook = &Lookup;
    ReleaseSurfaceSlots();
    for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    BackBufferFormat = FormatA8R8G8B8;
    FrameSurfaceIndex = 0;
    RasterPassSelector = 0;
    ResetClipRectTable();
  }
  void TearDown() override {
    for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    CellLookupHook = nullptr;
    DropDevice();
  }

  static CellDrawParams& NewCell(int32_t id) {
    SetCellDrawDefaults(&cells[id]);
    exists[id] = true;
    return cells[id];
  }

  // A w x h 32-bit slot whose pixels are given by f(x, y).
  template <class F>
  static void MakeSlot(int32_t n, int32_t w, int32_t h, F f) {
    ASSERT_TRUE(testsupport::MakeSlot(n, w, h, 0, f));
  }
  // A slot holding a plain surface of `format` made by the device and
  // registered as the framework registers its frames (slots the engine makes
  // itself are always 32-bit).
  static void MakePlainSlot(int32_t n, int32_t w, int32_t h, uint32_t format) {
    d3d::Surface* s = nullptr;
    ASSERT_EQ(GraphicsDevice->CreateOffscreenPlainSurface(w, h, static_cast<d3d::Format>(format),
                                                          d3d::D3DPOOL_SYSTEMMEM, &s),
              d3d::D3D_OK);
    ASSERT_TRUE(RegisterSurfaceSlot(n, s));
    s->Release();
  }
  static void MakeSolid(int32_t n, int32_t w, int32_t h, uint32_t c) {
    MakeSlot(n, w, h, [c](int32_t, int32_t) { return c; });
  }

  static uint32_t Pixel(int32_t n, int32_t x, int32_t y) { return testsupport::SlotPixel(n, x, y); }
  static std::vector<uint32_t> Row(int32_t n, int32_t y, int32_t x0, int32_t x1) {
    std::vector<uint32_t> r;
    for (int32_t x = x0; x < x1; ++x) r.push_back(Pixel(n, x, y));
    return r;
  }
};
