/*
 * Checks frame conversion in two stages: fixed pixels pin down ConvertPixelReference, which then
 * serves as the yardstick for ConvertFrameRows on whole surfaces of random bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "shell/app/frame_surface.h"

namespace {

TEST(Present, PixelConversions) {
  struct Case {
    uint32_t in;
    int format;
    uint32_t out;
  };
  // Channels are cut, not rounded: 0x00070307 lies wholly below the kept bits and gives 0x0000.
  // Black in kFmtX1R5G5B5 gives 0x8000 because the top bit is set.
  const Case cases[] = {
      {0xFFFFFFFF, kFmtR5G6B5, 0xFFFF},   {0x00F80000, kFmtR5G6B5, 0xF800},   {0x0000FC00, kFmtR5G6B5, 0x07E0},
      {0x000000F8, kFmtR5G6B5, 0x001F},   {0x00070307, kFmtR5G6B5, 0x0000},   {0x00000000, kFmtX1R5G5B5, 0x8000},
      {0x00F80000, kFmtA1R5G5B5, 0xFC00}, {0x0000F800, kFmtX1R5G5B5, 0x83E0}, {0x12345678, kFmtR8G8B8, 0x345678},
      {0x12345678, kFmtX8R8G8B8, 0x12345678},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertPixelReference(c.in, c.format), c.out) << std::hex << c.in;
}

TEST(Present, RowConversionsMatchTheReference) {
  const int w = 37, h = 5;
  std::mt19937 rng(7);
  std::vector<uint8_t> src(w * h * 4);
  for (auto& b : src) b = static_cast<uint8_t>(rng());
  for (int format : {kFmtR5G6B5, kFmtX1R5G5B5, kFmtA1R5G5B5, kFmtR8G8B8, kFmtA8R8G8B8}) {
    FrameSurface dst;
    ASSERT_TRUE(MakeFrameSurface(&dst, w, h, format));
    ASSERT_TRUE(ConvertFrameRows(src.data(), w * 4, dst.pixels.data(), dst.pitch, w, h, format));
    for (int i = 0; i < w * h; ++i) {
      uint32_t p, got = 0;
      std::memcpy(&p, &src[4 * i], 4);
      // Pixels are read as one unbroken run, which holds only while dst.pitch equals w *
      // bytesPerPixel.
      std::memcpy(&got, &dst.pixels[i * dst.bytesPerPixel], dst.bytesPerPixel);
      // Four bytes take their own mask, since shifting a 32-bit value by 32 is undefined.
      ASSERT_EQ(got, ConvertPixelReference(p, format) & (dst.bytesPerPixel == 4 ? 0xFFFFFFFFu : (1u << (8 * dst.bytesPerPixel)) - 1))
          << format << " pixel " << i;
    }
  }
  FrameSurface other;
  EXPECT_FALSE(MakeFrameSurface(&other, w, h, 99));
}

}  // namespace
