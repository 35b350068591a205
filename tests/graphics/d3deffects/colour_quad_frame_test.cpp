// A colour quad on the device: each corner in its own colour, nothing drawn
// outside the sprite's rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/d3deffects/d3deffects.h"
#include "graphics/placement/placement.h"
#include "platform/d3d/d3d.h"
#include "support/test_device.h"

namespace {

TEST(ColourQuadFrame, CornersTakeTheirColours) {
  d3d::PresentParameters pp = testsupport::TestPresentParameters();
  // The clear below includes the depth buffer, which Direct3D refuses when the device has none.
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
  testsupport::TestDevice device;
  ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device, pp));
  d3d::Device* dev = device.device;
  // The aspect is a global shared with other tests, so it is kept here and put back at the end.
  const float aspect = CameraAspect;
  CameraAspect = 1.0f;
  for (float* m : {CurrentDrawMatrices.world, CurrentDrawMatrices.view, CurrentDrawMatrices.projection}) {
    std::memset(m, 0, 16 * sizeof(float));
    // Elements 0, 5, 10 and 15 are the diagonal, which makes each matrix the identity.
    m[0] = m[5] = m[10] = m[15] = 1;
  }
  CellDrawParams cell;
  SetCellDrawDefaults(&cell);
  cell.flags = CellFlagScreenPlacement | 0x100;  // depth test always passes
  cell.x = 100;
  cell.y = 100;
  cell.width = 200;
  cell.height = 100;
  cell.blendAmount = 255;
  // Four ARGB colours, then a selector whose lowest byte serves the first corner. Here corner i
  // simply takes colour i: red top left, green top right, blue bottom left, white bottom right.
  const int32_t p[18] = {static_cast<int32_t>(0xFFFF0000), static_cast<int32_t>(0xFF00FF00),
                         static_cast<int32_t>(0xFF0000FF), static_cast<int32_t>(0xFFFFFFFF), 0x03020100};

  dev->BeginScene();
  dev->Clear(0, nullptr, d3d::D3DCLEAR_TARGET | d3d::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  CurrentDrawCell = &cell;
  EXPECT_EQ(DrawColourQuad(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, p, nullptr, 0, 0), 1);
  CurrentDrawCell = nullptr;
  dev->EndScene();
  dev->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint8_t> bgra;
  int w = 0, h = 0;
  ASSERT_TRUE(d3d::LastPresentedFrame(&bgra, &w, &h));
  ASSERT_EQ(w, 800);
  auto at = [&](int x, int y) {
    // Pixels are four bytes in blue, green, red, alpha order, so the bytes are turned round to
    // red, green, blue. The fixed row length of 800 relies on the width check above.
    const uint8_t* q = &bgra[(y * 800 + x) * 4];
    return std::vector<int>{q[2], q[1], q[0]};
  };
  // The samples lie a pixel or two inside the corners, where blending across the quad has already
  // shifted the colours by a few units.
  auto near = [](const std::vector<int>& got, int r, int g, int b) {
    return std::abs(got[0] - r) < 24 && std::abs(got[1] - g) < 24 && std::abs(got[2] - b) < 24;
  };
  EXPECT_TRUE(near(at(101, 101), 255, 0, 0));
  EXPECT_TRUE(near(at(298, 101), 0, 255, 0));
  EXPECT_TRUE(near(at(101, 198), 0, 0, 255));
  EXPECT_TRUE(near(at(298, 198), 255, 255, 255));
  // The rectangle covers 100..300 by 100..200, so this point is just left of it and the next just
  // below. Both must keep the black of the clear.
  EXPECT_TRUE(near(at(99, 150), 0, 0, 0));
  EXPECT_TRUE(near(at(200, 201), 0, 0, 0));

  CameraAspect = aspect;
  EXPECT_EQ(testsupport::CloseTestDevice(&device), 0u);
}

}  // namespace
