// Showing the frame in a window of another size: the letterbox geometry, the
// mapping of window points to game points, and the bilinear scaler (its SIMD
// form against the scalar reference).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "platform/window/frame_scaler.h"

namespace {

TEST(Letterbox, WindowToGameAndBack) {
  struct Case {
    int winW, winH, winX, winY, gameX, gameY;
  } cases[] = {
      {800, 600, 0, 0, 0, 0},        {800, 600, 799, 599, 799, 599},   {800, 600, 800, -1, 800, -1},
      {1920, 1080, 240, 0, 0, 0},    {1920, 1080, 1679, 1079, 799, 599}, {1920, 1080, 239, 540, -1, 300},
      {1920, 1080, 1680, 540, 800, 300}, {1024, 768, 1023, 767, 799, 599}, {1600, 1600, 0, 199, 0, -1},
      {1600, 1600, 0, 200, 0, 0},    {1600, 1600, 1599, 1400, 799, 600},
      // A window of no size leaves the point alone; far points stay finite.
      {0, 0, 5, 7, 5, 7},            {1920, 1080, INT32_MAX, INT32_MIN, 1193046337, -1193046472},
  };
  for (const Case& c : cases) {
    int x, y;
    window::WindowToGame(c.winX, c.winY, c.winW, c.winH, 800, 600, &x, &y);
    EXPECT_EQ(x, c.gameX) << c.winW << "x" << c.winH << " " << c.winX << "," << c.winY;
    EXPECT_EQ(y, c.gameY) << c.winW << "x" << c.winH << " " << c.winX << "," << c.winY;
  }
  // Every game pixel comes back to itself through the window, for sizes that
  // scale up, down and unevenly.
  for (auto [w, h] : {std::pair{800, 600}, {1920, 1080}, {1366, 768}, {640, 480}, {1280, 1024}}) {
    const window::Viewport v = window::FrameViewport(w, h, 800, 600);
    for (int gy = 0; gy < 600; gy += 7)
      for (int gx = 0; gx < 800; gx += 3) {
        int wx, wy, bx, by;
        window::GameToWindow(gx, gy, w, h, 800, 600, &wx, &wy);
        EXPECT_TRUE(wx >= v.x && wx < v.x + v.w && wy >= v.y && wy < v.y + v.h);
        if (w < 800) continue;  // shrinking merges pixels
        window::WindowToGame(wx, wy, w, h, 800, 600, &bx, &by);
        ASSERT_EQ(bx, gx) << w << "x" << h;
        ASSERT_EQ(by, gy) << w << "x" << h;
      }
  }
}

TEST(Letterbox, ViewportIsCentredAndFits) {
  struct Case {
    int winW, winH, x, y, w, h;
  } cases[] = {
      {800, 600, 0, 0, 800, 600},     {1920, 1080, 240, 0, 1440, 1080}, {1600, 1600, 0, 200, 1600, 1200},
      {1366, 768, 171, 0, 1024, 768}, {801, 601, 0, 0, 801, 600},       {1, 1, 0, 0, 1, 0},
      {0, 600, 0, 0, 0, 600},         {-5, -5, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const window::Viewport v = window::FrameViewport(c.winW, c.winH, 800, 600);
    EXPECT_EQ(v.x, c.x) << c.winW << "x" << c.winH;
    EXPECT_EQ(v.y, c.y) << c.winW << "x" << c.winH;
    EXPECT_EQ(v.w, c.w) << c.winW << "x" << c.winH;
    EXPECT_EQ(v.h, c.h) << c.winW << "x" << c.winH;
  }
}

TEST(ScaleAxis, CentresMapOntoCentresAndStayInside) {
  window::ScaleAxis a;
  window::BuildScaleAxis(4, 4, &a);  // a scale of 1 takes every pixel unblended
  EXPECT_EQ(a.first, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(a.weight, (std::vector<uint16_t>{0, 0, 0, 0}));
  window::BuildScaleAxis(2, 4, &a);  // doubling: edges clamp, the middle blends 1/4 and 3/4
  EXPECT_EQ(a.first, (std::vector<int32_t>{0, 0, 0, 1}));
  EXPECT_EQ(a.second, (std::vector<int32_t>{0, 1, 1, 1}));
  EXPECT_EQ(a.weight, (std::vector<uint16_t>{0, 64, 192, 0}));
  window::BuildScaleAxis(1, 3, &a);
  EXPECT_EQ(a.first, (std::vector<int32_t>{0, 0, 0}));
  EXPECT_EQ(a.second, (std::vector<int32_t>{0, 0, 0}));
  window::BuildScaleAxis(0, 3, &a);
  EXPECT_TRUE(a.first.empty());
  window::BuildScaleAxis(800, 0, &a);
  EXPECT_TRUE(a.first.empty());
  for (auto [src, dst] : {std::pair{800, 1440}, {600, 1080}, {800, 333}, {600, 1}, {3, 65536}}) {
    window::BuildScaleAxis(src, dst, &a);
    ASSERT_EQ(static_cast<int>(a.first.size()), dst);
    for (int i = 0; i < dst; ++i) {
      ASSERT_TRUE(a.first[i] >= 0 && a.second[i] < src && a.first[i] <= a.second[i] && a.weight[i] < 256) << src << "→" << dst;
      if (i) {
        ASSERT_LE(a.first[i - 1], a.first[i]);
      }
    }
  }
}

std::vector<uint8_t> Noise(int w, int h, int pitch, unsigned seed) {
  std::vector<uint8_t> p(static_cast<size_t>(pitch) * h);
  std::mt19937 rng(seed);
  for (uint8_t& b : p) b = static_cast<uint8_t>(rng());
  // Extremes on the first row: both ends of every channel side by side.
  for (int x = 0; x < w && x < pitch / 4; ++x)
    for (int c = 0; c < 4; ++c) p[x * 4 + c] = (x & 1) ? 0xFF : 0x00;
  return p;
}

TEST(ScaleBilinear, SimdMatchesTheReference) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  } cases[] = {{800, 600, 1440, 1080}, {800, 600, 1024, 768}, {800, 600, 1067, 601}, {800, 600, 640, 480},
               {7, 5, 13, 11},         {1, 1, 9, 3},          {5, 3, 1, 1},          {3, 2, 5, 7}};
  for (const Case& c : cases) {
    const int srcPitch = c.srcW * 4 + 12, dstPitch = c.dstW * 4 + 4;  // rows need not be packed
    std::vector<uint8_t> src = Noise(c.srcW, c.srcH, srcPitch, static_cast<unsigned>(c.dstW * 31 + c.dstH));
    std::vector<uint8_t> simd(static_cast<size_t>(dstPitch) * c.dstH, 0xAB), ref = simd;
    window::ScaleAxis xs, ys;
    window::BuildScaleAxis(c.srcW, c.dstW, &xs);
    window::BuildScaleAxis(c.srcH, c.dstH, &ys);
    std::vector<uint32_t> row(c.srcW);
    window::ScaleJob job{src.data(), c.srcW, c.srcH, srcPitch, simd.data(), c.dstW, c.dstH, dstPitch};
    window::ScaleBilinear(job, xs, ys, row.data());
    job.dst = ref.data();
    window::ScaleBilinearReference(job, xs, ys, row.data());
    ASSERT_EQ(simd, ref) << c.srcW << "x" << c.srcH << " → " << c.dstW << "x" << c.dstH;
    // The padding after each row is left alone.
    for (int y = 0; y < c.dstH; ++y)
      for (int b = c.dstW * 4; b < dstPitch; ++b) ASSERT_EQ(simd[static_cast<size_t>(y) * dstPitch + b], 0xAB);
  }
}

TEST(ScaleBilinear, BlendsNeighboursByDistance) {
  // Two pixels, black and white (every channel), doubled: the edges keep
  // their colours, the middle pixels are a quarter and three quarters.
  const uint32_t src[2] = {0x00000000u, 0xFFFFFFFFu};
  uint32_t dst[4] = {};
  window::ScaleAxis xs, ys;
  window::BuildScaleAxis(2, 4, &xs);
  window::BuildScaleAxis(1, 1, &ys);
  uint32_t row[2];
  window::ScaleBilinear(window::ScaleJob{reinterpret_cast<const uint8_t*>(src), 2, 1, 8,
                                         reinterpret_cast<uint8_t*>(dst), 4, 1, 16},
                        xs, ys, row);
  EXPECT_EQ(dst[0], 0x00000000u);
  EXPECT_EQ(dst[1], 0x40404040u);  // (255·64 + 128) >> 8 = 64
  EXPECT_EQ(dst[2], 0xBFBFBFBFu);  // (255·192 + 128) >> 8 = 191
  EXPECT_EQ(dst[3], 0xFFFFFFFFu);
  // A uniform frame stays uniform at any size.
  std::vector<uint32_t> flat(800 * 600, 0x80C0FF10u), big(1440 * 1080);
  window::FrameScaler scaler;
  scaler.Draw(reinterpret_cast<const uint8_t*>(flat.data()), 800, 600, 3200, reinterpret_cast<uint8_t*>(big.data()), 1440,
              1080, 1440 * 4);
  for (uint32_t p : big) ASSERT_EQ(p, 0x80C0FF10u);
}

TEST(FrameScaler, OneToOneIsACopy) {
  std::vector<uint8_t> src = Noise(800, 600, 800 * 4, 7), dst(800 * 600 * 4);
  window::FrameScaler scaler;
  scaler.Draw(src.data(), 800, 600, 3200, dst.data(), 800, 600, 3200);
  EXPECT_EQ(src, dst);
  // Nothing is drawn for empty sizes.
  std::vector<uint8_t> untouched(dst);
  scaler.Draw(src.data(), 0, 600, 3200, dst.data(), 800, 600, 3200);
  scaler.Draw(src.data(), 800, 600, 3200, dst.data(), 800, -1, 3200);
  EXPECT_EQ(dst, untouched);
}

}  // namespace
