// A device on a fresh Direct3D object, as the application framework makes it.
#pragma once

#include <gtest/gtest.h>

#include "platform/d3d/d3d.h"

namespace d3dtest {

// Other fields keep the defaults of PresentParameters. The discard flag matters to tests: depth
// and stencil contents do not outlive a Present.
inline d3d::PresentParameters WindowedParams(uint32_t w = 800, uint32_t h = 600) {
  d3d::PresentParameters pp;
  pp.backBufferWidth = w;
  pp.backBufferHeight = h;
  pp.backBufferFormat = d3d::D3DFMT_X8R8G8B8;
  pp.windowed = 1;
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = d3d::D3DFMT_D24S8;
  pp.flags = d3d::D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
  return pp;
}

class DeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The switches are shared by the whole process, so a failure forced by an earlier test would
    // otherwise reach this device.
    d3d::Switches() = d3d::TestSwitches{};
    d3d_ = d3d::Direct3DCreate9(d3d::kSdkVersion);
    ASSERT_NE(d3d_, nullptr);
    pp_ = WindowedParams(width_, height_);
    ASSERT_EQ(d3d_->CreateDevice(0, d3d::D3DDEVTYPE_HAL, nullptr,
                                 d3d::D3DCREATE_HARDWARE_VERTEXPROCESSING | d3d::D3DCREATE_MULTITHREADED, &pp_,
                                 &dev_),
              d3d::D3D_OK);
  }
  void TearDown() override {
    // Runs even when SetUp failed, hence the null checks. A test must release every object it
    // creates, as each one holds a device reference.
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u) << "a test leaked device objects";
    }
    if (d3d_) {
      EXPECT_EQ(d3d_->Release(), 0u);
    }
  }
  uint32_t width_ = 800, height_ = 600;
  d3d::Direct3D* d3d_ = nullptr;
  d3d::Device* dev_ = nullptr;
  d3d::PresentParameters pp_;
};

}  // namespace d3dtest
