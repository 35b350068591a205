// Balloons: the outline around the sprite's rectangle, the two shape tables
// and their weight, the tail splice, and one balloon drawn on the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/d3deffects/balloon.h"
#include "graphics/d3deffects/d3deffects.h"
#include "graphics/placement/placement.h"
#include "platform/d3d/d3d.h"
#include "support/test_device.h"

namespace {

std::vector<uint8_t> ShapeBytes;
EffectTableView ShapeTable(int32_t number) {
  return number == 7 && !ShapeBytes.empty() ? EffectTableView{static_cast<int32_t>(ShapeBytes.size()), ShapeBytes.data()}
                                            : EffectTableView{0, nullptr};
}
// A table whose header counts `skip` ints before the entries.
void MakeShapes(int32_t skip, const std::vector<std::pair<float, float>>& entries) {
  ShapeBytes.assign(12 + 4 * static_cast<size_t>(skip) + 8 * entries.size(), 0);
  std::memcpy(ShapeBytes.data() + 8, &skip, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    const float e[2] = {entries[i].first, entries[i].second};
    std::memcpy(ShapeBytes.data() + 12 + 4 * skip + 8 * i, e, 8);
  }
}

class Balloon : public ::testing::Test {
 protected:
  void SetUp() override {
    aspect = CameraAspect;
    CameraAspect = 1.0f;
    for (float* m : {CurrentDrawMatrices.world, CurrentDrawMatrices.view, CurrentDrawMatrices.projection}) {
      std::memset(m, 0, 16 * sizeof(float));
      m[0] = m[5] = m[10] = m[15] = 1;
    }
    EffectTableHook = ShapeTable;
    ShapeBytes.clear();
    SetCellDrawDefaults(&cell);
    cell.flags = CellFlagScreenPlacement | 0x100;
    cell.x = 400;
    cell.y = 300;
    cell.width = 200;
    cell.height = 100;
    cell.originX = 100;
    cell.originY = 50;  // the rectangle 300..500 x 250..350
  }
  void TearDown() override {
    CameraAspect = aspect;
    EffectTableHook = nullptr;
  }
  static void ExpectAt(const BalloonPoint& b, float x, float y) {
    EXPECT_NEAR(b.x, x, 0.01f);
    EXPECT_NEAR(b.y, y, 0.01f);
  }
  CellDrawParams cell;
  int32_t p[18] = {};
  float aspect = 1;
};

TEST_F(Balloon, FourPointsAreTheCornersAndCountsRoundDown) {
  InstallDirect3DEffectOps();
  EXPECT_EQ(Direct3DRasterOpTable[EffectOpBase + kEffectBalloon], &DrawPolygonFan);
  EXPECT_EQ(EffectOpBase + kEffectBalloon, 74);
  EXPECT_EQ(BalloonPointCount(6), 4);
  EXPECT_EQ(BalloonPointCount(-7), -4);
  EXPECT_EQ(BalloonPointCount(0x10000000), kBalloonMaxPoints);
  p[1] = 6;
  BalloonGeometry g;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ASSERT_EQ(g.count, 4);
  ASSERT_EQ(g.points.size(), 8u);
  ExpectAt(g.points[0], 300, 250);
  ExpectAt(g.points[1], 500, 250);
  ExpectAt(g.points[2], 500, 350);
  ExpectAt(g.points[3], 300, 350);
  ExpectAt(g.points[4], 300, 350);  // spare slots: the last point again
  ExpectAt(g.points[5], 300, 350);
  ExpectAt(g.points[6], 400, 300);  // centre
  ExpectAt(g.points[7], 400, 300);  // apex starts at the centre
  for (int32_t p1 : {0, 3, -8}) {
    p[1] = p1;
    EXPECT_FALSE(BuildBalloonGeometry(cell, p, &g)) << p1;
  }
  // Scale and position scale: the rectangle about the origin.
  p[1] = 4;
  cell.scaleX = 2;
  cell.positionScale = 0.5f;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[0], 0, 100);
  ExpectAt(g.points[2], 400, 200);
}

TEST_F(Balloon, ShapesBlendByTheWeightAndStayInsideTheirTable) {
  // Entries 0..3 shrink to half, 4..7 push out by 10 pixels (offset / L).
  MakeShapes(2, {{-0.5f, 0}, {-0.5f, 0}, {-0.5f, 0}, {-0.5f, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}});
  p[0] = 7;
  p[1] = 4;
  p[2] = 0;
  p[3] = 4;
  BalloonGeometry g;
  p[4] = 0;  // shape A alone
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[0], 350, 275);
  ExpectAt(g.points[2], 450, 325);
  p[4] = 255;  // shape B alone: the rectangle
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[0], 300, 250);
  p[4] = 51;  // 4/5 of A's half, 1/5 of B's whole
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[1], 400 + 100 * 0.6f, 300 - 50 * 0.6f);

  // Offsets push out by a length: corner (100, -50) grows by 10 / |.|.
  MakeShapes(0, {{0, 0}, {0, 10}, {0, 0}, {0, 0}});
  p[2] = 0;
  p[4] = 0;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  const float l = std::sqrt(100.0f * 100 + 50 * 50), f = 1 + 10 / l;
  ExpectAt(g.points[1], 400 + 100 * f, 300 - 50 * f);
  // Entries past the end of the table (or a table that is not there) leave
  // the rectangle instead of reading beyond it.
  p[2] = 2;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[3], 300, 350);
  ExpectAt(g.points[1], 500, 250);
  p[0] = 8;
  p[2] = 0;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[1], 500, 250);
}

TEST_F(Balloon, TailsSpliceInOnlyWhenBothSidesCrossTheOutline) {
  p[1] = 16;
  BalloonGeometry g;
  // Bits 0..7 clear: no tail whatever the rest says.
  p[8] = 0x10100;
  p[10] = 400;
  p[11] = 500;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  EXPECT_FALSE(g.tail);
  // An apex inside the outline crosses no edge.
  p[8] = 0x10001;
  p[11] = 310;
  p[13] = 20;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  EXPECT_FALSE(g.tail);
  ExpectAt(g.points[16], g.points[15].x, g.points[15].y);

  // Style 1, 20 pixels either side, from below: hits at x = 415 on edge 9
  // and x = 385 on edge 10; point 10 gives way to the apex.
  p[11] = 500;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ASSERT_TRUE(g.tail);
  ExpectAt(g.points[9], 400 + 100 * 0.41421356f, 350);
  ExpectAt(g.points[10], 415, 350);
  ExpectAt(g.points[11], 400, 500);
  ExpectAt(g.points[12], 385, 350);
  ExpectAt(g.points[13], 400 - 100 * 0.41421356f, 350);
  ExpectAt(g.points[19], 400, 500);  // the apex slot
  // Pull-back: 50 pixels towards the centre of a 200-pixel tail (D^2 / (D + 50)).
  p[14] = 50;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[19], 400, 300 + 200.0f * 200 / 250);
  p[14] = 0;
  // Aimed at another sprite of the screen placement: its position plus the offset.
  static CellDrawParams target;
  SetCellDrawDefaults(&target);
  target.flags = CellFlagScreenPlacement;
  target.x = 380;
  target.y = 480;
  CellLookupHook = [](int32_t id) { return id == 9 ? &target : nullptr; };
  p[8] = 0x10101;
  p[9] = 9;
  p[10] = 20;
  p[11] = 20;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[19], 400, 500);
  p[9] = 10;  // no such sprite: the offset alone
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  ExpectAt(g.points[19], 20, 20);
  CellLookupHook = nullptr;
  // Styles past 3 draw no tail.
  p[8] = 0x40001;
  p[10] = 400;
  p[11] = 500;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  EXPECT_FALSE(g.tail);
}

TEST_F(Balloon, WorldPlacementStaysInTheSpritesPlane) {
  cell.flags = 0x100;  // world placement
  p[1] = 4;
  BalloonGeometry g;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  // Sprite space, y not turned over, the centre at the origin.
  ExpectAt(g.points[0], -100, -50);
  ExpectAt(g.points[2], 100, 50);
  ExpectAt(g.points[6], 0, 0);
  // A world point projected and taken back onto the plane z = 0: with
  // identity matrices the point itself.
  p[1] = 16;
  p[8] = 1;
  p[10] = 0;
  p[11] = 200;
  p[12] = 7;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  EXPECT_TRUE(g.tail);
  ExpectAt(g.points[19], 0, 200);
  // Seen edge-on the plane has no point for the tail.
  float* v = CurrentDrawMatrices.view;
  std::memset(v, 0, 16 * sizeof(float));
  v[0] = 1;
  v[6] = 1;   // y goes to z
  v[9] = 1;   // z goes to y
  v[15] = 1;
  ASSERT_TRUE(BuildBalloonGeometry(cell, p, &g));
  EXPECT_FALSE(g.tail);
}

TEST(BalloonSplice, SameEdgeAndAcrossTheFirstPoint) {
  const auto pt = [](float x) { return BalloonPoint{x, 0, 0, 1}; };
  const auto xs = [](const BalloonPoint* o, int n) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(o[i].x);
    return v;
  };
  BalloonPoint o[10];
  for (int i = 0; i < 8; ++i) o[i] = pt(static_cast<float>(i));
  SpliceBalloonTail(o, 8, 3, pt(31), 3, pt(32), pt(99));
  EXPECT_EQ(xs(o, 10), (std::vector<float>{0, 1, 2, 31, 99, 32, 4, 5, 6, 7}));
  for (int i = 0; i < 8; ++i) o[i] = pt(static_cast<float>(i));
  SpliceBalloonTail(o, 8, 2, pt(21), 4, pt(41), pt(99));
  EXPECT_EQ(xs(o, 10), (std::vector<float>{0, 1, 2, 21, 99, 99, 41, 5, 6, 7}));
  for (int i = 0; i < 8; ++i) o[i] = pt(static_cast<float>(i));
  SpliceBalloonTail(o, 8, 7, pt(71), 0, pt(1), pt(99));  // the last edge and the first
  EXPECT_EQ(xs(o, 10), (std::vector<float>{99, 1, 1, 2, 3, 4, 5, 6, 7, 71}));
}

TEST_F(Balloon, DrawnFillOutlineAndTailTip) {
  testsupport::TestDevice device;
  ASSERT_TRUE(testsupport::OpenGraphicsDevice(&device, testsupport::DepthPresentParameters()));
  d3d::Device* dev = device.device;
  p[1] = 64;
  p[5] = static_cast<int32_t>(0xFFFF0000);  // fill
  p[6] = static_cast<int32_t>(0xFF00FF00);  // outline
  p[7] = 3;
  p[8] = 0x10001;
  p[10] = 400;
  p[11] = 520;
  p[13] = 20;

  dev->BeginScene();
  dev->Clear(0, nullptr, d3d::D3DCLEAR_TARGET | d3d::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  CurrentDrawCell = &cell;
  EXPECT_EQ(DrawPolygonFan(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, p, nullptr, 0, 0), 1);
  p[1] = 2;
  EXPECT_EQ(DrawPolygonFan(0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, p, nullptr, 0, 0), 0);
  CurrentDrawCell = nullptr;
  dev->EndScene();
  dev->Present(nullptr, nullptr, nullptr, nullptr);
  std::vector<uint8_t> bgra;
  int w = 0, h = 0;
  ASSERT_TRUE(d3d::LastPresentedFrame(&bgra, &w, &h));
  ASSERT_EQ(w, 800);
  auto rgb = [&](int x, int y) {
    const uint8_t* q = &bgra[(y * 800 + x) * 4];
    return std::vector<int>{q[2], q[1], q[0]};
  };
  auto is = [&](int x, int y, int r, int g, int b) {
    const std::vector<int> c = rgb(x, y);
    return std::abs(c[0] - r) < 40 && std::abs(c[1] - g) < 40 && std::abs(c[2] - b) < 40;
  };
  EXPECT_TRUE(is(400, 300, 255, 0, 0));  // inside
  EXPECT_TRUE(is(320, 260, 255, 0, 0));
  EXPECT_TRUE(is(400, 250, 0, 255, 0));  // outline along the top
  EXPECT_TRUE(is(500, 300, 0, 255, 0));  // and the right side
  EXPECT_TRUE(is(400, 244, 0, 0, 0));    // outside
  EXPECT_TRUE(is(505, 300, 0, 0, 0));
  EXPECT_TRUE(is(400, 430, 255, 0, 0));  // the tail is filled...
  EXPECT_TRUE(is(430, 430, 0, 0, 0));    // ...and narrow
  EXPECT_GT(rgb(400, 517)[1], 60);       // its outline runs to the tip
  EXPECT_TRUE(is(400, 530, 0, 0, 0));    // and no further

  EXPECT_EQ(testsupport::CloseTestDevice(&device), 0u);
}

}  // namespace
