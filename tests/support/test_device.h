// The software device as the framework makes it, for the tests and the
// benchmarks: the Direct3D object and a windowed 800 x 600 X8R8G8B8 device
// (HAL, hardware vertex processing).  Plain functions without a test
// framework, so benchmarks and fuzz targets use them too.
#pragma once

#include <cstdint>

#include "platform/d3d/d3d.h"

namespace testsupport {

struct TestDevice {
  d3d::Direct3D* direct3d = nullptr;
  d3d::Device* device = nullptr;
};

// The framework's presentation: X8R8G8B8, windowed, 800 x 600 unless asked.
d3d::PresentParameters TestPresentParameters(uint32_t width = 800, uint32_t height = 600);
// The same with a D24S8 depth-stencil buffer, discarded after each present.
d3d::PresentParameters DepthPresentParameters(uint32_t width = 800, uint32_t height = 600);
// Creates both, the device with pp (the framework's by default); false, with
// nothing held, when either fails.
bool OpenTestDevice(TestDevice* out, const d3d::PresentParameters& pp = TestPresentParameters());
// Opens the device and installs it as the graphics device of the surface
// slots (GraphicsDevice); false when it cannot be made.
bool OpenGraphicsDevice(TestDevice* out, const d3d::PresentParameters& pp = TestPresentParameters());
// Releases the device and the object.  Returns the device's count after
// its release: 0 unless objects made on it were left behind.  A device that
// is GraphicsDevice is uninstalled.
uint32_t CloseTestDevice(TestDevice* d);

}  // namespace testsupport
