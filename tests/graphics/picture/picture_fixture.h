// A game folder of pictures made by ImageMagick for the picture tests, and a
// device for the slots.  The pictures are made once per build tree (each
// under a temporary name, then renamed, so parallel test processes agree).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "graphics/graphics.h"
#include "platform/d3d/d3d.h"
#include "platform/host/host.h"
#include "support/slot_pixels.h"
#include "support/test_device.h"

namespace picturetest {

inline std::string GameDir() { return std::string(ZV_BINARY_DIR) + "/test-picture-game"; }

// Pixel (x, y) of the generated pattern pictures: every pixel differs.
inline uint32_t PatternPixel(int x, int y, bool alpha) {
  const uint32_t a = alpha ? uint32_t((x * 4 + y) & 0xFF) : 255u;
  return a << 24 | uint32_t((x * 3) & 0xFF) << 16 | uint32_t((y * 5) & 0xFF) << 8 | uint32_t((x + y) & 0xFF);
}

// Writes Graph/<name> from w x h pixels given by f(x, y) (0xAARRGGBB), through
// `prefix` (e.g. "PNG32:") and `options`; an existing file is kept.
template <class F>
void MakePicture(const std::string& name, int w, int h, const std::string& prefix, const std::string& options, F f) {
  const std::string dir = GameDir() + "/Graph";
  const std::string out = dir + "/" + name;
  struct stat st {};
  if (stat(out.c_str(), &st) == 0) return;
  std::system(("mkdir -p '" + dir + "'").c_str());
  const std::string tag = std::to_string(getpid());
  const std::string raw = out + "." + tag + ".rgba", tmp = out + "." + tag + ".tmp";
  {
    std::ofstream file(raw, std::ios::binary);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t p = f(x, y);
        const char px[4] = {char(p >> 16), char(p >> 8), char(p), char(p >> 24)};
        file.write(px, 4);
      }
  }
  const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -depth 8 'rgba:" + raw +
                          "' " + options + " '" + prefix + tmp + "' && mv '" + tmp + "' '" + out + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::remove(raw.c_str());
}

// A copy of a BMP with its height negated: the same rows read top-down.
inline void MakeTopDownCopy(const std::string& from, const std::string& to) {
  const std::string dir = GameDir() + "/Graph/";
  struct stat st {};
  if (stat((dir + to).c_str(), &st) == 0) return;
  std::ifstream in(dir + from, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 26u);
  const int32_t height = -static_cast<int32_t>(uint8_t(bytes[22]) | uint8_t(bytes[23]) << 8);
  for (int i = 0; i < 4; ++i) bytes[22 + i] = char(uint32_t(height) >> (8 * i));
  const std::string tmp = dir + to + "." + std::to_string(getpid()) + ".tmp";
  std::ofstream(tmp, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(std::rename(tmp.c_str(), (dir + to).c_str()), 0);
}

// The pictures every picture test can use.
inline void MakeGamePictures() {
  MakePicture("bg.png", 300, 200, "PNG24:", "", [](int x, int y) { return PatternPixel(x, y, false); });
  MakePicture("p64.png", 64, 64, "PNG32:", "", [](int x, int y) { return PatternPixel(x, y, true); });
  MakePicture("b.bmp", 40, 30, "BMP3:", "-alpha off", [](int x, int y) { return PatternPixel(x, y, false); });
  MakePicture("j.jpg", 50, 20, "JPG:", "-quality 100", [](int, int) { return 0xFF808080u; });
  MakePicture("d.dds", 20, 10, "DDS:", "-define dds:compression=none -define dds:mipmaps=0",
              [](int x, int y) { return PatternPixel(x, y, true); });
  MakeTopDownCopy("b.bmp", "topdown.bmp");
  // Two pixels: opaque red and fully clear green.
  MakePicture("two.png", 2, 1, "PNG32:", "", [](int x, int) { return x == 0 ? 0xFFFF0000u : 0x0000FF00u; });
}

class PictureWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeGamePictures();
    host::SetGameFolder(GameDir());
  }
  void SetUp() override {
    ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device));
    BackBufferFormat = FormatA8R8G8B8;
    FrameSurfaceIndex = 0;
  }
  void TearDown() override {
    for (int i = 0; i < SurfaceSlotCount; ++i) FreeSurfaceSlot(i);
    EXPECT_EQ(testsupport::CloseTestDevice(&device), 0u) << "device objects left behind";
  }
  static uint32_t Pixel(int32_t n, int32_t x, int32_t y) { return testsupport::SlotPixel(n, x, y); }
  testsupport::TestDevice device;
};

}  // namespace picturetest
